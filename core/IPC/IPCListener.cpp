#include "core/IPC/IPCListener.h"

#include "platform/Log.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace ipc_detail {

// Hands out the descriptor of each accepted socket: the connection uses the socket directly.
class DescriptorServer : public QLocalServer {
 public:
  DescriptorServer(QObject* parent, std::function<void(int)> accepted) : QLocalServer(parent), mAccepted(std::move(accepted)) {}

 protected:
  void incomingConnection(quintptr socketDescriptor) override { mAccepted(int(socketDescriptor)); }

 private:
  std::function<void(int)> mAccepted;
};

}  // namespace ipc_detail

IPCListener::IPCListener(IPCSettings settings, QObject* parent)
    : QObject(parent), mSettings(std::move(settings)),
      mServer(new ipc_detail::DescriptorServer(this, [this](int socketDescriptor) { accept(socketDescriptor); })) {
  mServer->setSocketOptions(QLocalServer::UserAccessOption);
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

void IPCListener::accept(int socketDescriptor) {
  auto* connection = new IPCConnection(socketDescriptor, mSettings);
  if (connection->peerUserId() != qint64(::geteuid())) {
    DLOG_ERROR("IPC: refused a peer of user {} (process {})", connection->peerUserId(), connection->peerProcessId());
    connection->close();
    connection->deleteLater();
    return;
  }
  emit newConnection(connection);
}
