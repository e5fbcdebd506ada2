#include "client/UI/Manage/Privacy/PrivacyViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Manage/ManageTexts.h"
#include "client/UI/Shared/ConsentManager.h"
#include "client/UI/Shared/ConsentWindows.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/RevokeConsentWindows.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/account/Account.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kPartiallySuspendedRole = 5;

QLabel* label(QWidget* parent, bool bold = false) { return manage_texts::plainLabel(parent, bold); }

// The tab's lock, drawn like the program's other tab icons.
void registerLockImage() {
  static bool done = false;
  if (done) return;
  done = true;
  ostrel_images::registerImage(
      QStringLiteral("Ostrel_Tab_Icon_Lock_Normal"), QSize(24, 24), [](QPainter& p, const QRectF& r) {
        p.setRenderHint(QPainter::Antialiasing);
        // The other tab icons' ink: dark grey on a light window, lighter on a dark one.
        const QColor colour = Colors::asText(QColor(90, 90, 90));
        p.setPen(QPen(colour, r.width() * 0.09));
        p.setBrush(Qt::NoBrush);
        QPainterPath shackle;
        shackle.moveTo(r.left() + r.width() * 0.3, r.top() + r.height() * 0.45);
        shackle.arcTo(QRectF(r.left() + r.width() * 0.3, r.top() + r.height() * 0.1, r.width() * 0.4, r.height() * 0.5),
                      180, -180);
        p.drawPath(shackle);
        p.setBrush(colour);
        p.drawRoundedRect(
            QRectF(r.left() + r.width() * 0.2, r.top() + r.height() * 0.45, r.width() * 0.6, r.height() * 0.45), 2, 2);
      });
}

QTimer* makeReadTimeout(QObject* owner) {
  auto* timer = new QTimer(owner);
  timer->setSingleShot(true);
  const double seconds =
      platform::UserDefaults::standard().doubleForKey(QString::fromLatin1(ConsentManager::kTimeoutSetting));
  timer->setInterval(int((seconds > 0 ? seconds : ConsentManager::kDefaultTimeoutSeconds) * 1000));
  return timer;
}

}  // namespace

// ---- A pod

PrivacyPodViewController::PrivacyPodViewController(DeviceTabParts parts, PrivacyType privacyType,
                                                   ConsentType consentType, ConsentState consentState, QWidget* parent)
    : QWidget(parent),
      mParts(std::move(parts)),
      mPrivacyType(privacyType),
      mConsentType(privacyType == kPersonalDataPod ? kConsentTypeNone : consentType),
      mConsentState(consentState),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mParts.client, mReplies) {
  setObjectName(QStringLiteral("PrivacyPodViewController"));
  // A pod is as high as its content, however tall the tab.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  buildViews();
  const quint32 unit = mParts.device ? mParts.device->unitID() : 0;
  mReplies->onGetConsentComplete = [this, unit](const std::optional<GetConsentResponse>& response,
                                                const std::optional<Error>& error) {
    if (!response || response->unitId != unit) return;
    if (mConsentType == kConsentTypeAccountDeviceUpload && response->consentType == kConsentTypeKinexaUpload) {
      mKinexaUploadConsentGranted = !error && response->consentState == kConsentStateGranted;
      return updateConsentState();
    }
    if (response->consentType != mConsentType || mPrivacyType != kConsentPod) return;
    mConsentState =
        error || response->consentState == kConsentStateFailed ? kConsentStateUnknown : response->consentState;
    updateConsentState();
  };
  mReplies->onSetConsentComplete = [this, unit](const SetConsentResponse& response, const std::optional<Error>& error) {
    if (response.unitId != unit || mPrivacyType != kConsentPod) return;
    // Only the pod's own type counts: a change of type 1 also brings a change of type 2.
    if (response.consentType != mConsentType) return;
    if (mConsentType == kConsentTypeAccountDeviceUpload && error) {
      DialogRunner::shared().ask(AlertSpec{QStringLiteral("ServerUnavailableTitle"),
                                           QStringLiteral("ServerUnavailableConsentBody"),
                                           {QStringLiteral("OkButton")}},
                                 this);
    }
    if (response.consentState != kConsentStateUnknown) mConsentState = response.consentState;
    updateConsentState();
  };
  mReplies->onGetContentComplete = [this](const GetConsentContentResponse& response,
                                          const std::optional<Error>& error) {
    // The version and locale of withdrawals come from the deletion confirmation's text.
    if (error || response.consentType != kConsentTypeDataDeletionConfirmation) return;
    mConsentLocaleCode = response.localeCode;
    mConsentVersion = response.version;
  };
  mListening.start();
  IPCServiceProtocol* service = mParts.client.service();
  if (service && mConsentType == kConsentTypeAccountDeviceUpload)
    service->getConsent(GetConsentRequest{unit, kConsentTypeKinexaUpload, true});
  if (service)
    service->getContent(
        GetConsentContentRequest{ConsentUtil::getConsentState(QStringLiteral("GRANTED")),
                                 ConsentUtil::getConsentType(QStringLiteral("DI_KINEXA_DATA_DELETION_CONFIRMATION"))});
  updateConsentState();
}

