#include "core/IPC/IPCConnection.h"

#include "ipc-coder/IPCCoder.h"
#include "platform/HappensBefore.h"
#include "platform/Log.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
std::atomic<qint64> gBufferedBytes{0};
}  // namespace

namespace ipc {

bool socketAddress(const QString& path, sockaddr_un* address) {
  const QByteArray name = QFile::encodeName(path);
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (size_t(name.size()) >= sizeof address->sun_path) {
    DLOG_WARN("IPC: the socket path {} is too long", path);
    return false;
  }
  std::memcpy(address->sun_path, name.constData(), size_t(name.size()));
  return true;
}

void peerCredentials(int socketDescriptor, qint64* processId, qint64* userId) {
  *processId = -1;
  *userId = -1;
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return;
  *processId = credentials.pid;
  *userId = credentials.uid;
}

}  // namespace ipc

IPCConnection::IPCConnection(int socketDescriptor, IPCSettings settings, QObject* parent)
    : QObject(parent),
      mFd(socketDescriptor),
      mSettings(std::move(settings)),
      mAuth(mSettings.key),
      mReader(mAuth, mSettings.maxFrameSize) {
  // The descriptor blocks: a synchronous call waits for its reply in the read itself (one system
  // call where a poll and a read take two, on the path of every call); every other read and
  // write says MSG_DONTWAIT. The reads that wait end after a slice of at most 100 ms.
  ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) & ~O_NONBLOCK);
  ::fcntl(mFd, F_SETFD, FD_CLOEXEC);
  setReadSlice(kReadSliceMs);
  ipc::peerCredentials(mFd, &mPeerPid, &mPeerUid);
  mReadNotifier = new QSocketNotifier(qintptr(mFd), QSocketNotifier::Read, this);
  mWriteNotifier = new QSocketNotifier(qintptr(mFd), QSocketNotifier::Write, this);
  mWriteNotifier->setEnabled(false);
  connect(mReadNotifier, &QSocketNotifier::activated, this, &IPCConnection::onReadable);
  connect(mWriteNotifier, &QSocketNotifier::activated, this, &IPCConnection::flushOutput);
  mFrameTimer = new QTimer(this);
  mFrameTimer->setSingleShot(true);
  mFrameTimer->setInterval(std::chrono::milliseconds(qint64(mSettings.frameTimeout * 1000)));
  connect(mFrameTimer, &QTimer::timeout, this, [this] {
    if (isOpen() && mReader.inFrame())
      dropAndClose(QStringLiteral("a frame was not finished within %1 seconds").arg(mSettings.frameTimeout));
  });
  mQueuedTimer = new QTimer(this);
  mQueuedTimer->setInterval(mSettings.clock ? 10 : 1000);
  connect(mQueuedTimer, &QTimer::timeout, this, &IPCConnection::checkQueuedTime);
}

void IPCConnection::closeWhenIdle(double seconds) {
  if (mRegistered || seconds <= 0) return;
  if (!mIdleTimer) {
    mIdleTimer = new QTimer(this);
    mIdleTimer->setSingleShot(true);
    connect(mIdleTimer, &QTimer::timeout, this, [this] {
      if (!isOpen() || mRegistered) return;
      DLOG_INFO("IPC: closed the connection of process {}: it did not register and sent nothing for {} seconds",
                mPeerPid, double(mIdleTimer->interval()) / 1000.0);
      close();
    });
  }
  mIdleTimer->setInterval(std::chrono::milliseconds(qint64(seconds * 1000)));
  mIdleTimer->start();
}

void IPCConnection::closeWhenOverTheBound(double seconds) { mOverBoundTimeout = std::max(seconds, 0.0); }

void IPCConnection::markRegistered() {
  mRegistered = true;
  if (mIdleTimer) mIdleTimer->stop();
}

IPCConnection::~IPCConnection() {
  flushOutput();
  mOpen = false;
  mReader.discard();
  accountBuffered();
  for (Pending* pending : std::as_const(mPending)) pending->done = true;
  if (mFd >= 0) ::close(mFd);
}

