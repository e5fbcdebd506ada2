#include "core/IPC/IPCListener.h"

#include "platform/Log.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

IPCListener::IPCListener(IPCSettings settings, QObject* parent)
    : QObject(parent), mSettings(std::move(settings)), mServer(new QLocalServer(this)) {
  mServer->setSocketOptions(QLocalServer::UserAccessOption);
  connect(mServer, &QLocalServer::newConnection, this, &IPCListener::accept);
}

IPCListener::~IPCListener() = default;

bool IPCListener::listen(const QString& path) {
  if (path.isEmpty()) return false;
  if (QFile::exists(path)) {
    // A socket left by a service that ended is removed; a live one keeps its name.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(500)) {
      DLOG_WARN("IPC: another server already listens at {}", path);
      return false;
    }
    QLocalServer::removeServer(path);
  }
  if (!mServer->listen(path)) {
    DLOG_WARN("IPC: cannot listen at {}: {}", path, mServer->errorString());
    return false;
  }
  mPath = path;
  return true;
}

void IPCListener::accept() {
  while (QLocalSocket* socket = mServer->nextPendingConnection()) {
    auto* connection = new IPCConnection(socket, mSettings);
    if (connection->peerUserId() != qint64(::geteuid())) {
      DLOG_ERROR("IPC: refused a peer of user {} (process {})", connection->peerUserId(), connection->peerProcessId());
      connection->close();
      connection->deleteLater();
      continue;
    }
    emit newConnection(connection);
  }
}
