#include "client/UI/Update/UpdateIntroViewController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/DeviceActionRequiredWindowController.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/UI/Util/AntProcessUtilities.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/SntpClient.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "core/util/DodozeBundles.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kResultBannerType = 3;

QLabel* richLabel(QWidget* parent, const char* name) {
  auto* field = new QLabel(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setTextFormat(Qt::RichText);
  field->setWordWrap(true);
  return field;
}

// The shared network-time client: its time when it has one, else one fetch first.
void networkTime(std::function<void(std::optional<QDateTime>)> answer) {
  SntpClient& client = SntpClient::shared();
  if (client.offsetSeconds()) return answer(client.networkTime());
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&client, &SntpClient::finished, &client, [connection, answer, &client](bool ok) {
    QObject::disconnect(*connection);
    answer(ok ? std::optional<QDateTime>(client.networkTime()) : std::nullopt);
  });
  client.start();
}

UpdateIntroViewController::TimeSource& timeSource() {
  static UpdateIntroViewController::TimeSource source = networkTime;
  return source;
}

}  // namespace

void UpdateIntroViewController::setTimeSource(TimeSource source) {
  timeSource() = source ? std::move(source) : TimeSource(networkTime);
}

UpdateIntroViewController::UpdateIntroViewController(NavigationController& navigationController,
                                                     ServiceClient& ipcClient, UpdateRequest updateRequest,
                                                     BannerBar& notificationCenter, OAuthUtil& oauth,
                                                     bool isGolfSoftwareUpdateOnly, ClientDevicePtr device,
                                                     std::optional<WebInstallManifestDetails> thirdPartyManifestDetails,
                                                     QWidget* parent)
    : QWidget(parent),
      mNavigationController(navigationController),
      mClient(ipcClient),
      mUpdateRequest(std::move(updateRequest)),
      mNotificationCenter(notificationCenter),
      mOAuth(oauth),
      mIsGolfSoftwareUpdateOnly(isGolfSoftwareUpdateOnly),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()),
      mUpdatableSdCard(ActiveItem::sharedInstance().updatableSdCard()),
      mManifest(std::move(thirdPartyManifestDetails)),
      mIsUpdatableSdCardMode(!mUpdateRequest.sdCardMaps().isEmpty()),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("UpdateIntroViewController"));
  const bool thirdParty = mManifest.has_value();
  auto* layout = wizardPageLayout(this);
  mTitleField = new QLabel(localizedString(thirdParty ? QStringLiteral("ThirdPartyWizardIntroHeader")
                                                      : QStringLiteral("MarineUpdateIntroHeader")),
                           this);
  mTitleField->setObjectName(QStringLiteral("titleField"));
  // A page's title, as the other pages of the run set theirs.
  setBoldFont(mTitleField, title_level::kPage);
  mStepsField = richLabel(this, "stepsField");
  mStepsField2 = richLabel(this, "stepsField2");
  mLinkButton = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("GetQuarrow")), [this] { getQuarrow(); }, this);
  mLinkButton->setObjectName(QStringLiteral("linkButton"));
  mLinkButton->setIsExternal(true);
  mVozaruvoStackView = new QWidget(this);
  mVozaruvoStackView->setObjectName(QStringLiteral("vozaruvoStackView"));
  auto* vozaruvo = new QVBoxLayout(mVozaruvoStackView);
  vozaruvo->setContentsMargins(0, 0, 0, 0);
  auto* vozaruvoTitle = richLabel(mVozaruvoStackView, "vozaruvoWarningTitleField");
  auto* vozaruvoDescription = richLabel(mVozaruvoStackView, "vozaruvoWarningDescriptionField");
  auto* vozaruvoSteps = richLabel(mVozaruvoStackView, "vozaruvoWarningStepsField");
  vozaruvo->addWidget(vozaruvoTitle);
  vozaruvo->addWidget(vozaruvoDescription);
  vozaruvo->addWidget(vozaruvoSteps);
  mMessageField = new QLabel(localizedString(thirdParty ? QStringLiteral("ThirdPartyWizardNextStep")
                                                        : QStringLiteral("MarineUpdateIntroReadyMessage")),
                             this);
  mMessageField->setObjectName(QStringLiteral("messageField"));
  mMessageField->setWordWrap(true);
  mCancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  mContinueButton = new QPushButton(localizedString(QStringLiteral("Continue")), this);
  mContinueButton->setObjectName(QStringLiteral("continueButton"));
  default_button::set(this, mContinueButton);
  connect(mCancelButton, &QPushButton::clicked, this, &UpdateIntroViewController::cancel);
  connect(mContinueButton, &QPushButton::clicked, this, &UpdateIntroViewController::continueRun);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(mCancelButton);
  buttons->addWidget(mContinueButton);
  // The page reads from the top; the buttons stay at the bottom.
  layout->addWidget(mTitleField);
  layout->addWidget(mStepsField);
  layout->addWidget(mLinkButton, 0, Qt::AlignLeft);
  layout->addWidget(mStepsField2);
  layout->addWidget(mVozaruvoStackView);
  layout->addSpacing(12);  // the closing line stands apart from the list
  layout->addWidget(mMessageField);
  layout->addStretch(1);
  layout->addLayout(buttons);
  // The wizard posts its result banner with this type; an old one goes now.
  if (mDevice) mNotificationCenter.dismissNotificationOfType(kResultBannerType, mDevice->unitID());
  setupSteps();
  if (thirdParty) {
    mLinkButton->hide();
    mStepsField2->hide();
  }
}

