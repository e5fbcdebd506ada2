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
  ServiceClient* serviceClient = &client;
  first->start([weakFirst, unitID, serviceClient, completion, owner] {
    const bool connected = [&] {
      auto op = weakFirst.lock();
      return op && op->connected();
    }();
    platform::dispatchMain([connected, unitID, serviceClient, completion, owner] {
      if (connected) {
        if (completion) completion(true);
        if (IPCServiceProtocol* service = serviceClient->service()) service->removeAutoSyncBlackoutForDevice(unitID);
        return;
      }
      // The user is asked to connect the device while the remount is retried behind the window.
      auto second = EnsureConnectionOperation::operationWithUnitID(unitID, kRetryTimeout, *serviceClient);
      second->start({});
      QDialog* window = doors::open<doors::ConnectDeviceWindow>(owner, {.unitId = unitID});
      const int result = window ? DialogRunner::shared().runModal(*window) : 0;
      delete window;
      if (completion) completion(result != 0);
      second->cancel();
    });
  });
}

}  // namespace client_device_connection
