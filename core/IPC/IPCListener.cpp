#include "core/IPC/IPCListener.h"

#include "platform/Log.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

IPCListener::IPCListener(IPCSettings settings, QObject* parent)
    : QObject(parent), mSettings(std::move(settings)), mRetry(new QTimer(this)) {
  mRetry->setSingleShot(true);
  mRetry->setInterval(kAcceptRetryMilliseconds);
  connect(mRetry, &QTimer::timeout, this, [this] {
    if (mNotifier) mNotifier->setEnabled(true);
    acceptPending();
  });
}

IPCListener::~IPCListener() { close(); }

void IPCListener::close() {
  if (mFd < 0) return;
  delete mNotifier;
  mNotifier = nullptr;
  ::close(mFd);
  mFd = -1;
  ::unlink(QFile::encodeName(mPath).constData());
}

bool IPCListener::listen(const QString& path) {
  if (path.isEmpty() || mFd >= 0) return false;
  sockaddr_un address{};
  if (!ipc::socketAddress(path, &address)) return false;
  const QByteArray name = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(name.constData(), &st) == 0) {
    // A socket left by a service that ended is removed; a live one keeps its name.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
      DLOG_WARN("IPC: another server already listens at {}", path);
      return false;
    }
    if (!S_ISSOCK(st.st_mode)) {
      DLOG_WARN("IPC: {} exists and is not a socket", path);
      return false;
    }
    ::unlink(name.constData());
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    DLOG_WARN("IPC: no socket to listen at {}: {}", path, std::strerror(errno));
    return false;
  }
  // Only this user may connect, whatever the folder around the socket allows.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(name.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    DLOG_WARN("IPC: cannot listen at {}: {}", path, std::strerror(errno));
    ::close(fd);
    return false;
  }
  mFd = fd;
  mPath = path;
  mNotifier = new QSocketNotifier(qintptr(mFd), QSocketNotifier::Read, this);
  connect(mNotifier, &QSocketNotifier::activated, this, &IPCListener::acceptPending);
  return true;
}

void IPCListener::acceptPending() {
  while (mFd >= 0) {
    const int fd = ::accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0) {
      if (mFailedAccepts > 0)
        DLOG_INFO("IPC: accepting works again after {} failed tries", std::exchange(mFailedAccepts, 0));
      accept(fd);
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Out of descriptors or memory: the peer waits in the queue until accepting works again.
    // The first failure of a run is logged; the tries after it until one works are counted.
    if (mFailedAccepts++ == 0)
      DLOG_ERROR("IPC: accepting a connection at {} failed, trying again every {} ms: {}", mPath,
                 kAcceptRetryMilliseconds, std::strerror(errno));
    mNotifier->setEnabled(false);
    mRetry->start();
    return;
  }
}

void IPCListener::accept(int socketDescriptor) {
  if (mSettings.maxConnections > 0 && mLive >= mSettings.maxConnections) {
    DLOG_ERROR("IPC: closed a new connection at once, {} connections are open (the limit)", mLive);
    ::close(socketDescriptor);
    return;
  }
  auto* connection = new IPCConnection(socketDescriptor, mSettings);
  if (connection->peerUserId() != qint64(::geteuid())) {
    DLOG_ERROR("IPC: refused a peer of user {} (process {})", connection->peerUserId(), connection->peerProcessId());
    connection->close();
    connection->deleteLater();
    return;
  }
  ++mLive;
  connect(connection, &QObject::destroyed, this, [this] { --mLive; });
  emit newConnection(connection);
}
