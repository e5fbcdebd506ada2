#include "client/UI/AddDevice/RegisterDeviceViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/GetCurrentCountryDelegate.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

// ---- The e-mail field's limit

EmailLengthFormatter::EmailLengthFormatter(QLineEdit* field) : QValidator(field), mLength(field->text().size()) {
  // The field holds the proposed text while it is checked: the length before is kept here.
  connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { mLength = text.size(); });
}

QValidator::State EmailLengthFormatter::validate(QString& input, int&) const {
  return input.size() < kMaximumLength || input.size() < mLength ? Acceptable : Invalid;
}

namespace device_registration {

bool validateEmail(const QString& email) {
  static const QRegularExpression pattern(QStringLiteral(".+@.+\\..+"), QRegularExpression::CaseInsensitiveOption);
  return pattern.match(email).hasMatch();
}

}  // namespace device_registration

namespace {

using namespace device_registration;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// A check box with its title beside it as wrapping plain text (consent texts are long).
QCheckBox* checkBoxWithTitle(const char* name, QLabel** title, QWidget* parent, QLayout* into) {
  auto* row = new QHBoxLayout;
  auto* box = new QCheckBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  *title = add_device::stepText({}, (std::string(name) + "Title").c_str(), parent);
  (*title)->setBuddy(box);
  row->addWidget(box, 0, Qt::AlignTop);
  row->addWidget(*title, 1);
  static_cast<QBoxLayout*>(into)->addLayout(row);
  return box;
}

QPushButton* link(const char* name, std::function<void()> action, QWidget* parent) {
  LinkButton* button = LinkButton::linkButtonWithTitle({}, std::move(action), parent);
  button->setObjectName(QString::fromLatin1(name));
  return button;
}

}  // namespace

// ---- The web calls

RegisterDeviceViewController::Lookups RegisterDeviceViewController::Lookups::web() {
  Lookups l;
  l.currentCountry = [](std::function<void(QString)> done) {
    performTypedRequest(std::make_shared<GetCurrentCountryDelegate>(QString()),
                        [done](const std::optional<QString>& country, const std::optional<Error>& error) {
                          done(country && !error ? *country : QString());
                        });
  };
  l.registerContact = [](const UnitDescription& device, const QString& email, bool optIn, ConsentType type,
                         const std::optional<QString>& version, std::function<void(std::optional<Error>)> done) {
    performTypedRequest(
        std::make_shared<RegisterDeviceDelegate>(device, email, optIn, type, version),
        [done](const std::optional<std::monostate>&, const std::optional<Error>& error) { done(error); });
  };
  return l;
}

// ---- The form

QString RegisterDeviceViewController::signedInEmail() const {
  if (!mDevice) return {};
  if (!mDevice->registrationEmail().isEmpty()) return mDevice->registrationEmail();
  const std::optional<ITServicesData> store =
      OAuthUtil::sharedInstance().retrieveItInfoForKey(QString::number(mDevice->unitID()), nullptr);
  return store ? store->email() : QString();
}

RegisterDeviceViewController::RegisterDeviceViewController(bool isOptional, ClientDevicePtr device,
                                                           ServiceClient& client, Lookups lookups, QWidget* parent)
    : QWidget(parent),
      mDevice(std::move(device)),
      mClient(client),
      mLookups(std::move(lookups)),
      mIsOptional(isOptional),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies) {
  setObjectName(QStringLiteral("RegisterDeviceViewController"));
  const Capabilities caps = mDevice && mDevice->capabilities() ? *mDevice->capabilities() : Capabilities();
  mShowMapUpdateOption = caps.supportsMapUpdateEmailNotifications();
  mShowMarketingEmails = caps.supportsMarketingEmails();
  mReplies->onGetContentComplete = [this](const GetConsentContentResponse& response,
                                          const std::optional<Error>& error) { contentArrived(response, error); };
  build();
  connect(this, &RegisterDeviceViewController::marketingOptInChanged, this, [this] { optInChanged(); });
}