UpdateIntroViewController::~UpdateIntroViewController() = default;

void UpdateIntroViewController::setupSteps() {
  using namespace update_intro;
  IPCServiceProtocol* service = mClient.service();
  const double rate = service ? service->historicalDownloadRate() : 0.0;
  const ClientDevice* device = mDevice.get();
  mVozaruvoStackView->hide();
  if (mManifest) {
    mSteps = thirdPartySteps(mUpdateRequest, device, rate, mManifest->sourceName());
  } else if (mIsUpdatableSdCardMode) {
    mSteps = updatableSdCardSteps(mUpdateRequest, device, rate);
    mLinkButton->hide();
    mStepsField2->hide();
  } else {
    const IntroSteps steps = deviceSteps(mUpdateRequest, device, rate, mIsGolfSoftwareUpdateOnly);
    mSteps = steps.steps;
    if (!steps.messageKey.isEmpty()) mMessageField->setText(localizedString(steps.messageKey));
    mLinkButton->setVisible(steps.linkVisible);
    mStepsField2->setVisible(!steps.secondSteps.isEmpty());
    if (!steps.secondSteps.isEmpty()) mStepsField2->setText(formatSteps(steps.secondSteps));
    if (steps.vozaruvoWarning) {
      mVozaruvoStackView->findChild<QLabel*>(QStringLiteral("vozaruvoWarningTitleField"))
          ->setText(steps.vozaruvoWarning->title);
      mVozaruvoStackView->findChild<QLabel*>(QStringLiteral("vozaruvoWarningDescriptionField"))
          ->setText(steps.vozaruvoWarning->description);
      mVozaruvoStackView->findChild<QLabel*>(QStringLiteral("vozaruvoWarningStepsField"))
          ->setText(formatSteps(steps.vozaruvoWarning->steps));
      mVozaruvoStackView->show();
    }
  }
  mStepsField->setText(formatSteps(mSteps));
}

void UpdateIntroViewController::viewWillAppear(bool) { mListening.start(); }

void UpdateIntroViewController::viewWillDisappear(bool) { mListening.stop(); }

void UpdateIntroViewController::updatableSdCardDisconnected(const DodozeUpdatableSdCard& card) {
  if (!mIsUpdatableSdCardMode || !mUpdatableSdCard || card.uniqueCardId() != mUpdatableSdCard->uniqueCardId()) return;
  mNavigationController.popToRootViewControllerAnimated(true);
}

void UpdateIntroViewController::getQuarrow() {
  DLOG_INFO("UpdateIntroViewController - Quarrow link clicked.");
  openWebAddress(quarrowUrl().toString());
}

qint64 UpdateIntroViewController::neededSdCardSpace(Error* error) const {
  IPCServiceProtocol* service = mClient.service();
  if (!service || mUpdateRequest.sdCardMaps().isEmpty() || !mUpdatableSdCard) return 0;
  const SdCardMap map = mUpdateRequest.sdCardMaps().first().value<SdCardMap>();
  const QString card = mUpdatableSdCard->uniqueCardId();
  Error failure;
  // The size of a file the card holds already, which the update replaces.
  const auto sizeOnCard = [&](const QString& name) -> qint64 {
    if (!failure.domain().isEmpty() || !service->fileExists(name, card, &failure)) return 0;
    return service->fileSizeOfFile(name, card, &failure);
  };
  qint64 needed = 0;
  for (const auto& file : map.filesToRemove()) needed -= sizeOnCard(file.fileName());
  for (const auto& file : map.files()) {
    for (const auto& option : file.deliverableOptions()) {
      if (option.type() != DeliverableOption::kSizedType) continue;
      needed += qint64(option.sizeInBytes()) - sizeOnCard(file.fileName());
    }
  }
  if (failure.domain().isEmpty()) return needed;
  failure.assignTo(error);
  return 0;
}

void UpdateIntroViewController::confirmErase(const char* titleKey, const char* messageKey,
                                             std::function<void()> confirmed) {
  // The erase is never the answer of Return or Escape: Cancel is the window's first answer (the
  // code a window closed by Escape ends with) and its default.
  auto* message = new MultiOptionMessageViewController(
      localizedString(QString::fromLatin1(titleKey)), localizedString(QString::fromLatin1(messageKey)),
      localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("DeleteDataAndInstallUpdate")));
  message->secondaryButton()->setAutoDefault(false);
  message->primaryButton()->setDefault(true);
  DialogRunner::shared().open(new ModalWindowController(message, false, window()), this,
                              [confirmed = std::move(confirmed)](int answer) {
                                if (answer == MultiOptionMessageViewController::kSecondaryCode) confirmed();
                              });
}

