#include "core/IPC/IPCListener.h"

#include "platform/Log.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

IPCListener::IPCListener(IPCSettings settings, QObject* parent)
    : QObject(parent), mSettings(std::move(settings)), mRetry(new QTimer(this)), mRefusalWindow(new QTimer(this)) {
  mRefusalWindow->setSingleShot(true);
  mRefusalWindow->setInterval(std::chrono::milliseconds(qint64(mSettings.refusalLogInterval * 1000)));
  connect(mRefusalWindow, &QTimer::timeout, this, &IPCListener::tellRefusals);
  mRetry->setSingleShot(true);
  mRetry->setInterval(kAcceptRetryMilliseconds);
  connect(mRetry, &QTimer::timeout, this, [this] {
    if (mNotifier) mNotifier->setEnabled(true);
    acceptPending();
  });
}

IPCListener::~IPCListener() {
  close();
  tellRefusals();
}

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
  qint64 process = -1;
  qint64 user = -1;
  ipc::peerCredentials(socketDescriptor, &process, &user);
  if (user != qint64(::geteuid())) {
    refused(QStringLiteral("a peer of user %1 (process %2)").arg(user).arg(process));
    ::close(socketDescriptor);
    return;
  }
  if (mSettings.maxConnections > 0 && mLiveByProcess.value(process) >= mSettings.maxConnections) {
    // Its connections still closing count until they are gone; when all the others are open,
    // its oldest connection that never registered makes room.
    QList<QPointer<IPCConnection>>& held = mConnectionsByProcess[process];
    held.removeIf([](const QPointer<IPCConnection>& c) { return c.isNull(); });
    const qsizetype open =
        std::count_if(held.begin(), held.end(), [](const QPointer<IPCConnection>& c) { return c->isOpen(); });
    if (open >= mSettings.maxConnections) {
      const auto idle = std::find_if(
          held.begin(), held.end(), [](const QPointer<IPCConnection>& c) { return c->isOpen() && !c->isRegistered(); });
      if (idle == held.end()) {
        refused(QStringLiteral("process %1 holds %2 registered connections already (the limit)")
                    .arg(process)
                    .arg(mSettings.maxConnections));
        ::close(socketDescriptor);
        return;
      }
      DLOG_INFO("IPC: process {} holds {} connections (the limit): its oldest that did not register goes", process,
                mSettings.maxConnections);
      (*idle)->close();
    }
  }
  auto* connection = new IPCConnection(socketDescriptor, mSettings);
  connection->closeWhenIdle(mSettings.unregisteredIdleTimeout);
  connection->closeWhenOverTheBound(mSettings.queuedTimeout);
  ++mLive;
  ++mLiveByProcess[process];
  mConnectionsByProcess[process].append(connection);
  connect(connection, &QObject::destroyed, this, [this, process] {
    --mLive;
    if (--mLiveByProcess[process] <= 0) {
      mLiveByProcess.remove(process);
      mConnectionsByProcess.remove(process);
    }
  });
  emit newConnection(connection);
}

void IPCListener::refused(const QString& why) {
  if (mRefusalWindow->isActive()) {
    ++mUntoldRefusals;
    mLastRefusal = why;
    return;
  }
  DLOG_ERROR("IPC: refused a connection: {}", why);
  mRefusalWindow->start();
}

void IPCListener::tellRefusals() {
  if (mUntoldRefusals == 0) return;
  DLOG_ERROR("IPC: refused {} more connections in the last {} seconds (the last: {})",
             std::exchange(mUntoldRefusals, 0), mSettings.refusalLogInterval, mLastRefusal);
  // Refusals still coming are counted for another interval.
  if (!mRefusalWindow->isActive()) mRefusalWindow->start();
}
