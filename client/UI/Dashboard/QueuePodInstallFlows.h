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
    // Asks the user to plug the device in; `then` gets true when it is there (at once when it is
    // connected).
    std::function<void(quint32 unitId, std::function<void(bool connected)> then)> connectDevice;
    // Asks the user to reconnect a connected device; `then` gets true when it came back.
    std::function<void(quint32 unitId, std::function<void(bool connected)> then)> reconnectDevice;
    // Waits for the device (and asks for it when needed); the block gets whether it is reachable.
    std::function<void(quint32 unitId, std::function<void(bool reachable)>)> ensureConnection;
    // The user's consent to an app's new permissions: `then` gets true when allowed.
    std::function<void(const AppItem& app, std::function<void(bool allowed)> then)> askAppPermissions;
    // Asks the watch-app store to send the apps to the device; `done` runs on the main thread.
    std::function<void(quint32 unitId, const QList<AppItem>& apps,
                       std::function<void(bool sent, const std::optional<Error>& error)> done)>
        sendAppsToStore;
    // Starts a safety-camera install without the wizard.
    std::function<void(quint32 unitId, const UpdateRequest& request)> startDirectInstall;
  };

  explicit InstallingQueuePodViewController(const QueuePodInputs& inputs, QWidget* parent = nullptr);

  Steps& steps() { return mSteps; }

  // Device-connection guard: `passed` runs unless the user cancelled a prompt.
  void connectionGuard(std::function<void()> passed, bool promptWhenDisconnected = true);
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
  void agreeAndInstallSafetyCameras(const UpdateGroup& group);
  // The apps the user let go to the store are sent, then the rest of the install.
  void sendApps(const UpdateGroup& group, const QList<AppItem>& apps);
  ServiceClient& client() const;
  // The page behind the door, pushed onto the navigation.
  template <typename Door>
  void pushPage(const typename Door::Args& arguments);
  // The arguments the group's pages take: its unit, its update keys and whether the update is
  // the golf software alone, with the group itself.
  template <typename Args>
  Args groupArguments(const UpdateGroup& group) const;
  void installDefaultSteps();

  QueuePodInputs mInputs;
  Steps mSteps;
};
