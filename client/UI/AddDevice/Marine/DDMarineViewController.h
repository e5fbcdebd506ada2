#pragma once
// The marine rows of the device search:
//   - DDMarineViewController: one marine device (picture, model, unit id) whose Add registers the
//     device and the units of its network to the signed-in marine account;
//   - DDVesselViewController: a whole vessel (the device found and every product on its
//     network); "view all" lists the products, Add registers them all in one request and sorts
//     the answer into registered and failed products.
// Without a signed-in marine account Add opens the add-vessel wizard and sends nothing; with
// one, a sign-in older than an hour (or none stored) is renewed first. Both end a registration
// on the account's page (NavigateToAccountNotification). They listen to the service from their
// making until they go, and take only answers for their account (and, for the device row, its
// unit).

#include "client/UI/AddDevice/DetectedItemViewController.h"
#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/account/Account.h"
#include "core/device/DeviceRecords.h"

#include <QImage>
#include <QMap>
#include <memory>
#include <optional>

class ActiveItem;
class BannerBar;
class DDViewProviderDelegate;
class IPCClientListener;
class NavigationController;
class OAuthUtil;
class QLabel;
class QPushButton;
class QFrame;
class ServiceClient;

// What both rows are made with.
struct MarineRowContext {
  NavigationController* navController = nullptr;
  BannerBar* notificationVC = nullptr;
  DDViewProviderDelegate* delegate = nullptr;
  ServiceClient* ipcClient = nullptr;  // null: the shared client
  ActiveItem* activeItem = nullptr;    // null: the shared one
  OAuthUtil* oAuthUtil = nullptr;      // null: the shared one
};

// What both rows share: the context, the account of the active item when the row is made, the
// busy state from an Add until the service's answer, and the road from Add to the registration.
class DDMarineRow : public DetectedItemViewController {
  Q_OBJECT

 public:
  ~DDMarineRow() override;

  const ClientDeviceInfo& device() const { return mDevice; }
  const std::optional<Account>& account() const { return mAccount; }
  bool waitingOnService() const { return mWaitingOnService; }
  QPushButton* addButton() const { return mAddButton; }
  QLabel* unitIdField() const { return mUnitId; }

  // The error banner, then the account's page.
  void showGenericMarineDeviceRegistrationError();

 protected:
  DDMarineRow(ClientDeviceInfo device, const QString& nibName, const MarineRowContext& context, QWidget* parent);
  // Registers for the service's answers (called by the subclass once it is whole).
  void startListening(std::shared_ptr<IPCClientListener> listener);
  // Add: without an account the add-vessel wizard for these products; with one, busy and the
  // registration after a fresh sign-in.
  void add(AddVesselWizardViewController::Products products);
  virtual void sendRegistration() = 0;
  void setBusy(bool busy);
  // The service is gone: no answer will come.
  bool serviceMissing();
  ServiceClient& ipcClient() const { return mIpcClient; }
  BannerBar* notificationVC() const { return mContext.notificationVC; }
  // The row's Add button, enabled while nothing is being added.
  void setAddButton(QPushButton* button);
  // The row's unit id text, made here under `objectName`.
  QLabel* addUnitIdField(const char* objectName, QWidget* parent);

 private:
  ClientDeviceInfo mDevice;
  MarineRowContext mContext;
  ServiceClient& mIpcClient;
  OAuthUtil& mOAuthUtil;
  std::optional<Account> mAccount;
  ListenerRegistration mListening;
  bool mWaitingOnService = false;
  QPushButton* mAddButton = nullptr;
  QLabel* mUnitId = nullptr;
};

class DDMarineViewController : public DDMarineRow {
  Q_OBJECT

 public:
  static constexpr double kFailureWindowDelaySeconds = 0.5;

  DDMarineViewController(ClientDeviceInfo device, const MarineRowContext& context, QWidget* parent = nullptr);

  void addButtonPressed();
  void registerMarineDevice();
  void registerDevicesToCustomerComplete(const std::optional<RegisterDeviceResponse>& response,
                                         const QString& customerGuid);

 protected:
  void sendRegistration() override { registerMarineDevice(); }
};

class DDVesselViewController : public DDMarineRow {
  Q_OBJECT

 public:
  DDVesselViewController(ClientDeviceInfo device, const QList<NetworkDeviceInfo>& networkDeviceInfos,
                         const QList<NetworkChartInfo>& networkCharts, const MarineRowContext& context,
                         QWidget* parent = nullptr);

  const NetworkDeviceInfoMap& networkDeviceInfos() const { return mNetworkDeviceInfos; }
  const NetworkChartInfoMap& networkCharts() const { return mNetworkCharts; }
  QPushButton* addVesselButton() const { return addButton(); }
  QPushButton* viewAllProductsButton() const { return mViewAllProductsButton; }

  void viewAllProductsPressed();
  void addVesselPressed();
  void registerMarineVessel();
  void registerVesselToCustomerComplete(const std::optional<RegisterVesselResponse>& response,
                                        const QString& customerGuid);

 protected:
  void sendRegistration() override { registerMarineVessel(); }

 private:
  NetworkDeviceInfoMap mNetworkDeviceInfos;
  NetworkChartInfoMap mNetworkCharts;
  QPushButton* mViewAllProductsButton = nullptr;
};
