#pragma once
// The one thread on which the request layer's Qt Network objects live, its access manager, and
// the pool on which request delegates run. All are made on first use and kept until shutdown().

#include "core/Shared/Query/HTTPURLResponse.h"
#include "platform/Dispatch.h"
#include "platform/Error.h"

#include <optional>

class QNetworkAccessManager;
class QThreadPool;
class QNetworkReply;
class URLRequest;

namespace webnet {

// Runs the block on the request thread (started when none runs).
void async(platform::Block block);
// Runs the block on the request thread after the delay (started when none runs).
void asyncAfter(int milliseconds, platform::Block block);
// Runs the block on the request thread when one runs; drops it otherwise.
void asyncIfRunning(platform::Block block);
// The pool of the requests' background delegate queue.
QThreadPool& delegatePool();
// Waits (at most `waitMs`) for the delegates of the pool, then ends the request thread with its
// access manager, so that no thread of the request layer outlives the application object. The
// program calls it last at shutdown; a later request would start the thread anew. The
// application object's end calls it too, for a program that does not (or asked again after).
// True when the thread is not running afterwards.
bool shutdown(int waitMs = 5000);
// Only to be used on the request thread (in a block given to async()).
QNetworkAccessManager& manager();
// Starts the request on the request thread (the caller is on it). A transfer that keeps below the
// program's lowest pace (platform/TransferPace.h) is aborted; transportError() then tells why.
QNetworkReply* send(const URLRequest& request);
// The HTTP response of a reply; nothing when the transfer failed before one arrived, or was cut
// for its pace (transportError() tells why).
std::optional<HTTPURLResponse> responseOf(QNetworkReply* reply);
// The error of a failed transfer, in the URL-loading domain; its text never holds the query.
Error transportError(QNetworkReply* reply);
// Ends a transfer whose outcome no longer matters (the caller has disconnected from it or
// guards its handlers): the reply is deleted later, which stops the HTTP request. Not abort():
// after an error status the reply's own error report is already on its way, and abort() makes
// it a second one.
void discardReply(QNetworkReply* reply);

}  // namespace webnet
