#pragma once
// Library-internal: the thread the library's transfers run on, with its one
// QNetworkAccessManager, and what every transfer does with its finished reply.

#include "DodozeNetworking/URLRequest.h"
#include "platform/Error.h"

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace dodozenetworking::detail {

// Runs the block on the network thread "DodozeNetworking" with its access manager. The
// thread starts on first use and stops when the application object goes away.
void onNetworkThread(std::function<void(QNetworkAccessManager&)> block);

// Sends the request with the given body; Qt's own HTTP cache stays out. A transfer that keeps
// below the program's lowest pace (platform/TransferPace.h) is aborted, and transportErrorOf()
// says so.
QNetworkReply* send(QNetworkAccessManager& manager, const URLRequest& request, const QByteArray& body);

// The HTTP answer of a reply, or nothing when it got none.
std::optional<HTTPURLResponse> responseOf(QNetworkReply* reply);
// The transport's error (NSURLErrorDomain, platform/URLErrors.h), or nothing when the
// exchange reached an HTTP answer (an answer with an error status is not a transport
// failure). The failing URL it names has no query.
std::optional<Error> transportErrorOf(QNetworkReply* reply);

// Aborts the reply once its body passes `limit` bytes (by its announced length or by what
// has arrived) and calls `exceeded` first. Returns nothing; the reply finishes as aborted.
void limitBody(QNetworkReply* reply, qint64 limit, std::function<void()> exceeded);

}  // namespace dodozenetworking::detail
