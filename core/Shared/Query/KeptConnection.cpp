#include "core/Shared/Query/KeptConnection.h"

#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/Shared/Query/URLRequest.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslSocket>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <deque>
#include <zlib.h>

namespace webnet {

namespace {

// The most bytes an answer's status line and header fields may take.
constexpr qsizetype kMaximumHeadSize = 64 * 1024;
// A body sent from a file goes in pieces of this size, and no more than kBodyWindow of it waits
// in the socket's buffer: what a request holds in memory does not grow with its file.
constexpr qint64 kBodyPiece = 64 * 1024;
constexpr qint64 kBodyWindow = 256 * 1024;

URLErrorCode codeOf(QAbstractSocket::SocketError error) {
  switch (error) {
    case QAbstractSocket::HostNotFoundError: return kURLErrorCannotFindHost;
    case QAbstractSocket::ConnectionRefusedError: return kURLErrorCannotConnectToHost;
    case QAbstractSocket::SocketTimeoutError: return kURLErrorTimedOut;
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::NetworkError: return kURLErrorNetworkConnectionLost;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return kURLErrorSecureConnectionFailed;
    default: return kURLErrorUnknown;
  }
}

// A gzip or zlib-wrapped deflate body decoded (a raw deflate one too, as servers send); nothing
// when it does not decode or grows beyond the answer cap.
std::optional<QByteArray> inflateBody(const QByteArray& coded, bool raw) {
  z_stream stream{};
  if (inflateInit2(&stream, raw ? -MAX_WBITS : MAX_WBITS + 32) != Z_OK) return std::nullopt;
  QByteArray out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(coded.constData()));
  stream.avail_in = uInt(coded.size());
  int status = Z_OK;
  char piece[32 * 1024];
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(piece, qsizetype(sizeof piece - stream.avail_out));
    if (out.size() > answer::kMaximumAnswerSize) status = Z_MEM_ERROR;
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace

struct KeptConnection::Channel : std::enable_shared_from_this<Channel> {
  struct Exchange {
    quint64 id = 0;
    URLRequest request;
    Finished finished;
    bool sentAgain = false;
  };
  enum class Framing { Length, Chunked, UntilClose };

  // Touched on the request thread only, except for the two counters.
  std::atomic<quint64> lastId{0};
  std::atomic<int> socketsMade{0};
  std::deque<Exchange> queue;
  std::optional<Exchange> current;
  QPointer<QTcpSocket> socket;
  QString socketKey;
  // The socket carried an answer before the current request (so it may have been closed idle).
  bool socketReused = false;
  QPointer<QTimer> timer;
  // The pace of the current exchange: the request's bytes as the socket takes them, the answer's
  // head and body as they come (not its interim answers).
  QPointer<platform::TransferPace> pace;

  // The answer being read.
  QByteArray in;
  bool headDone = false;
  HTTPURLResponse response;
  Framing framing = Framing::Length;
  qint64 remaining = 0;  // of the body (Length) or of the chunk and its line end (Chunked)
  bool inChunk = false;
  bool keepAlive = true;
  QByteArray body;
  QByteArray encoding;
  bool answerStarted = false;
  // The body being sent from its file, and its bytes still to go.
  std::unique_ptr<QFile> bodyFile;
  qint64 bodyLeft = 0;

  void send(Exchange exchange) {
    queue.push_back(std::move(exchange));
    startNext();
  }

  void abort(quint64 id) {
    if (current && current->id == id) {
      current.reset();
      endPace();
      dropSocket();
      startNext();
      return;
    }
    queue.erase(std::remove_if(queue.begin(), queue.end(), [id](const Exchange& e) { return e.id == id; }),
                queue.end());
  }

  void close() {
    queue.clear();
    current.reset();
    endPace();
    dropSocket();
    if (timer) timer->deleteLater();
  }

  void startNext() {
    if (current || queue.empty()) return;
    current = std::move(queue.front());
    queue.pop_front();
    begin();
  }

