#pragma once
// One GET of the download queue, carried by a transfer thread while every callback of it runs
// on the thread of its receiver (the networking thread).
//
// The transfer thread moves the bytes: it sends the request on a kept-alive connection to the
// server (a new one when its thread keeps none for that server, or when the one kept turns out
// closed before any byte of the answer came), reads the answer's head in one buffered piece,
// passes over interim answers and follows redirections (at most ten, never from https to http).
// The download's rule (Body::use) says there whether the body goes to the file, from its first
// byte or after the bytes it holds, so the transfer never waits for the receiver; the receiver
// hears the head all the same, and applies the same rule to it. The body is read in large pieces
// straight into the buffer it is written from; the receiver hears the length of each piece once
// it is in the file, then the end. The MD5, when one is expected, is worked out as the bytes are
// written: by the transfer thread beside other transfers, else by the digests' worker, which reads
// them back beside the transfer (a lone big file is then hashed on a core of its own). The whole body
// is then settled off the receiver's thread: its digest compared with the one expected and the
// file put in place under its final name; the receiver hears how it went.
//
// A transfer waits for the server without a time of its own: the receiver's timers end it with
// stop(), which also wakes a transfer blocked on its socket. Once stop() has returned, the
// transfer writes nothing more to the file and its receiver hears nothing more of it.

#include "download-manager/DownloadManager/Transfer/HttpHead.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "platform/Crypto.h"
#include "platform/Error.h"

#include <QObject>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class HttpConnection;
class IdleConnections;

class HttpTransfer : public std::enable_shared_from_this<HttpTransfer> {
 public:
  // What became of a whole body.
  struct Settlement {
    // The file's MD5 as 32 lowercase hexadecimal characters, when one was expected (nothing when
    // it could not be worked out), and whether it was the one expected.
    std::optional<QString> md5;
    bool matched = true;
    // The file is under its final name; else, when it matched, the rename's error number.
    bool placed = false;
    int renameError = 0;
  };

  // All run on the receiver's thread, in this order, and none once stop() was called.
  struct Listener {
    // The answer's head, once per transfer (nothing more comes when Body::use refused it).
    std::function<void(const HttpHead& head)> responded;
    // `length` more bytes of the body are in the file.
    std::function<void(quint64 length)> wrote;
    // The body is whole (no error), or the transfer failed before it was.
    std::function<void(const std::optional<Error>& error)> ended;
    // After an end without error: what became of the whole body (below).
    std::function<void(const Settlement& settlement)> settled;
  };

  // What becomes of an answer's body.
  enum class BodyUse {
    Refused,   // nothing of it is written
    Whole,     // the file is emptied and the body written from its first byte
    Appended,  // the body follows the bytes the file holds
  };
  // The download's rule for a head: what becomes of the body, and the size the file must then
  // have once the body is in (-1: any).
  struct BodyRule {
    BodyUse use = BodyUse::Refused;
    qint64 fileSize = -1;
  };
  struct Body {
    // The partial file: emptied, or created, for a whole body; appended to otherwise.
    QString path;
    // The rule; called on the transfer thread, so it reads only what it holds.
    std::function<BodyRule(const HttpHead& head)> use;
    // The file's MD5 is worked out as the body is written and compared with this one (none: no
    // check): by the transfer thread, or, for a transfer alone or after a range, beside it
    // (GrowingFileMd5, from the file's first byte: after a range its `keptBytes` are read back
    // first).
    QString expectedMd5;
    qint64 keptBytes = 0;
    qint64 digestQueueLimit = 0;
    // Where the file goes once whole (and matching): renamed there, over a file already there
    // only with `overwrite`.
    QString destination;
    bool overwrite = true;
  };

  // Starts a GET of `url` with `fields` added to the request's head (Range, If-Range); the
  // answer's body goes to `body`'s file as its rule says. The receiver calls stop() before it is
  // destroyed.
  static std::shared_ptr<HttpTransfer> start(const QUrl& url, QList<std::pair<QByteArray, QByteArray>> fields,
                                             Body body, QObject* receiver, Listener listener);
  ~HttpTransfer();
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;

  // Any thread: ends the transfer; see above.
  void stop();
  // The same, unless the file is already in place (its settlement is then on its way, or has
  // come): whether it stopped.
  bool stopUnlessPlaced();
  // The body is whole: the transfer only settles it now.
  bool bodyWhole() const { return mBodyWhole.load(); }

