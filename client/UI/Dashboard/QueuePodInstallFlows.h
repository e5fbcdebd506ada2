#pragma once
// The queue pod with its install flows: the buttons of the update views start the install of
// everything waiting, open the map-management page or open the details pages.
//
// Install: the device-connection guard (reconnect after a universal map install, else plug the
// device in), a wait for the device, the watch-app step (apps whose permissions changed are sent
// only with the user's consent; the store sends the apps to the device), then one of
//   - golf software only: licence agreements, then the update wizard;
//   - maps, universal maps, software or computer maps: the universal-map space alert, licence
//     agreements, then the update wizard (software needing a restart: the software request);
//   - nothing but watch apps, fitness-service files or content: a sync with the fitness service;
//   - safety cameras besides those: licence agreements, then a direct install recorded for the
//     device in the content tracker, followed on the "Downloading" tab.
// Every prompt the user cancels ends the flow quietly; the install works on a copy of the group
// taken when the button was pressed.
//
// The steps that leave the program (connect windows, the wait for the device, the permission
// prompt, the store request, the direct install) are replaceable for tests.

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Dashboard/QueuePodViewController.h"
#include "core/Zantrio/ZantrioRecords.h"

#include <QVariantList>
#include <functional>

class InstallingQueuePodViewController : public QueuePodViewController {
  Q_OBJECT

 public:
  struct Steps {
    // Asks the user to plug the device in; true at once when it is connected.
    std::function<bool(quint32 unitId)> connectDevice;
    // Asks the user to reconnect a connected device.
    std::function<bool(quint32 unitId)> reconnectDevice;
    // Waits for the device (and asks for it when needed); the block gets whether it is reachable.
    std::function<void(quint32 unitId, std::function<void(bool reachable)>)> ensureConnection;
    // The user's consent to an app's new permissions.
    std::function<bool(const AppItem& app)> askAppPermissions;
    // Asks the watch-app store to send the apps to the device; `done` runs on the main thread.
    std::function<void(quint32 unitId, const QList<AppItem>& apps,
                       std::function<void(bool sent, const std::optional<Error>& error)> done)>
        sendAppsToStore;
    // Starts a safety-camera install without the wizard.
    std::function<void(quint32 unitId, const UpdateRequest& request)> startDirectInstall;
  };

  explicit InstallingQueuePodViewController(const QueuePodInputs& inputs, QWidget* parent = nullptr);

  Steps& steps() { return mSteps; }

  // Device-connection guard; false when the user cancelled a prompt.
  bool connectionGuard(bool promptWhenDisconnected = true);
  void ensureConnectionWithCompletionBlock(std::function<void(bool reachable)> block);
  void installAppsAndUpdates(const UpdateGroup& group);
  void continueInstallAll(const UpdateGroup& group);
  void installUpdates(const UpdateRequest& request);

 public slots:
  void install() override;
  void manageMaps() override;
  void viewDetails() override;
  void viewMapDetails() override;
  void viewWorldWideMapOptions() override;
  // Waits for the device, then asks the service for a sync the user started.
  void startManualSync() override;

 private:
  void installMainCase(const UpdateGroup& group);
  void installSafetyCameras(const UpdateGroup& group);
  ServiceClient& client() const;
  void pushPage(const QString& name, const QVariantMap& arguments);
  QVariantMap groupArguments(const UpdateGroup& group) const;
  void installDefaultSteps();

  QueuePodInputs mInputs;
  Steps mSteps;
};