  void begin() {
    const QUrl& url = current->request.url();
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
      // At the next turn: an answer being handed on is handed on first.
      const URLErrorCode code = url.isValid() && !scheme.isEmpty() ? kURLErrorUnsupportedURL : kURLErrorBadURL;
      const std::weak_ptr<Channel> weak = weak_from_this();
      async([weak, id = current->id, code] {
        if (auto channel = weak.lock(); channel && channel->current && channel->current->id == id)
          channel->fail(code, QString());
      });
      return;
    }
    const bool tls = scheme == QLatin1String("https");
    const quint16 port = quint16(url.port(tls ? 443 : 80));
    const QString key = scheme + QLatin1String("://") + url.host() + QLatin1Char(':') + QString::number(port);
    // A kept socket that holds bytes no request asked for is not trusted with the next answer.
    if (socket &&
        (socketKey != key || socket->state() != QAbstractSocket::ConnectedState || socket->bytesAvailable() > 0))
      dropSocket();
    resetAnswer();
    if (!openBody()) {
      // At the next turn, as above.
      const std::weak_ptr<Channel> weak = weak_from_this();
      async([weak, id = current->id] {
        if (auto channel = weak.lock(); channel && channel->current && channel->current->id == id)
          channel->fail(kURLErrorUnknown, QStringLiteral("the body's file cannot be read"));
      });
      return;
    }
    if (socket) {
      socketReused = true;
    } else {
      openSocket(url.host(), port, tls);
      socketKey = key;
      socketReused = false;
    }
    watchPace();
    socket->write(requestBytes(current->request, bodyLeft));
    pumpBody();
    // On a socket that is ready the request goes out now, not at the next turn of the loop.
    const auto* secure = qobject_cast<QSslSocket*>(socket.data());
    if (socket->state() == QAbstractSocket::ConnectedState && (!secure || secure->isEncrypted())) socket->flush();
    restartTimer();
  }

  // Opens the file of a body sent from one; false when it cannot be read.
  bool openBody() {
    bodyFile.reset();
    bodyLeft = 0;
    const QString& path = current->request.httpBodyFile();
    if (path.isEmpty()) return true;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) return false;
    // The length the request announces (its Content-Length), else the file's size now.
    bool announced = false;
    const qint64 length =
        current->request.valueForHeader("Content-Length").value_or(QByteArray()).toLongLong(&announced);
    bodyLeft = announced && length >= 0 ? length : file->size();
    bodyFile = std::move(file);
    return true;
  }

  // Hands the socket the next pieces of a body sent from its file, as its buffer drains.
  void pumpBody() {
    while (current && bodyFile && bodyLeft > 0 && socket && socket->bytesToWrite() < kBodyWindow) {
      const QByteArray piece = bodyFile->read(std::min(bodyLeft, kBodyPiece));
      if (piece.isEmpty()) {
        fail(kURLErrorUnknown, QStringLiteral("the body's file ended before its length"));
        return;
      }
      socket->write(piece);
      bodyLeft -= piece.size();
    }
    if (bodyFile && bodyLeft == 0) bodyFile.reset();
  }