RegisterDeviceViewController::~RegisterDeviceViewController() {
  *mAlive = false;
  viewWillDisappear();
}

void RegisterDeviceViewController::build() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      add_device::stepHeader(localizedString(QStringLiteral("DeviceRegistrationHeader")), "headerText", this));
  mContainerView = new QWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  auto* content = new QVBoxLayout(mContainerView);
  content->setContentsMargins(0, 0, 0, 0);
  const QString body = mIsOptional
                           ? QStringLiteral("%1 %2").arg(localizedString(QStringLiteral("DeviceRegistrationBody1")),
                                                         localizedString(QStringLiteral("DeviceRegistrationBody3")))
                           : localizedString(QStringLiteral("DeviceRegistrationBody1"));
  content->addWidget(add_device::stepText(body, "bodyText", mContainerView));

  auto* emailRow = new QHBoxLayout;
  mEmailInput = new QLineEdit(mContainerView);
  mEmailInput->setObjectName(QStringLiteral("emailInput"));
  mEmailInput->setPlaceholderText(localizedString(QStringLiteral("ExampleEmail")));
  mEmailInput->setAccessibleName(localizedString(QStringLiteral("EmailAddress")));
  mEmailInput->setMaximumWidth(360);
  mEmailInput->setValidator(new EmailLengthFormatter(mEmailInput));
  mEmailErrorButton = new ErrorButton(mContainerView);
  mEmailErrorButton->setObjectName(QStringLiteral("emailErrorButton"));
  mEmailErrorButton->setErrorText(localizedString(QStringLiteral("RegisterDeviceEnterValidEmail")));
  mEmailErrorButton->hide();
  emailRow->addWidget(mEmailInput, 1);
  emailRow->addWidget(mEmailErrorButton);
  emailRow->addStretch(1);
  content->addLayout(emailRow);
  connect(mEmailInput, &QLineEdit::textChanged, this, &RegisterDeviceViewController::emailEdited);
  connect(mEmailInput, &QLineEdit::editingFinished, this, &RegisterDeviceViewController::emailEditingEnded);

  // The hint: "Hint" in bold, then the plain body text.
  auto* hintText = new QLabel(mContainerView);
  hintText->setObjectName(QStringLiteral("hintText"));
  hintText->setWordWrap(true);
  hintText->setTextFormat(Qt::RichText);
  hintText->setText(QStringLiteral("<b>%1 </b>%2")
                        .arg(localizedString(QStringLiteral("Hint")).toHtmlEscaped(),
                             localizedString(QStringLiteral("DeviceRegistrationBody2")).toHtmlEscaped()));
  content->addWidget(hintText);

  // The e-mail consent: the marketing view or the notifications view.
  mEmailContainerView = new QStackedWidget(mContainerView);
  mEmailContainerView->setObjectName(QStringLiteral("emailContainerView"));
  mMarketingView = new QWidget(mEmailContainerView);
  mMarketingView->setObjectName(QStringLiteral("marketingView"));
  auto* marketing = new QVBoxLayout(mMarketingView);
  marketing->setContentsMargins(0, 0, 0, 0);
  auto sectionHeader = [](const char* name, QWidget* parent) {
    QLabel* label = add_device::stepText({}, name, parent);
    setBoldFont(label);
    return label;
  };
  mMarketingHeaderText = sectionHeader("marketingHeaderText", mMarketingView);
  mMarketingBodyText = add_device::stepText({}, "marketingBodyText", mMarketingView);
  marketing->addWidget(mMarketingHeaderText);
  marketing->addWidget(mMarketingBodyText);
  QLabel* marketingTitle = nullptr;
  mMarketingCheckBox = checkBoxWithTitle("marketingCheckBox", &marketingTitle, mMarketingView, marketing);
  mMarketingPrivacyLinkButton = link(
      "marketingPrivacyLinkButton", [this] { privacyLinkClicked(); }, mMarketingView);
  marketing->addWidget(mMarketingPrivacyLinkButton, 0, Qt::AlignLeft);
  mNotificationsView = new QWidget(mEmailContainerView);
  mNotificationsView->setObjectName(QStringLiteral("notificationsView"));
  auto* notifications = new QVBoxLayout(mNotificationsView);
  notifications->setContentsMargins(0, 0, 0, 0);
  mNotificationsHeaderText = sectionHeader("notificationsHeaderText", mNotificationsView);
  notifications->addWidget(mNotificationsHeaderText);
  QLabel* notificationsTitle = nullptr;
  mNotificationsCheckBox =
      checkBoxWithTitle("notificationsCheckBox", &notificationsTitle, mNotificationsView, notifications);
  mNotificationsPrivacyLinkButton = link(
      "notificationsPrivacyLinkButton", [this] { privacyLinkClicked(); }, mNotificationsView);
  notifications->addWidget(mNotificationsPrivacyLinkButton, 0, Qt::AlignLeft);
  mEmailContainerView->addWidget(mMarketingView);
  mEmailContainerView->addWidget(mNotificationsView);
  mEmailContainerView->hide();
  content->addWidget(mEmailContainerView);
  for (QCheckBox* box : {mMarketingCheckBox, mNotificationsCheckBox})
    connect(box, &QCheckBox::toggled, this, [this](bool on) { setMarketingOptIn(on); });

  // The global privacy policy (China only).
  auto* privacyRow = new QHBoxLayout;
  QLabel* privacyTitle = nullptr;
  mGlobalPrivacyCheckBox = checkBoxWithTitle("globalPrivacyCheckBox", &privacyTitle, mContainerView, content);
  mGlobalPrivacyCheckBox->setProperty("titleLabel", QVariant::fromValue<QObject*>(privacyTitle));
  auto* error = new ErrorButton(mContainerView);
  error->setObjectName(QStringLiteral("globalPrivacyError"));
  error->setErrorText(localizedString(QStringLiteral("RegisterDeviceConsentRequired")));
  mGlobalPrivacyError = error;
  mGlobalPrivacyLink = link(
      "globalPrivacyLink", [this] { globalConsentLinkClicked(); }, mContainerView);
  privacyRow->addWidget(mGlobalPrivacyLink);
  privacyRow->addWidget(mGlobalPrivacyError);
  privacyRow->addStretch(1);
  content->addLayout(privacyRow);
  for (QWidget* w : {static_cast<QWidget*>(mGlobalPrivacyCheckBox), static_cast<QWidget*>(privacyTitle),
                     static_cast<QWidget*>(mGlobalPrivacyLink), mGlobalPrivacyError})
    w->hide();
  connect(mGlobalPrivacyCheckBox, &QCheckBox::toggled, this, [this] { privacyCheckboxToggled(); });
  content->addStretch(1);
  layout->addWidget(mContainerView, 1);

  if (mShowMapUpdateOption || mShowMarketingEmails) {
    mIsLoading = true;
    mContainerView->hide();
  }
  if (defaults().objectForKey(QString::fromLatin1(kSavedEmailKey)).isValid()) {
    const QString saved = defaults().stringForKey(QString::fromLatin1(kSavedEmailKey));
    mEmailInput->setText(saved);
    mEmail = saved;
    mMarketingOptIn = false;
  } else if (const QString account = signedInEmail(); !account.isEmpty()) {
    // No address typed before: the account the device is signed in to is the likely one.
    mEmailInput->setText(account);
    mEmail = account;
  }
  setHasValidEmail(validateEmail());
}

