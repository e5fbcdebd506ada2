#include "client/UI/AddDevice/DataCollectionViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DataCollectionViewController::DataCollectionViewController(ServiceClient& client, PendingItem& pendingItem,
                                                           bool hasThirdPartyContent, QWidget* parent)
    : QWidget(parent),
      mDevice(pendingItem.device()),
      mClient(client),
      mHasThirdPartyContent(hasThirdPartyContent),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies) {
  setObjectName(QStringLiteral("DataCollectionViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kAddDeviceStep);
  mContainerView = new QWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  auto* content = new QVBoxLayout(mContainerView);
  content->setContentsMargins(0, 0, 0, 0);
  // The consent service's texts are shown as they are, never as markup.
  mTitleText = add_device::stepHeader({}, "titleText", mContainerView);
  mMessageText = add_device::stepText({}, "messageText", mContainerView);
  content->addWidget(mTitleText);
  content->addWidget(mMessageText);
  content->addStretch(1);
  mNoButton = namedButton(localizedString(QStringLiteral("No")), "noButton", mContainerView);
  mYesButton = namedButton<PrimaryButton>(localizedString(QStringLiteral("Yes")), "yesButton", mContainerView);
  addButtonRow(content, {}, {mNoButton, mYesButton});
  layout->addWidget(mContainerView);
  mContainerView->hide();
  connect(mYesButton, &QPushButton::clicked, this, &DataCollectionViewController::yesButtonClicked);
  connect(mNoButton, &QPushButton::clicked, this, &DataCollectionViewController::noButtonClicked);

  mReplies->onGetConsentComplete = [this](const std::optional<GetConsentResponse>& response,
                                          const std::optional<Error>& error) { consentArrived(response, error); };
  mReplies->onGetContentComplete = [this](const GetConsentContentResponse& response,
                                          const std::optional<Error>& error) { contentArrived(response, error); };
  mReplies->onSetConsentComplete = [this](const SetConsentResponse& response, const std::optional<Error>& error) {
    saved(response, error);
  };
}

DataCollectionViewController::~DataCollectionViewController() { stopListening(); }

void DataCollectionViewController::viewWillAppear(bool /*animated*/) { startListening(); }

void DataCollectionViewController::viewWillDisappear(bool /*animated*/) { stopListening(); }

void DataCollectionViewController::startListening() {
  if (mListening.isListening() || mFinished || !mDevice) return;
  mListening.start();
  GetConsentRequest request;
  request.unitId = mDevice->unitID();
  request.consentType = kConsentType;
  request.cache = true;
  if (IPCServiceProtocol* service = mClient.service()) service->getConsent(request);
}

void DataCollectionViewController::stopListening() { mListening.stop(); }

void DataCollectionViewController::consentArrived(const std::optional<GetConsentResponse>& response,
                                                  const std::optional<Error>& error) {
  if (mFinished || !mDevice) return;
  // Every listener hears every answer: only this device's and this consent's count.
  if (response && (response->unitId != mDevice->unitID() || response->consentType != kConsentType)) return;
  if (error || !response) {
    DLOG_INFO("DataCollectionViewController - the consent state could not be read: {}",
              error ? error->localizedDescription() : QStringLiteral("no answer"));
    return finish(false, false);
  }
  if (IPCServiceProtocol* service = mClient.service())
    service->getContent(GetConsentContentRequest{response->consentState, response->consentType});
}

void DataCollectionViewController::contentArrived(const GetConsentContentResponse& response,
                                                  const std::optional<Error>& error) {
  if (mFinished) return;
  if (error) {
    DLOG_INFO("DataCollectionViewController - the consent text could not be read: {}", error->localizedDescription());
    return finish(false, false);
  }
  if (response.consentType != kConsentType) return;
  QStringList bodies;
  for (const ConsentCopy& copy : response.content) bodies << copy.body;
  mTitleText->setText(response.headline);
  mMessageText->setText(bodies.join(QStringLiteral("\r\n\r\n")));
  mIsLoading = false;
  mConsentVersion = response.version;
  mConsentLocaleCode = response.localeCode;
  mContainerView->show();
}

void DataCollectionViewController::yesButtonClicked() { finish(true, true); }

void DataCollectionViewController::noButtonClicked() { finish(false, true); }

void DataCollectionViewController::finish(bool consented, bool sendConsent) {
  if (mFinished || !mDevice) return;
  mFinished = true;
  mYesButton->setEnabled(false);
  mNoButton->setEnabled(false);
  if (!mHasThirdPartyContent) return send(consented, sendConsent);
  ConnectDeviceWindowController::showModalForDevice(mDevice->unitID(), mClient, this,
                                                    [this, consented, sendConsent](int answer) {
                                                      if (answer == ConnectDeviceWindowController::kConnected)
                                                        return send(consented, sendConsent);
                                                      if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate))
                                                        wizard->cancelWizard();
                                                    });
}

void DataCollectionViewController::send(bool consented, bool sendConsent) {
  WizardDelegate* wizard = update_pages::wizardOf(mDelegate);
  if (sendConsent) {
    mIsSaving = true;
    SetConsentRequest request;
    request.unitId = mDevice->unitID();
    request.consentType = kConsentType;
    request.consented = consented;
    request.version = mConsentVersion;
    request.localeCode = mConsentLocaleCode;
    if (IPCServiceProtocol* service = mClient.service()) service->setConsent(request);
  }
  if (wizard) wizard->navigateToNextStep();
}

void DataCollectionViewController::saved(const SetConsentResponse& response, const std::optional<Error>& error) {
  if (!mIsSaving || !mDevice || response.unitId != mDevice->unitID() || response.consentType != kConsentType) return;
  mIsSaving = false;
  if (!error) return;
  DLOG_WARN("DataCollectionViewController - the answer could not be saved: {}", error->localizedDescription());
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("ErrorSavingConsentTitle"),
                                       QStringLiteral("ErrorSavingConsentBody"),
                                       {QStringLiteral("OkButton")}},
                             this);
}
