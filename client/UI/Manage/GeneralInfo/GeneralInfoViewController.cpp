#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"

#include "UtilLib/URLAdditions.h"
#include "client/IPC/FunctionListener.h"
#include "client/UI/Manage/ManageTexts.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/TicketCapture.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/consent/ConsentRecords.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Log.h"
#include "platform/TransferPace.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kPartiallySuspendedRole = 5;
// The largest profile picture read.
constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
const char* const kItems[] = {"NoAccount", "Loading", "Error", "Profile"};

QLabel* label(QWidget* parent, bool bold = false) { return manage_texts::plainLabel(parent, bold); }

QWidget* page(QStackedWidget* tabs, const char* identifier) {
  auto* widget = new QWidget(tabs);
  widget->setObjectName(QString::fromLatin1(identifier));
  widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(margin_set::kLine);
  layout->setAlignment(Qt::AlignTop);
  tabs->addWidget(widget);
  return widget;
}

}  // namespace

GeneralInfoViewController::GeneralInfoViewController(DeviceTabParts parts, QWidget* parent)
    : QWidget(parent),
      mParts(std::move(parts)),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mParts.client, mReplies) {
  setObjectName(QStringLiteral("GeneralInfoViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kTab);
  layout->setSpacing(12);
  buildDeviceSection();
  if (mParts.device && mParts.device->isSupportedByKinexa()) {
    buildKinexaSection();
    loadKinexaProfileView();
  }
  layout->addStretch(1);
  showDevice();

  const quint32 unit = mParts.device ? mParts.device->unitID() : 0;
  mReplies->onDeviceUpdated = [this, unit](const ClientDevice& updated, qint32) {
    if (updated.unitID() != unit) return;
    mParts.device = std::make_shared<const ClientDevice>(updated);
    showDevice();
  };
  mReplies->onUpdatesAvailable = [this](const UpdateGroup& group) { updatesAvailable(group); };
  mReplies->onUpdateCheckForDevice = [this](quint32 unitID, const std::optional<Error>&) { updateCheckFailed(unitID); };
  mReplies->onUpdateStateChangedForDevice = [this, unit](const DeviceOpProgress& progress, quint32 unitID) {
    // Setting up Wi-Fi can link the device to a fitness account.
    if (unitID != unit || progress.token().operationType() != kOperationTypeWifiWrite || mProfile || !mKinexaSection)
      return;
    if (!mParts.oauthUtil.deviceHasKinexaAccount(unit)) return;
    QTimer::singleShot(0, this, [this] { loadKinexaProfileWithSync(false); });
  };
  mListening.start();
}

GeneralInfoViewController::~GeneralInfoViewController() {
  if (mRequest) mRequest->cancel();
}

void GeneralInfoViewController::buildDeviceSection() {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  const char* labelKeys[] = {"NicknameLabel", "ModelLabel", "SerialNumberLabel", "SoftwareVersion", "RegisteredLabel"};
  QLabel* values[5];
  for (int row = 0; row < 5; ++row) {
    QLabel* name = label(this, true);
    name->setText(text(labelKeys[row]));
    values[row] = label(this);
    values[row]->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(name, row, 0);
    grid->addWidget(values[row], row, 1);
    if (row == 3) mVersionLabel = name;
  }
  mNickname = values[0];
  mModel = values[1];
  mSerialNumber = values[2];
  mVersionValue = values[3];
  mRegistration = values[4];
  mNickname->setObjectName(QStringLiteral("nicknameField"));
  mVersionValue->setObjectName(QStringLiteral("versionValueField"));
  auto* editNickname = new QPushButton(text("EditNickname"), this);
  grid->addWidget(editNickname, 0, 2);
  grid->setColumnStretch(1, 1);
  static_cast<QVBoxLayout*>(layout())->addLayout(grid);

  // Every device runs a software version of its own: it shows whether or not the program
  // updates the device's software.
  mSerialNumber->setObjectName(QStringLiteral("serialNumberValueField"));
  mRegistration->setObjectName(QStringLiteral("registrationValueField"));
  auto* buttons = new QHBoxLayout;
  mRegisterButton = new QPushButton(text("RegisterThisDevice"), this);
  mHelpButton = new QPushButton(text("GetHelp"), this);
  buttons->addWidget(mRegisterButton);
  buttons->addWidget(mHelpButton);
  buttons->addStretch();
  static_cast<QVBoxLayout*>(layout())->addLayout(buttons);
  connect(editNickname, &QPushButton::clicked, this, &GeneralInfoViewController::editNicknamePressed);
  connect(mRegisterButton, &QPushButton::clicked, this, &GeneralInfoViewController::registerDevice);
  connect(mHelpButton, &QPushButton::clicked, this, &GeneralInfoViewController::getHelpPressed);
}

void GeneralInfoViewController::showDevice() {
  if (!mParts.device) return;
  mNickname->setText(mParts.device->name());
  mModel->setText(mParts.device->model());
  // A row never stands empty: what is not known, or not done yet, says so.
  mSerialNumber->setText(mParts.device->serialNumber().isEmpty() ? text("Unknown") : mParts.device->serialNumber());
  mRegistration->setText(mParts.device->registrationEmail().isEmpty() ? text("DeviceNotRegistered")
                                                                      : mParts.device->registrationEmail());
  mVersionValue->setText(mParts.device->formattedSoftwareVersion());
  const bool registrable = mParts.device->capabilities() && mParts.device->capabilities()->isRegistrationSupported();
  mRegisterButton->setVisible(registrable && mParts.device->registrationEmail().isEmpty());
  mHelpButton->setVisible(!mParts.device->faqUrl().isEmpty());
}

void GeneralInfoViewController::buildKinexaSection() {
  mKinexaSection = new QWidget(this);
  mKinexaSection->setObjectName(QStringLiteral("kinexaAccountView"));
  mKinexaSection->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  auto* layout = new QVBoxLayout(mKinexaSection);
  constexpr QMargins kSectionGap{0, 12, 0, 0};
  layout->setContentsMargins(kSectionGap);
  QLabel* title = label(mKinexaSection, true);
  title->setText(text("SyncWithDodozeKinexa"));
  layout->addWidget(title);
  mTabs = new QStackedWidget(mKinexaSection);
  layout->addWidget(mTabs);

  QWidget* noAccount = page(mTabs, kItems[0]);
  mKinexaInfoText = label(noAccount);
  mKinexaInfoText->setText(fillPlaceholders(text("NeedKinexaAccount"), {mParts.device->model()}));
  mGolfWarning = label(noAccount);
  mGolfWarning->setText(text("KinexaGolfWarning"));
  auto* signIn = new QPushButton(text("KinexaSignIn"), noAccount);
  auto* createAccount = new QPushButton(text("KinexaCreateAccount"), noAccount);
  auto* accountButtons = new QHBoxLayout;
  accountButtons->addWidget(signIn);
  accountButtons->addWidget(createAccount);
  accountButtons->addStretch();
  noAccount->layout()->addWidget(mKinexaInfoText);
  noAccount->layout()->addWidget(mGolfWarning);
  static_cast<QVBoxLayout*>(noAccount->layout())->addLayout(accountButtons);

  QWidget* loading = page(mTabs, kItems[1]);
  auto* progress = busySpinner(loading);
  progress->setMaximumWidth(240);
  QLabel* loadingText = label(loading);
  loadingText->setText(text("KinexaLoadingProfile"));
  loading->layout()->addWidget(progress);
  loading->layout()->addWidget(loadingText);

  QWidget* error = page(mTabs, kItems[2]);
  QLabel* errorText = label(error);
  errorText->setText(text("KinexaProfileFailure"));
  auto* tryAgain = new QPushButton(text("TryAgain"), error);
  error->layout()->addWidget(errorText);
  error->layout()->addWidget(tryAgain);
  error->layout()->setAlignment(tryAgain, Qt::AlignLeft);

  QWidget* profile = page(mTabs, kItems[3]);
  auto* row = new QHBoxLayout;
  // The picture keeps the grid's column gap from the name beside it.
  row->setSpacing(16);
  mProfileImage = new QLabel(profile);
  mProfileImage->setObjectName(QStringLiteral("profileImage"));
  mProfileImage->setFixedSize(64, 64);
  auto* names = new QVBoxLayout;
  mProfileName = label(profile, true);
  mProfileName->setObjectName(QStringLiteral("profileName"));
  mProfileDetails = label(profile);
  auto* goToKinexa = LinkButton::linkButtonWithTitle(
      text("EditKinexaProfile"), [this] { launchKinexa(); }, profile);
  goToKinexa->setIsExternal(true);
  // Its title starts where the name and details above it start.
  goToKinexa->setFlushLeft(true);
  names->addWidget(mProfileName);
  names->addWidget(mProfileDetails);
  names->addWidget(goToKinexa, 0, Qt::AlignLeft);
  row->addWidget(mProfileImage, 0, Qt::AlignTop);
  row->addLayout(names, 1);
  static_cast<QVBoxLayout*>(profile->layout())->addLayout(row);
  mChangeAccountButton = new QPushButton(text("KinexaChangeAccount"), profile);
  profile->layout()->addWidget(mChangeAccountButton);
  profile->layout()->setAlignment(mChangeAccountButton, Qt::AlignLeft);
  mChangeAccountButton->setVisible(!(mParts.device->capabilities() && mParts.device->capabilities()->isWifiScale()));

  static_cast<QVBoxLayout*>(this->layout())->addWidget(mKinexaSection);
  connect(signIn, &QPushButton::clicked, this, &GeneralInfoViewController::signInPressed);
  connect(createAccount, &QPushButton::clicked, this, &GeneralInfoViewController::createAccountPressed);
  connect(tryAgain, &QPushButton::clicked, this, &GeneralInfoViewController::reloadKinexaProfile);
  connect(mChangeAccountButton, &QPushButton::clicked, this, &GeneralInfoViewController::changeAccountPressed);
}

QString GeneralInfoViewController::currentItem() const {
  return mTabs && mTabs->currentWidget() ? mTabs->currentWidget()->objectName() : QString();
}

void GeneralInfoViewController::select(const QString& item) {
  if (!mTabs) return;
  for (int i = 0; i < mTabs->count(); ++i)
    if (mTabs->widget(i)->objectName() == item) mTabs->setCurrentIndex(i);
}

void GeneralInfoViewController::loadKinexaProfileView() {
  const quint32 unit = mParts.device->unitID();
  Error error;
  if (mParts.oauthUtil.retrieveInfoForDevice(unit, &error)) return loadKinexaProfileWithSync(false);
  if (!error.domain().isEmpty()) {
    DLOG_WARN("Error retrieving oauth from keychain for device {}", unit);
    return select(QStringLiteral("Error"));
  }
  // The golf warning is for golf devices only.
  const bool golf = mParts.device->capabilities() && mParts.device->capabilities()->supportsFennickUpdates();
  mGolfWarning->setVisible(golf);
  select(QStringLiteral("NoAccount"));
}

void GeneralInfoViewController::selectAfterMinimum(double start, const QString& item,
                                                   std::shared_ptr<KinexaProfile> profile) {
  QPointer<GeneralInfoViewController> self(this);
  UIConstants::afterMinimum(this, start, kMinimumProfileLoadSeconds, [self, item, profile] {
    if (!self) return;
    if (profile) {
      self->mProfile = profile;
      self->mProfileName->setText(profile->displayName().value_or(profile->fullName().value_or(QString())));
      QStringList details;
      if (profile->fullName()) details << *profile->fullName();
      if (profile->location()) details << *profile->location();
      self->mProfileDetails->setText(details.join(QLatin1Char('\n')));
      const QImage image = profile->image();
      self->mProfileImage->setPixmap(
          image.isNull() ? ostrel_images::image(QStringLiteral("Ostrel_Device_Icon_Profile"), {64, 64})
                         : QPixmap::fromImage(image).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    self->select(item);
  });
}

void GeneralInfoViewController::loadKinexaProfileWithSync(bool sync) {
  if (!mKinexaSection) return;
  const double start = UIConstants::now();
  select(QStringLiteral("Loading"));
  const quint32 unit = mParts.device->unitID();
  const std::optional<OAuthInfo> oauth = mParts.oauthUtil.retrieveInfoForDevice(unit, nullptr);
  if (!oauth) {
    DLOG_WARN("Error retrieving oauth from keychain for device {}", unit);
    return selectAfterMinimum(start, QStringLiteral("Error"));
  }
  QPointer<GeneralInfoViewController> self(this);
  mRequest = performTypedRequest(std::make_shared<KinexaProfileDelegate>(unit, *oauth),
                                 [self, sync, start, unit](const std::optional<std::shared_ptr<KinexaProfile>>& profile,
                                                           const std::optional<Error>& error) {
                                   if (!self) return;
                                   if (error || !profile || !*profile) {
                                     DLOG_INFO("creating dispatcher for delayed error tab selection");
                                     return self->selectAfterMinimum(start, QStringLiteral("Error"));
                                   }
                                   if (sync && self->mParts.device->connected()) {
                                     if (IPCServiceProtocol* service = self->mParts.client.service())
                                       service->startKinexaSync(unit, false);
                                   }
                                   self->loadProfilePicture(*profile);
                                   self->selectAfterMinimum(start, QStringLiteral("Profile"), *profile);
                                 });
}

void GeneralInfoViewController::loadProfilePicture(std::shared_ptr<KinexaProfile> profile) {
  const QUrl url = profile->imageUrl();
  if (url.isEmpty() || !isSecureWebAddress(url)) return;
  auto* network = new QNetworkAccessManager(this);
  QNetworkReply* reply = network->get(QNetworkRequest(url));
  platform::watchTransferPace(reply, 0);
  QPointer<GeneralInfoViewController> self(this);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > kMaxPictureBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [self, reply, network, profile] {
    reply->deleteLater();
    network->deleteLater();
    if (reply->error() != QNetworkReply::NoError) return;
    const QImage image = QImage::fromData(reply->read(kMaxPictureBytes));
    if (image.isNull()) return;
    profile->setImage(image);
    if (self && self->mProfile == profile)
      self->mProfileImage->setPixmap(
          QPixmap::fromImage(image).scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  });
}

void GeneralInfoViewController::viewWillAppear() {
  if (!mParts.device || !mParts.device->capabilities() || !mParts.device->capabilities()->supportsUpdates()) return;
  // The version the device reports, also while a check runs.
  mVersionValue->setText(mParts.device->formattedSoftwareVersion());
  IPCServiceProtocol* service = mParts.client.service();
  if (!service) return;
  const DeviceStatus status = service->statusOfDevice(mParts.device->unitID());
  if (status.state() == 2 || status.state() == 3) {
    if (const std::optional<UpdateGroup> group = service->updatesForDevice(mParts.device->unitID()))
      updatesAvailable(*group);
  } else if (status.state() == 1) {
    updateCheckFailed(mParts.device->unitID());
  }
}

// The version the device reports, in the one form versions are shown: what an install wrote and
// the device does not report yet is not installed.
void GeneralInfoViewController::updatesAvailable(const UpdateGroup& group) {
  if (!mParts.device || group.deviceId() != mParts.device->unitID()) return;
  mVersionValue->setText(mParts.device->formattedSoftwareVersion());
}

void GeneralInfoViewController::updateCheckFailed(quint32 unitID) {
  if (mParts.device && unitID == mParts.device->unitID())
    mVersionValue->setText(mParts.device->formattedSoftwareVersion());
}

// ---- Actions

void GeneralInfoViewController::editNicknamePressed() {
  if (!mParts.device) return;
  QDialog* sheet = doors::open<doors::EditNicknameWindow>(window(), {.unitId = mParts.device->unitID()});
  safeBeginSheet(sheet, this, [](QDialog* ended, int) { ended->deleteLater(); });
}

void GeneralInfoViewController::registerDevice() {
  QDialog* sheet = doors::open<doors::RegisterDeviceWindow>(window());
  safeBeginSheet(sheet, this, [](QDialog* ended, int) { ended->deleteLater(); });
}

void GeneralInfoViewController::getHelpPressed() {
  if (!mParts.device) return;
  if (const std::optional<QUrl> url = safeURLWithString(mParts.device->faqUrl())) web_links::openWebLink(*url);
}

void GeneralInfoViewController::signInPressed() { showSSOSheet(false, false); }

void GeneralInfoViewController::createAccountPressed() { showSSOSheet(false, true); }

void GeneralInfoViewController::showSSOSheet(bool createAccountLink, bool createAccountPage) {
  const quint64 state = (createAccountLink ? quint64(kSsoStateCreateAccountShown) : quint64(kSsoStateSignIn)) |
                        (createAccountPage ? quint64(kSsoStateOpenCreateAccount) : 0u);
  auto config = std::make_shared<SSOConfig>(state);
  config->setShowKinexaLegalTerms(true);
  const std::optional<OAuthInfo> previous = mParts.oauthUtil.retrieveInfoForDevice(mParts.device->unitID(), nullptr);
  QDialog* sheet = doors::open<doors::KinexaSignInWindow>(window(), {.config = SignInConfigArgument{config}});
  QPointer<GeneralInfoViewController> self(this);
  safeBeginSheet(sheet, this, [self, previous](QDialog* ended, int code) {
    ended->deleteLater();
    if (!self) return;
    if (code != 1) return self->restoreSignIn(previous);
    const auto* signInSheet = dynamic_cast<const KinexaSignInSheet*>(ended);
    self->signedIn(signInSheet ? signInSheet->results() : KinexaSignInResults{}, previous);
  });
}

void GeneralInfoViewController::restoreSignIn(const std::optional<OAuthInfo>& previous) {
  const quint32 unit = mParts.device->unitID();
  if (previous) {
    mParts.oauthUtil.storeInfo(*previous, unit, nullptr);
  } else {
    mParts.oauthUtil.deleteInfoForDevice(unit, nullptr);
  }
}

void GeneralInfoViewController::signedIn(const KinexaSignInResults& results, const std::optional<OAuthInfo>& previous) {
  const quint32 unit = mParts.device->unitID();
  const std::optional<OAuthInfo> oauth = mParts.oauthUtil.retrieveInfoForDevice(unit, nullptr);
  if (!oauth) return select(QStringLiteral("Error"));
  QPointer<GeneralInfoViewController> self(this);
  mRequest = performTypedRequest(
      std::make_shared<KinexaProfileDelegate>(unit, *oauth),
      [self, results, previous, unit](const std::optional<std::shared_ptr<KinexaProfile>>& profile,
                                      const std::optional<Error>& error) {
        if (!self || error || !profile || !*profile) return;
        if ((*profile)->userRoles().contains(kPartiallySuspendedRole)) {
          DialogRunner::shared().ask(AlertSpec{QStringLiteral("ActionNotAvailable"),
                                               QStringLiteral("SomeFeaturesUnavailable"),
                                               {QStringLiteral("CloseButtonText")}},
                                     self);
          // The account is not linked: the earlier sign-in stays.
          return self->restoreSignIn(previous);
        }
        if (IPCServiceProtocol* service = self->mParts.client.service())
          service->setDeviceRegistrationEmail(results.dodozeAccount ? results.dodozeAccount->email() : QString(), unit);
        const bool wantsProfile =
            self->mParts.device->capabilities() && self->mParts.device->capabilities()->supportsKinexaProfile();
        const bool incomplete = !results.wellnessData || results.wellnessData->height() <= 0;
        if (!wantsProfile || !incomplete) return self->loadKinexaProfileWithSync(true);
        QDialog* sheet = doors::open<doors::AddDeviceProfileWindow>(self->window(), {.unitId = unit, .modal = true});
        safeBeginSheet(sheet, self, [self, unit](QDialog* ended, int code) {
          ended->deleteLater();
          if (!self) return;
          if (code == 0 && self->mParts.banners)
            self->mParts.banners->postNotification(PageNotification::notificationForDevice(
                unit, text("KinexaProfileSaveSuccess"), 3, kBannerDisplaySuccess));
          self->loadKinexaProfileWithSync(true);
        });
      });
}

void GeneralInfoViewController::changeAccountPressed() {
  AlertSpec alert{QStringLiteral("RemoveFromOstrel"), {}, {QStringLiteral("Remove"), QStringLiteral("Cancel")}};
  alert.informativeText = fillPlaceholders(text("ChangeAccountsBody"), {mParts.device->name()});
  alert.destroysData = true;
  const quint32 unit = mParts.device->unitID();
  DialogRunner::shared().ask(alert, this, [this, unit](int answer) {
    if (answer == 1) return;
    ConnectDeviceWindowController::showModalForDevice(unit, mParts.client, this, [this, unit](int connected) {
      if (connected == ConnectDeviceWindowController::kConnected) changeAccount(unit);
    });
  });
}

void GeneralInfoViewController::changeAccount(quint32 unit) {
  // The service forgets the device with its sign-in tokens.
  if (IPCServiceProtocol* service = mParts.client.service()) service->deleteDevice(unit, true);
  if (!mParts.navigation) return;
  mParts.navigation->popToRootViewControllerAnimated(false);
  if (QWidget* search = doors::open<doors::DeviceSearchPage>(PageContext{mParts.navigation, mParts.banners},
                                                             {.findAntDevices = true}))
    mParts.navigation->pushViewController(search, true);
}

void GeneralInfoViewController::reloadKinexaProfile() { loadKinexaProfileWithSync(false); }

void GeneralInfoViewController::launchKinexa() {
  if (IPCServiceProtocol* service = mParts.client.service())
    service->launchAuthenticatedKinexaUrlForDevice(mParts.device->unitID(),
                                                   QStringLiteral("&target-url=/settings/userprofile"));
}