PrivacyPodViewController::~PrivacyPodViewController() {
  mListening.stop();
  if (mRequest) mRequest->cancel();
}

int PrivacyPodViewController::rank() const {
  if (mPrivacyType == kPersonalDataPod) return 2;
  return mConsentType == kConsentTypeKinexaUpload ? 0 : 1;
}

void PrivacyPodViewController::buildViews() {
  setAttribute(Qt::WA_StyledBackground);
  // The desktop's own field colours: white with a light border on a light palette, dark on a dark one.
  setStyleSheet(
      QStringLiteral("PrivacyPodViewController { background: palette(base); border: 1px solid palette(mid); }"));
  mContainer = new QStackedLayout(this);
  auto pane = [this](QLabel*& header, QLabel*& body) {
    auto* view = new QWidget(this);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(margin_set::kPanel);
    header = label(view, true);
    body = label(view);
    layout->addWidget(header);
    layout->addWidget(body);
    return view;
  };
  // The state's icon beside the title, the change link under the text.
  mBasicView = pane(mBasicHeader, mBasicBody);
  auto* basicLayout = static_cast<QVBoxLayout*>(mBasicView->layout());
  basicLayout->removeWidget(mBasicHeader);
  auto* titleRow = new QHBoxLayout;
  mBasicImage = new QLabel(mBasicView);
  titleRow->addWidget(mBasicImage);
  titleRow->addWidget(mBasicHeader, 1);
  basicLayout->insertLayout(0, titleRow);
  mBasicLink = new LinkButton(QString(), mBasicView);
  mBasicLink->setActionBlock([this] { basicViewLinkClicked(); });
  basicLayout->addWidget(mBasicLink, 0, Qt::AlignLeft);
  mDeviceUploadView = pane(mDeviceUploadHeader, mDeviceUploadBody);
  auto* switchRow = new QHBoxLayout;
  mToggle = new QCheckBox(mDeviceUploadView);
  mToggleLabel = new QLabel(mDeviceUploadView);
  mToggleLabel->setBuddy(mToggle);
  switchRow->addWidget(mToggle);
  switchRow->addWidget(mToggleLabel);
  switchRow->addStretch();
  static_cast<QVBoxLayout*>(mDeviceUploadView->layout())->addLayout(switchRow);
  connect(mToggle, &QCheckBox::clicked, this, [this] { toggleButtonSwitchChanged(); });
  mPersonalDataView = pane(mPersonalDataHeader, mPersonalDataBody);
  mPersonalDataLink = new LinkButton(QString(), mPersonalDataView);
  mPersonalDataLink->setIsExternal(true);
  mPersonalDataLink->setActionBlock([this] { managePersonalDataClicked(); });
  static_cast<QVBoxLayout*>(mPersonalDataView->layout())->addWidget(mPersonalDataLink, 0, Qt::AlignLeft);
  mContainer->addWidget(mBasicView);
  mContainer->addWidget(mDeviceUploadView);
  mContainer->addWidget(mPersonalDataView);
  if (mPrivacyType == kPersonalDataPod) {
    mContainer->setCurrentWidget(mPersonalDataView);
  } else if (mConsentType == kConsentTypeAccountDeviceUpload) {
    mContainer->setCurrentWidget(mDeviceUploadView);
  } else {
    mContainer->setCurrentWidget(mBasicView);
  }
}