void UpdateIntroViewController::continueUpdatableSdCard() {
  if (mIsContinuing) return;
  IPCServiceProtocol* service = mClient.service();
  const QString card = mUpdatableSdCard ? mUpdatableSdCard->uniqueCardId() : QString();
  Error error;
  const qint64 needed = neededSdCardSpace(&error);
  const quint64 free =
      service && !card.isEmpty() && error.domain().isEmpty() ? service->getUpdatableSdCardFreeSpace(card, &error) : 0;
  if (!error.domain().isEmpty()) {
    // Without the card's contents and free space nothing tells whether the maps fit: the
    // install fails here rather than asking to erase a card that may have room.
    DLOG_ERROR("UpdateIntroViewController - the card's space could not be read: {}", error);
    mNotificationCenter.postNotification(PageNotification::notificationForUpdatableSdCard(
        card, localizedString(QStringLiteral("InstallFailed")), kResultBannerType, kBannerDisplayError));
    return;
  }
  if (needed > 0 && quint64(needed) > free) {
    confirmErase("NotEnoughFreeSpace", "UpdatableSdNotEnoughSpace", [this] {
      confirmErase("AreYouSure", "DeleteDataOnSdCard", [this] {
        if (mIsContinuing) return;
        mUpdateRequest.setClearUpdatableSdCard(true);
        startUpdatableSdCardRun();
      });
    });
    return;
  }
  startUpdatableSdCardRun();
}

void UpdateIntroViewController::startUpdatableSdCardRun() {
  const QString card = mUpdatableSdCard ? mUpdatableSdCard->uniqueCardId() : QString();
  mIsContinuing = true;
  mRunStarted = true;
  auto queue = OperationQueueProxy::create(mClient, mOAuth, mDevice ? mDevice->unitID() : 0, card);
  queue->startUpdates(mUpdateRequest);
  mNavigationController.pushViewController(new UpdateWizardViewController(mNavigationController, queue, mClient,
                                                                          mNotificationCenter, mUpdateRequest, mDevice),
                                           true);
}

void UpdateIntroViewController::cancel() { mNavigationController.popToHome(true); }

void UpdateIntroViewController::continueRun() {
  if (mRunStarted) {
    DLOG_INFO("UpdateIntroViewController - the run has started already; Continue starts no other");
    return;
  }
  if (mIsUpdatableSdCardMode) return continueUpdatableSdCard();
  const quint32 unitID = mDevice ? mDevice->unitID() : 0;
  IPCServiceProtocol* service = mClient.service();
  if (mDevice && ConnectDeviceWindowController::isAntMount(mDevice->mountType()) && service &&
      service->antHostStatus() == kAntHostNotOpened) {
    AntProcessUtilities::displayRunningAntApplicationAlert();
    return;
  }
  if (mUpdateRequest.computerUpdates().size() == mUpdateRequest.allQueuedUpdates().size()) return continueConnected();
  ConnectDeviceWindowController::showModalForDevice(unitID, mClient, this, [this](int answer) {
    if (answer == ConnectDeviceWindowController::kConnected && !mRunStarted) continueConnected();
  });
}

void UpdateIntroViewController::continueConnected() {
  if (mCompletion) return mCompletion();
  if (mIsContinuing) return;
  mIsContinuing = true;
  QPointer<UpdateIntroViewController> self(this);
  timeSource()([self](std::optional<QDateTime> now) {
    if (!self) return;
    self->continueWithDate(now.value_or(QDateTime::currentDateTimeUtc()));
    self->mIsContinuing = false;
  });
}

void UpdateIntroViewController::continueWithDate(const QDateTime& now) {
  if (ClientDevicePtr active = ActiveItem::sharedInstance().device();
      active && mDevice && active->unitID() == mDevice->unitID())
    mDevice = active;
  bool ok = false;
  const qint64 created = mDevice ? mDevice->getXMLCreationTime().toLongLong(&ok) : 0;
  if (ok && double(now.toMSecsSinceEpoch()) / 1000.0 > double(created) / 1000.0 + kDescriptionLifetime) {
    DLOG_INFO("UpdateIntroViewController - the device description is out of date");
    // The way back follows the user's OK.
    DialogRunner::shared().open(new DeviceXMLExpiredViewController(window()), this,
                                [this](int) { mNavigationController.popToHome(true); });
    return;
  }
  auto queue = OperationQueueProxy::create(mClient, mOAuth, mDevice ? mDevice->unitID() : 0);
  mRunStarted = true;
  queue->startUpdates(mUpdateRequest);
  QWidget* wizard = nullptr;
  if (mDevice && mDevice->capabilities() && mDevice->capabilities()->isBrindle()) {
    wizard = doors::open<doors::BrindleUpdateWizardPage>(PageContext{&mNavigationController, &mNotificationCenter},
                                                         {.updateRequest = mUpdateRequest, .queueProxy = queue});
  } else {
    wizard = new UpdateWizardViewController(mNavigationController, queue, mClient, mNotificationCenter, mUpdateRequest,
                                            mDevice);
  }
  mNavigationController.pushViewController(wizard, true);
}
