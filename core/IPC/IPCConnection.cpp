#include "core/IPC/IPCConnection.h"

#include "platform/Log.h"

#include <QLocalSocket>
#include <QPointer>
#include <QThread>
#include <QDeadlineTimer>
#include <sys/socket.h>

namespace ipc {

bool replyDecoded(Decoder& decoder, const QByteArray& selector) {
  if (auto error = decoder.finish()) {
    DLOG_ERROR("IPC: the reply to {} does not decode: {}", selector.constData(), error->message());
    return false;
  }
  return true;
}

}  // namespace ipc

IPCConnection::IPCConnection(QLocalSocket* socket, IPCSettings settings, QObject* parent)
    : QObject(parent), mSocket(socket), mSettings(std::move(settings)), mAuth(mSettings.key),
      mReader(mAuth, mSettings.maxFrameSize) {
  mSocket->setParent(this);
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(int(mSocket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0) {
    mPeerPid = credentials.pid;
    mPeerUid = credentials.uid;
  }
  connect(mSocket, &QLocalSocket::readyRead, this, &IPCConnection::onReadyRead);
  connect(mSocket, &QLocalSocket::disconnected, this, &IPCConnection::onDisconnected);
  if (mSocket->state() != QLocalSocket::ConnectedState) mOpen = false;
}

IPCConnection::~IPCConnection() {
  mOpen = false;
  for (Pending* pending : std::as_const(mPending)) pending->done = true;
}

std::unique_ptr<IPCConnection> IPCConnection::connectToServer(const QString& path, IPCSettings settings,
                                                             int timeoutMilliseconds) {
  if (path.isEmpty()) return nullptr;
  auto* socket = new QLocalSocket;
  socket->connectToServer(path);
  if (!socket->waitForConnected(timeoutMilliseconds)) {
    DLOG_INFO("IPC: no service at {}: {}", path, socket->errorString());
    delete socket;
    return nullptr;
  }
  return std::make_unique<IPCConnection>(socket, std::move(settings));
}

void IPCConnection::close() {
  if (thread() != QThread::currentThread()) {
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::BlockingQueuedConnection);
    return;
  }
  if (mSocket->state() != QLocalSocket::UnconnectedState) mSocket->abort();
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
  if (!QMetaObject::invokeMethod(
          this, [&] { result = callOnOwnThread(selector, data); }, Qt::BlockingQueuedConnection))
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
    if (mSocket->bytesAvailable() == 0 && !mSocket->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), 100))))
      if (mSocket->state() != QLocalSocket::ConnectedState) onDisconnected();
    if (self && mSocket->bytesAvailable() > 0) onReadyRead();
  }
  if (self) mPending.remove(frame.sequence);
  if (!pending.done) {
    if (timedOut)
      DLOG_ERROR("IPC: no reply to {} within {} seconds", selector.constData(), mSettings.callTimeout);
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
  IPCFrame frame{IPCFrameKind::OneWay, ++mNextSequence, selector, arguments.data()};
  if (thread() == QThread::currentThread()) {
    writeFrame(frame);
    return;
  }
  QMetaObject::invokeMethod(this, [this, frame] { writeFrame(frame); }, Qt::QueuedConnection);
}

void IPCConnection::writeFrame(const IPCFrame& frame) {
  if (!isOpen()) {
    DLOG_DEBUG("IPC: {} dropped, the connection is closed", frame.selector.constData());
    return;
  }
  mSocket->write(frame.encode(mAuth));
  mSocket->flush();
}

void IPCConnection::onReadyRead() {
  QPointer<IPCConnection> self(this);
  while (self && isOpen()) {
    if (mSocket->bytesAvailable() > 0) mReader.append(mSocket->readAll());
    IPCFrame frame;
    const auto status = mReader.next(&frame);
    if (status == IPCFrameReader::Status::NeedMore) return;
    if (status == IPCFrameReader::Status::Failed) {
      dropAndClose(mReader.failure());
      return;
    }
    serve(frame);
  }
}

void IPCConnection::serve(const IPCFrame& frame) {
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
  const bool served = mHandler(frame, &reply, &error);
  if (!self) return;
  if (!served) {
    dropAndClose(QStringLiteral("%1: %2").arg(QString::fromLatin1(frame.selector), error));
    return;
  }
  if (frame.kind == IPCFrameKind::Call) writeFrame(IPCFrame{IPCFrameKind::Reply, frame.sequence, frame.selector, reply});
}

void IPCConnection::dropAndClose(const QString& why) {
  DLOG_ERROR("IPC: dropped a frame and closed the connection: {}", why);
  close();
}

void IPCConnection::onDisconnected() {
  if (!mOpen.exchange(false)) return;
  for (Pending* pending : std::as_const(mPending)) pending->done = true;
  emit disconnected();
}
