#pragma once
// The sync manager's neighbours over the service's real components: the operation service, the
// consent service, the device manager and the client proxy; and the upload sync's environment
// over the sync manager. The application delegate makes the sync manager with these at start-up.

#include "service/pellamService/sync/SyncManager.h"

#include <memory>

class ClientProxy;
class UploadSettingsSource;
class DeviceManager;
class OperationService;
class CheckUpdatesScheduler;

namespace sync_wiring {

struct Components {
  std::shared_ptr<OperationService> operations;
  std::shared_ptr<DeviceManager> devices;
  std::shared_ptr<ClientProxy> clientProxy;
  CheckUpdatesScheduler* updateScheduler = nullptr;
  // The status item's animation; null: none.
  std::function<void(bool animate)> animateStatusIcon;
  // The user notifications; null: the shared notification center.
  std::function<void(const QString& title, const QString& message, quint32 action, quint32 unitID)> notify;
  // Opens an address in the browser; null: the desktop's handler.
  std::function<void(const QUrl& url)> openUrl;
};

// The operation service's queue calls as the sync manager makes them.
std::shared_ptr<SyncOperations> operationsOver(std::shared_ptr<OperationService> service);
// The shared consent service.
std::shared_ptr<SyncConsents> sharedConsents();
std::shared_ptr<SyncDevices> devicesOver(std::shared_ptr<DeviceManager> manager);
// Forwards every callback one-way to the user interface (the generated SyncClientRelay).
std::shared_ptr<SyncManagerDelegate> delegateOver(std::shared_ptr<ClientProxy> proxy);
// Consent types as the wire carries them: in their order, each as its number.
QVariantList consentTypeList(const QSet<ConsentType>& consentTypes);

// The sync manager's consented upload settings as the asset collector of the reports asks for
// them; a manager that is gone answers with an error.
std::shared_ptr<UploadSettingsSource> reportingSettingsOver(std::weak_ptr<SyncManager> manager);

// A sync manager over the components, its delegate the client proxy, and the operation service
// set up to make sync uploads that ask it. It listens to the operation notifications at once;
// start() registers it with the device manager.
std::shared_ptr<SyncManager> makeSyncManager(const Components& components);

}  // namespace sync_wiring
