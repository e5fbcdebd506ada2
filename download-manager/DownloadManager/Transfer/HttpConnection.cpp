#include "download-manager/DownloadManager/Transfer/HttpConnection.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int defaultPort(const QUrl& url) { return url.scheme() == QLatin1String("https") ? 443 : 80; }

// A plain TCP connection: the socket's bytes go straight into the caller's buffer.
class PlainConnection final : public HttpConnection {
 public:
  PlainConnection(QString origin, int socket) : HttpConnection(std::move(origin), socket) {}
  ~PlainConnection() override { ::close(socket()); }

  bool sendAll(const char* data, qint64 size) override {
    while (size > 0) {
      const ssize_t n = ::send(socket(), data, std::size_t(size), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= n;
    }
    return true;
  }

  qint64 receive(char* into, qint64 size) override {
    for (;;) {
      const ssize_t n = ::recv(socket(), into, std::size_t(size), 0);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? -1 : qint64(n);
    }
  }
};

// A TLS connection over a socket this side connected: Qt's TLS backend, with the system's
// certificates and the host name checked, as every other web transfer of the program has.
class TlsConnection final : public HttpConnection {
 public:
  TlsConnection(QString origin, int socket, std::unique_ptr<QSslSocket> tls)
      : HttpConnection(std::move(origin), socket), mTls(std::move(tls)) {}
  ~TlsConnection() override { mTls->abort(); }

  bool sendAll(const char* data, qint64 size) override {
    if (mTls->write(data, size) != size) return false;
    while (mTls->bytesToWrite() > 0) {
      if (!mTls->waitForBytesWritten(-1)) return false;
    }
    return true;
  }

  qint64 receive(char* into, qint64 size) override {
    while (mTls->bytesAvailable() == 0) {
      if (mTls->state() != QAbstractSocket::ConnectedState) return 0;
      if (!mTls->waitForReadyRead(-1)) {
        return mTls->error() == QAbstractSocket::RemoteHostClosedError || mTls->bytesAvailable() > 0 ? 0 : -1;
      }
    }
    return mTls->read(into, size);
  }

  bool usable() const override {
    return mTls->state() == QAbstractSocket::ConnectedState && mTls->bytesAvailable() == 0 && HttpConnection::usable();
  }
  // Qt's sockets belong to a thread: one kept aside belongs to none, and is pulled to the thread
  // that takes it up.
  void letGo() override { mTls->moveToThread(nullptr); }
  void adopt() override { mTls->moveToThread(QThread::currentThread()); }

 private:
  std::unique_ptr<QSslSocket> mTls;
};

void setBlocking(int socket) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags >= 0) ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK);
}

// A TCP connection to the first address of `host` that answers; -1 with `*error` set when none does.
int connectTcp(const QByteArray& host, int port, const std::function<bool(int)>& watch, URLErrorCode* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Not AI_ADDRCONFIG: on a computer without a network it leaves out the loopback addresses.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* addresses = nullptr;
  if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &addresses) != 0 || !addresses) {
    *error = kURLErrorCannotFindHost;
    return -1;
  }
  *error = kURLErrorCannotConnectToHost;
  int connected = -1;
  for (const addrinfo* a = addresses; a && connected < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    if (!watch(fd)) {
      watch(-1);
      ::close(fd);
      *error = kURLErrorCancelled;
      break;
    }
    int result = ::connect(fd, a->ai_addr, a->ai_addrlen);
    if (result != 0 && errno == EINPROGRESS) {
      // Waits without a time of its own: the transfer's stall timer ends the wait.
      pollfd p{fd, POLLOUT, 0};
      while ((result = ::poll(&p, 1, -1)) < 0 && errno == EINTR) {}
      int failure = 0;
      socklen_t length = sizeof failure;
      result = (result == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0) ? 0 : -1;
    }
    if (result == 0) {
      setBlocking(fd);
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      connected = fd;
    } else {
      watch(-1);
      ::close(fd);
    }
  }
  ::freeaddrinfo(addresses);
  return connected;
}

}  // namespace

QString HttpConnection::originOf(const QUrl& url) {
  return url.scheme() + QStringLiteral("://") + url.host(QUrl::FullyEncoded) + QLatin1Char(':') +
         QString::number(url.port(defaultPort(url)));
}

bool HttpConnection::usable() const {
  pollfd p{mSocket, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

std::unique_ptr<HttpConnection> HttpConnection::open(const QUrl& url, const std::function<bool(int)>& watch,
                                                     URLErrorCode* error) {
  const bool tls = url.scheme() == QLatin1String("https");
  const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  const int socket = connectTcp(host, url.port(defaultPort(url)), watch, error);
  if (socket < 0) return nullptr;
  if (!tls) return std::make_unique<PlainConnection>(originOf(url), socket);

  auto session = std::make_unique<QSslSocket>();
  if (!session->setSocketDescriptor(socket)) {
    watch(-1);
    ::close(socket);
    *error = kURLErrorCannotConnectToHost;
    return nullptr;
  }
  // The name checked against the certificate, and the one the server is asked for.
  session->setPeerVerifyName(url.host());
  session->startClientEncryption();
  if (!session->waitForEncrypted(-1)) {
    watch(-1);  // before the session closes its socket
    *error = session->state() == QAbstractSocket::ConnectedState || !session->sslHandshakeErrors().isEmpty()
                 ? kURLErrorSecureConnectionFailed
                 : kURLErrorNetworkConnectionLost;
    return nullptr;
  }
  return std::make_unique<TlsConnection>(originOf(url), socket, std::move(session));
}
