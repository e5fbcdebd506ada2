#include "service/pellamService/ipc/ClientProxy.h"

#include "core/IPC/IPCProtocols.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QProcess>

ClientProxy::ClientProxy() {
  mLauncher = [](const QStringList& arguments) {
    const QString program = QDir(platform::Bundle::executableFolder()).filePath(kClientProgramName);
    QProcess::startDetached(program, arguments);  // a failed launch is neither reported nor retried
  };
}

void ClientProxy::setClient(IPCConnection* client) {
  std::lock_guard lock(mMutex);
  mClient = client;
}

IPCConnection* ClientProxy::client() const {
  std::lock_guard lock(mMutex);
  return mClient.data();
}

bool ClientProxy::notifyClientWithBlock(const std::function<void(IPCClientProtocol&)>& block) {
  IPCConnection* connection = client();
  if (!connection) return false;
  if (!connection->isOpen()) {
    // The connection is gone: forget the client and drop the call.
    std::lock_guard lock(mMutex);
    if (mClient == connection) mClient = nullptr;
    return false;
  }
  IPCClientProtocolSender sender(*connection);
  block(sender);
  return true;
}

void ClientProxy::relay(const char*, const std::function<void(IPCClientProtocol&)>& call) {
  notifyClientWithBlock(call);
}

void ClientProxy::openClient(const QStringList& arguments, bool bringToFrontIfOpen) {
  if (isClientConnected()) {
    if (bringToFrontIfOpen) notifyClientWithBlock([](IPCClientProtocol& c) { c.bringToForeground(); });
    return;
  }
  mLauncher(arguments);
}

void ClientProxy::openPreferences() {
  if (notifyClientWithBlock([](IPCClientProtocol& c) { c.startPreferences(); })) return;
  mLauncher({QStringLiteral("-showPrefs"), QStringLiteral("true")});
}

void ClientProxy::openClientFromUserDefaultsForDevice(quint32 unitID, bool bringToFrontIfOpen) {
  auto& defaults = platform::UserDefaults::forDomain(kVastelApplicationClientBundleId);
  const QVariant open = defaults.objectForKey(QStringLiteral("open_application_on_device_connection"));
  if (open.isValid() && !open.toBool()) return;
  openClient({QStringLiteral("-unitId"), QString::number(unitID)}, bringToFrontIfOpen);
}

void ClientProxy::openClientForDevice(const ClientDevice& device) {
  const auto& capabilities = device.capabilities();
  if (!capabilities || !capabilities->requiresUserAttention()) return;
  const auto types = device.nameToDataTypes();
  for (auto it = types.cbegin(); it != types.cend(); ++it)
    if (it.key().contains(QLatin1String("FIT_TYPE"))) return;
  openClientFromUserDefaultsForDevice(device.unitID(), true);
}

void ClientProxy::terminateClient() {
  notifyClientWithBlock([](IPCClientProtocol& c) { c.forceTerminate(); });
}

void ClientProxy::deviceConnectedAndOpen(const ClientDevice& device, bool) {
  IPCClientProtocolRelay::deviceConnected(device);
  openClientForDevice(device);
}

void ClientProxy::newDeviceConnectedAndOpen(const ClientDeviceInfo& device) {
  newDeviceConnected(device);
  openClientFromUserDefaultsForDevice(device.unitID(), false);
}

void ClientProxy::newDeviceUpdatedAndOpen(const ClientDeviceInfo& device, qint32 reason) {
  newDeviceUpdated(device, reason);
  const auto& capabilities = device.capabilities();
  if (capabilities && capabilities->requiresUserAttention())
    openClientFromUserDefaultsForDevice(device.unitID(), false);
}