std::unique_ptr<IPCConnection> IPCConnection::connectToServer(const QString& path, IPCSettings settings,
                                                              int timeoutMilliseconds) {
  if (path.isEmpty()) return nullptr;
  sockaddr_un address{};
  if (!ipc::socketAddress(path, &address)) return nullptr;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    DLOG_INFO("IPC: no socket for {}: {}", path, std::strerror(errno));
    return nullptr;
  }
  // A full backlog refuses for the moment: try again until the time-out.
  QDeadlineTimer deadline(timeoutMilliseconds);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if ((errno == EAGAIN || errno == EINTR) && !deadline.hasExpired()) {
      ::usleep(1000);
      continue;
    }
    DLOG_INFO("IPC: no service at {}: {}", path, std::strerror(errno));
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<IPCConnection>(fd, std::move(settings));
}

void IPCConnection::close() {
  if (thread() != QThread::currentThread()) {
    platform::hb::invokeBlocking(this, [this] { close(); });
    return;
  }
  flushOutput();  // what was sent before the close still goes, as far as the socket takes it
  if (mFd >= 0) {
    mReadNotifier->setEnabled(false);
    mWriteNotifier->setEnabled(false);
    ::shutdown(mFd, SHUT_RDWR);
  }
  onDisconnected();
}

std::optional<QByteArray> IPCConnection::call(const QByteArray& selector, const Coder& arguments) {
  if (arguments.hasError()) {
    DLOG_ERROR("IPC: the arguments of {} cannot be coded: {}", selector.constData(), arguments.error()->message());
    return std::nullopt;
  }
  if (thread() == QThread::currentThread()) return callOnOwnThread(selector, arguments.data());
  std::optional<QByteArray> result;
  const QByteArray data = arguments.data();
  if (!platform::hb::invokeBlocking(this, [&] { result = callOnOwnThread(selector, data); }))
    DLOG_ERROR("IPC: {} could not be handed to the connection's thread", selector.constData());
  return result;
}

std::optional<QByteArray> IPCConnection::callOnOwnThread(const QByteArray& selector, const QByteArray& arguments) {
  if (!isOpen()) {
    DLOG_ERROR("IPC: {} called on a closed connection", selector.constData());
    return std::nullopt;
  }
  IPCFrame frame{IPCFrameKind::Call, ++mNextSequence, selector, arguments};
  Pending pending;
  mPending.insert(frame.sequence, &pending);
  writeFrame(frame);
  // Wait on the socket itself: incoming calls and callbacks are served as they are read (also
  // nested calls they make), and the reply ends the wait. No other events of the thread run.
  QDeadlineTimer deadline(qint64(mSettings.callTimeout * 1000));
  QPointer<IPCConnection> self(this);
  bool timedOut = false;
  while (!pending.done && self && isOpen()) {
    if (deadline.hasExpired()) {
      timedOut = true;
      break;
    }
    const int slice = int(std::clamp<qint64>(deadline.remainingTime(), 1, kReadSliceMs));
    if (outputSize() == 0) {
      // Nothing to write: wait in the read (a slice at a time, for the time-outs).
      if (readWaiting(slice) && self) serveBuffered();
      if (self && isOpen() && frameOverdue())
        dropAndClose(QStringLiteral("a frame was not finished within %1 seconds").arg(mSettings.frameTimeout));
      continue;
    }
    pollfd wanted{mFd, short(POLLIN | POLLOUT), 0};
    const int ready = ::poll(&wanted, 1, slice);
    if (ready < 0 && errno != EINTR) {
      dropAndClose(QStringLiteral("waiting for the reply to %1: %2")
                       .arg(QString::fromLatin1(selector), QString::fromLocal8Bit(std::strerror(errno))));
      break;
    }
    if (ready <= 0) continue;
    if (wanted.revents & POLLOUT) flushOutput();
    if (wanted.revents & (POLLIN | POLLHUP | POLLERR)) {
      if (readOnce() && self) serveBuffered();
    }
    if (self && isOpen() && frameOverdue())
      dropAndClose(QStringLiteral("a frame was not finished within %1 seconds").arg(mSettings.frameTimeout));
  }
  if (self) mPending.remove(frame.sequence);
  if (!pending.done) {
    if (timedOut) DLOG_ERROR("IPC: no reply to {} within {} seconds", selector.constData(), mSettings.callTimeout);
    return std::nullopt;
  }
  if (!pending.reply) DLOG_ERROR("IPC: the connection closed before {} was answered", selector.constData());
  return pending.reply;
}

