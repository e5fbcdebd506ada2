#pragma once
// The pages of a web install that ask where the content goes, opened by the prepare page when
// the content install waits for the user's choice:
//   - WebInstallInterrogatorViewController: the memory card and the device's own memory side
//     by side; the device choice answers the waiting install, the card choice opens the
//     add-SD-card page;
//   - WebInstallSDDetectedViewController: a card that can take the content is in the device;
//     Continue installs to it, the second button shows the other ways (the install-location
//     page when the device's memory is one of them, else the add-SD-card page).
// Both answer the service with a ContinueInstallDLCRequest and move the wizard to its
// installing step; giving up on the connect window cancels the wizard and answers nothing.

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/updates/map/MapInstallRequests.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;
class WizardDelegate;

namespace web_install {

// What a destination page gets from the prepare page: the waiting install's prerequisites and
// progress, the run and the wizard.
struct DestinationInputs {
  QList<Prerequisite> prerequisites;
  DeviceOpProgress progress;
  std::shared_ptr<OperationQueueProxy> queueProxy;
  UpdateRequest request;
  QString contentName;
  QPointer<QObject> wizard;  // offers WizardDelegate
  NavigationController* navController = nullptr;
  BannerBar* notificationCenter = nullptr;
};

// The card prerequisite among them (the last of types 2 to 5), if any.
std::optional<Prerequisite> cardPrerequisite(const QList<Prerequisite>& prerequisites);
bool hasPrerequisite(const QList<Prerequisite>& prerequisites, qint32 type);
// Answers the waiting content install of `token`: the device's memory or the card allowed.
void continueInstall(ServiceClient& client, quint32 unitID, const OperationToken& token, bool toCard);
// The add-SD-card page of the update wizard for this install, asking for `prerequisite`'s card.
QWidget* addSdCardPage(const DestinationInputs& inputs, ServiceClient& client, const ClientDevicePtr& device,
                       const std::optional<Prerequisite>& prerequisite);

}  // namespace web_install

class WebInstallInterrogatorViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  // `device` null: the active item's device.
  WebInstallInterrogatorViewController(web_install::DestinationInputs inputs, ServiceClient& ipcClient,
                                       ClientDevicePtr device = nullptr, QWidget* parent = nullptr);

  const std::optional<Prerequisite>& sdPrereq() const { return mSdPrereq; }
  const std::optional<Prerequisite>& deviceInstallPrereq() const { return mDeviceInstallPrereq; }
  QLabel* stepHeader() const { return mArea.stepHeader; }
  QLabel* sdBody() const { return mSdRow.body; }
  QLabel* sdImage() const { return mSdRow.image; }

  void sdButtonPressed();
  void deviceButtonPressed();
  void cancelUpdateButtonPressed();

 private:
  void configureOptions();
  void configureStrings();
  WizardDelegate* delegate() const;

  web_install::DestinationInputs mInputs;
  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  std::optional<Prerequisite> mSdPrereq;
  std::optional<Prerequisite> mDeviceInstallPrereq;
  OptionsArea mArea;
  OptionRow mSdRow;
  OptionRow mDeviceRow;
};

class WebInstallSDDetectedViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  // `device` null: the active item's device; `operationToken` is the waiting install's.
  WebInstallSDDetectedViewController(web_install::DestinationInputs inputs, ServiceClient& ipcClient,
                                     OperationToken operationToken, ClientDevicePtr device = nullptr,
                                     QWidget* parent = nullptr);

  QLabel* sdDetectedBody() const { return mSdDetectedBody; }

  void continueUpdate();
  void dontUseCard();
  void cancel();

 private:
  WizardDelegate* delegate() const;

  web_install::DestinationInputs mInputs;
  ServiceClient& mClient;
  OperationToken mOperationToken;
  ClientDevicePtr mDevice;
  QLabel* mSdDetectedBody = nullptr;
};
