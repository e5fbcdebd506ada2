#pragma once
// The page on which the user picks the device for an order placed on the maker's website, and
// what Continue does with it.
//
// Loading: the order (its status and the ordered product, which must be downloadable content)
// and the store customer (login token -> ticket -> tokens -> customer record) at once; then,
// unless the product is charts, one compatible-products query per managed device and per new,
// connected, fully known device, all at once. The qualifying devices are listed, connected ones
// first, each group by name; the first is chosen. A failed query ends the page with the
// server-error banner; an order without a downloadable product, or a cancelled one, with the
// order-problem alert.
//
// Continue: any web page can open the order's link, so before anything is registered or stored
// the page shows the account's e-mail and the device and asks. Then the device is registered to
// the customer (with the fitness service when the device supports it, else with the maker's
// device registration) unless its registration e-mail is the customer's already (any case); the
// step lasts at least two seconds. A new device is added, the store sign-in is kept for the
// device, the registration e-mail is told to the service, and the device's dashboard and its
// management page open for the bought item, with a dialog while the order is still pending.
//
// Charts: the customer's marine account is looked up (and, after the same question, added with
// its tokens kept under the customer GUID); the account page and its charts page open. An empty
// answer to the add ends the page with the server-error banner.
//
// The window that asks for a compatible device is opened through its door
// (doors::AddDeviceWindow) with the order and the units already listed, run modally; its
// DeviceFoundWindow tells the device found, or the failure.

#include "client/UI/Shared/ChooseDeviceModel.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/TicketExchanger.h"
#include "client/UI/Shared/WebPurchaseInfo.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCAccountCallbacks.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/account/Account.h"
#include "core/account/AccountRecords.h"
#include "core/oauth/OAuthInfo.h"
#include "core/shopservice/StoreProduct.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class IPCClientListener;
class KinexaTicketExchanger;
class OAuthUtil;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ServiceClient;
class WorkGroup;

inline constexpr char kSelectDevicePage[] = "SelectDeviceViewController";
inline constexpr char kAddDeviceWindow[] = "AddDeviceWindowController";

class SelectDeviceViewController : public QWidget,
                                   public PageStackViewController,
                                   public SSODelegate,
                                   public ipc::DeviceCallbacks,
                                   public ipc::AccountCallbacks,
                                   public HidesNavBar {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool longLoading READ longLoading NOTIFY loadingChanged)

 public:
  using DeviceModel = std::shared_ptr<ChooseDeviceModel>;
  static constexpr int kDeviceRowHeight = 64;
  static constexpr int kOtherRowHeight = 44;

  SelectDeviceViewController(WebPurchaseInfo purchaseInfo, PageContext context, ServiceClient& client,
                             OAuthUtil& oauthUtil, QWidget* parent = nullptr);
  ~SelectDeviceViewController() override;

  bool hideNavBar() const override { return true; }
  bool loading() const { return mLoading; }
  bool longLoading() const { return mLongLoading; }

  // The page's state, for its tests.
  const WebPurchaseInfo& purchaseInfo() const { return mPurchaseInfo; }
  const QString& orderStatus() const { return mOrderStatus; }
  const std::optional<StoreProduct>& product() const { return mProduct; }
  const std::optional<CustomerAccountInfo>& accountInfo() const { return mAccountInfo; }
  const QList<DeviceModel>& deviceModels() const { return mDeviceModels; }
  const DeviceModel& selectedDevice() const { return mSelectedDevice; }
  bool addedVesselIsNew() const { return mAddedVesselIsNew; }
  QPushButton* continueButton() const { return mContinueButton; }
  // The table: its rows' cell kinds ("DeviceCell", "NoCompatibleDevicesCell", "AddADeviceCell").
  int numberOfRows() const;
  QString cellIdentifierOfRow(int row) const;
  int heightOfRow(int row) const;

  // Actions.
  void cancelBtnPressed();
  void deviceSelected(int row);
  void addButtonPressed();
  void continueBtnPressed();

  // The service's callbacks.
  void newDeviceDisconnected(const ClientDeviceInfo& device) override;
  void getAccountComplete(const std::optional<GetAccountResponse>& response) override;
  void addAccountComplete(const std::optional<AddAccountResponse>& response) override;
  // The end of the fitness-service registration.
  void completedWithStatus(int status, const std::optional<Error>& error) override;

  // The ticket of the sign-in page's text: the first "serviceTicket: '<ticket>'" (any case), the
  // ticket running to the last quote of its line.
  static std::optional<QString> serviceTicketInPage(const QString& text);

 signals:
  void loadingChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setLoading(bool loading);
  void setLongLoading(bool longLoading);
  void scheduleLongLoading();
  void startLoadingOrderInfo(const std::shared_ptr<WorkGroup>& group);
  void orderInfoLoaded();
  void startLoadingDevices(const std::shared_ptr<WorkGroup>& group);
  void showLoadedInformation();
  void addDeviceModel(const ClientDevice& device);
  void exitAndShowCustServiceError();
  void exitAndShowServerError();
  void showRegistrationError();
  void reloadTable();
  void updateContinueState();
  bool selectedDeviceIsNew() const;
  // Asks whether the order's account is the one meant: `decided` gets true to go on.
  void confirmAccount(const QString& informative, std::function<void(bool)> decided);
  // The device the add-device window found (or why it found none).
  void deviceFound(const std::optional<ClientDevice>& device, const QString& error);
  // The chosen device registered with the order's account, once the user confirmed it.
  void registerDevice(const DeviceModel& kept);
  // The order's marine account added, once the user confirmed it.
  void addTheAccount();
  void registerWithKinexa(const std::shared_ptr<const ClientDevice>& device);
  void ssoPageLoaded(const std::shared_ptr<const ClientDevice>& device, const std::optional<QString>& text);
  void registrationStepEnded(const DeviceModel& kept);
  void navigateToPendingPage();
  void startChartPath();
  void navigateToChartsPage();

  WebPurchaseInfo mPurchaseInfo;
  PageContext mContext;
  ServiceClient& mClient;
  OAuthUtil& mOAuthUtil;
  ListenerRegistration mListening;
  bool mOnScreen = false;
  bool mLoadStarted = false;

  PageNotificationPtr mBanner;
  PageNotificationPtr mErrorNotification;
  bool mLoading = false;
  bool mLongLoading = false;
  int mLongLoadingGeneration = 0;
  QString mOrderStatus;
  std::optional<StoreProduct> mProduct;
  std::optional<CustomerAccountInfo> mAccountInfo;
  std::optional<ServicesOAuthInfo> mServicesOAuth;
  QList<DeviceModel> mDeviceModels;
  QList<DeviceModel> mDisconnectedModels;
  DeviceModel mSelectedDevice;
  bool mHadLoadingServerErrors = false;

  std::shared_ptr<WorkGroup> mRegistrationGroup;
  bool mKinexaRegistrationFailed = false;
  std::unique_ptr<KinexaTicketExchanger> mTicketExchanger;
  QNetworkAccessManager* mNetwork = nullptr;
  bool mAwaitingAccount = false;
  bool mAwaitingAddAccount = false;
  std::optional<Account> mAccount;
  bool mAddedVesselIsNew = false;

  QLabel* mDelayedWaitText = nullptr;
  QProgressBar* mSpinner = nullptr;
  QWidget* mTable = nullptr;
  QVBoxLayout* mRows = nullptr;
  QPushButton* mContinueButton = nullptr;
};