void IPCConnection::sendOneWay(const QByteArray& selector, const Coder& arguments) {
  if (arguments.hasError()) {
    DLOG_ERROR("IPC: the arguments of {} cannot be coded: {}", selector.constData(), arguments.error()->message());
    return;
  }
  const QByteArray bytes = IPCFrame{IPCFrameKind::OneWay, ++mNextSequence, selector, arguments.data()}.encode(mAuth);
  if (thread() == QThread::currentThread()) {
    // Written together with whatever else this thread sends before it next waits: as soon as
    // the socket can take it, when a call or a reply is written, or when the connection ends.
    if (!isOpen()) return;
    mOutput.append(bytes);
    mWriteNotifier->setEnabled(true);
    // So many that they would pass the bound are written now, as far as the socket takes them.
    if (outputSize() > mSettings.maxQueuedBytes) flushOutput();
    queued();
    return;
  }
  // Frames of other threads wait together for one hand-over to this thread.
  bool first = false;
  {
    std::lock_guard lock(mQueueMutex);
    first = mQueued.isEmpty();
    mQueued.append(bytes);
    mQueuedSize += bytes.size();
  }
  if (first) QMetaObject::invokeMethod(this, &IPCConnection::writeQueued, Qt::QueuedConnection);
}

void IPCConnection::writeQueued() {
  QByteArray bytes;
  {
    std::lock_guard lock(mQueueMutex);
    bytes.swap(mQueued);
    mQueuedSize = 0;
  }
  writeBytes(bytes);
}

void IPCConnection::sendReply(quint32 sequence, const QByteArray& selector, const QByteArray& reply) {
  if (!isOpen()) return;
  writeFrame(IPCFrame{IPCFrameKind::Reply, sequence, selector, reply});
}

qint64 IPCConnection::queuedBytes() const { return outputSize() + mQueuedSize.load(); }

void IPCConnection::writeFrame(const IPCFrame& frame) {
  frame.encodeInto(mFrameBytes, mAuth);
  writeBytes(mFrameBytes);
  if (mFrameBytes.capacity() > kKeptFrameCapacity) mFrameBytes = QByteArray();
}

void IPCConnection::writeBytes(const QByteArray& bytes) {
  if (!isOpen()) {
    DLOG_DEBUG("IPC: {} bytes dropped, the connection is closed", bytes.size());
    return;
  }
  if (outputSize() > 0) {
    mOutput.append(bytes);
    flushOutput();
    queued();
    return;
  }
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n =
        ::send(mFd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      written += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      mOutput = bytes.mid(written);
      mOutputStart = 0;
      mWriteNotifier->setEnabled(true);
      queued();
      return;
    } else {
      // The peer went away: its end of the socket reads as closed, which ends the connection.
      DLOG_DEBUG("IPC: writing failed: {}", std::strerror(errno));
      return;
    }
  }
}

void IPCConnection::flushOutput() {
  const qsizetype before = outputSize();
  while (outputSize() > 0 && isOpen()) {
    const ssize_t n =
        ::send(mFd, mOutput.constData() + mOutputStart, size_t(outputSize()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      mOutputStart += n;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        mOutput.clear();
        mOutputStart = 0;
      }
      break;
    }
  }
  if (outputSize() == 0) {
    // A small buffer is kept for the next frames, a large one let go.
    if (mOutput.capacity() > kKeptFrameCapacity) mOutput = QByteArray();
    else mOutput.resize(0);
    mOutputStart = 0;
  } else if (mOutputStart > kKeptFrameCapacity && mOutputStart * 2 > mOutput.size()) {
    mOutput.remove(0, mOutputStart);
    mOutputStart = 0;
  }
  if (mFd >= 0) mWriteNotifier->setEnabled(outputSize() > 0 && isOpen());
  if (outputSize() < before) drained();
}

