#include "client/UI/Update/WebInstallWizardViewController.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/DLCContent.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kBannerType = 3;
constexpr int kFailureAlertDelayMs = 500;
const QString kSoftwareStep = QStringLiteral("WebWizardSoftware");
const QString kPreparingStep = QStringLiteral("WebStepPreparing");
const QString kInstallingStep = QStringLiteral("WebStepInstalling");

ClientDevicePtr deviceOr(ClientDevicePtr device) {
  return device ? std::move(device) : ActiveItem::sharedInstance().device();
}

}  // namespace

namespace web_install {

QString formatSteps(const QStringList& points) {
  QStringList items;
  for (const QString& point : points) items << QStringLiteral("• ") + point;
  return items.join(QStringLiteral("\n\n"));
}

quint64 requestSize(const UpdateRequest& request) {
  quint64 size = 0;
  for (const QVariant& value : request.dlcUpdates()) {
    const GeneralDLCUpdate update = value.value<GeneralDLCUpdate>();
    for (const DLCContent& content : update.dlcContent()) size += content.size();
  }
  for (const QVariant& value : request.firstPartyDlc()) {
    const FirstPartyDlcDownloadDetails bought = value.value<FirstPartyDlcDownloadDetails>();
    for (const FirstPartyDlcContent& download : bought.dlcDownloads()) size += download.size();
  }
  return size;
}

QString timeEstimateKey(quint64 size, double downloadRate, double transferRate) {
  const double seconds = UpdateUtilities::calculateInstallTimeForSize(size, downloadRate, transferRate, false);
  return seconds / 60.0 > 60.0 ? QStringLiteral("InstallationEstimationHours")
                               : QStringLiteral("InstallationEstimationMinutes");
}

QString shortSourceName(const QString& name) {
  constexpr int kLongest = 24;
  if (name.size() <= kLongest) return name;
  return name.left(kLongest).trimmed() + QStringLiteral("...");
}

}  // namespace web_install

// ---- Intro page

