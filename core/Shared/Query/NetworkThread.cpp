#include "core/Shared/Query/NetworkThread.h"

#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/URLRequest.h"
#include "platform/HappensBefore.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace webnet {

// The error of a failed transfer, in the URL-loading domain; its text never holds the query.
Error transportError(QNetworkReply* reply) {
  const QUrl url = reply->url();
  if (const auto slow = platform::transferTooSlow(*reply)) {
    Error error = platform::transferTooSlowError(*slow);
    error.userInfo().insert(QString::fromLatin1(kURLErrorFailingURLErrorKey), url);
    return error;
  }
  const URLErrorCode code = urlErrorCode(*reply);
  QString text = reply->errorString();
  const QString safe = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
  text.replace(url.toString(QUrl::FullyEncoded), safe);
  text.replace(url.toString(), safe);
  Error error = Error::errorWithDomain(QString::fromLatin1(kURLErrorDomain), code, text);
  error.userInfo().insert(QString::fromLatin1(kURLErrorFailingURLErrorKey), url);
  return error;
}

namespace {
std::mutex gQueueMutex;
platform::DispatchQueue* gQueue = nullptr;  // guarded by gQueueMutex
// The access manager of the request thread it is used on. A thread started for a request that
// comes during the shutdown has one of its own, never the one the ending thread deletes.
thread_local QNetworkAccessManager* tManager = nullptr;
// Connections the access manager of this thread started, and how many of them had been started
// when its sockets were last given TCP_NODELAY.
thread_local quint64 tConnectionsStarted = 0;
thread_local quint64 tConnectionsSeen = 0;
}  // namespace

namespace {

// A program that never calls shutdown() (or makes a request after it) still ends the request
// thread with its access manager before the application object is gone: in the exit step of the
// requests, after the dispatch queues (whose blocks may wait for a request) and before the
// downloads' threads; the thread is not one the queues' step stops, so that the manager is
// deleted on it first.
constexpr int kExitWaitMs = 2000;
std::atomic<bool> gExitRoutineAdded{false};

// The request thread, started when none runs; the caller holds gQueueMutex.
platform::DispatchQueue& queueLocked() {
  if (!gQueue) {
    gQueue = new platform::DispatchQueue(QStringLiteral("Dodoze-WebRequests"), platform::ExitStep::WebRequests);
    if (!gExitRoutineAdded.exchange(true)) {
      platform::atExit(platform::ExitStep::WebRequests, [] {
        gExitRoutineAdded = false;
        shutdown(kExitWaitMs);
      });
    }
  }
  return *gQueue;
}

}  // namespace

void async(platform::Block block) {
  // Queued under the lock: the shutdown takes the thread away under it too, so a block is never
  // queued on a thread that is being ended.
  std::lock_guard lock(gQueueMutex);
  queueLocked().async(std::move(block));
}

void asyncAfter(int milliseconds, platform::Block block) {
  std::lock_guard lock(gQueueMutex);
  queueLocked().after(milliseconds, std::move(block));
}

void asyncIfRunning(platform::Block block) {
  std::lock_guard lock(gQueueMutex);
  if (gQueue) gQueue->async(std::move(block));
}

QThreadPool& delegatePool() {
  static auto* pool = [] {
    auto* p = new QThreadPool();
    p->setObjectName(QStringLiteral("ServerRequest-Delegates"));
    // Room for delegates that block on slow work of their own (keychain, files).
    p->setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
    return p;
  }();
  return *pool;
}

