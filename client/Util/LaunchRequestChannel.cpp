#include "client/Util/LaunchRequestChannel.h"

#include "platform/Log.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The user of the process at the other end of a local socket; -1 when unknown.
qint64 peerUserId(const QLocalSocket& socket) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return -1;
  return credentials.uid;
}

}  // namespace

LaunchRequestServer::LaunchRequestServer(QObject* parent) : QObject(parent) {
  mServer.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&mServer, &QLocalServer::newConnection, this, &LaunchRequestServer::onNewConnection);
}

LaunchRequestServer::~LaunchRequestServer() { mServer.close(); }

QString LaunchRequestServer::defaultPath() {
  const QString folder = platform::runtimeDirectory();
  return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("dodoze-ostrel-launch"));
}

bool LaunchRequestServer::listen(const QString& path) {
  const QString where = path.isEmpty() ? defaultPath() : path;
  if (where.isEmpty()) return false;
  // Only the holder of the instance lock listens, so a file there is left from a copy that ended.
  QLocalServer::removeServer(where);
  if (!mServer.listen(where)) {
    DLOG_WARN("Cannot listen for launch requests at {}: {}", where, mServer.errorString());
    return false;
  }
  return true;
}

void LaunchRequestServer::onNewConnection() {
  while (QLocalSocket* socket = mServer.nextPendingConnection()) {
    socket->setParent(this);
    if (peerUserId(*socket) != qint64(::getuid())) {
      DLOG_WARN("Launch request refused: the peer is another user");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] {
      DLOG_WARN("Launch request refused: not finished in time");
      socket->abort();
      socket->deleteLater();
    });
    timer->start(kReadTimeoutMs);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      const QByteArray data = socket->peek(kMaximumSize + 1);
      const qsizetype end = data.indexOf('\n');
      if (end < 0) {
        if (data.size() > kMaximumSize) {
          DLOG_WARN("Launch request refused: longer than {} bytes", kMaximumSize);
          socket->abort();
          socket->deleteLater();
        }
        return;
      }
      socket->read(end + 1);
      socket->write("ok\n");
      socket->flush();
      socket->disconnectFromServer();
      emit messageReceived(QString::fromUtf8(data.left(end)));
    });
  }
}

bool LaunchRequestServer::send(const QString& message, const QString& path, int timeoutMs) {
  const QByteArray bytes = message.toUtf8() + '\n';
  if (bytes.size() > kMaximumSize || message.contains(QLatin1Char('\n'))) return false;
  QLocalSocket socket;
  socket.connectToServer(path.isEmpty() ? defaultPath() : path);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(bytes);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  // The answer says the running copy took the message.
  while (!socket.canReadLine()) {
    if (!socket.waitForReadyRead(timeoutMs)) return false;
  }
  return socket.readLine().trimmed() == "ok";
}

QString LaunchRequestServer::urlArgument(const QStringList& arguments) {
  // Options come as "-key value" pairs; a URL stands alone. Its scheme is checked by whoever
  // handles it, so a wrong one is refused with a log line rather than passed over in silence.
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (argument.startsWith(QLatin1Char('-'))) {
      ++i;
      continue;
    }
    if (argument.contains(QLatin1String("://"))) return argument;
  }
  return {};
}
