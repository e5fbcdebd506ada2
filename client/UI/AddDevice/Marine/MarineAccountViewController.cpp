#include "client/UI/AddDevice/Marine/MarineAccountViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

MarineAccountViewController::MarineAccountViewController(ServiceClient& client, QString deviceName,
                                                         std::shared_ptr<AddAccountData> addAccountData,
                                                         PendingItem& pendingItem, QWidget* parent)
    : QWidget(parent),
      mClient(client),
      mDeviceName(std::move(deviceName)),
      mAddAccountData(std::move(addAccountData)),
      mPendingItem(pendingItem),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("MarineAccountViewController"));
  if (const AccountPtr pending = mPendingItem.account()) mAccount = *pending;

  QVBoxLayout* layout = add_device::stepLayout(this);
  mHeader = add_device::stepHeader(localizedString(QStringLiteral("VesselAccountHeader")), "vesselAccountHeader", this);
  mDescription = add_device::stepText({}, "vesselAccountDescription", this);
  mNote = add_device::stepText(
      localizedString(mDeviceName.isEmpty() ? QStringLiteral("VesselNote") : QStringLiteral("VesselNoteSignIn")),
      "vesselNote", this);
  mCreateAccountButton =
      namedButton(localizedString(QStringLiteral("KinexaCreateAccount")), "createAccountButton", this);
  mSignInButton = namedButton<PrimaryButton>(localizedString(QStringLiteral("SignIn")), "signInButton", this);
  mCancelOrContinueButton = new QPushButton(this);
  mCancelOrContinueButton->setObjectName(QStringLiteral("cancelOrContinueButton"));

  layout->addWidget(mHeader);
  layout->addWidget(mDescription);
  layout->addSpacing(12);
  auto* accountRow = new QHBoxLayout;
  accountRow->addWidget(mCreateAccountButton);
  accountRow->addWidget(mSignInButton);
  accountRow->addStretch(1);
  layout->addLayout(accountRow);
  layout->addSpacing(12);
  layout->addWidget(mNote);
  layout->addStretch(1);
  addButtonRow(layout, {}, {mCancelOrContinueButton});

  const QString separator = QStringLiteral("\r\n\r\n");
  if (mAccount) {
    mDescription->setText(localizedString(QStringLiteral("VesselAccountDescription")));
    mNote->setText(localizedString(QStringLiteral("VesselNote")));
    mAccountStepComplete = true;
    mCancelOrContinueButton->setText(localizedString(QStringLiteral("Continue")));
  } else {
    mPendingItem.setAccount(std::make_shared<const Account>(QString(), QString()));
    mCancelOrContinueButton->setText(localizedString(QStringLiteral("Cancel")));
    const QString first = mDeviceName.isEmpty()
                              ? localizedString(QStringLiteral("VesselAccountDescription"))
                              : fillText(QStringLiteral("VesselAccountDeviceDescription"), {mDeviceName});
    mDescription->setText(first + separator + localizedString(QStringLiteral("ToGetStarted")));
  }

  connect(mCreateAccountButton, &QPushButton::clicked, this, [this] { createAccountButtonPressed(); });
  connect(mSignInButton, &QPushButton::clicked, this, [this] { signInButtonPressed(); });
  connect(mCancelOrContinueButton, &QPushButton::clicked, this, [this] { cancelOrContinueButton(); });
}

MarineAccountViewController::~MarineAccountViewController() {}

void MarineAccountViewController::setDelegate(QObject* wizard) {
  mWizard = wizard;
  mDelegate = qobject_cast<WizardDelegate*>(wizard);
}

void MarineAccountViewController::viewDidAppear(bool) { mListening.start(); }

void MarineAccountViewController::viewWillDisappear(bool) { mListening.stop(); }

// ---- Signing in

void MarineAccountViewController::createAccountButtonPressed() { showSSOSheet(kCreateAccountState, kTicketCount); }

void MarineAccountViewController::signInButtonPressed() { showSSOSheet(kSignInState, kTicketCount); }

void MarineAccountViewController::showSSOSheet(int ssoState, int ticketCount) {
  QDialog* sheet = doors::open<doors::StoreSignInWindow>(window(), {.ssoState = ssoState, .ticketCount = ticketCount});
  if (!sheet) return;
  QPointer<MarineAccountViewController> self(this);
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    const std::optional<ITServicesData> signIn = storeSignInOf(ended);
    const QString customerGuid = signIn ? store_sign_in::customerGuid(*signIn) : QString();
    const QString email = signIn ? signIn->email() : QString();
    ended->deleteLater();
    if (!self || code != 1 || customerGuid.isEmpty()) return;
    QTimer::singleShot(0, self, [self, customerGuid, email] {
      if (self) self->signedIn(customerGuid, email);
    });
  });
}

void MarineAccountViewController::signedIn(const QString& customerGuid, const QString& email) {
  mRetrievingAccount = true;
  mAccount = Account(customerGuid, email);
  mAddAccountData->customerGuid = customerGuid;
  mAddAccountData->email = email;
  Error error;
  IPCServiceProtocol* service = mClient.service();
  if (service) service->getAccount(GetAccountRequest{customerGuid, true}, &error);
  if (!service || !error.domain().isEmpty()) {
    // No answer will come: the step stays as it was and can be signed in again.
    DLOG_ERROR("MarineAccountViewController - account lookup failed: {}", error.localizedDescription());
    mRetrievingAccount = false;
  }
}

void MarineAccountViewController::getAccountComplete(const std::optional<GetAccountResponse>& response) {
  // The answer names the account's e-mail address: only its customer GUID goes to the log.
  DLOG_INFO("MarineAccountViewController - GetAccountResponse: {}",
            response ? response->account.customerGuid() : QStringLiteral("(none)"));
  mRetrievingAccount = false;
  if (mAccount) mPendingItem.setAccount(std::make_shared<const Account>(*mAccount));
  if (response) {
    DLOG_INFO("MarineAccountViewController - Account already exists in Ostrel");
    mRegistering = true;
    mAddAccountData->vesselName = response->account.vesselName().value_or(QString());
    mAddAccountData->selectedCountry = response->account.selectedCountry();
    if (!mDeviceName.isEmpty() && mDelegate) {
      mDelegate->completeWizard();
    } else {
      platform::NotificationCenter::defaultCenter().post(
          QString::fromLatin1(kNavigateToAccountNotification),
          QVariantMap{
              {QString::fromLatin1(kNavigateToAccountNotificationAccountKey), response->account.customerGuid()}});
    }
    return;
  }
  DLOG_INFO("MarineAccountViewController - New account");
  if (mDelegate) mDelegate->navigateToNextStep();
}

void MarineAccountViewController::cancelOrContinueButton() {
  if (mRegistering || !mDelegate) return;
  if (mAccountStepComplete) {
    mDelegate->navigateToNextStep();
  } else {
    mDelegate->cancelWizard();
  }
}
