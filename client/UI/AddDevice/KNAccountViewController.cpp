#include "client/UI/AddDevice/KNAccountViewController.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/AddDevice/KinexaSignIn.h"
#include "client/UI/Shared/ConsentManager.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/account/Account.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPartiallySuspendedRole = 5;

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}
}  // namespace

KNAccountViewController::KNAccountViewController(bool registrationRequired, std::shared_ptr<AddDeviceAccountData> data,
                                                 ServiceClient& client, OAuthUtil& oauthUtil, PendingItem& pendingItem,
                                                 QWidget* parent)
    : QWidget(parent),
      mDevice(pendingItem.device()),
      mClient(client),
      mDeviceData(data ? std::move(data) : std::make_shared<AddDeviceAccountData>()),
      mRegistrationRequired(registrationRequired),
      mOAuthUtil(oauthUtil) {
  setObjectName(QStringLiteral("KNAccountViewController"));
  // A token of an earlier attempt is not this sign-in's.
  if (mDevice) mOAuthUtil.deleteInfoForDevice(mDevice->unitID(), nullptr);

  // The wizard's first step: its title and margins are those of the steps after it.
  QVBoxLayout* layout = add_device::stepLayout(this);
  mHeader = add_device::stepHeader(localizedString(QStringLiteral("SyncWithDodozeKinexa")), "header", this);
  mPageDescription = wrapped(localizedString(QStringLiteral("NeedKinexaAccount")), this);
  mOptionalNote = wrapped(QString(), this);
  mRequiredNote = wrapped(QString(), this);
  layout->addWidget(mHeader);
  layout->addWidget(mPageDescription);
  auto* buttons = new QHBoxLayout;
  mCreateAccountButton = new QPushButton(localizedString(QStringLiteral("KinexaCreateAccount")), this);
  mSignInButton = new QPushButton(localizedString(QStringLiteral("KinexaSignIn")), this);
  default_button::set(this, mSignInButton);
  buttons->addStretch();
  buttons->addWidget(mCreateAccountButton);
  buttons->addWidget(mSignInButton);
  buttons->addStretch();
  layout->addSpacing(20);
  layout->addLayout(buttons);

  const Capabilities capabilities = mDevice && mDevice->capabilities() ? *mDevice->capabilities() : Capabilities();
  const bool golf = mDevice && capabilities.supportsGolfScorecards(*mDevice);
  mNextButton = new QPushButton(localizedString(QStringLiteral("Next")), this);
  if (mRegistrationRequired) {
    mTopNoteSpacing = 0;
    mRequiredNote->setText(localizedString(QStringLiteral("KinexaGolfWarningShort")));
    mRequiredNote->setVisible(golf);
    mOptionalNote->hide();
    // The device can still be added without an account: it is signed in later, from its page.
    mNextButton->setText(localizedString(QStringLiteral("Skip")));
  } else {
    mRequiredNote->hide();
    if (golf) {
      mOptionalNote->setText(localizedString(QStringLiteral("KinexaGolfWarning")));
    } else {
      mTopNoteSpacing = 0;
      mOptionalNote->hide();
    }
  }
  layout->addSpacing(mTopNoteSpacing);
  layout->addWidget(mRequiredNote);
  layout->addWidget(mOptionalNote);
  layout->addStretch();
  addButtonRow(layout, {}, {mNextButton});
  connect(mCreateAccountButton, &QPushButton::clicked, this, &KNAccountViewController::createAccountPressed);
  connect(mSignInButton, &QPushButton::clicked, this, &KNAccountViewController::signInPressed);
  connect(mNextButton, &QPushButton::clicked, this, &KNAccountViewController::nextButtonClicked);
}

KNAccountViewController::~KNAccountViewController() {
  if (mRequest) mRequest->cancel();
}

void KNAccountViewController::createAccountPressed() { showSSOSheet(false, true); }

void KNAccountViewController::signInPressed() { showSSOSheet(false, false); }

void KNAccountViewController::showSSOSheet(bool createAccountLink, bool createAccountPage) {
  if (!mDevice) return;
  QPointer<KNAccountViewController> self(this);
  add_device::beginKinexaSignIn(this, mDevice->unitID(), mOAuthUtil, createAccountLink, createAccountPage,
                                [self](const KinexaSignInResults& results) {
                                  if (self) self->signedIn(results);
                                });
}

void KNAccountViewController::signedIn(const KinexaSignInResults& results) {
  const std::optional<OAuthInfo> oauth = mOAuthUtil.retrieveInfoForDevice(mDevice->unitID(), nullptr);
  if (!oauth) return;
  QPointer<KNAccountViewController> self(this);
  mRequest = performTypedRequest(
      std::make_shared<KinexaProfileDelegate>(mDevice->unitID(), *oauth),
      [self, results](const std::optional<std::shared_ptr<KinexaProfile>>& profile, const std::optional<Error>&) {
        if (!self || !profile || !*profile) return;  // the page stays; both buttons work again
        if ((*profile)->userRoles().contains(kPartiallySuspendedRole)) {
          DialogRunner::shared().ask(AlertSpec{QStringLiteral("ActionNotAvailable"),
                                               QStringLiteral("SomeFeaturesUnavailable"),
                                               {QStringLiteral("CloseButtonText")}},
                                     self);
          return;
        }
        AddDeviceAccountData& data = *self->mDeviceData;
        data.wellnessData = results.wellnessData;
        data.receivedKinexaSettings = results.wellnessData.has_value();
        data.registrationEmail = results.dodozeAccount ? results.dodozeAccount->email() : QString();
        data.friendlyName = results.kinexaName;
        data.wifiResponse = results.wifiResponse;
        data.wifiOAuth = results.oauthInfoWifi;
        data.shortName = results.shortName;
        if (AddDeviceData* wizardData = self->mWizardData) wizardData->takeSignIn(results);
        const ClientDevice& device = *self->mDevice;
        CheckConsentsRequest request;
        request.capabilities = device.capabilities();
        request.unitId = device.unitID();
        request.supportsKinexa = device.isSupportedByKinexa();
        request.supportsDriveLogs = device.capabilities() && device.capabilities()->supportsDriveLogs(device);
        request.cache = false;
        request.consentTypes = {kConsentTypeKinexaUpload};
        ConsentManager::forClient(self->mClient)
            .checkForConsents(request, [self](const std::optional<quint64>&, const std::optional<Error>&) {
              if (self && self->mDelegate) self->mDelegate->navigateToNextStep();
            });
      });
}

void KNAccountViewController::nextButtonClicked() {
  if (mRegistrationRequired) {
    // Skipped: the wizard moves on past what only the account keeps.
    if (mDelegate) mDelegate->skipToNextStep();
    return;
  }
  doors::WizardStepArgs arguments;
  if (mWizardData) {
    arguments.addDeviceData = mWizardData.data();
    arguments.wizardDelegate = mDelegate;
  }
  QWidget* page = doors::open<doors::RegistrationStep>(PageContext{}, arguments);
  if (!page || !mDelegate) return;
  page->setProperty("bubbleTitle", localizedString(QStringLiteral("WizardRegister")));
  mDelegate->insertAndNavigateToPage(page);
}