WebInstallIntroViewController::WebInstallIntroViewController(UpdateRequest request, QString contentName,
                                                             NavigationController& navController,
                                                             BannerBar& notificationCenter, ServiceClient& client,
                                                             ClientDevicePtr device, QWidget* parent)
    : QWidget(parent),
      mRequest(std::move(request)),
      mContentName(std::move(contentName)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mClient(client),
      mDevice(deviceOr(std::move(device))) {
  setObjectName(QStringLiteral("WebInstallIntroViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  layout->addWidget(pageLabel(text("ThirdPartyWizardIntroHeader"), this, "header", title_level::kPage, true));
  layout->addWidget(pageLabel(text("ThirdPartyWizardNextStep"), this, "instructions", 0.0, true));
  layout->addSpacing(12);

  QStringList points;
  const QString name =
      mRequest.dlcUpdates().isEmpty() || !mRequest.manifest() ? QString() : mRequest.manifest()->updateName();
  const quint64 size = web_install::requestSize(mRequest);
  const QString source = mRequest.manifest() ? mRequest.manifest()->sourceName() : QString();
  if (!name.isEmpty() && !source.isEmpty())
    points << fillText(QStringLiteral("ThirdPartyWizardInstallingContentFrom"),
                       {name, UpdateUtilities::getFriendlyUpdateSize(size), source});
  points << text("ThirdPartyWizardExternalMemoryNeeded");
  IPCServiceProtocol* service = mClient.service();
  points << localizedString(web_install::timeEstimateKey(size, service ? service->historicalDownloadRate() : 0.0,
                                                         mDevice ? mDevice->historicalTransferRate() : 0.0));
  points << text("ThirdPartyWizardDoNotUnplug");
  // Names from manifests are the source's: shown as text.
  mInfoText = pageLabel(web_install::formatSteps(points), this, "infoText", 0.0, true);
  layout->addWidget(mInfoText);
  layout->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(text("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  mContinueButton = new QPushButton(text("Continue"), this);
  mContinueButton->setObjectName(QStringLiteral("continueButton"));
  default_button::set(this, mContinueButton);
  buttons->addWidget(cancel);
  buttons->addWidget(mContinueButton);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &WebInstallIntroViewController::cancelPressed);
  connect(mContinueButton, &QPushButton::clicked, this, &WebInstallIntroViewController::continuePressed);
  if (mDevice) mNotificationCenter.dismissNotificationOfType(kBannerType, mDevice->unitID());
}

void WebInstallIntroViewController::continuePressed() {
  auto queue = OperationQueueProxy::create(mClient, OAuthUtil::sharedInstance(), mDevice ? mDevice->unitID() : 0);
  // The service's operations run from now on; the wizard follows them.
  queue->startUpdates(mRequest);
  mNavController.pushViewController(new WebInstallWizardViewController(mRequest, mContentName, mNavController,
                                                                       mNotificationCenter, queue, mClient, mDevice),
                                    true);
}

void WebInstallIntroViewController::cancelPressed() { mNavController.popToHome(true); }

// ---- Wizard

WebInstallWizardViewController::WebInstallWizardViewController(
    UpdateRequest request, QString contentName, NavigationController& navController, BannerBar& notificationCenter,
    std::shared_ptr<OperationQueueProxy> queueProxy, ServiceClient& client, ClientDevicePtr device, QWidget* parent)
    : QWidget(parent),
      mRequest(std::move(request)),
      mContentName(std::move(contentName)),
      mMainNavigation(navController),
      mNotificationCenter(notificationCenter),
      mQueueProxy(std::move(queueProxy)),
      mClient(client),
      mDevice(deviceOr(std::move(device))) {
  setObjectName(QStringLiteral("WebInstallWizardViewController"));
  const wizard_frame::Frame frame = wizard_frame::layOutFrame(this);
  mIndicatorArea = frame.stepBar;
  // The steps are fixed: what the prepare page meets adds pages inside its step.
  const QList<OperationToken> software = softwareTokens();
  QWidget* first = nullptr;
  if (!software.isEmpty()) {
    first = stepPage<doors::SoftwareUpdateStep>({.tokens = software});
    mSteps << WizardStep{QStringLiteral("WizardSoftware"), kSoftwareStep, {first}};
  }
  mSteps << WizardStep{QStringLiteral("WizardPreparing"), kPreparingStep, {}};
  mSteps << WizardStep{QStringLiteral("WizardInstalling"), kInstallingStep, {}};
  if (!first) first = prepareVC();
  mDescriptors = wizard_frame::stepDescriptors(mSteps, this);
  mStepIndicator = new StepIndicatorViewController(mDescriptors);
  setAndPinSubview(mIndicatorArea, mStepIndicator);
  mWizardNavigation =
      std::make_unique<NavigationController>(QRect(0, 0, frame.content->width(), frame.content->height()));
  mWizardNavigation->setRootViewController(first, false);
  setAndPinSubview(frame.content, mWizardNavigation->view());
  mRunCancel = wizard_frame::addRunCancel(this, QStringLiteral("CancelUpdate"), [this] { cancelRun(); });
  connect(mWizardNavigation.get(), &PageStackController::viewControllerToBeDisplayedChanged, this,
          [this] { announceHomeButton(); });
  mStepIndicator->begin();
  setStepsHidden(false);
  announceHomeButton();
}

void WebInstallWizardViewController::announceHomeButton() {
  wizard_frame::showRunCancel(mRunCancel, mLeft ? nullptr : mWizardNavigation.get());
  navBarWishChanged(NavBarPart::kHomeDisabled);
}

void WebInstallWizardViewController::cancelRun() {
  if (mLeft || mLeaveQuestion.isOpen()) return;
  shouldReturnHomeDisplayingAlert([this](bool leave) {
    if (leave) exitWizard();
  });
}

WebInstallWizardViewController::~WebInstallWizardViewController() = default;

quint32 WebInstallWizardViewController::unitID() const { return mDevice ? mDevice->unitID() : 0; }

QStringList WebInstallWizardViewController::stepKeys() const {
  QStringList keys;
  for (const WizardStep& step : mSteps) keys << step.stepKey;
  return keys;
}

QList<OperationToken> WebInstallWizardViewController::softwareTokens() const {
  if (!mQueueProxy) return {};
  for (const OperationToken& token : mQueueProxy->preMapTokens())
    if (token.operationType() == kOperationTypeSoftwareUpdate ||
        token.operationType() == kOperationTypeRequiredSoftwareUpdate)
      return {token};  // only the first counts
  return {};
}

template <typename Door>
QWidget* WebInstallWizardViewController::stepPage(typename Door::Args args) {
  if constexpr (requires { args.contentName; }) args.contentName = mContentName;
  return wizard_frame::stepPage<Door>(std::move(args), this, mQueueProxy, mRequest,
                                      PageContext{&mMainNavigation, &mNotificationCenter});
}

QWidget* WebInstallWizardViewController::prepareVC() { return stepPage<doors::PrepareWebInstallStep>(); }

void WebInstallWizardViewController::navigateToNextStep() {
  if (mCurrentWizardStep >= mSteps.size()) return;
  const QString& key = mSteps.at(mCurrentWizardStep).stepKey;
  QWidget* next = nullptr;
  if (key == kSoftwareStep) {
    next = prepareVC();
  } else if (key == kPreparingStep) {
    next = stepPage<doors::InstallingWebContentStep>();
  } else {
    // The end of the installing step.
    mStepIndicator->end();
    if (mQueueProxy && !mQueueProxy->hasFailures() && !mQueueProxy->wasCancelled()) {
      const bool download = mRequest.manifest() && mRequest.manifest()->contentSource() == 0;
      mNotificationCenter.postNotification(PageNotification::notificationForDevice(
          unitID(), text(download ? "DownloadComplete" : "InstallationComplete"), kBannerType, kBannerDisplaySuccess));
    }
    return exitWizard();
  }
  if (!next) return;
  ++mCurrentWizardStep;
  mWizardNavigation->pushViewController(next, true);
  announceHomeButton();
  mStepIndicator->advanceToStepWithKey(mSteps.at(mCurrentWizardStep).stepKey);
}

void WebInstallWizardViewController::insertAndNavigateToPage(QWidget* page) {
  if (!page) return;
  mWizardNavigation->pushViewController(page, true);
  announceHomeButton();
}

bool WebInstallWizardViewController::isFinalStep() const { return mCurrentWizardStep == mSteps.size() - 1; }

void WebInstallWizardViewController::setStepsHidden(bool hidden) {
  mStepsHidden = hidden;
  wizard_frame::setStepBarHidden(this, mIndicatorArea, hidden);
}

bool WebInstallWizardViewController::disableHomeButton() const {
  return wizard_frame::visiblePageDisablesHome(mWizardNavigation.get());
}

void WebInstallWizardViewController::shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) {
  if (mQueueProxy && mQueueProxy->hasFailures()) return decided(true);
  mLeaveQuestion.end();
  mLeaveQuestion = wizard_frame::confirmLeavingRun(this, [this, decided = std::move(decided)](bool leave) {
    if (leave && mQueueProxy) mQueueProxy->cancelUpdates();
    decided(leave);
  });
}

void WebInstallWizardViewController::cancelWizard() {
  shouldReturnHomeDisplayingAlert([this](bool leave) {
    if (leave) exitWizard();
  });
}

void WebInstallWizardViewController::exitWizard() {
  mLeft = true;
  wizard_frame::showRunCancel(mRunCancel, nullptr);
  mLeaveQuestion.end();
  mMainNavigation.priorityPopToKindsNamed({kManageDevicePageKind, kDashboardPageKind}, true);
}

void WebInstallWizardViewController::failWizard() {
  // A run that went with the service neither installed nor failed on the device: it says so.
  const std::optional<DeviceOpProgress> failure = mQueueProxy ? mQueueProxy->firstFailure() : std::nullopt;
  if (failure && OperationQueueProxy::isLostWithTheService(*failure)) {
    mNotificationCenter.postNotification(PageNotification::notificationForDevice(
        unitID(), text("UpdateEndedWithTheService"), kBannerType, kBannerDisplayError));
    return exitWizard();
  }
  if (!mRequest.firstPartyDlc().isEmpty()) {
    mNotificationCenter.postNotification(PageNotification::notificationForDevice(unitID(), text("InstallFailedContent"),
                                                                                 kBannerType, kBannerDisplayError));
    return exitWizard();
  }
  const auto manifest = mRequest.manifest();
  const std::optional<QUrl> support = manifest ? manifest->supportURL() : std::nullopt;
  AlertSpec alert;
  alert.messageKey = QStringLiteral("DownloadFailed");
  alert.informativeKey = QStringLiteral("TryDownloadAgainDlc");
  alert.buttonKeys = {QStringLiteral("OkButton")};
  if (manifest && support)
    alert.extraButtonText =
        fillText(QStringLiteral("ContactSource"), {web_install::shortSourceName(manifest->sourceName())});
  QPointer<NavigationController> main(&mMainNavigation);
  exitWizard();
  // Over the page the wizard returned to, once it shows.
  QTimer::singleShot(kFailureAlertDelayMs, main.data(), [main, alert, support] {
    if (!main) return;
    DialogRunner::shared().ask(alert, main->view(), [support](int answer) {
      if (answer == 1 && support) web_links::openWebLink(*support);
    });
  });
}

void WebInstallWizardViewController::viewWillDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), false, animated);
}

void WebInstallWizardViewController::viewDidDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), true, animated);
}
