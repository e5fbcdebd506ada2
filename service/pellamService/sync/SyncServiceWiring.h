#pragma once
// The sync manager's neighbours over the service's real components: the operation service, the
// consent service and the device manager; and the upload sync's environment over the sync manager.
// The application delegate makes the sync manager with these at start-up and hands it its delegate
// (the generated relay to the user interface, made with the client proxy).

#include "service/pellamService/sync/SyncManager.h"

#include <memory>

class UploadSettingsSource;
class DeviceManager;
class OperationService;
class CheckUpdatesScheduler;

namespace sync_wiring {

struct Components {
  std::shared_ptr<OperationService> operations;
  std::shared_ptr<DeviceManager> devices;
  // The manager's delegate (the relay to the user interface); null: none.
  std::shared_ptr<SyncManagerDelegate> delegate;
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
// Consent types as the wire carries them: in their order, each as its number.
QVariantList consentTypeList(const QSet<ConsentType>& consentTypes);

// The sync manager's consented upload settings as the asset collector of the reports asks for
// them; a manager that is gone answers with an error.
std::shared_ptr<UploadSettingsSource> reportingSettingsOver(std::weak_ptr<SyncManager> manager);

// A sync manager over the components, with their delegate, and the operation service
// set up to make sync uploads that ask it. It listens to the operation notifications at once;
// start() registers it with the device manager.
std::shared_ptr<SyncManager> makeSyncManager(const Components& components);

}  // namespace sync_wiring