// ---- Appearing: the country and the consent texts

void RegisterDeviceViewController::viewWillAppear() {
  std::weak_ptr<bool> alive = mAlive;
  mLookups.currentCountry([this, alive](const QString& country) {
    if (alive.expired()) return;
    countryArrived(country);
  });
}

void RegisterDeviceViewController::viewWillDisappear() { mListening.stop(); }

void RegisterDeviceViewController::countryArrived(const QString& country) {
  const bool china = country == QLatin1String(kCountryCodeChina);
  const bool options = mShowMapUpdateOption || mShowMarketingEmails;
  if (china || options) mListening.start();
  IPCServiceProtocol* service = mClient.service();
  if (china) {
    mGlobalPrivacyConsentRequired = true;
    if (service) service->getContent(GetConsentContentRequest{4, kConsentTypeGlobalPrivacyPolicy});
  } else {
    // Removed from the form: never shown.
    mGlobalPrivacyCheckBox->hide();
    mGlobalPrivacyLink->hide();
  }
  if (!options) return;
  mEmailConsentType = mShowMapUpdateOption ? kConsentTypeEmailOemMapUpdates : kConsentTypeEmailGlobal;
  if (service) service->getContent(GetConsentContentRequest{0, mEmailConsentType});
}

void RegisterDeviceViewController::contentArrived(const GetConsentContentResponse& response,
                                                  const std::optional<Error>& error) {
  if (error) {
    DLOG_INFO("RegisterDeviceViewController - a consent text could not be read: {}", error->localizedDescription());
    mContainerView->show();
    mIsLoading = false;
    return;
  }
  // Every listener hears every answer: only the texts this form asked for count.
  const bool global = mGlobalPrivacyConsentRequired && response.consentType == kConsentTypeGlobalPrivacyPolicy;
  if (!global && (mEmailConsentType == kConsentTypeNone || response.consentType != mEmailConsentType)) return;
  QStringList bodies;
  for (const ConsentCopy& copy : response.content) bodies << copy.body;
  const std::optional<ConsentLink> first =
      response.links.isEmpty() ? std::nullopt : std::optional<ConsentLink>(response.links.first());
  if (first) mPrivacyURL = first->url;
  auto titleOf = [](QCheckBox* box) { return box->parentWidget()->findChild<QLabel*>(box->objectName() + "Title"); };
  if (global) {
    titleOf(mGlobalPrivacyCheckBox)->setText(response.content.isEmpty() ? QString() : response.content.first().body);
    mGlobalPrivacyLink->setText(first ? first->text : QString());
    if (first) mGlobalConsentLinkUrl = first->url;
    mGlobalConsentVersion = response.version;
    mGlobalPrivacyCheckBox->show();
    titleOf(mGlobalPrivacyCheckBox)->show();
    mGlobalPrivacyLink->setVisible(first.has_value());
    return;
  }
  const QString joined = bodies.join(QStringLiteral("\r\n\r\n"));
  if (mEmailConsentType == kConsentTypeEmailOemMapUpdates) {
    mNotificationsHeaderText->setText(localizedString(QStringLiteral("NotificationsRegistrationHeader")));
    titleOf(mNotificationsCheckBox)->setText(joined);
    mNotificationsPrivacyLinkButton->setText(first ? first->text : QString());
    mNotificationsPrivacyLinkButton->setVisible(first.has_value());
    mEmailContainerView->setCurrentWidget(mNotificationsView);
  } else {
    mMarketingHeaderText->setText(localizedString(QStringLiteral("MarketingRegistrationHeader")));
    mMarketingBodyText->setText(joined);
    titleOf(mMarketingCheckBox)->setText(response.primaryResponseText);
    mMarketingPrivacyLinkButton->setText(first ? first->text : QString());
    mMarketingPrivacyLinkButton->setVisible(first.has_value());
    mEmailContainerView->setCurrentWidget(mMarketingView);
  }
  mEmailContainerView->show();
  mEmailConsentVersion = response.version;
  mIsLoading = false;
  mContainerView->show();
}

