#include "DodozeNetworking/NetworkThread.h"

#include "DodozeNetworking/DodozeNetworkingErrors.h"
#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <mutex>

namespace dodozenetworking::detail {

namespace {

class NetworkThread {
 public:
  NetworkThread() {
    mThread.setObjectName(QStringLiteral("DodozeNetworking"));
    mContext = new QObject();
    mContext->moveToThread(&mThread);
    mThread.start();
  }

  void async(std::function<void(QNetworkAccessManager&)> block) {
    platform::hb::invokeQueued(mContext, [this, block = std::move(block)] {
      if (!mManager) mManager = new QNetworkAccessManager();
      block(*mManager);
    });
  }

  // Ends the transfers still running (their promises stay pending) and the thread.
  void stop() {
    if (!mThread.isRunning()) return;
    platform::hb::invokeBlocking(mContext, [this] {
      delete mManager;
      mManager = nullptr;
      delete mContext;
      mContext = nullptr;
    });
    mThread.quit();
    mThread.wait();
  }

 private:
  QThread mThread;
  QObject* mContext = nullptr;
  QNetworkAccessManager* mManager = nullptr;  // on the thread only
};

std::mutex gThreadMutex;
NetworkThread* gThread = nullptr;  // guarded by gThreadMutex

void stopNetworkThread() {
  NetworkThread* thread = nullptr;
  {
    std::lock_guard lock(gThreadMutex);
    thread = std::exchange(gThread, nullptr);
  }
  if (!thread) return;
  thread->stop();
  delete thread;
}

bool isHttpStatusError(QNetworkReply::NetworkError error) {
  // Qt reports an answer's error status as an error of the content (2xx) or server (4xx)
  // kind; the others are the network's, the proxy's and the protocol's.
  const int code = int(error);
  return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

}  // namespace

void onNetworkThread(std::function<void(QNetworkAccessManager&)> block) {
  std::lock_guard lock(gThreadMutex);
  if (!gThread) {
    gThread = new NetworkThread();
    // Its exit step comes after the dispatch queues', as their blocks may wait for this thread.
    platform::atExit(platform::ExitStep::Networking, stopNetworkThread);
  }
  gThread->async(std::move(block));
}

QNetworkReply* send(QNetworkAccessManager& manager, const URLRequest& request, const QByteArray& body) {
  // Plain reads through the ordinary calls, which every scheme serves (file: takes no custom verb).
  QNetworkReply* reply = nullptr;
  if (body.isEmpty() && request.httpMethod == "GET") reply = manager.get(request.networkRequest());
  else if (body.isEmpty() && request.httpMethod == "HEAD") reply = manager.head(request.networkRequest());
  else reply = manager.sendCustomRequest(request.networkRequest(), request.httpMethod, body);
  platform::watchTransferPace(reply, request.timeoutInterval);
  return reply;
}

std::optional<HTTPURLResponse> responseOf(QNetworkReply* reply) {
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  return HTTPURLResponse{reply->url(), status.toInt(), reply->rawHeaderPairs()};
}

std::optional<Error> transportErrorOf(QNetworkReply* reply) {
  const auto error = reply->error();
  if (error == QNetworkReply::NoError) return std::nullopt;
  if (isHttpStatusError(error) && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
    return std::nullopt;
  }
  // The system's one map of Qt's network errors, and its texts, which name no URL.
  const URLErrorCode code = urlErrorCode(*reply);
  const auto slow = platform::transferTooSlow(*reply);
  Error failure = slow ? platform::transferTooSlowError(*slow)
                       : Error::errorWithDomain(QString::fromLatin1(kURLErrorDomain), code, urlErrorDescription(code));
  failure.userInfo().insert(QString::fromLatin1(kURLErrorFailingURLStringErrorKey),
                            reply->url().toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo));
  return failure;
}

void limitBody(QNetworkReply* reply, qint64 limit, std::function<void()> exceeded) {
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, limit, exceeded = std::move(exceeded), done = false](qint64 received, qint64 total) mutable {
                     if (done || (received <= limit && total <= limit)) return;
                     done = true;
                     exceeded();
                     reply->abort();
                   });
}

}  // namespace dodozenetworking::detail
