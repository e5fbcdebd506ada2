#include "client/UI/Dashboard/ClientDeviceConnection.h"

#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/EnsureConnectionOperation.h"
#include "client/Util/DialogRunner.h"
#include "platform/Dispatch.h"

#include <QDialog>
#include <QPointer>

namespace client_device_connection {

void ensureConnection(quint32 unitID, ServiceClient& client, std::function<void(bool)> completion, QWidget* parent) {
  if (IPCServiceProtocol* service = client.service()) service->blackoutAutoSyncForDevice(unitID, kAutoSyncBlackout);
  auto first = EnsureConnectionOperation::operationWithUnitID(unitID, client);
  std::weak_ptr<EnsureConnectionOperation> weakFirst = first;
  QPointer<QWidget> owner(parent);
  const bool owned = parent != nullptr;
  ServiceClient* serviceClient = &client;
  first->start([weakFirst, unitID, serviceClient, completion, owner, owned] {
    const bool connected = [&] {
      auto op = weakFirst.lock();
      return op && op->connected();
    }();
    platform::dispatchMain([connected, unitID, serviceClient, completion, owner, owned] {
      if (connected) {
        if (completion) completion(true);
        if (IPCServiceProtocol* service = serviceClient->service()) service->removeAutoSyncBlackoutForDevice(unitID);
        return;
      }
      // The page that asked has gone meanwhile: nobody waits for the device.
      if (owned && !owner) return;
      // The user is asked to connect the device while the remount is retried behind the window,
      // for as long as the window is open.
      auto second = EnsureConnectionOperation::operationWithUnitID(unitID, kRetryTimeout, *serviceClient);
      second->start({});
      QDialog* window = doors::open<doors::ConnectDeviceWindow>(owner, {.unitId = unitID});
      if (!window) {
        second->cancel();
        if (completion) completion(false);
        return;
      }
      QObject::connect(window, &QObject::destroyed, [second] { second->cancel(); });
      DialogRunner::shared().open(window, owner, [completion](int result) {
        if (completion) completion(result != 0);
      });
    });
  });
}

}  // namespace client_device_connection
