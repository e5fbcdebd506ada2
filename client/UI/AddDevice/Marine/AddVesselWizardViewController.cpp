#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/AddDevice/Marine/MarineAccountViewController.h"
#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/AddDevice/Marine/MarineRegistration.h"
#include "client/UI/AddDevice/Marine/MarineSettingsViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/services/marine/MarineQueries.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

namespace {

std::shared_ptr<IPCClientListener> listenerFor(AddVesselWizardViewController* wizard) {
  auto listener = std::make_shared<FunctionListener>(wizard);
  listener->onAddAccountComplete = [wizard](const std::optional<AddAccountResponse>& response) {
    wizard->addAccountComplete(response);
  };
  listener->onRegisterVesselToCustomerComplete = [wizard](const std::optional<RegisterVesselResponse>& response,
                                                          const QString& customerGuid, const std::optional<Error>&) {
    wizard->registerVesselToCustomerComplete(response, customerGuid);
  };
  return listener;
}

const QString kAccountStep = QStringLiteral("Add_Vessel_Account");
const QString kSettingsStep = QStringLiteral("Add_Vessel_Settings");

}  // namespace

AddVesselWizardViewController::CardRegistrar AddVesselWizardViewController::webCardRegistrar() {
  return [](const QString& customerGuid, const QStringList& codes,
            AddVesselWizardViewController::CardRegistrationsDone done) {
    performTypedRequest(
        std::make_shared<RegisterCardToCustomerDelegate>(customerGuid, codes),
        [done](const std::optional<QList<CardRegistration>>& registrations, const std::optional<Error>& error) {
          if (error) DLOG_ERROR("AddVesselWizardViewController - card registration failed: {}", error->message());
          // The query answers on the request layer's background queue; the pages go on on the main one.
          platform::dispatchMain([done, registrations] { done(registrations); });
        },
        true);
  };
}

AddVesselWizardViewController::AddVesselWizardViewController(NavigationController& navigationController,
                                                             BannerBar& notificationCenter, Products products,
                                                             ServiceClient& ipcClient, PendingItem& pendingItem,
                                                             CardRegistrar registerCards, QWidget* parent)
    : QWidget(parent),
      mMainNavigation(navigationController),
      mNotificationCenter(notificationCenter),
      mProducts(std::move(products)),
      mClient(ipcClient),
      mPendingItem(pendingItem),
      mRegisterCards(registerCards ? std::move(registerCards) : webCardRegistrar()),
      mListening(mClient, listenerFor(this)),
      mAddAccountData(std::make_shared<AddAccountData>()) {
  setObjectName(QStringLiteral("AddVesselWizardViewController"));
  mShouldSkipAccountStep =
      mProducts.deviceInfo && !mProducts.deviceInfo->model().isEmpty() ? false : mPendingItem.account() != nullptr;
  const wizard_frame::Frame frame = wizard_frame::layOutFrame(this);
  mRun.stepBar = frame.stepBar;
  mRun.content = frame.content;
}

AddVesselWizardViewController::~AddVesselWizardViewController() { mRun.deleteUnshownPages(); }

QStringList AddVesselWizardViewController::stepKeys() const {
  QStringList keys;
  for (const auto& step : mRun.steps) keys << step.stepKey;
  return keys;
}

bool AddVesselWizardViewController::disableHomeButton() const {
  return wizard_frame::visiblePageDisablesHome(mWizardNavigation.get());
}

// ---- Showing