// ---- The address

bool RegisterDeviceViewController::consentRequiredAndGiven() const {
  return !mGlobalPrivacyConsentRequired || mGlobalPrivacyCheckBox->isChecked() || mEmail.isEmpty();
}

void RegisterDeviceViewController::setHasValidEmail(bool valid) {
  if (valid == mHasValidEmail) return;
  mHasValidEmail = valid;
  emit hasValidEmailChanged(valid);
}

void RegisterDeviceViewController::emailEdited(const QString& text) {
  if (text != mEmail) {
    mEmail = text;
    emit emailChanged(text);
  }
  setHasValidEmail(validateEmail());
  if (mHasValidEmail || mEmail.isEmpty()) mEmailErrorButton->hide();
}

void RegisterDeviceViewController::showEmailError(const QString& key) {
  mEmailErrorButton->setErrorText(localizedString(key));
  mEmailErrorButton->show();
  mEmailErrorButton->showPopover();
}

void RegisterDeviceViewController::emailEditingEnded() {
  setHasValidEmail(validateEmail());
  mEmailErrorButton->hide();
  if (!mEmail.isEmpty() && !mHasValidEmail) return showEmailError(QStringLiteral("RegisterDeviceEnterValidEmail"));
  if (mEmail.isEmpty() && mMarketingOptIn) return showEmailError(QStringLiteral("MarketingEmailMissingError"));
  if (!consentRequiredAndGiven()) toggleConsentError(false);
}

