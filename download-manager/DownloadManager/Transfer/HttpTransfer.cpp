#include "download-manager/DownloadManager/Transfer/HttpTransfer.h"

#include "download-manager/DownloadManager/DownloadErrors.h"
#include "download-manager/DownloadManager/Transfer/HttpConnection.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The piece a transfer reads from its connection at once, into its thread's own buffer.
constexpr qint64 kPieceSize = 256 * 1024;
// A head longer than this is not an answer.
constexpr qint64 kMaxHeadSize = 64 * 1024;
constexpr int kMaxRedirections = 10;
// A redirection's body is read past, to keep its connection, up to this size.
constexpr qint64 kMaxSkippedBody = 64 * 1024;
// Connections kept open between requests, at most, and for how long.
constexpr std::size_t kIdleConnections = 8;
constexpr auto kIdleConnectionLife = std::chrono::seconds(60);

bool writeAll(int fd, const char* data, qint64 size, int* failure) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, std::size_t(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *failure = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

// Renames the finished file `from` to `to` in one step (readers see the old file or the new one),
// not over a file already there unless `overwrite`; 0, or the error number.
int placeFile(const QString& from, const QString& to, bool overwrite) {
  const QByteArray source = QFile::encodeName(from);
  const QByteArray target = QFile::encodeName(to);
  if (!overwrite) {
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot refuse in the rename itself.
    if (QFileInfo::exists(to)) return EEXIST;
  }
  return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

// The request's target and head.
QByteArray requestHead(const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& fields) {
  QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  if (target.isEmpty()) target = "/";
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
  if (url.port(defaultPort) != defaultPort) host += ':' + QByteArray::number(url.port());
  QByteArray head = "GET " + target + " HTTP/1.1\r\nHost: " + host +
                    "\r\nUser-Agent: Mozilla/5.0\r\nConnection: keep-alive\r\nAccept-Encoding: identity\r\n";
  for (const auto& [name, value] : fields) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

}  // namespace

// The connections kept open between requests, shared by the transfer threads, the most recent
// last: a request goes on the one most recently used for its server.
class IdleConnections {
 public:
  // One for `origin` that may carry another request, now this thread's; those found closed or
  // too old are let go.
  std::unique_ptr<HttpConnection> take(const QString& origin) {
    std::vector<std::unique_ptr<HttpConnection>> gone;  // closed after the lock is let go
    std::unique_ptr<HttpConnection> found;
    {
      std::lock_guard lock(mMutex);
      const auto now = std::chrono::steady_clock::now();
      for (auto it = mConnections.end(); it != mConnections.begin() && !found;) {
        --it;
        if ((*it)->origin() != origin) continue;
        std::unique_ptr<HttpConnection> connection = std::move(*it);
        it = mConnections.erase(it);
        connection->adopt();
        if (now - connection->idleSince < kIdleConnectionLife && connection->usable()) found = std::move(connection);
        else gone.push_back(std::move(connection));
      }
    }
    return found;
  }
  void put(std::unique_ptr<HttpConnection> connection) {
    connection->idleSince = std::chrono::steady_clock::now();
    connection->letGo();
    std::unique_ptr<HttpConnection> oldest;
    {
      std::lock_guard lock(mMutex);
      mConnections.push_back(std::move(connection));
      if (mConnections.size() > kIdleConnections) {
        oldest = std::move(mConnections.front());
        mConnections.erase(mConnections.begin());
      }
    }
    if (oldest) oldest->adopt();
  }
  bool empty() const {
    std::lock_guard lock(mMutex);
    return mConnections.empty();
  }
  // Lets go of those kept for a minute or longer (`all`: of every one).
  void close(bool all) {
    std::vector<std::unique_ptr<HttpConnection>> gone;
    {
      std::lock_guard lock(mMutex);
      const auto now = std::chrono::steady_clock::now();
      for (auto it = mConnections.begin(); it != mConnections.end();) {
        if (all || now - (*it)->idleSince >= kIdleConnectionLife) {
          gone.push_back(std::move(*it));
          it = mConnections.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& connection : gone) connection->adopt();
  }

 private:
  mutable std::mutex mMutex;
  std::vector<std::unique_ptr<HttpConnection>> mConnections;
};

// The threads that carry the transfers, made as transfers wait for one, and the connections they
// keep open between requests (let go after a minute without a request).
class TransferThreads {
 public:
  static TransferThreads& instance() {
    // Never destroyed: its threads are ended by shutdown() while the program is still whole.
    static auto* threads = new TransferThreads;
    return *threads;
  }

  void run(const std::shared_ptr<HttpTransfer>& transfer) {
    std::lock_guard lock(mMutex);
    mQueue.push_back(transfer);
    if (qsizetype(mQueue.size()) > mIdle) mThreads.emplace_back([this] { loop(); });
    mWork.notify_one();
  }

  void shutdown() {
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<HttpTransfer>> stopping;
    {
      std::lock_guard lock(mMutex);
      mQuit = true;
      threads.swap(mThreads);
      stopping.assign(mQueue.begin(), mQueue.end());
      mQueue.clear();
      for (const auto& weak : mRunning) {
        if (auto running = weak.lock()) stopping.push_back(std::move(running));
      }
      mWork.notify_all();
    }
    for (const auto& transfer : stopping) transfer->stop();
    for (auto& thread : threads) thread.join();
    mIdleConnections.close(true);
    std::lock_guard lock(mMutex);
    mQuit = false;
  }

  // Transfers under way now.
  qsizetype running() const {
    std::lock_guard lock(mMutex);
    return qsizetype(mRunning.size());
  }

 private:
  void loop() {
    platform::setCurrentThreadName(QStringLiteral("Dodoze-Transfer"));
    std::vector<char> buffer(static_cast<std::size_t>(kPieceSize));
    std::unique_lock lock(mMutex);
    const auto ready = [this] { return mQuit || !mQueue.empty(); };
    ++mIdle;
    for (;;) {
      bool woken = true;
      if (mIdleConnections.empty()) mWork.wait(lock, ready);
      else woken = mWork.wait_for(lock, kIdleConnectionLife, ready);
      if (mQuit) break;
      if (!woken) {
        lock.unlock();
        mIdleConnections.close(false);
        lock.lock();
        continue;
      }
      --mIdle;
      std::shared_ptr<HttpTransfer> transfer = std::move(mQueue.front());
      mQueue.pop_front();
      mRunning.push_back(transfer);
      lock.unlock();
      transfer->run(mIdleConnections, buffer.data(), kPieceSize);
      lock.lock();
      mRunning.erase(
          std::remove_if(mRunning.begin(), mRunning.end(),
                         [&](const std::weak_ptr<HttpTransfer>& w) { return w.expired() || w.lock() == transfer; }),
          mRunning.end());
      // Free again before the receiver hears of the end, which may hand this pool the next
      // transfer: that one needs no new thread (nor a new connection).
      ++mIdle;
      lock.unlock();
      transfer->tellEnd();
      transfer.reset();  // its last calls may be on their way to the receiver
      lock.lock();
    }
    --mIdle;
  }

  mutable std::mutex mMutex;
  std::condition_variable mWork;
  std::deque<std::shared_ptr<HttpTransfer>> mQueue;
  std::vector<std::weak_ptr<HttpTransfer>> mRunning;
  std::vector<std::thread> mThreads;
  qsizetype mIdle = 0;
  bool mQuit = false;
  IdleConnections mIdleConnections;
};

// ---- The transfer

std::shared_ptr<HttpTransfer> HttpTransfer::start(const QUrl& url, QList<std::pair<QByteArray, QByteArray>> fields,
                                                  Body body, QObject* receiver, Listener listener) {
  std::shared_ptr<HttpTransfer> transfer(
      new HttpTransfer(url, std::move(fields), std::move(body), receiver, std::move(listener)));
  TransferThreads::instance().run(transfer);
  return transfer;
}

HttpTransfer::HttpTransfer(const QUrl& url, QList<std::pair<QByteArray, QByteArray>> fields, Body body,
                           QObject* receiver, Listener listener)
    : mUrl(url),
      mFields(std::move(fields)),
      mBody(std::move(body)),
      mReceiver(receiver),
      mListener(std::move(listener)) {}

HttpTransfer::~HttpTransfer() = default;

void HttpTransfer::shutdownThreads() { TransferThreads::instance().shutdown(); }

bool HttpTransfer::stopUnlessPlaced() {
  {
    std::lock_guard lock(mMutex);
    if (mPlaced) return false;
  }
  stop();
  return true;
}

void HttpTransfer::stop() {
  std::lock_guard lock(mMutex);
  mStopped = true;
  // Wakes the transfer thread wherever it waits on its socket; a kept connection never carries
  // the rest of an answer nobody reads.
  if (mSocket >= 0) ::shutdown(mSocket, SHUT_RDWR);
}

bool HttpTransfer::watch(int socket) {
  std::lock_guard lock(mMutex);
  mSocket = socket;
  if (mStopped && socket >= 0) ::shutdown(socket, SHUT_RDWR);
  return !mStopped;
}

void HttpTransfer::post(std::function<void()> call) {
  // Under the lock: once stop() has returned, nothing more is posted, so the receiver may go.
  std::lock_guard lock(mMutex);
  postLocked(std::move(call));
}

void HttpTransfer::postLocked(std::function<void()> call) {
  if (mStopped) return;
  auto self = shared_from_this();
  platform::hb::invokeQueued(mReceiver, [self, call = std::move(call)] {
    if (self->stopped()) return;
    self->tellWritten();
    if (call && !self->stopped()) call();
  });
}

void HttpTransfer::settle(const std::optional<QString>& md5) {
  Settlement settlement;
  settlement.md5 = md5;
  // Under the lock: a file put in place is one the receiver hears of (stopUnlessPlaced), and none
  // is put in place once the transfer was stopped.
  std::lock_guard lock(mMutex);
  if (mStopped) return;
  settlement.matched =
      mBody.expectedMd5.isEmpty() || (md5 && md5->compare(mBody.expectedMd5, Qt::CaseInsensitive) == 0);
  if (settlement.matched) {
    settlement.renameError = placeFile(mBody.path, mBody.destination, mBody.overwrite);
    settlement.placed = settlement.renameError == 0;
    mPlaced = settlement.placed;
  }
  postLocked([this, settlement] { mListener.settled(settlement); });
}

void HttpTransfer::end(std::function<void()> call, std::function<void()> after) {
  mLastCall = std::move(call);
  mAfterLastCall = std::move(after);
}

void HttpTransfer::tellEnd() {
  if (mLastCall) post(std::move(mLastCall));
  if (mAfterLastCall) mAfterLastCall();
  mLastCall = nullptr;
  mAfterLastCall = nullptr;
}

void HttpTransfer::tellWritten() {
  // The lengths follow the head (a call may come before the one that brings the head).
  if (!mHeadHeard) return;
  const quint64 length = mUnreported.exchange(0);
  if (length > 0) mListener.wrote(length);
}

Error HttpTransfer::urlFailure(qint64 code) const {
  const auto urlCode = URLErrorCode(code);
  return DownloadErrors::urlError(urlCode, urlErrorDescription(urlCode), mUrl);
}

// Forgets the socket of a connection before the connection goes (declared after it, so that it
// runs first): stop() never shuts down a socket number that may have been given to another file.
struct HttpTransfer::Unwatch {
  HttpTransfer* transfer;
  ~Unwatch() { transfer->watch(-1); }
};

void HttpTransfer::run(IdleConnections& idle, char* buffer, qint64 bufferSize) {
  QUrl url = mUrl;
  for (int redirections = 0;; ++redirections) {
    const QString scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
      end([this] {
        mListener.ended(
            urlFailure(mUrl.isValid() && !mUrl.scheme().isEmpty() ? kURLErrorUnsupportedURL : kURLErrorBadURL));
      });
      return;
    }
    if (url.host().isEmpty()) {
      end([this] { mListener.ended(urlFailure(kURLErrorBadURL)); });
      return;
    }
    std::unique_ptr<HttpConnection> connection = idle.take(HttpConnection::originOf(url));
    const Unwatch unwatch{this};
    HttpHead head;
    qint64 filled = 0;
    qint64 bodyStart = 0;
    const auto failed =
        exchange(url, connection, connection != nullptr, buffer, bufferSize, &head, &filled, &bodyStart);
    if (failed) {
      if (*failed != kURLErrorCancelled) end([this, code = *failed] { mListener.ended(urlFailure(code)); });
      return;
    }
    const QByteArray location = head.field("Location");
    if (!head.isRedirection() || location.isEmpty()) {
      takeAnswer(idle, connection, head, buffer, bufferSize, filled, bodyStart);
      return;
    }
    const QUrl next = url.resolved(QUrl::fromEncoded(location));
    const bool kept = skipBody(*connection, head, buffer, bufferSize, filled, bodyStart);
    watch(-1);
    if (kept && !stopped()) idle.put(std::move(connection));
    if (stopped()) return;
    // Never to a less safe address: an https download does not go on over plain http.
    const bool lessSafe = url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
    if (lessSafe || redirections >= kMaxRedirections) {
      end([this, lessSafe] {
        mListener.ended(urlFailure(lessSafe ? kURLErrorBadServerResponse : kURLErrorHTTPTooManyRedirects));
      });
      return;
    }
    url = next;
  }
}

void HttpTransfer::takeAnswer(IdleConnections& idle, std::unique_ptr<HttpConnection>& connection, const HttpHead& head,
                              char* buffer, qint64 bufferSize, qint64 filled, qint64 bodyStart) {
  const BodyRule rule = mBody.use(head);
  const BodyUse use = rule.use;
  post([this, head] {
    mHeadHeard = true;
    mListener.responded(head);
  });
  if (use == BodyUse::Refused) return;
  int fd = -1;
  int openFailure = 0;
  {
    // Under the lock: once stop() has returned, the file is neither emptied nor written.
    std::lock_guard lock(mMutex);
    if (mStopped) return;
    const int mode = use == BodyUse::Whole ? O_TRUNC : O_APPEND;
    fd = ::open(QFile::encodeName(mBody.path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0666);
    openFailure = errno;
    mFd = fd;
  }
  if (fd < 0) {
    end([this, openFailure] { mListener.ended(Error::posix(openFailure, mBody.path)); });
    return;
  }
  BodyDigest digest;
  const bool md5 = !mBody.expectedMd5.isEmpty();
  digest.size = use == BodyUse::Appended ? mBody.keptBytes : 0;
  if (md5 && use == BodyUse::Whole && TransferThreads::instance().running() > 1) {
    // Beside other transfers, each hashes its own bytes as it writes them: the transfers' threads
    // share the cores, and no bytes are read back.
    digest.whole.emplace(platform::Digest::Algorithm::MD5);
  } else if (md5) {
    // Alone, or after a range: the digest's worker reads the bytes back as they are written (from
    // the page cache, where they were just written), beside this thread, so the check costs it
    // nothing and a big file is hashed on a core of its own; after a range the kept bytes are
    // read first.
    digest.growing = std::make_unique<GrowingFileMd5>(mBody.path, mBody.digestQueueLimit);
    digest.growing->written(digest.size);
  }
  bool keep = false;
  Error failure;
  std::optional<Error> error;
  if (!moveBody(*connection, head, buffer, bufferSize, filled, bodyStart, digest, &keep, &failure)) error = failure;
  {
    std::lock_guard lock(mMutex);
    mFd = -1;
  }
  // Closed before the receiver hears of the end, which may put the file in place.
  if (::close(fd) != 0 && !error) error = Error::posix(errno, mBody.path);
  watch(-1);
  if (keep && !stopped()) idle.put(std::move(connection));
  if (stopped()) return;
  // A body shorter (or longer) than the file's size says is a lost connection.
  if (!error && rule.fileSize >= 0 && digest.size != rule.fileSize) error = urlFailure(kURLErrorNetworkConnectionLost);
  if (error) {
    end([this, error] { mListener.ended(error); });
    return;
  }
  mBodyWhole = true;
  const auto ended = [this] { mListener.ended(std::nullopt); };
  if (!md5) {
    end(ended, [this] { settle(std::nullopt); });
  } else if (digest.whole) {
    end(ended, [this, hex = platform::toHex(digest.whole->finish())] { settle(hex); });
  } else {
    // The last bytes may still be hashed: the digest's worker settles the body once it has the
    // digest (the queue slot is held until then).
    auto growing = std::shared_ptr<GrowingFileMd5>(std::move(digest.growing));
    end(ended, [self = shared_from_this(), growing, size = digest.size] {
      growing->finish(size, [self](std::optional<QString> digested) { self->settle(digested); });
    });
  }
}

std::optional<qint64> HttpTransfer::exchange(const QUrl& url, std::unique_ptr<HttpConnection>& connection, bool reused,
                                             char* buffer, qint64 bufferSize, HttpHead* head, qint64* filled,
                                             qint64* bodyStart) {
  const QByteArray request = requestHead(url, mFields);
  for (;;) {
    if (!connection) {
      URLErrorCode code = kURLErrorUnknown;
      connection = HttpConnection::open(
          url, [this](int socket) { return watch(socket); }, &code);
      if (!connection) return stopped() ? kURLErrorCancelled : code;
      reused = false;
    } else if (!watch(connection->socket())) {
      return kURLErrorCancelled;
    }
    bool answered = false;
    qint64 size = 0;
    std::size_t searched = 0;
    if (connection->sendAll(request.constData(), request.size())) {
      while (size < bufferSize) {
        const qint64 n = connection->receive(buffer + size, bufferSize - size);
        if (n <= 0) break;
        answered = true;
        size += n;
        // Interim answers are passed over; the bytes after one start the next head.
        for (auto end = httpHeadEnd(buffer, std::size_t(size), &searched); end;
             end = httpHeadEnd(buffer, std::size_t(size), &searched)) {
          const auto parsed = parseHttpHead(buffer, *end);
          if (!parsed || parsed->status == 101) return kURLErrorBadServerResponse;
          if (!parsed->isInterim()) {
            *head = *parsed;
            *filled = size;
            *bodyStart = qint64(*end);
            return std::nullopt;
          }
          std::memmove(buffer, buffer + *end, std::size_t(size) - *end);
          size -= qint64(*end);
          searched = 0;
        }
        if (size >= kMaxHeadSize) return kURLErrorBadServerResponse;
      }
    }
    if (stopped()) return kURLErrorCancelled;
    if (reused && !answered) {
      // A kept connection the server had closed meanwhile: the request goes on a new one.
      watch(-1);
      connection.reset();
      continue;
    }
    return kURLErrorNetworkConnectionLost;
  }
}

bool HttpTransfer::skipBody(HttpConnection& connection, const HttpHead& head, char* buffer, qint64 bufferSize,
                            qint64 filled, qint64 bodyStart) {
  if (!head.keepAlive) return false;
  if (!head.hasBody()) return filled == bodyStart;
  if (head.chunked || head.contentLength > kMaxSkippedBody) return false;
  qint64 left = head.contentLength - (filled - bodyStart);
  while (left > 0) {
    const qint64 n = connection.receive(buffer, std::min(left, bufferSize));
    if (n <= 0) return false;
    left -= n;
  }
  return left == 0;
}

bool HttpTransfer::take(const char* data, qint64 size, BodyDigest& digest, Error* error) {
  if (size <= 0) return true;
  int failure = 0;
  {
    std::lock_guard lock(mMutex);
    if (mStopped) {
      *error = urlFailure(kURLErrorCancelled);
      return false;
    }
    if (!writeAll(mFd, data, size, &failure)) {
      *error = Error::posix(failure, mBody.path);
      return false;
    }
  }
  digest.size += size;
  if (digest.whole) digest.whole->update(data, size);
  else if (digest.growing) digest.growing->written(digest.size);
  if (mUnreported.fetch_add(quint64(size)) == 0) post({});
  return true;
}

bool HttpTransfer::moveBody(HttpConnection& connection, const HttpHead& head, char* buffer, qint64 bufferSize,
                            qint64 filled, qint64 bodyStart, BodyDigest& digest, bool* keep, Error* error) {
  *keep = false;
  if (!head.hasBody()) {
    *keep = head.keepAlive && filled == bodyStart;
    return true;
  }
  ChunkedBody chunks;
  QList<ChunkedBody::Piece> pieces;
  qint64 left = head.contentLength;  // -1: chunked, or until the connection ends
  qint64 from = bodyStart;
  qint64 to = filled;
  for (;;) {
    if (head.chunked) {
      pieces.clear();
      std::size_t used = 0;
      if (!chunks.feed(buffer + from, std::size_t(to - from), &pieces, &used)) {
        *error = urlFailure(kURLErrorBadServerResponse);
        return false;
      }
      for (const auto& piece : pieces) {
        if (!take(buffer + from + qint64(piece.offset), qint64(piece.size), digest, error)) return false;
      }
      if (chunks.done()) {
        *keep = head.keepAlive && from + qint64(used) == to;
        return true;
      }
    } else {
      const qint64 n = left >= 0 ? std::min(left, to - from) : to - from;
      if (!take(buffer + from, n, digest, error)) return false;
      if (left >= 0) {
        left -= n;
        if (left == 0) {
          *keep = head.keepAlive && from + n == to;
          return true;
        }
      }
    }
    // A known length is read to its end and no further.
    const qint64 n = connection.receive(buffer, left > 0 ? std::min(left, bufferSize) : bufferSize);
    if (n == 0 && !head.chunked && left < 0) return true;  // a body that ends with its connection
    if (n <= 0) {
      *error = urlFailure(kURLErrorNetworkConnectionLost);
      return false;
    }
    from = 0;
    to = n;
  }
}