void AddVesselWizardViewController::setupWizardSteps() {
  mRun.deleteUnshownPages();
  mRun.steps.clear();
  const QString productName = mProducts.deviceInfo ? mProducts.deviceInfo->model()
                              : mProducts.cardInfo ? mProducts.cardInfo->name
                                                   : QString();
  auto* account = new MarineAccountViewController(mClient, productName, mAddAccountData, mPendingItem);
  account->setDelegate(this);
  auto* settings = new MarineSettingsViewController(mAddAccountData);
  settings->setDelegate(this);
  if (const AccountPtr pending = mPendingItem.account()) {
    mAddAccountData->customerGuid = pending->customerGuid();
    mAddAccountData->email = pending->email();
    mRun.steps.append(WizardStep{QStringLiteral("WizardAccount"), kAccountStep, {account}});
    mRun.steps.append(WizardStep{QStringLiteral("Settings"), kSettingsStep, {account, settings}});
  } else {
    mRun.steps.append(WizardStep{QStringLiteral("WizardAccount"), kAccountStep, {account}});
    mRun.steps.append(WizardStep{QStringLiteral("Settings"), kSettingsStep, {settings}});
  }
}

void AddVesselWizardViewController::viewDidAppear(bool) {
  mAddAccountData = std::make_shared<AddAccountData>();
  mRun.step = 0;
  mRun.subStep = 0;
  setupWizardSteps();
  qDeleteAll(mRun.descriptors);
  mRun.descriptors = wizard_frame::stepDescriptors(mRun.steps, this);
  if (mRun.indicator) mRun.indicator->deleteLater();
  mRun.indicator = new StepIndicatorViewController(mRun.descriptors);
  mWizardNavigation =
      std::make_unique<NavigationController>(QRect(0, 0, mRun.content->width(), mRun.content->height()));
  mWizardNavigation->setRootViewController(mRun.steps[0].pages.value(0), false);
  connect(mWizardNavigation.get(), &PageStackController::viewControllerToBeDisplayedChanged, this,
          [this] { navBarWishChanged(NavBarPart::kHomeDisabled); });
  setAndPinSubview(mRun.content, mWizardNavigation->view());
  setAndPinSubview(mRun.stepBar, mRun.indicator);
  mRun.indicator->begin();
  // Signed in before the wizard: on to the vessel step at once (the indicator has begun, so it
  // moves on with it).
  if (mShouldSkipAccountStep) navigateToNextStep();
  navBarWishChanged(NavBarPart::kHomeDisabled);
  mListening.start();
}

void AddVesselWizardViewController::viewWillDisappear(bool) { mListening.stop(); }

// ---- Moving on

bool AddVesselWizardViewController::isFinalStep() const { return mRun.isFinal(); }

void AddVesselWizardViewController::navigateToNextStep() {
  if (mRun.steps.isEmpty() || !mWizardNavigation) return;
  if (isFinalStep()) {
    if (mRun.indicator) mRun.indicator->end();
    completeWizard();
    return;
  }
  bool newStep = false;
  mRun.advance(newStep);
  showPage(mRun.steps[mRun.step].pages.value(mRun.subStep));
  if (newStep) mRun.showStepOnBar();
}

void AddVesselWizardViewController::showPage(QWidget* page) {
  // A page already on top stays (the account page of a signed-in account spans both steps).
  if (!page || mWizardNavigation->topViewController() == page) return;
  mWizardNavigation->pushViewController(page, true);
}

void AddVesselWizardViewController::insertAndNavigateToPage(QWidget* page) {
  if (mWizardNavigation) showPage(page);
}

void AddVesselWizardViewController::cancelWizard() { mMainNavigation.popToRootViewControllerAnimated(true); }

// ---- Completing

void AddVesselWizardViewController::completeWizard() {
  if (!mAddAccountData) return;
  mAccount = Account(mAddAccountData->customerGuid, mAddAccountData->email, mAddAccountData->vesselName,
                     mAddAccountData->selectedCountry);
  Error error;
  IPCServiceProtocol* service = mClient.service();
  if (service) service->addAccount(AddAccountRequest{*mAccount}, &error);
  if (!service || !error.domain().isEmpty()) {
    DLOG_ERROR("AddVesselWizardViewController - add account failed: {}", error.localizedDescription());
    showGenericMarineDeviceRegistrationError();
  }
}