QLabel* PrivacyPodViewController::header() const {
  if (mPrivacyType == kPersonalDataPod) return mPersonalDataHeader;
  return mConsentType == kConsentTypeAccountDeviceUpload ? mDeviceUploadHeader : mBasicHeader;
}

QLabel* PrivacyPodViewController::body() const {
  if (mPrivacyType == kPersonalDataPod) return mPersonalDataBody;
  return mConsentType == kConsentTypeAccountDeviceUpload ? mDeviceUploadBody : mBasicBody;
}

LinkButton* PrivacyPodViewController::link() const {
  return mPrivacyType == kPersonalDataPod ? mPersonalDataLink : mBasicLink;
}

void PrivacyPodViewController::updateConsentState() {
  auto setIcon = [this](const char* name) {
    mIconName = QString::fromLatin1(name);
    mBasicImage->setPixmap(ostrel_images::image(mIconName, QSize(20, 20)));
  };
  if (mPrivacyType == kPersonalDataPod) {
    mPersonalDataHeader->setText(text("PersonalData"));
    mPersonalDataBody->setText(text("PersonalDataBody"));
    mPersonalDataLink->setText(text("ManagePersonalData"));
    return;
  }
  switch (mConsentType) {
    case kConsentTypeKinexaUpload:
      mBasicHeader->setText(text("KinexaDataUpload"));
      mBasicLink->setText(text("ChangeUploadPreferences"));
      switch (mConsentState) {
        case kConsentStateGranted:
          mBasicBody->setText(text("KinexaDataUploadBodyConsented"));
          setIcon("Ostrel_Hub_Icon_Check");
          break;
        case kConsentStateRevoked:
        case kConsentStateRevokedNotDeleted:
        case kConsentStateRevokedAndDeleted:
        case kConsentStateDeletionConfirmed:
        case kConsentStateAccountSuspended:
          mBasicBody->setText(text("KinexaDataUploadBodyRevoked"));
          setIcon("Ostrel_Hub_Icon_Error");
          break;
        case kConsentStateExpired:
        case kConsentStateUnknown:
          mBasicBody->setText(text("KinexaDataUploadBodyUnknown"));
          setIcon("Ostrel_Hub_Icon_Warning");
          break;
        default: break;  // left as it is
      }
      return;
    case kConsentTypeAutomotiveGeneral:
      mBasicHeader->setText(text("DriveLog"));
      mBasicLink->setText(text("ChangeDriveLogPreferences"));
      mBasicBody->setText(
          text(mConsentState == kConsentStateGranted ? "DriveLogBodyConsented" : "DriveLogBodyRevoked"));
      setIcon(mConsentState == kConsentStateGranted ? "Ostrel_Hub_Icon_Check" : "Ostrel_Hub_Icon_Error");
      return;
    case kConsentTypeAccountDeviceUpload:
      mDeviceUploadHeader->setText(text("DodozeDeviceUploadTitle"));
      mDeviceUploadBody->setText(text("DodozeDeviceUploadDescription"));
      mToggle->setChecked(mConsentState == kConsentStateGranted && mKinexaUploadConsentGranted);
      mToggle->setEnabled(mKinexaUploadConsentGranted);
      mToggleLabel->setText(text(mToggle->isChecked() ? "On" : "Off"));
      return;
    default: return;
  }
}