void RegisterDeviceViewController::displayEmailError() {
  showEmailError(QStringLiteral("RegisterDeviceEnterValidEmail"));
}

void RegisterDeviceViewController::toggleConsentError(bool hidden) {
  mGlobalPrivacyError->setVisible(!hidden);
  if (!hidden) static_cast<ErrorButton*>(mGlobalPrivacyError)->showPopover();
}

void RegisterDeviceViewController::setMarketingOptIn(bool optIn) {
  if (optIn == mMarketingOptIn) return;
  mMarketingOptIn = optIn;
  for (QCheckBox* box : {mMarketingCheckBox, mNotificationsCheckBox}) {
    const QSignalBlocker quiet(box);
    box->setChecked(optIn);
  }
  emit marketingOptInChanged(optIn);
}

void RegisterDeviceViewController::optInChanged() {
  if (mMarketingOptIn && mEmail.isEmpty()) {
    return showEmailError(mShowMapUpdateOption ? QStringLiteral("NotificationsEmailMissingError")
                                               : QStringLiteral("MarketingEmailMissingError"));
  }
  // The invalid-address message stays while the address is wrong.
  if (!mEmail.isEmpty() && !mHasValidEmail) return;
  mEmailErrorButton->hide();
}

void RegisterDeviceViewController::privacyCheckboxToggled() {
  if (mGlobalPrivacyCheckBox->isChecked()) toggleConsentError(true);
  else if (!mEmail.isEmpty()) toggleConsentError(false);
}

void RegisterDeviceViewController::globalConsentLinkClicked() { web_links::openWebLink(mGlobalConsentLinkUrl); }

void RegisterDeviceViewController::privacyLinkClicked() { web_links::openWebLink(mPrivacyURL); }

// ---- Registering

void RegisterDeviceViewController::registerDevice(const ClientDevice& device, Completion completion) {
  if (!mGlobalPrivacyConsentRequired) return registerMarketing(device, std::move(completion));
  std::weak_ptr<bool> alive = mAlive;
  mLookups.registerContact(UnitDescription::fromDevice(device), mEmail, false, kConsentTypeGlobalPrivacyPolicy,
                           mGlobalConsentVersion, [this, alive, device, completion](std::optional<Error> error) {
                             if (alive.expired()) return;
                             if (error) return completion(std::nullopt, error);
                             registerMarketing(device, completion);
                           });
}

void RegisterDeviceViewController::registerMarketing(const ClientDevice& device, Completion completion) {
  const QString email = mEmail;
  const bool optIn = mMarketingOptIn;
  const quint32 unit = device.unitID();
  std::weak_ptr<bool> alive = mAlive;
  mLookups.registerContact(UnitDescription::fromDevice(device), email, optIn, mEmailConsentType, mEmailConsentVersion,
                           [alive, email, optIn, unit, completion](std::optional<Error> error) {
                             if (error) {
                               DLOG_ERROR("Error registering device {}: {}", unit, error->localizedDescription());
                               return completion(std::nullopt, error);
                             }
                             DLOG_INFO("Registered device {}", unit);
                             defaults().setString(email, QString::fromLatin1(kSavedEmailKey));
                             defaults().setBool(optIn, QString::fromLatin1(kSavedOptInKey));
                             completion(email, std::nullopt);
                           });
}