  // The request's head and its body when it is held in memory; a body sent from a file takes
  // `fileLength` bytes, which follow.
  static QByteArray requestBytes(const URLRequest& request, qint64 fileLength) {
    const QUrl& url = request.url();
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty()) target = "/";
    QByteArray head = request.httpMethod() + ' ' + target + " HTTP/1.1\r\nHost: " +
                      url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                    QUrl::RemoveFragment)
                          .mid(2) +
                      "\r\n";
    const std::optional<QByteArray>& body = request.httpBody();
    const bool fromFile = !request.httpBodyFile().isEmpty();
    bool typed = false;
    bool sized = false;
    for (const auto& [field, value] : request.allHeaderFields()) {
      typed = typed || field.compare("Content-Type", Qt::CaseInsensitive) == 0;
      sized = sized || field.compare("Content-Length", Qt::CaseInsensitive) == 0;
      head += field + ": " + value + "\r\n";
    }
    // As the access manager sends a body without a type.
    if ((body || fromFile) && !typed) head += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (body && !sized) head += "Content-Length: " + QByteArray::number(body->size()) + "\r\n";
    if (fromFile && !sized) head += "Content-Length: " + QByteArray::number(fileLength) + "\r\n";
    head += "Accept-Encoding: gzip, deflate\r\n\r\n";
    if (body) head += *body;
    return head;
  }

  void openSocket(const QString& host, quint16 port, bool tls) {
    QSslSocket* secure = tls ? new QSslSocket(&manager()) : nullptr;
    QTcpSocket* made = secure ? secure : new QTcpSocket(&manager());
    socket = made;
    ++socketsMade;
    const std::weak_ptr<Channel> weak = weak_from_this();
    auto mine = [weak, made]() -> std::shared_ptr<Channel> {
      auto channel = weak.lock();
      return channel && channel->socket == made ? channel : nullptr;
    };
    QObject::connect(made, &QAbstractSocket::connected, made,
                     [made] { made->setSocketOption(QAbstractSocket::LowDelayOption, 1); });
    QObject::connect(made, &QIODevice::readyRead, made, [mine] {
      if (auto channel = mine()) channel->readAnswer();
    });
    QObject::connect(made, &QIODevice::bytesWritten, made, [mine](qint64 written) {
      if (auto channel = mine()) {
        if (channel->pace) channel->pace->moved(written);
        channel->restartTimer();
        channel->pumpBody();
      }
    });
    if (secure) {
      QObject::connect(secure, &QSslSocket::encrypted, secure, [mine] {
        if (auto channel = mine()) channel->restartTimer();
      });
    }
    QObject::connect(made, &QAbstractSocket::errorOccurred, made, [mine](QAbstractSocket::SocketError error) {
      if (auto channel = mine()) channel->socketEnded(error);
    });
    QObject::connect(made, &QAbstractSocket::disconnected, made, [mine] {
      if (auto channel = mine()) channel->socketEnded(QAbstractSocket::RemoteHostClosedError);
    });
    if (secure) secure->connectToHostEncrypted(host, port);
    else made->connectToHost(host, port);
  }

  void dropSocket() {
    // A body still going has nowhere to go.
    bodyFile.reset();
    bodyLeft = 0;
    if (QTcpSocket* old = socket.data()) {
      socket = nullptr;
      old->abort();
      old->deleteLater();
    }
    if (timer) timer->stop();
  }

  void restartTimer() {
    if (!current) return;
    if (!timer) {
      timer = new QTimer(&manager());
      timer->setSingleShot(true);
      const std::weak_ptr<Channel> weak = weak_from_this();
      QObject::connect(timer, &QTimer::timeout, timer, [weak] {
        if (auto channel = weak.lock(); channel && channel->current) channel->fail(kURLErrorTimedOut, QString());
      });
    }
    timer->start(int(std::max(1.0, current->request.timeoutInterval()) * 1000));
  }

  // A new pace for the current exchange (a request sent again starts its own).
  void watchPace() {
    endPace();
    const platform::TransferSpeedLimit limit =
        platform::TransferSpeedLimit::ofProgram().forTimeout(current->request.timeoutInterval());
    if (!limit.isOn()) return;
    const std::weak_ptr<Channel> weak = weak_from_this();
    pace = new platform::TransferPace(
        limit,
        [weak, id = current->id, limit] {
          if (auto channel = weak.lock(); channel && channel->current && channel->current->id == id)
            channel->failWith(platform::transferTooSlowError(limit));
        },
        &manager());
  }

  void endPace() {
    if (!pace) return;
    pace->stop();
    pace->deleteLater();
    pace = nullptr;
  }

  void resetAnswer() {
    in.clear();
    headDone = false;
    response = HTTPURLResponse();
    framing = Framing::Length;
    remaining = 0;
    inChunk = false;
    keepAlive = true;
    body.clear();
    encoding.clear();
    answerStarted = false;
  }

  void socketEnded(QAbstractSocket::SocketError error) {
    if (!current) {
      // Closed while idle: the next request makes a new socket.
      dropSocket();
      return;
    }
    // What came before the end is read first: it may end the answer, and the next request then
    // goes out on a new socket.
    const quint64 id = current->id;
    QTcpSocket* const ended = socket.data();
    readAnswer();
    if (!current || current->id != id || socket != ended || !ended) return;
    if (headDone && framing == Framing::UntilClose && error == QAbstractSocket::RemoteHostClosedError) {
      keepAlive = false;
      complete();
      return;
    }
    if (socketReused && !answerStarted && !current->sentAgain) {
      // The server closed the kept socket before this request reached it.
      current->sentAgain = true;
      dropSocket();
      begin();
      return;
    }
    fail(codeOf(error), socket->errorString());
  }

  void readAnswer() {
    if (!current || !socket) return;
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty()) return;
    answerStarted = true;
    in += bytes;
    restartTimer();
    while (current && !in.isEmpty()) {
      if (!headDone) {
        if (!readHead()) return;
        continue;
      }
      if (!readBody()) return;
    }
    // An answer without a body (its head said so) ends with its head.
    if (current && headDone && framing == Framing::Length && remaining == 0) complete();
  }

  // Takes the status line and header fields once they are whole; false while more must come (or
  // the answer failed).
  bool readHead() {
    const qsizetype end = in.indexOf("\r\n\r\n");
    if (end < 0) {
      if (in.size() > kMaximumHeadSize) fail(kURLErrorBadServerResponse, QStringLiteral("header too large"));
      return false;
    }
    const QList<QByteArray> lines = in.left(end).split('\n');
    in.remove(0, end + 4);
    const QByteArray status = lines.value(0).trimmed();
    const QList<QByteArray> parts = status.split(' ');
    bool number = false;
    const int code = parts.value(1).toInt(&number);
    if (!status.startsWith("HTTP/1.") || !number || code < 100 || code > 999) {
      fail(kURLErrorBadServerResponse, QStringLiteral("no HTTP status line"));
      return false;
    }
    if (code >= 100 && code < 200) return true;  // an interim answer, no progress: the real one follows
    if (pace) pace->moved(end + 4);
    response.url = current->request.url();
    response.statusCode = code;
    keepAlive = !status.startsWith("HTTP/1.0");
    bool chunked = false;
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray field = line.left(colon).trimmed();
      const QByteArray value = line.mid(colon + 1).trimmed();
      response.headerFields.append({field, value});
      const QByteArray name = field.toLower();
      if (name == "content-length") {
        bool ok = false;
        length = value.toLongLong(&ok);
        if (!ok || *length < 0) {
          fail(kURLErrorBadServerResponse, QStringLiteral("bad Content-Length"));
          return false;
        }
      } else if (name == "transfer-encoding") {
        chunked = value.toLower().contains("chunked");
      } else if (name == "connection") {
        const QByteArray said = value.toLower();
        if (said.contains("close")) keepAlive = false;
        else if (said.contains("keep-alive")) keepAlive = true;
      } else if (name == "content-encoding") {
        encoding = value.toLower();
      }
    }
    headDone = true;
    if (current->request.httpMethod() == "HEAD" || code == 204 || code == 304) {
      framing = Framing::Length;
      remaining = 0;
    } else if (chunked) {
      framing = Framing::Chunked;
    } else if (length) {
      framing = Framing::Length;
      remaining = *length;
      if (!withinCap(*length)) return false;
    } else {
      framing = Framing::UntilClose;
      keepAlive = false;
    }
    return true;
  }

  // Takes what of the body has come; false while more must come (or the answer failed or ended).
  bool readBody() {
    if (framing == Framing::UntilClose) {
      if (pace) pace->moved(in.size());
      body += std::exchange(in, {});
      withinCap(body.size());
      return false;
    }
    if (framing == Framing::Length || inChunk) {
      const qsizetype take = qsizetype(std::min<qint64>(remaining, in.size()));
      if (pace) pace->moved(take);
      body += in.left(take);
      in.remove(0, take);
      remaining -= take;
      if (remaining > 0) return false;
      if (framing == Framing::Length) {
        complete();
        return false;
      }
      inChunk = false;
    }
    // A chunk's line end, then the next chunk's size line.
    if (in.startsWith("\r\n")) in.remove(0, 2);
    const qsizetype lineEnd = in.indexOf("\r\n");
    if (lineEnd < 0) return false;
    const QByteArray sizeLine = in.left(lineEnd).split(';').value(0).trimmed();
    bool ok = false;
    const qint64 size = sizeLine.toLongLong(&ok, 16);
    if (!ok || size < 0) {
      fail(kURLErrorBadServerResponse, QStringLiteral("bad chunk size"));
      return false;
    }
    if (size == 0) {
      // The last chunk: trailer fields up to an empty line.
      const qsizetype trailerEnd = in.indexOf("\r\n\r\n", lineEnd);
      if (trailerEnd < 0) return false;
      in.remove(0, trailerEnd + 4);
      complete();
      return false;
    }
    if (!withinCap(body.size() + size)) return false;
    in.remove(0, lineEnd + 2);
    remaining = size;
    inChunk = true;
    return true;
  }

  bool withinCap(qint64 size) {
    Error error;
    if (answer::withinAnswerSize(size, &error)) return true;
    dropSocket();
    finish(std::nullopt, {}, error);
    return false;
  }

  void complete() {
    if (!current) return;
    QByteArray bytes = std::exchange(body, {});
    if (encoding == "gzip" || encoding == "x-gzip" || encoding == "deflate") {
      std::optional<QByteArray> plain = inflateBody(bytes, false);
      if (!plain && encoding == "deflate") plain = inflateBody(bytes, true);
      if (!plain) {
        fail(kURLErrorBadServerResponse, QStringLiteral("the body does not decode"));
        return;
      }
      bytes = std::move(*plain);
    } else if (!encoding.isEmpty() && encoding != "identity") {
      fail(kURLErrorBadServerResponse, QStringLiteral("unknown content coding"));
      return;
    }
    // Bytes beyond the answer, or an answer that came before the whole body went: the socket is
    // out of step with its requests.
    if (!keepAlive || !in.isEmpty() || bodyFile) dropSocket();
    else if (timer) timer->stop();
    finish(response, bytes, std::nullopt);
  }

  void fail(URLErrorCode code, const QString& detail) {
    if (!current) return;
    const QUrl url = current->request.url();
    const QString safe = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    QString text = urlErrorDescription(code);
    if (!detail.isEmpty()) text += QStringLiteral(" (%1)").arg(detail);
    failWith(Error::errorWithDomain(QString::fromLatin1(kURLErrorDomain), code, text + QLatin1Char(' ') + safe));
  }

  void failWith(Error error) {
    if (!current) return;
    error.userInfo().insert(QString::fromLatin1(kURLErrorFailingURLErrorKey), current->request.url());
    dropSocket();
    finish(std::nullopt, {}, error);
  }

  void finish(const std::optional<HTTPURLResponse>& result, const QByteArray& bytes,
              const std::optional<Error>& error) {
    if (!current) return;
    Finished finished = std::move(current->finished);
    current.reset();
    endPace();
    resetAnswer();
    bodyFile.reset();
    bodyLeft = 0;
    // The next request goes out before this answer is handed on: the server works on it while
    // the caller takes the answer in.
    startNext();
    if (finished) finished(result, bytes, error);
  }
};

KeptConnection::KeptConnection() : mChannel(std::make_shared<Channel>()) {}

KeptConnection::~KeptConnection() {
  // Without a request thread the socket has ended with it.
  asyncIfRunning([channel = mChannel] { channel->close(); });
}

quint64 KeptConnection::send(const URLRequest& request, Finished finished) {
  const quint64 id = ++mChannel->lastId;
  mChannel->send({id, request, std::move(finished), false});
  return id;
}

void KeptConnection::abort(quint64 exchange) { mChannel->abort(exchange); }

int KeptConnection::socketsMade() const { return mChannel->socketsMade; }

}  // namespace webnet