void PrivacyPodViewController::basicViewLinkClicked() {
  const quint32 unit = mParts.device ? mParts.device->unitID() : 0;
  const char* logLine = mConsentType == kConsentTypeKinexaUpload
                            ? "PrivacyPodViewController - Change kinexa upload preferences clicked"
                            : "PrivacyPodViewController - Change drive log preferences clicked";
  const std::optional<OAuthInfo> oauth = mParts.oauthUtil.retrieveInfoForDevice(unit, nullptr);
  if (!mParts.device || !mParts.device->isSupportedByKinexa() || !oauth) {
    DLOG_INFO("{}", logLine);
    return launchConsentModal();
  }
  QPointer<PrivacyPodViewController> self(this);
  mRequest = performTypedRequest(
      std::make_shared<KinexaProfileDelegate>(unit, *oauth),
      [self, unit, logLine](const std::optional<std::shared_ptr<KinexaProfile>>& profile, const std::optional<Error>&) {
        if (!self || !profile || !*profile) return;
        if ((*profile)->userRoles().contains(kPartiallySuspendedRole)) {
          if (self->mConsentState == kConsentStateGranted) {
            SetConsentRequest withdrawal;
            withdrawal.unitId = unit;
            withdrawal.consentType = kConsentTypeKinexaUpload;
            withdrawal.consented = false;
            withdrawal.version = self->mConsentVersion;
            withdrawal.localeCode = self->mConsentLocaleCode;
            if (IPCServiceProtocol* service = self->mParts.client.service()) service->setConsent(withdrawal);
          }
          DialogRunner::shared().ask(AlertSpec{QStringLiteral("ActionNotAvailable"),
                                               QStringLiteral("SomeFeaturesUnavailable"),
                                               {QStringLiteral("CloseButtonText")}},
                                     self);
          return;
        }
        DLOG_INFO("{}", logLine);
        self->launchConsentModal();
      });
}

void PrivacyPodViewController::askConsentAgain() {
  if (IPCServiceProtocol* service = mParts.client.service())
    service->getConsent(GetConsentRequest{mParts.device ? mParts.device->unitID() : 0, mConsentType, true});
}

void PrivacyPodViewController::launchConsentModal() {
  QPointer<PrivacyPodViewController> self(this);
  if (mConsentType == kConsentTypeKinexaUpload) {
    const bool grantedAtLaunch = mConsentState == kConsentStateGranted;
    auto* sheet = new RevokeConsentOptInOptOutWindowController(mParts.device, mParts.client, !grantedAtLaunch,
                                                               mParts.navigation, mParts.banners, window());
    safeBeginSheet(sheet, this, [self, grantedAtLaunch](QDialog* ended, int code) {
      ended->deleteLater();
      if (!self || code != kRevokeGoOnCode || !grantedAtLaunch) return;
      auto* secondary = new RevokeConsentSecondaryWindowController(
          self->mParts.device, self->mParts.client, self->mParts.navigation, self->mParts.banners, self->window());
      safeBeginSheet(secondary, self, [self](QDialog* done, int result) {
        done->deleteLater();
        if (self && result == kRevokeGoOnCode) self->askConsentAgain();
      });
    });
    return;
  }
  auto* sheet = new ConsentModalWindowController(mParts.device ? mParts.device->unitID() : 0, mParts.client,
                                                 mConsentType, mConsentState, window());
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    ended->deleteLater();
    if (self && code == 1) self->askConsentAgain();
  });
}

void PrivacyPodViewController::toggleButtonSwitchChanged() {
  SetConsentRequest request;
  request.unitId = mParts.device ? mParts.device->unitID() : 0;
  request.consentType = kConsentTypeAccountDeviceUpload;
  request.consented = mToggle->isChecked();
  request.userInitiated = true;
  if (IPCServiceProtocol* service = mParts.client.service()) service->setConsent(request);
  // The display follows the reply.
  updateConsentState();
}

void PrivacyPodViewController::managePersonalDataClicked() {
  DLOG_INFO("PrivacyPodViewController - Manage personal data clicked");
  const QString country = platform::UserDefaults::standard().stringForKey(ServerUtil::kGeolocationCountryCodeKey);
  const QString path = country == QLatin1String("CN") ? QStringLiteral("zh-CN/account") : QStringLiteral("account");
  web_links::openWebLink(ServerUtil::dodozeBaseUrl().resolved(QUrl(path)));
}

// ---- The tab

PrivacyViewController::PrivacyViewController(DeviceTabParts parts, QWidget* parent)
    : QWidget(parent),
      mParts(std::move(parts)),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mParts.client, mReplies) {
  setObjectName(QStringLiteral("PrivacyViewController"));
  registerLockImage();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindow);
  mTable = new QVBoxLayout;
  mTable->setSpacing(10);
  layout->addLayout(mTable);
  layout->addStretch();
  mReplies->onGetConsentComplete = [this](const std::optional<GetConsentResponse>& response,
                                          const std::optional<Error>& error) { getConsentComplete(response, error); };
  mTimeout = makeReadTimeout(this);
  connect(mTimeout, &QTimer::timeout, this, &PrivacyViewController::readsTimedOut);
}

