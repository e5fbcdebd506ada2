#pragma once
// The one thread on which the request layer's Qt Network objects live, and its access manager.
// Both are made on first use and kept for the life of the program.

#include "core/Shared/Query/HTTPURLResponse.h"
#include "platform/Dispatch.h"
#include "platform/Error.h"

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class URLRequest;

namespace webnet {

platform::DispatchQueue& queue();
// Only to be used on queue()'s thread.
QNetworkAccessManager& manager();
// Starts the request on queue()'s thread (the caller is on it).
QNetworkReply* send(const URLRequest& request);
// The HTTP response of a reply; nothing when the transfer failed before one arrived.
std::optional<HTTPURLResponse> responseOf(QNetworkReply* reply);
// The error of a failed transfer, in the URL-loading domain; its text never holds the query.
Error transportError(QNetworkReply* reply);

}  // namespace webnet
