#pragma once
// The service's one way to the user-interface program: holds the registered client's
// connection and sends it every event of the service as a one-way callback. A client that is
// gone is forgotten silently; the program is launched when it is needed and not running.

#include "core/IPC/IPCConnection.h"
#include "core/IPC/IPCServiceProtocol.h"

#include <QPointer>
#include <QStringList>
#include <functional>
#include <mutex>

class ClientProxy : public IPCClientProtocolRelay {
 public:
  using Launcher = std::function<void(const QStringList& arguments)>;

  ClientProxy();

  // The registered client (nullptr clears it). The proxy does not own the connection.
  void setClient(IPCConnection* client);
  IPCConnection* client() const;
  bool isClientConnected() const { return client() != nullptr; }

  // Runs `block` with the client; false when no client is connected or its connection is gone
  // (the client is then forgotten, without a log line).
  bool notifyClientWithBlock(const std::function<void(IPCClientProtocol&)>& block);

  void openClient(const QStringList& arguments, bool bringToFrontIfOpen);
  void openPreferences();
  void openClientFromUserDefaultsForDevice(quint32 unitID, bool bringToFrontIfOpen);
  void openClientForDevice(const ClientDevice& device);
  void terminateClient();

  // Callbacks that also open the user-interface program when the device asks for attention.
  void deviceConnectedAndOpen(const ClientDevice& device, bool changed);
  void newDeviceConnectedAndOpen(const ClientDeviceInfo& device);
  void newDeviceUpdatedAndOpen(const ClientDeviceInfo& device, qint32 reason);

  // How the user-interface program is started (tests replace it).
  void setLauncher(Launcher launcher) { mLauncher = std::move(launcher); }

 protected:
  void relay(const char* selector, const std::function<void(IPCClientProtocol&)>& call) override;

 private:
  mutable std::mutex mMutex;
  QPointer<IPCConnection> mClient;
  Launcher mLauncher;
};