// ---- The sheet

RegisterDeviceWindowController::RegisterDeviceWindowController(ClientDevicePtr device, ServiceClient& client,
                                                               RegisterDeviceViewController::Lookups lookups,
                                                               QWidget* parent)
    : QDialog(parent), mDevice(std::move(device)), mClient(client) {
  setObjectName(QStringLiteral("RegisterDeviceWindowController"));
  setWindowTitle(localizedString(QStringLiteral("DeviceRegistrationHeader")));
  resize(560, 440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kDialog);
  auto* container = new QWidget(this);
  container->setObjectName(QStringLiteral("container"));
  mForm = new RegisterDeviceViewController(false, mDevice, mClient, std::move(lookups));
  setAndPinSubview(container, mForm);
  layout->addWidget(container, 1);
  mCancelButton = namedButton(localizedString(QStringLiteral("Cancel")), "cancelButton", this);
  mRegisterButton =
      namedButton<PrimaryButton>(localizedString(QStringLiteral("WizardRegister")), "registerButton", this);
  addButtonRow(layout, {}, {mCancelButton, mRegisterButton});
  connect(mRegisterButton, &QPushButton::clicked, this, &RegisterDeviceWindowController::registerPressed);
  connect(mCancelButton, &QPushButton::clicked, this, &RegisterDeviceWindowController::cancelPressed);
  for (auto signal : {&RegisterDeviceViewController::marketingOptInChanged})
    connect(mForm, signal, this, &RegisterDeviceWindowController::refreshButtons);
  connect(mForm, &RegisterDeviceViewController::hasValidEmailChanged, this,
          &RegisterDeviceWindowController::refreshButtons);
  connect(mForm, &RegisterDeviceViewController::emailChanged, this, &RegisterDeviceWindowController::refreshButtons);
  refreshButtons();
  mForm->viewWillAppear();
}

RegisterDeviceWindowController::~RegisterDeviceWindowController() { *mAlive = false; }

bool RegisterDeviceWindowController::canContinue() const {
  return !mForm->marketingOptIn() || !mForm->email().isEmpty();
}

void RegisterDeviceWindowController::refreshButtons() {
  mRegisterButton->setEnabled(canContinue() && !mQueryRunning);
  mCancelButton->setEnabled(!mIsViewFinished);
}

void RegisterDeviceWindowController::registerPressed() {
  if (mQueryRunning || mIsViewFinished) return;
  mPressedAt = UIConstants::now();
  if (!mForm->consentRequiredAndGiven()) return mForm->toggleConsentError(false);
  if (!mForm->hasValidEmail()) return mForm->displayEmailError();
  if (!mDevice) return;
  mQueryRunning = true;
  refreshButtons();
  std::weak_ptr<bool> alive = mAlive;
  mForm->registerDevice(*mDevice, [this, alive](std::optional<QString> email, std::optional<Error> error) {
    if (alive.expired()) return;
    if (!error && email)
      if (IPCServiceProtocol* service = mClient.service())
        service->setDeviceRegistrationEmail(*email, mDevice->unitID());
    UIConstants::afterMinimum(this, mPressedAt, kMinimumBusySeconds,
                              [this, email, error] { registered(email, error); });
  });
}

void RegisterDeviceWindowController::registered(const std::optional<QString>&, const std::optional<Error>& error) {
  mQueryRunning = false;
  refreshButtons();
  if (!error) return endSheetWithReturnCode(1);
  add_device::runServerRetryAlert(this, [this](bool again) {
    if (again) return registerPressed();
    endSheetWithReturnCode(0);
  });
}

void RegisterDeviceWindowController::cancelPressed() { endSheetWithReturnCode(0); }

void RegisterDeviceWindowController::endSheetWithReturnCode(int code) {
  if (mIsViewFinished) return;
  mIsViewFinished = true;
  mForm->viewWillDisappear();
  endDialog(this, code);
}
