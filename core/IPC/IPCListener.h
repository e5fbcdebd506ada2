#pragma once
// The service's end of the socket: listens under the registered name in the private socket
// folder and hands out a connection for every peer that runs as the same user. Peers of
// another user are logged and closed before they are served.

#include "core/IPC/IPCConnection.h"

#include <QObject>
#include <functional>

namespace ipc_detail {
class DescriptorServer;
}

class IPCListener : public QObject {
  Q_OBJECT

 public:
  explicit IPCListener(IPCSettings settings, QObject* parent = nullptr);
  ~IPCListener() override;

  // Listens at `path` (by default the registered name in the socket folder). False, after
  // logging, when the folder is not private or another live server holds the name.
  bool listen(const QString& path = ipc::socketPath());
  QString path() const { return mPath; }

 signals:
  // A peer of this user connected; the receiver takes ownership of the connection.
  void newConnection(IPCConnection* connection);

 private:
  void accept(int socketDescriptor);

  IPCSettings mSettings;
  ipc_detail::DescriptorServer* mServer;
  QString mPath;
};