  // Ends every transfer and the transfer threads (the program's shutdown, once the networking
  // thread has ended); a later transfer starts them anew.
  static void shutdownThreads();

 private:
  friend class TransferThreads;
  HttpTransfer(const QUrl& url, QList<std::pair<QByteArray, QByteArray>> fields, Body body, QObject* receiver,
               Listener listener);

  struct Unwatch;
  // The transfer thread's part; `buffer` is its thread's own.
  void run(IdleConnections& idle, char* buffer, qint64 bufferSize);
  // The answer whose head is in `head`: its body to the file, by the download's rule.
  void takeAnswer(IdleConnections& idle, std::unique_ptr<HttpConnection>& connection, const HttpHead& head,
                  char* buffer, qint64 bufferSize, qint64 filled, qint64 bodyStart);
  // Sends the request for `url` and reads the answer's head (interim answers passed over) into
  // `buffer`; the head is parsed into `*head`, `*filled` bytes are in the buffer, the body's
  // first ones from `*bodyStart`. Nothing on success; else the URL-loading code (cancelled: stopped).
  std::optional<qint64> exchange(const QUrl& url, std::unique_ptr<HttpConnection>& connection, bool reused,
                                 char* buffer, qint64 bufferSize, HttpHead* head, qint64* filled, qint64* bodyStart);
  // The MD5 of the file, worked out as the body is written: by this thread, or beside it.
  struct BodyDigest {
    std::optional<platform::Digest> whole;
    std::unique_ptr<GrowingFileMd5> growing;
    qint64 size = 0;  // bytes of the file written so far (kept ones included)
  };
  // Reads the body and writes it; false with `*error` when it did not come whole (`*keep`: the
  // connection may carry another request).
  bool moveBody(HttpConnection& connection, const HttpHead& head, char* buffer, qint64 bufferSize, qint64 filled,
                qint64 bodyStart, BodyDigest& digest, bool* keep, Error* error);
  // Writes `size` body bytes from `data` to the file, feeds the digest and tells the receiver;
  // false with `*error` when the write failed or the transfer was stopped.
  bool take(const char* data, qint64 size, BodyDigest& digest, Error* error);
  // Reads past a redirection's small body so that its connection may carry the next request.
  bool skipBody(HttpConnection& connection, const HttpHead& head, char* buffer, qint64 bufferSize, qint64 filled,
                qint64 bodyStart);
  // The socket that stop() shuts down (-1: none); false when the transfer was already stopped.
  bool watch(int socket);
  bool stopped() const { return mStopped.load(); }
  // Runs `call` on the receiver's thread, after the lengths written so far are told, unless the
  // transfer has been stopped by then.
  void post(std::function<void()> call);
  void postLocked(std::function<void()> call);
  void tellWritten();
  // Compares the digest of the whole body and puts the file in place, then tells the receiver;
  // on the transfer thread, or the digest's worker.
  void settle(const std::optional<QString>& md5);
  // The transfer's last call (its end), kept until its thread is free again (tellEnd), and what
  // runs once it is posted.
  void end(std::function<void()> call, std::function<void()> after = {});
  void tellEnd();
  Error urlFailure(qint64 code) const;

  const QUrl mUrl;
  const QList<std::pair<QByteArray, QByteArray>> mFields;
  const Body mBody;
  // Posted to only while the transfer is not stopped (under mMutex), and the receiver stops it
  // before it goes: a plain pointer, read on the transfer thread.
  QObject* const mReceiver;
  const Listener mListener;

  std::atomic<bool> mStopped{false};
  // Written bytes the receiver has not heard of yet; a call is posted when this leaves 0.
  std::atomic<quint64> mUnreported{0};
  bool mHeadHeard = false;               // receiver's thread only
  std::function<void()> mLastCall;       // transfer thread only
  std::function<void()> mAfterLastCall;  // transfer thread only

  // Guards the socket and every change of the file: held by the transfer thread for each write,
  // so that stop() returns only once no write is under way.
  std::mutex mMutex;
  int mSocket = -1;
  int mFd = -1;          // the file while the body is written
  bool mPlaced = false;  // the file is under its final name
  std::atomic<bool> mBodyWhole{false};
};