void AddVesselWizardViewController::addAccountComplete(const std::optional<AddAccountResponse>& response) {
  if (!response || !mAccount || response->account.customerGuid() != mAccount->customerGuid()) return;
  DLOG_INFO("AddVesselWizardViewController - add account complete");
  if (mProducts.deviceInfo) {
    DLOG_INFO("AddVesselWizardViewController - registering from device found flow: {}", mProducts.deviceInfo->model());
    RegisterVesselRequest request;
    request.setCustomerGuid(mAccount->customerGuid());
    request.setQmvEncodedStrings(mProducts.networkChartInfos ? mProducts.networkChartInfos->keys() : QStringList());
    request.setUnitIds(mProducts.networkDeviceInfos ? mProducts.networkDeviceInfos->keys()
                                                    : QList<quint32>{mProducts.deviceInfo->unitID()});
    Error error;
    IPCServiceProtocol* service = mClient.service();
    if (service) service->registerVesselToCustomer(request, &error);
    if (!service || !error.domain().isEmpty()) {
      // No answer comes for a call the service refused.
      DLOG_ERROR("AddVesselWizardViewController - vessel registration failed: {}", error.localizedDescription());
      showGenericMarineDeviceRegistrationError();
    }
    return;
  }
  if (mProducts.cardInfo) return registerCard();
  DLOG_INFO("AddVesselWizardViewController - no device to register, navigating to dashboard");
  postSuccessBanner(localizedString(QStringLiteral("SetupComplete")));
  navigateToAccount();
}

// ---- The card flow

void AddVesselWizardViewController::registerCard() {
  QPointer<AddVesselWizardViewController> self(this);
  mRegisterCards(mAccount->customerGuid(), {mProducts.cardInfo->qmvEncodedString},
                 [self](std::optional<QList<CardRegistration>> registrations) {
                   if (self) self->cardRegistered(registrations);
                 });
}

void AddVesselWizardViewController::cardRegistered(const std::optional<QList<CardRegistration>>& registrations) {
  const CardInfo& card = *mProducts.cardInfo;
  const quint64 status = registrations
                             ? marine_registration::cardRegistrationStatus(*registrations, card.qmvEncodedString)
                             : quint64(CardRegistrationStatusUnknown);
  if (!registrations || status < CardRegistrationStatusAlreadyRegistered ||
      status > CardRegistrationStatusSuccessNoContentAdded) {
    marine_registration::postErrorBanner(&mNotificationCenter, localizedString(QStringLiteral("RegisterChartError")));
    navigateToAccount();
    return;
  }
  if (status == CardRegistrationStatusSuccess || status == CardRegistrationStatusSuccessNoContentAdded) {
    Error error;
    if (IPCServiceProtocol* service = mClient.service())
      service->clearCache(ClearCacheRequest(mAccount->customerGuid()), &error);
    if (!error.domain().isEmpty())
      DLOG_WARN("AddVesselWizardViewController - clearing the cache failed: {}", error.localizedDescription());
    postSuccessBanner(fillText(QStringLiteral("DeviceIsNowRegistered"), {card.name}));
    navigateToAccount();
    return;
  }
  navigateToAccount();
  postSuccessBanner(fillText(QStringLiteral("SetupComplete"), {card.name}));
  const bool alreadyRegistered = status == CardRegistrationStatusAlreadyRegistered;
  const QString body = localizedString(alreadyRegistered ? QStringLiteral("MarineVesselSetupAlreadyRegistered")
                                                         : QStringLiteral("MarineHubCardRegistrationFailed"));
  QPointer<QWidget> parent(window());
  const QString name = card.name;
  const QImage image = mProducts.cardImage;
  QTimer::singleShot(UIConstants::scaledMilliseconds(kFailureDialogDelaySeconds), qApp,
                     [parent, body, name, image, alreadyRegistered] {
                       MarineDeviceListWindowController::run(
                           parent, localizedString(QStringLiteral("MarineRegistrationFailedHeader")), body,
                           {new MarineDeviceModelViewController(name, image)}, alreadyRegistered);
                     });
}

// ---- The device flow