double IPCConnection::clockSeconds() const {
  if (mSettings.clock) return mSettings.clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void IPCConnection::queued() {
  if (!isOpen()) return;
  const qint64 now = queuedBytes();
  mPeakQueued = std::max(mPeakQueued, now);
  if (mOverBound) {
    // Past the bound the peer's frames are not read: only this end's own one-way frames come,
    // and not without end.
    if (mOverBoundTimeout > 0 && now > mOverLimit) {
      DLOG_ERROR(
          "IPC: closed the connection of process {}: {} bytes waited to be sent to it, the bound of {} "
          "passed twice",
          mPeerPid, now, mSettings.maxQueuedBytes);
      close();
    }
    return;
  }
  if (now <= mSettings.maxQueuedBytes) return;
  mOverBound = true;
  mOverSince = clockSeconds();
  mOverLimit = now + mSettings.maxQueuedBytes;
  if (mOverBoundTimeout > 0) mQueuedTimer->start();
  updateReading();
}

void IPCConnection::drained() {
  if (!mOverBound || !isOpen() || queuedBytes() > mSettings.maxQueuedBytes) return;
  mOverBound = false;
  mQueuedTimer->stop();
  // The frames read and not served yet go on in the next turn; reading follows.
  postTurn();
}

void IPCConnection::checkQueuedTime() {
  if (!isOpen() || !mOverBound) {
    mQueuedTimer->stop();
    return;
  }
  const double waited = clockSeconds() - mOverSince;
  if (waited < mOverBoundTimeout) return;
  DLOG_ERROR(
      "IPC: closed the connection of process {}: more than {} bytes waited to be sent to it for {} seconds "
      "({} bytes now)",
      mPeerPid, mSettings.maxQueuedBytes, mOverBoundTimeout, queuedBytes());
  close();
}

void IPCConnection::dropOutput() {
  mOutput = QByteArray();
  mOutputStart = 0;
  {
    std::lock_guard lock(mQueueMutex);
    mQueued = QByteArray();
    mQueuedSize = 0;
  }
  mQueuedTimer->stop();
  mOverBound = false;
}

void IPCConnection::setReadSlice(int milliseconds) {
  timeval slice{};
  slice.tv_sec = milliseconds / 1000;
  slice.tv_usec = suseconds_t(milliseconds % 1000) * 1000;
  if (::setsockopt(mFd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) == 0) mReadSliceMs = milliseconds;
}

bool IPCConnection::readOnce() { return receive(MSG_DONTWAIT); }

bool IPCConnection::readWaiting(int milliseconds) {
  if (!isOpen()) return false;
  if (milliseconds != mReadSliceMs) setReadSlice(milliseconds);
  if (milliseconds != mReadSliceMs) {
    // The read cannot be given its time limit: wait in poll, then read what came.
    pollfd wanted{mFd, POLLIN, 0};
    if (::poll(&wanted, 1, milliseconds) <= 0) return true;
    return receive(MSG_DONTWAIT);
  }
  return receive(0);
}

bool IPCConnection::receive(int flags) {
  if (!isOpen()) return false;
  char buffer[64 * 1024];
  const ssize_t n = ::recv(mFd, buffer, sizeof buffer, flags);
  if (n > 0) {
    // Counted in the process-wide total once the whole frames among them are served (a call
    // and its reply then touch the shared count not at all).
    mReader.append(QByteArrayView(buffer, n));
    return true;
  }
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  onDisconnected();
  return false;
}

void IPCConnection::onReadable() {
  // A notice that came before the reads were held: the frames read wait for their turn first.
  if (mTurnPending || mOverBound) return updateReading();
  QPointer<IPCConnection> self(this);
  if (readOnce() && self) serveTurn();
}

void IPCConnection::updateReading() {
  if (mFd < 0) return;
  mReadNotifier->setEnabled(isOpen() && !mOverBound && !mTurnPending);
}

void IPCConnection::postTurn() {
  mTurnPending = true;
  updateReading();
  if (mTurnPosted) return;
  mTurnPosted = true;
  QMetaObject::invokeMethod(this, &IPCConnection::serveTurn, Qt::QueuedConnection);
}

void IPCConnection::serveTurn() {
  mTurnPosted = false;
  QPointer<IPCConnection> self(this);
  int served = 0;
  while (self && isOpen()) {
    if (mOverBound) {
      // Served again once the peer has taken enough of what waits for it (drained()).
      mTurnPending = true;
      accountBuffered();
      updateReading();
      return;
    }
    if (served == kFramesPerTurn) {
      accountBuffered();
      postTurn();
      return;
    }
    IPCFrame frame;
    const auto status = mReader.next(&frame);
    if (status == IPCFrameReader::Status::NeedMore) {
      mTurnPending = false;
      checkUnfinishedFrame(served > 0);
      if (self) updateReading();
      return;
    }
    if (status == IPCFrameReader::Status::Failed) {
      dropAndClose(mReader.failure());
      return;
    }
    ++served;
    serve(frame);
  }
}

void IPCConnection::serveBuffered() {
  QPointer<IPCConnection> self(this);
  bool servedAFrame = false;
  while (self && isOpen()) {
    IPCFrame frame;
    const auto status = mReader.next(&frame);
    if (status == IPCFrameReader::Status::NeedMore) {
      checkUnfinishedFrame(servedAFrame);
      return;
    }
    if (status == IPCFrameReader::Status::Failed) {
      dropAndClose(mReader.failure());
      return;
    }
    servedAFrame = true;
    serve(frame);
  }
}

qint64 IPCConnection::bufferedBytesOfAllConnections() { return gBufferedBytes.load(); }

void IPCConnection::accountBuffered() {
  const qint64 now = mReader.buffered();
  if (now == mAccounted) return;  // the count is shared by every connection: touched only on change
  gBufferedBytes += now - mAccounted;
  mAccounted = now;
}

void IPCConnection::checkUnfinishedFrame(bool servedAFrame) {
  accountBuffered();
  if (!mReader.inFrame()) {
    mFrameTimer->stop();
    // The quiet of a peer that has not registered counts from the end of its last frame served
    // (a peer that called once must not hold its connection for good).
    if (servedAFrame && mIdleTimer && !mRegistered) mIdleTimer->start();
  } else if (servedAFrame || !mFrameTimer->isActive()) {
    mFrameTimer->start();  // a new frame started
  }
  const qint64 total = gBufferedBytes.load();
  if (total > mSettings.maxBufferedBytes)
    dropAndClose(QStringLiteral("the connections hold %1 bytes of unfinished frames, over the limit of %2")
                     .arg(total)
                     .arg(mSettings.maxBufferedBytes));
}

bool IPCConnection::frameOverdue() const { return mFrameTimer->isActive() && mFrameTimer->remainingTime() == 0; }

void IPCConnection::serve(const IPCFrame& frame) {
  if (mIdleTimer && !mRegistered) mIdleTimer->start();  // the peer is not idle
  if (frame.kind == IPCFrameKind::Reply) {
    if (Pending* pending = mPending.value(frame.sequence)) {
      pending->done = true;
      pending->reply = frame.payload;
    } else {
      DLOG_WARN("IPC: a reply to {} ({}) that nobody waits for", frame.selector.constData(), frame.sequence);
    }
    return;
  }
  QByteArray reply;
  QString error;
  if (!mHandler) {
    dropAndClose(QStringLiteral("no handler for %1").arg(QString::fromLatin1(frame.selector)));
    return;
  }
  QPointer<IPCConnection> self(this);
  const bool outerDeferred = std::exchange(mReplyDeferred, false);
  const bool served = mHandler(frame, &reply, &error);
  if (!self) return;
  const bool deferred = std::exchange(mReplyDeferred, outerDeferred);
  if (!served) {
    dropAndClose(QStringLiteral("%1: %2").arg(QString::fromLatin1(frame.selector), error));
    return;
  }
  if (frame.kind == IPCFrameKind::Call && !deferred)
    writeFrame(IPCFrame{IPCFrameKind::Reply, frame.sequence, frame.selector, reply});
}

void IPCConnection::dropAndClose(const QString& why) {
  DLOG_ERROR("IPC: dropped a frame and closed the connection: {}", why);
  close();
}

void IPCConnection::onDisconnected() {
  if (mFd >= 0) {
    mReadNotifier->setEnabled(false);
    mWriteNotifier->setEnabled(false);
  }
  mFrameTimer->stop();
  mReader.discard();
  accountBuffered();
  // What waited for the peer goes at once, not when the object goes.
  dropOutput();
  if (!mOpen.exchange(false)) return;
  for (Pending* pending : std::as_const(mPending)) pending->done = true;
  emit disconnected();
}
