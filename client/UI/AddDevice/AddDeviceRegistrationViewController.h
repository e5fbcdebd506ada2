#pragma once
// The add-device wizard's registration step, for devices not set up with the fitness service
// that can be registered (also shown when the user skips the fitness-account sign-in): the
// registration form with the page's Next, which registers a valid address, skips an empty one
// and refuses an invalid one; a failed registration asks Try Again or Skip Registration. An
// automotive unit that reports a vehicle identification number then has it associated with the
// device. The registered address goes to the wizard's data.

#include "client/UI/AddDevice/RegisterDeviceViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class AddDeviceData;
class QPushButton;
class ServiceClient;

class AddDeviceRegistrationViewController : public QWidget, public PageStackViewController {
  Q_OBJECT
  Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
  Q_PROPERTY(bool queryRunning READ queryRunning NOTIFY queryRunningChanged)

 public:
  static constexpr double kRegistrationEndDelay = 0.5;
  // Associates the vehicle with the device; the error when it failed.
  using AssociateVehicle =
      std::function<void(const ClientDevice&, const QString& vin, std::function<void(std::optional<Error>)>)>;
  static AssociateVehicle webAssociation();

  AddDeviceRegistrationViewController(
      AddDeviceData* data, PendingItem& pendingItem, ServiceClient& client,
      RegisterDeviceViewController::Lookups lookups = RegisterDeviceViewController::Lookups::web(),
      AssociateVehicle associate = webAssociation(), QWidget* parent = nullptr);
  ~AddDeviceRegistrationViewController() override;

  void setDelegate(QObject* delegate) { mDelegate = delegate; }
  RegisterDeviceViewController* registerDeviceVC() const { return mForm; }
  QPushButton* nextButton() const { return mNextButton; }
  bool canContinue() const;
  bool queryRunning() const { return mQueryRunning; }
  bool isPageFinished() const { return mIsPageFinished; }

  void next();

  // PageStackViewController
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 signals:
  void canContinueChanged(bool canContinue);
  void queryRunningChanged(bool running);

 private:
  void registerEmail();
  void registrationEnded(const std::optional<Error>& error);
  void registerVinToDevice();
  void pageFinished();
  void setQueryRunning(bool running);
  void refreshNext();

  ClientDevicePtr mDevice;
  QPointer<AddDeviceData> mDeviceData;
  AssociateVehicle mAssociate;
  QPointer<QObject> mDelegate;
  RegisterDeviceViewController* mForm = nullptr;
  QPushButton* mNextButton = nullptr;
  bool mQueryRunning = false;
  bool mIsPageFinished = false;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
