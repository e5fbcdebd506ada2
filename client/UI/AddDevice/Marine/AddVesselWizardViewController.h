#pragma once
// The add-vessel wizard: sets up a marine account of the maker's store and registers marine
// products to it: a found chartplotter (with the other devices and chart cards of its network)
// or one chart card. Its steps sign the user in (MarineAccountViewController) and ask for the
// vessel's name and country (MarineSettingsViewController); then the account goes to the
// service, the products are registered with the customer and the outcome is told with banners
// and, for products that failed, a dialog listing them (MarineDeviceListWindowController). It ends by opening the
// account's page (NavigateToAccountNotification).
//
// Registered with the page factory as "AddVesselWizardViewController" (its door,
// AddVesselWizardPage, below). Opened after a sign-in with none of its arguments, the signed-in
// account is the pending item's and the account step is skipped.
//
// The card flow's 0.5 seconds before the failure dialog run on the user interface's time scale.

#include "client/UI/AddDevice/Marine/AddAccountData.h"
#include "client/UI/Shared/Doors/Door.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/device/DeviceRecords.h"

#include <QImage>
#include <QMap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class PendingItem;
class ServiceClient;
class StepDescriptor;
class StepIndicatorViewController;

using NetworkDeviceInfoMap = QMap<quint32, NetworkDeviceInfo>;
using NetworkChartInfoMap = QMap<QString, NetworkChartInfo>;
Q_DECLARE_METATYPE(NetworkDeviceInfoMap)
Q_DECLARE_METATYPE(NetworkChartInfoMap)
Q_DECLARE_METATYPE(CardInfo)

// The door of the wizard (Door.h): all its arguments are optional.
struct AddVesselWizardPage : doors::PageDoor {
  static constexpr char kName[] = "AddVesselWizardViewController";
  struct Args {
    std::optional<ClientDeviceInfo> device{};
    std::optional<NetworkDeviceInfoMap> networkDeviceInfos{};
    std::optional<NetworkChartInfoMap> networkCharts{};
    std::optional<CardInfo> cardInfo{};
    std::optional<QImage> cardImage{};

    static constexpr auto fields() {
      return std::tuple{doors::field("device", &Args::device),
                        doors::field("networkDeviceInfos", &Args::networkDeviceInfos),
                        doors::field("networkCharts", &Args::networkCharts), doors::field("cardInfo", &Args::cardInfo),
                        doors::field("cardImage", &Args::cardImage)};
    }
  };
};

class AddVesselWizardViewController : public QWidget,
                                      public WizardDelegate,
                                      public PageStackViewController,
                                      public HidesNavBar,
                                      public DisablesHomeButton,
                                      public AnnouncesNavBarWishes {
  Q_OBJECT
  Q_INTERFACES(WizardDelegate)

 public:
  static constexpr int kBannerType = 3;
  static constexpr double kFailureDialogDelaySeconds = 0.5;

  // The registration of chart cards with a customer (the web query by default); the answer
  // comes on the main thread, none when the query failed.
  using CardRegistrationsDone = std::function<void(std::optional<QList<CardRegistration>>)>;
  using CardRegistrar =
      std::function<void(const QString& customerGuid, const QStringList& qmvCodes, CardRegistrationsDone)>;
  // The marine web service's card registration query, sent in the background.
  static CardRegistrar webCardRegistrar();

  struct Products {
    std::optional<ClientDeviceInfo> deviceInfo = std::nullopt;
    std::optional<NetworkDeviceInfoMap> networkDeviceInfos = std::nullopt;
    std::optional<NetworkChartInfoMap> networkChartInfos = std::nullopt;
    std::optional<CardInfo> cardInfo = std::nullopt;
    QImage cardImage = QImage();
  };

  AddVesselWizardViewController(NavigationController& navigationController, BannerBar& notificationCenter,
                                Products products, ServiceClient& ipcClient, PendingItem& pendingItem,
                                CardRegistrar registerCards = {}, QWidget* parent = nullptr);
  ~AddVesselWizardViewController() override;

  // WizardDelegate
  Q_INVOKABLE void navigateToNextStep() override;
  Q_INVOKABLE void insertAndNavigateToPage(QWidget* page) override;
  Q_INVOKABLE void cancelWizard() override;
  Q_INVOKABLE void completeWizard() override;
  bool isFinalStep() const override;
  Q_INVOKABLE int currentStep() const override { return mRun.step; }
  Q_INVOKABLE int totalSteps() const override { return int(mRun.steps.size()); }

  bool hideNavBar() const override { return false; }
  bool disableHomeButton() const override;

  // PageStackViewController
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The service's answers.
  void addAccountComplete(const std::optional<AddAccountResponse>& response);
  void registerVesselToCustomerComplete(const std::optional<RegisterVesselResponse>& response,
                                        const QString& customerGuid);

  bool shouldSkipAccountStep() const { return mShouldSkipAccountStep; }
  const std::shared_ptr<AddAccountData>& addAccountData() const { return mAddAccountData; }
  const std::optional<Account>& account() const { return mAccount; }
  QStringList stepKeys() const;
  int currentSubStep() const { return mRun.subStep; }
  NavigationController* wizardNavigationController() const { return mWizardNavigation.get(); }
  StepIndicatorViewController* stepIndicator() const { return mRun.indicator; }

 private:
  void setupWizardSteps();
  void showPage(QWidget* page);
  void registerCard();
  void cardRegistered(const std::optional<QList<CardRegistration>>& registrations);
  void showProductsRegisteredBanner(const QString& text, const QList<NetworkDeviceInfo>& devices,
                                    const QList<NetworkChartInfo>& charts);
  void showGenericMarineDeviceRegistrationError();
  void postSuccessBanner(const QString& text);
  void navigateToAccount(std::optional<int> registrationStatus = std::nullopt);

  NavigationController& mMainNavigation;
  BannerBar& mNotificationCenter;
  Products mProducts;
  ServiceClient& mClient;
  PendingItem& mPendingItem;
  CardRegistrar mRegisterCards;
  ListenerRegistration mListening;
  bool mShouldSkipAccountStep = false;

  std::shared_ptr<AddAccountData> mAddAccountData;
  std::optional<Account> mAccount;
  WizardStepRun mRun;
  std::unique_ptr<NavigationController> mWizardNavigation;
};