namespace {

void sendSmallWritesAtOnce() {
  // The access manager leaves Nagle's algorithm on its connections and writes a request body in
  // pieces: the last piece then waits for the server's acknowledgement of the ones before it,
  // which a server that waits for the whole request delays (some 40 ms on Linux) - a stall on
  // every upload. Qt gives no hold of its sockets, so every TCP socket of the process (only the
  // manager's connections are) has TCP_NODELAY set; setting it sends what is held at once.
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return;
  const int own = ::dirfd(folder);
  while (const dirent* entry = ::readdir(folder)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == own) continue;
    struct stat info {};
    if (::fstat(int(fd), &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
    int domain = 0;
    int type = 0;
    socklen_t length = sizeof domain;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 ||
        (domain != AF_INET && domain != AF_INET6))
      continue;
    length = sizeof type;
    if (::getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) continue;
    int noDelay = 0;
    length = sizeof noDelay;
    if (::getsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) == 0 && noDelay == 0) {
      const int one = 1;
      ::setsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
  }
  ::closedir(folder);
}

// Every request of the access manager: once it is written its connection exists. A connection
// kept from before has had its option set already, so the sockets are looked through only after
// a new connection was started: for this request, or for another one since the last look (whose
// own request may not have been written yet when this one was).
class SmallWritesAccessManager : public QNetworkAccessManager {
 protected:
  QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* body) override {
    QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, body);
    auto connecting = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, reply, [connecting] {
      *connecting = true;
      ++tConnectionsStarted;
    });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [connecting] {
      if (!*connecting && tConnectionsStarted == tConnectionsSeen) return;
      tConnectionsSeen = tConnectionsStarted;
      sendSmallWritesAtOnce();
    });
    return reply;
  }
};

}  // namespace

QNetworkAccessManager& manager() {
  if (!tManager) {
    tManager = new SmallWritesAccessManager();
    tManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  return *tManager;
}

bool shutdown(int waitMs) {
  // A request that ends during the shutdown may hand its delegate a follow-up request (a retry
  // at another address), which starts the thread again; a few rounds see such chains out.
  for (int round = 0; round < 5; ++round) {
    platform::hb::waitForDone(delegatePool(), waitMs);
    platform::DispatchQueue* q = nullptr;
    {
      std::lock_guard lock(gQueueMutex);
      q = std::exchange(gQueue, nullptr);
    }
    if (!q) break;
    // Replies still open are children of the manager and end with it, on its thread.
    q->sync([] {
      delete tManager;
      tManager = nullptr;
    });
    delete q;  // runs what is queued, then ends the thread
  }
  platform::hb::waitForDone(delegatePool(), waitMs);
  std::lock_guard lock(gQueueMutex);
  return gQueue == nullptr;
}

namespace {

QNetworkReply* start(const URLRequest& request) {
  QNetworkRequest req(request.url());
  for (const auto& [name, value] : request.allHeaderFields()) req.setRawHeader(name, value);
  req.setTransferTimeout(int(std::max(1.0, request.timeoutInterval()) * 1000));
  switch (request.cachePolicy()) {
    case URLRequest::CachePolicy::ReloadIgnoringLocalCacheData:
      req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
      break;
    case URLRequest::CachePolicy::ReturnCacheDataElseLoad:
      req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
      break;
    default: break;
  }
  if (!request.httpBodyFile().isEmpty()) {
    // Read in pieces as it is sent; the file lives as long as the reply. One that cannot be
    // opened leaves the request without a body.
    auto* file = new QFile(request.httpBodyFile());
    if (file->open(QIODevice::ReadOnly)) {
      QNetworkReply* reply = manager().sendCustomRequest(req, request.httpMethod(), file);
      file->setParent(reply);
      return reply;
    }
    delete file;
    return manager().sendCustomRequest(req, request.httpMethod());
  }
  QNetworkReply* reply = request.httpBody()
                             ? manager().sendCustomRequest(req, request.httpMethod(), *request.httpBody())
                             : manager().sendCustomRequest(req, request.httpMethod());
  return reply;
}

}  // namespace

QNetworkReply* send(const URLRequest& request) {
  QNetworkReply* reply = start(request);
  platform::watchTransferPace(reply, request.timeoutInterval());
  return reply;
}

}  // namespace webnet

namespace webnet {

std::optional<HTTPURLResponse> responseOf(QNetworkReply* reply) {
  // An answer cut for its pace is no answer, whatever of it came.
  if (platform::transferTooSlow(*reply)) return std::nullopt;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return std::nullopt;
  HTTPURLResponse response;
  response.url = reply->url();
  response.statusCode = status.toInt();
  for (const auto& pair : reply->rawHeaderPairs()) response.headerFields.append({pair.first, pair.second});
  return response;
}

void discardReply(QNetworkReply* reply) {
  if (reply) reply->deleteLater();
}

}  // namespace webnet
