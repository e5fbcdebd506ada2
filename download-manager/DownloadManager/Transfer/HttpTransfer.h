#pragma once
// One GET of the download queue, carried by a transfer thread while every callback of it runs
// on the thread of its receiver (the networking thread).
//
// The transfer thread moves the bytes: it sends the request on a kept-alive connection to the
// server (a new one when its thread keeps none for that server, or when the one kept turns out
// closed before any byte of the answer came), reads the answer's head in one buffered piece,
// passes over interim answers and follows redirections (at most ten, never from https to http).
// The head goes to the receiver, which accepts it, giving the file the body goes to, or stops
// the transfer. The body is then read in large pieces straight into the buffer it is written
// from, and into the MD5 when one was asked for; the receiver hears the length of each piece
// once it is in the file, then the end, then the digest.
//
// A transfer waits for the server without a time of its own: the receiver's timers end it with
// stop(), which also wakes a transfer blocked on its socket. Once stop() has returned, the
// transfer writes nothing more to the file and its receiver hears nothing more of it.

#include "download-manager/DownloadManager/Transfer/HttpHead.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "platform/Crypto.h"
#include "platform/Error.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HttpConnection;
class IdleConnections;

class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
 public:
  // All run on the receiver's thread, in this order, and none once stop() was called.
  struct Listener {
    // The answer's head, once per transfer: accept() takes its body, stop() refuses it.
    std::function<void(const HttpHead& head)> responded;
    // `length` more bytes of the body are in the file.
    std::function<void(quint64 length)> wrote;
    // The body is whole (no error), or the transfer failed before it was.
    std::function<void(const std::optional<Error>& error)> ended;
    // After an end without error, when accept() asked for the MD5: the digest of the whole file
    // as 32 lowercase hexadecimal characters, or nothing when it could not be worked out.
    std::function<void(const std::optional<QString>& md5)> digested;
  };

  // Starts a GET of `url` with `fields` added to the request's head (Range, If-Range).
  static std::shared_ptr<HttpTransfer> start(const QUrl& url, QList<std::pair<QByteArray, QByteArray>> fields,
                                             QObject* receiver, Listener listener);
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Receiver's thread, after `responded`: the body goes to the end of the file open as `fd`
  // (`path`, named in a write error). With `md5`, its digest is worked out as it is written: of
  // the body alone when `keptBytes` is 0, else of the file from its first byte, the `keptBytes`
  // already in it read back (`digestQueueLimit` bounds what that digest may fall behind).
  void accept(int fd, const QString& path, bool md5, qint64 keptBytes, qint64 digestQueueLimit);
  // Any thread: ends the transfer; see above.
  void stop();

  // Ends every transfer and the transfer threads (the program's shutdown, once the networking
  // thread has ended); a later transfer starts them anew.
  static void shutdownThreads();

 private:
  friend class TransferThreads;
  HttpTransfer(const QUrl& url, QList<std::pair<QByteArray, QByteArray>> fields, QObject* receiver, Listener listener);

  // The transfer thread's part; `buffer` is its thread's own.
  void run(IdleConnections& idle, char* buffer, qint64 bufferSize);
  // Sends the request for `url` and reads the answer's head (interim answers passed over) into
  // `buffer`; the head is parsed into `*head`, `*filled` bytes are in the buffer, the body's
  // first ones from `*bodyStart`. Nothing on success; else the URL-loading code (cancelled: stopped).
  std::optional<qint64> exchange(const QUrl& url, std::unique_ptr<HttpConnection>& connection, bool reused,
                                 char* buffer, qint64 bufferSize, HttpHead* head, qint64* filled, qint64* bodyStart);
  // The MD5 worked out as the body is written: of the body alone, or of the whole file.
  struct BodyDigest {
    std::optional<platform::Digest> whole;
    std::unique_ptr<GrowingFileMd5> growing;
    qint64 size = 0;  // bytes of the file it covers
  };
  // Reads the body and writes it; nothing when it is whole (`*keep`: the connection may carry
  // another request).
  std::optional<Error> moveBody(HttpConnection& connection, const HttpHead& head, char* buffer, qint64 bufferSize,
                                qint64 filled, qint64 bodyStart, BodyDigest& digest, bool* keep);
  // Writes `size` body bytes from `data` to the file, feeds the digest and tells the receiver.
  std::optional<Error> take(const char* data, qint64 size, BodyDigest& digest);
  // Reads past a redirection's small body so that its connection may carry the next request.
  bool skipBody(HttpConnection& connection, const HttpHead& head, char* buffer, qint64 bufferSize, qint64 filled,
                qint64 bodyStart);
  // The socket that stop() shuts down (-1: none); false when the transfer was already stopped.
  bool watch(int socket);
  bool stopped() const { return mStopped.load(); }
  // Runs `call` on the receiver's thread, after the lengths written so far are told, unless the
  // transfer has been stopped by then.
  void post(std::function<void()> call);
  void tellWritten();
  Error urlFailure(qint64 code) const;

  const QUrl mUrl;
  const QList<std::pair<QByteArray, QByteArray>> mFields;
  const QPointer<QObject> mReceiver;
  const Listener mListener;

  std::atomic<bool> mStopped{false};
  // Written bytes the receiver has not heard of yet; a call is posted when this leaves 0.
  std::atomic<quint64> mUnreported{0};

  // Guards what follows; held by the transfer thread for each write to the file, so that stop()
  // returns only once no write is under way.
  std::mutex mMutex;
  std::condition_variable mAccepted;
  int mSocket = -1;
  bool mHasFile = false;
  int mFd = -1;
  QString mPath;
  bool mMd5 = false;
  qint64 mKeptBytes = 0;
  qint64 mDigestQueueLimit = 0;
};