void PrivacyViewController::readsTimedOut() {
  if (mPendingConsentRequests.isEmpty()) return;
  DLOG_WARN("PrivacyViewController - consent states not answered in time: shown as unknown");
  mTimeout->stop();
  for (ConsentType type : std::exchange(mPendingConsentRequests, {}))
    addPod(
        new PrivacyPodViewController(mParts, PrivacyPodViewController::kConsentPod, type, kConsentStateUnknown, this));
  mListening.stop();
  orderAndShowPods();
}

PrivacyViewController::~PrivacyViewController() = default;

QString PrivacyViewController::title() const { return localizedString(QStringLiteral("TabPrivacy")); }

QList<PrivacyPodViewController*> PrivacyViewController::pods() const {
  QList<PrivacyPodViewController*> out;
  for (int i = 0; i < mTable->count(); ++i)
    if (auto* pod = qobject_cast<PrivacyPodViewController*>(mTable->itemAt(i)->widget())) out << pod;
  return out;
}

void PrivacyViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  viewWillAppear();
}

void PrivacyViewController::viewWillAppear() {
  mListening.start();
  initializePods();
}

void PrivacyViewController::addPod(PrivacyPodViewController* pod) {
  pod->hide();
  mPods << pod;
}

void PrivacyViewController::initializePods() {
  mPendingConsentRequests.clear();
  for (const auto& pod : std::exchange(mPods, {}))
    if (pod) pod->deleteLater();
  const quint32 unit = mParts.device ? mParts.device->unitID() : 0;
  IPCServiceProtocol* service = mParts.client.service();
  if (mParts.device && mParts.device->isSupportedByKinexa() && mParts.oauthUtil.deviceHasKinexaAccount(unit)) {
    mPendingConsentRequests << kConsentTypeKinexaUpload << kConsentTypeAccountDeviceUpload;
  }
  if (mParts.device && mParts.device->capabilities() &&
      mParts.device->capabilities()->supportsDriveLogs(*mParts.device))
    mPendingConsentRequests << kConsentTypeAutomotiveGeneral;
  addPod(new PrivacyPodViewController(mParts, PrivacyPodViewController::kPersonalDataPod, kConsentTypeNone,
                                      kConsentStateUnknown, this));
  if (mPendingConsentRequests.isEmpty()) {
    mListening.stop();
    return orderAndShowPods();
  }
  mTimeout->start();
  const QList<ConsentType> asked = mPendingConsentRequests;
  if (service)
    for (ConsentType type : asked) service->getConsent(GetConsentRequest{unit, type, false});
}

void PrivacyViewController::getConsentComplete(const std::optional<GetConsentResponse>& response,
                                               const std::optional<Error>& error) {
  if (!response || !mParts.device || response->unitId != mParts.device->unitID()) return;
  if (!mPendingConsentRequests.removeOne(response->consentType)) return;
  const ConsentState state =
      error || response->consentState == kConsentStateFailed ? kConsentStateUnknown : response->consentState;
  addPod(
      new PrivacyPodViewController(mParts, PrivacyPodViewController::kConsentPod, response->consentType, state, this));
  if (!mPendingConsentRequests.isEmpty()) return;
  mTimeout->stop();
  mListening.stop();
  orderAndShowPods();
}

void PrivacyViewController::orderAndShowPods() {
  mPods.removeIf([](const QPointer<PrivacyPodViewController>& pod) { return pod.isNull(); });
  std::stable_sort(mPods.begin(), mPods.end(),
                   [](const QPointer<PrivacyPodViewController>& a, const QPointer<PrivacyPodViewController>& b) {
                     return a->rank() < b->rank();
                   });
  while (QLayoutItem* item = mTable->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->hide();
    delete item;
  }
  for (const auto& pod : mPods) {
    mTable->addWidget(pod);
    pod->show();
  }
}