void AddVesselWizardViewController::registerVesselToCustomerComplete(
    const std::optional<RegisterVesselResponse>& response, const QString& customerGuid) {
  if (!mAccount || customerGuid != mAccount->customerGuid()) return;
  if (!response || (response->cardRegistrations().isEmpty() && response->deviceRegistrations().isEmpty()))
    return showGenericMarineDeviceRegistrationError();
  const qsizetype networkDevices = mProducts.networkDeviceInfos ? mProducts.networkDeviceInfos->size() : 0;
  const qsizetype networkCharts = mProducts.networkChartInfos ? mProducts.networkChartInfos->size() : 0;
  const qsizetype expected = (networkDevices ? networkDevices : 1) + networkCharts;
  const marine_registration::VesselRegistrationTally tally = marine_registration::tallyVesselRegistration(
      *response,
      [this](quint32 unitId) -> std::optional<NetworkDeviceInfo> {
        if (mProducts.deviceInfo && unitId == mProducts.deviceInfo->unitID())
          return NetworkDeviceInfo::fromClientDeviceInfo(*mProducts.deviceInfo);
        if (mProducts.networkDeviceInfos && mProducts.networkDeviceInfos->contains(unitId))
          return mProducts.networkDeviceInfos->value(unitId);
        return std::nullopt;
      },
      [this](const QString& qmvCode) -> std::optional<NetworkChartInfo> {
        if (!mProducts.networkChartInfos || !mProducts.networkChartInfos->contains(qmvCode)) return std::nullopt;
        return mProducts.networkChartInfos->value(qmvCode);
      });
  if (tally.unmatched == expected) return showGenericMarineDeviceRegistrationError();

  const bool anyRegistered = !tally.registeredDevices.isEmpty() || !tally.registeredCharts.isEmpty();
  if (anyRegistered) {
    if (networkDevices || networkCharts) {
      showProductsRegisteredBanner(localizedString(QStringLiteral("SetupComplete")), tally.registeredDevices,
                                   tally.registeredCharts);
    } else {
      postSuccessBanner(fillText(QStringLiteral("SetupCompleteDeviceRegistered"),
                                 {mProducts.deviceInfo ? mProducts.deviceInfo->model() : QString()}));
    }
  }
  navigateToAccount(tally.contentAdded ? DeviceRegistrationStatusSuccess
                    : anyRegistered    ? DeviceRegistrationStatusSuccessNoContentAdded
                                       : DeviceRegistrationStatusAlreadyRegistered);
  if (!tally.failedDevices.isEmpty() || !tally.failedCharts.isEmpty()) {
    MarineDeviceListWindowController::run(
        window(), localizedString(QStringLiteral("MarineRegistrationFailedHeader")),
        localizedString(mProducts.networkDeviceInfos ? QStringLiteral("MarineMultiUnitIdRegistrationFailed")
                                                     : QStringLiteral("MarineRegistrationFailedDescription")),
        tally.failedDevices, tally.failedCharts, true);
  }
}

// ---- Banners and the account page

void AddVesselWizardViewController::postSuccessBanner(const QString& text) {
  marine_registration::postSuccessBanner(&mNotificationCenter, text);
}

void AddVesselWizardViewController::showProductsRegisteredBanner(const QString& text,
                                                                 const QList<NetworkDeviceInfo>& devices,
                                                                 const QList<NetworkChartInfo>& charts) {
  marine_registration::postProductsRegisteredBanner(&mNotificationCenter, this, text, devices, charts);
}

void AddVesselWizardViewController::showGenericMarineDeviceRegistrationError() {
  marine_registration::postErrorBanner(&mNotificationCenter, localizedString(QStringLiteral("RegisterDeviceError")));
  navigateToAccount();
}

void AddVesselWizardViewController::navigateToAccount(std::optional<int> registrationStatus) {
  marine_registration::navigateToAccount(mAccount ? mAccount->customerGuid() : mAddAccountData->customerGuid,
                                         registrationStatus);
}
