#include "client/UI/Shared/RevokeConsentWindows.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConsentWindows.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "platform/Log.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr qint64 kRefusedByServiceCode = 406;
constexpr char kEmphasisStyle[] = "emphasis";

// The device of the active item, else of the pending item.
std::shared_ptr<const ClientDevice> activeOrPendingDevice() {
  if (auto device = ActiveItem::sharedInstance().device()) return device;
  return PendingItem::sharedInstance().device();
}

}  // namespace

// ---- Common

RevokeConsentWindowBase::RevokeConsentWindowBase(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                                 NavigationController* navController, BannerBar* notificationVC,
                                                 ConsentType textType, int paragraphCount, const char* objectName,
                                                 QWidget* parent)
    : QDialog(parent),
      mDevice(std::move(device)),
      mClient(client),
      mNavController(navController),
      mNotificationVC(notificationVC),
      mTextType(textType),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mClient, mReplies) {
  setObjectName(QString::fromLatin1(objectName));
  setWindowTitle(text("DataSharingWindowTitle"));
  resize(560, 460);
  mFrame = makeConsentFrame(this);
  mFrame.column->setSpacing(10);
  mPageHeader = makeConsentTextLabel(mFrame.contentView, true);
  mFrame.column->addWidget(mPageHeader);
  for (int i = 0; i < paragraphCount; ++i) {
    QLabel* paragraph = makeConsentTextLabel(mFrame.contentView);
    mParagraphs << paragraph;
    mFrame.column->addWidget(paragraph);
  }
  mPrivacyPolicyButton = new LinkButton(QString(), mFrame.contentView);
  mPrivacyPolicyButton->setIsExternal(true);
  mPrivacyPolicyButton->setActionBlock([this] { privacyPolicyClicked(); });
  mFrame.column->addWidget(mPrivacyPolicyButton, 0, Qt::AlignLeft);
  mFrame.column->addStretch();
  mDeleteDataButton = new QPushButton(mFrame.contentView);
  mCancelButton = new QPushButton(mFrame.contentView);
  mCancelButton->setDefault(true);
  mButtons = addButtonRow(mFrame.column, {}, {mDeleteDataButton, mCancelButton});
  connect(mCancelButton, &QPushButton::clicked, this, &RevokeConsentWindowBase::cancelClicked);

  mReplies->onGetContentComplete = [this](const GetConsentContentResponse& response,
                                          const std::optional<Error>& error) { textArrived(response, error); };
  mReplies->onGetConsentComplete = [this](const std::optional<GetConsentResponse>& response,
                                          const std::optional<Error>& error) {
    if (error || !response || response->unitId != unitId() || response->consentType != kConsentTypeKinexaUpload) return;
    mConsentType = response->consentType;
  };
}

RevokeConsentWindowBase::~RevokeConsentWindowBase() = default;

bool RevokeConsentWindowBase::showsContent() const { return mFrame.stack->currentWidget() == mFrame.contentView; }

void RevokeConsentWindowBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (mStarted) return;
  mStarted = true;
  mListening.start();
  showLoading(true);
  IPCServiceProtocol* service = mClient.service();
  if (!service) return;
  // The opt-in window asks for the text of a consent not given yet, the others for the given one.
  const bool optIn = mTextType == kConsentTypeKinexaUpload && property("optIn").toBool();
  service->getContent(GetConsentContentRequest{optIn ? kConsentStateUnknown : kConsentStateGranted, mTextType});
  if (mAskState) service->getConsent(GetConsentRequest{unitId(), kConsentTypeKinexaUpload, false});
}

void RevokeConsentWindowBase::checkForContent(bool askState) { mAskState = askState; }

void RevokeConsentWindowBase::showLoading(bool loading) {
  mFrame.stack->setCurrentWidget(loading ? mFrame.loadingView : mFrame.contentView);
}

void RevokeConsentWindowBase::loadFinished() {
  if (!mIsLoading) showLoading(false);
}

void RevokeConsentWindowBase::textArrived(const GetConsentContentResponse& response,
                                          const std::optional<Error>& error) {
  // Texts of every window reach every window: only the one asked for counts.
  if (response.consentType != mTextType && !error) return;
  if (!mIsLoading || mTextFailed) return;
  mIsLoading = false;
  if (error) {
    DLOG_WARN("{} - the consent text could not be had (Error Code: {})", objectName(),
              static_cast<long>(error->code()));
    mTextFailed = true;
    mPageHeader->setText(text("ServerUnavailableTitle"));
    for (int i = 0; i < mParagraphs.size(); ++i) {
      mParagraphs.at(i)->setText(i == 0 ? text("ServerUnavailableConsentBody") : QString());
      mParagraphs.at(i)->setVisible(i == 0);
    }
    mPrivacyPolicyButton->hide();
    mDeleteDataButton->hide();
    for (QPushButton* button : mFrame.contentView->findChildren<QPushButton*>())
      if (button != mCancelButton) button->hide();
    for (QLineEdit* field : mFrame.contentView->findChildren<QLineEdit*>()) field->hide();
    for (QCheckBox* box : mFrame.contentView->findChildren<QCheckBox*>()) box->hide();
    mCancelButton->setText(text("Cancel"));
    mCancelButton->show();
    loadFinished();
    return;
  }
  fillFrom(response);
  loadFinished();
}

void RevokeConsentWindowBase::fillCommon(const GetConsentContentResponse& response, int count) {
  mPageHeader->setText(response.headline);
  for (int i = 0; i < count && i < mParagraphs.size(); ++i)
    mParagraphs.at(i)->setText(i < response.content.size() ? response.content.at(i).body : QString());
  mConsentLink = response.links.value(0);
  mPrivacyPolicyButton->setText(mConsentLink.text);
  mPrivacyPolicyButton->setVisible(!mConsentLink.text.isEmpty());
  mConsentVersion = response.version;
  mConsentLocale = response.localeCode;
}

void RevokeConsentWindowBase::cancelClicked() { endDialog(this, 0); }

void RevokeConsentWindowBase::privacyPolicyClicked() { openConsentLink(mConsentLink.url); }

void RevokeConsentWindowBase::showServerErrorAlert(const std::optional<Error>& error) {
  const bool reenter = error && error->code() == kRefusedByServiceCode;
  DialogRunner::shared().ask(
      AlertSpec{reenter ? QStringLiteral("ReenterPasswordTitle") : QStringLiteral("ServerErrorTitle"),
                reenter ? QStringLiteral("ReenterPasswordBody") : QStringLiteral("ServerErrorBody"),
                {QStringLiteral("OkButton")}},
      this);
}

// ---- Opt-in and opt-out

RevokeConsentOptInOptOutWindowController::RevokeConsentOptInOptOutWindowController(ServiceClient& client, bool optIn,
                                                                                   NavigationController* navController,
                                                                                   BannerBar* notificationVC,
                                                                                   QWidget* parent)
    : RevokeConsentOptInOptOutWindowController(activeOrPendingDevice(), client, optIn, navController, notificationVC,
                                               parent) {}

RevokeConsentOptInOptOutWindowController::RevokeConsentOptInOptOutWindowController(
    std::shared_ptr<const ClientDevice> device, ServiceClient& client, bool optIn, NavigationController* navController,
    BannerBar* notificationVC, QWidget* parent)
    : RevokeConsentWindowBase(std::move(device), client, navController, notificationVC, kConsentTypeKinexaUpload, 5,
                              "RevokeConsentOptInOptOutWindowController", parent),
      mOptIn(optIn) {
  setProperty("optIn", optIn);
  mDoNotAgreeButton = new QPushButton(mFrame.contentView);
  buttonRow()->insertWidget(1, mDoNotAgreeButton);
  connect(mDoNotAgreeButton, &QPushButton::clicked, this, &RevokeConsentOptInOptOutWindowController::doNotAgreeClicked);
  connect(mDeleteDataButton, &QPushButton::clicked, this,
          &RevokeConsentOptInOptOutWindowController::deleteMyDataClicked);
  disconnect(mCancelButton, &QPushButton::clicked, this, &RevokeConsentWindowBase::cancelClicked);
  connect(mCancelButton, &QPushButton::clicked, this, [this] {
    if (mOptIn && !mTextFailed) {
      store(true);  // in opt-in mode this button agrees
    } else {
      cancelClicked();
    }
  });
  mReplies->onSetConsentComplete = [this](const SetConsentResponse& response, const std::optional<Error>& error) {
    if (response.unitId != unitId() || response.consentType != kConsentTypeKinexaUpload) return;
    if (!mOptIn) return endDialog(this, 0);
    if (response.success && !error) return endDialog(this, kRevokeGoOnCode);
    if (error && error->code() == kRefusedByServiceCode) return endDialog(this, 0);
    if (error) {
      showLoading(false);
      DialogRunner::shared().ask(
          AlertSpec{
              QStringLiteral("ServerErrorTitle"), QStringLiteral("ServerErrorBody"), {QStringLiteral("OkButton")}},
          this);
    }
  };
}

void RevokeConsentOptInOptOutWindowController::fillFrom(const GetConsentContentResponse& response) {
  fillCommon(response, 5);
  for (int i = 0; i < 5; ++i) {
    QFont font = mParagraphs.at(i)->font();
    font.setBold(i < response.content.size() && response.content.at(i).style == QLatin1String(kEmphasisStyle));
    mParagraphs.at(i)->setFont(font);
  }
  mParagraphs.at(4)->setVisible(response.content.size() >= 5);
  mCancelButton->setText(response.primaryResponseText);
  mDeleteDataButton->setText(response.secondaryResponseText);
  mDeleteDataButton->setVisible(!mOptIn);
  mDoNotAgreeButton->setText(response.secondaryResponseText);
  mDoNotAgreeButton->setVisible(mOptIn);
}

void RevokeConsentOptInOptOutWindowController::doNotAgreeClicked() { store(false); }

void RevokeConsentOptInOptOutWindowController::deleteMyDataClicked() { endDialog(this, mOptIn ? 0 : kRevokeGoOnCode); }

void RevokeConsentOptInOptOutWindowController::store(bool consented) {
  SetConsentRequest request;
  request.unitId = unitId();
  request.consentType = kConsentTypeKinexaUpload;
  request.consented = consented;
  request.version = mConsentVersion;
  request.localeCode = mConsentLocale;
  showLoading(true);
  if (IPCServiceProtocol* service = mClient.service()) service->setConsent(request);
}

// ---- What deleting means

RevokeConsentPrimaryWindowController::RevokeConsentPrimaryWindowController(std::shared_ptr<const ClientDevice> device,
                                                                           ServiceClient& client,
                                                                           NavigationController* navController,
                                                                           BannerBar* notificationVC, QWidget* parent)
    : RevokeConsentWindowBase(std::move(device), client, navController, notificationVC, kConsentTypeDataDeletion, 4,
                              "RevokeConsentPrimaryWindowController", parent) {
  checkForContent(true);
  connect(mDeleteDataButton, &QPushButton::clicked, this, &RevokeConsentPrimaryWindowController::deleteMyDataClicked);
}

void RevokeConsentPrimaryWindowController::fillFrom(const GetConsentContentResponse& response) {
  fillCommon(response, 4);
  mCancelButton->setText(response.primaryResponseText);
  mDeleteDataButton->setText(response.secondaryResponseText);
}

void RevokeConsentPrimaryWindowController::deleteMyDataClicked() { endDialog(this, kRevokeGoOnCode); }

// ---- The password and the revocation

RevokeConsentSecondaryWindowController::RevokeConsentSecondaryWindowController(
    std::shared_ptr<const ClientDevice> device, ServiceClient& client, NavigationController* navController,
    BannerBar* notificationVC, QWidget* parent)
    : RevokeConsentWindowBase(std::move(device), client, navController, notificationVC,
                              kConsentTypeDataDeletionConfirmation, 3, "RevokeConsentSecondaryWindowController",
                              parent) {
  checkForContent(true);
  const int passwordRow = mFrame.column->indexOf(mPrivacyPolicyButton);
  mPrivacyPolicyButton->hide();
  mPasswordLabel = new QLabel(text("Password"), mFrame.contentView);
  mHiddenPasswordField = new QLineEdit(mFrame.contentView);
  mHiddenPasswordField->setEchoMode(QLineEdit::Password);
  mShownPasswordField = new QLineEdit(mFrame.contentView);
  mShownPasswordField->hide();
  for (QLineEdit* field : {mHiddenPasswordField, mShownPasswordField}) field->setAccessibleName(text("Password"));
  mShowPassCheckBox = new QCheckBox(text("WifiShowPassword"), mFrame.contentView);
  mErrorIcon = new QLabel(mFrame.contentView);
  mErrorIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
  mErrorText = new QLabel(text("InvalidPasswordError"), mFrame.contentView);
  mErrorText->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().red.name()));
  mErrorIcon->hide();
  mErrorText->hide();
  mForgotPasswordButton = new LinkButton(text("ForgotPassword"), mFrame.contentView);
  mForgotPasswordButton->setIsExternal(true);
  mForgotPasswordButton->setActionBlock([this] { forgotPasswordClicked(); });
  auto* error = new QHBoxLayout;
  error->addWidget(mErrorIcon);
  error->addWidget(mErrorText, 1);
  mFrame.column->insertWidget(passwordRow, mPasswordLabel);
  mFrame.column->insertWidget(passwordRow + 1, mHiddenPasswordField);
  mFrame.column->insertWidget(passwordRow + 2, mShownPasswordField);
  mFrame.column->insertWidget(passwordRow + 3, mShowPassCheckBox);
  mFrame.column->insertLayout(passwordRow + 4, error);
  mFrame.column->insertWidget(passwordRow + 5, mForgotPasswordButton, 0, Qt::AlignLeft);
  connect(mShowPassCheckBox, &QCheckBox::toggled, this, &RevokeConsentSecondaryWindowController::showPassClicked);
  connect(mHiddenPasswordField, &QLineEdit::textEdited, this,
          &RevokeConsentSecondaryWindowController::controlTextDidChange);
  connect(mShownPasswordField, &QLineEdit::textEdited, this,
          &RevokeConsentSecondaryWindowController::controlTextDidChange);
  connect(mDeleteDataButton, &QPushButton::clicked, this, &RevokeConsentSecondaryWindowController::deleteMyDataClicked);
  mReplies->onRevokeConsentComplete = [this](const SetConsentResponse& response, const std::optional<Error>& error) {
    if (response.unitId != unitId()) return;
    revokeAnswered(response, error);
  };
  mParagraphs.at(2)->setText(
      fillPlaceholders(text("DeleteMyDataEmailBody"), {mDevice ? mDevice->registrationEmail() : QString()}));
  queryAccount(false);
}

RevokeConsentSecondaryWindowController::~RevokeConsentSecondaryWindowController() {
  *mAlive = false;
  clearPassword();
  for (const auto& request : mRequests) request->cancel();
}

bool RevokeConsentSecondaryWindowController::isErrorShown() const { return !mErrorText->isHidden(); }

void RevokeConsentSecondaryWindowController::fillFrom(const GetConsentContentResponse& response) {
  fillCommon(response, 2);
  for (int i = 0; i < 2; ++i) {
    const bool emphasis = i < response.content.size() && response.content.at(i).style == QLatin1String(kEmphasisStyle);
    mParagraphs.at(i)->setStyleSheet(emphasis ? QStringLiteral("color: %1;").arg(Colors::sharedInstance().red.name())
                                              : QString());
  }
  mPrivacyPolicyButton->hide();
  mCancelButton->setText(response.secondaryResponseText);
  mDeleteDataButton->setText(response.primaryResponseText);
}

void RevokeConsentSecondaryWindowController::queryAccount(bool forRevoke) {
  const std::optional<OAuthInfo> oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(unitId(), nullptr);
  if (!oauth) {
    DLOG_WARN("RevokeConsentSecondaryWindowController - KinexaAccountDelegate failed with error: no sign-in");
    if (forRevoke && mPress) {
      mPress->accountAnswered = true;
      revokeWhenReady();
    }
    return;
  }
  std::weak_ptr<bool> alive = mAlive;
  std::shared_ptr<Press> press = forRevoke ? mPress : nullptr;
  mRequests << performTypedRequest(
      std::make_shared<KinexaAccountDelegate>(unitId(), *oauth),
      [this, alive, press, forRevoke](const std::optional<DodozeAccount>& account, const std::optional<Error>& error) {
        if (alive.expired()) return;
        if (!account) {
          DLOG_WARN("RevokeConsentSecondaryWindowController - KinexaAccountDelegate failed with error: {}",
                    error ? error->localizedDescription() : QString());
        } else if (forRevoke) {
          mUserId = account->userId();
        } else {
          mParagraphs.at(2)->setText(fillPlaceholders(text("DeleteMyDataEmailBody"), {account->email()}));
        }
        if (!press) return;
        press->accountAnswered = true;
        if (press == mPress) revokeWhenReady();
      });
}

void RevokeConsentSecondaryWindowController::showPassClicked(bool shown) {
  mShownPasswordField->setText(mCurrentValue);
  mHiddenPasswordField->setText(mCurrentValue);
  mShownPasswordField->setVisible(shown);
  mHiddenPasswordField->setVisible(!shown);
}

void RevokeConsentSecondaryWindowController::controlTextDidChange(const QString& text) {
  mCurrentValue = text;
  if (mCurrentValue.isEmpty()) {
    showPasswordError("WifiPassError_CannotBeEmpty");
  } else {
    mErrorIcon->hide();
    mErrorText->hide();
  }
}

void RevokeConsentSecondaryWindowController::showPasswordError(const QString& key) {
  mErrorText->setText(localizedString(key));
  mErrorIcon->show();
  mErrorText->show();
}

void RevokeConsentSecondaryWindowController::forgotPasswordClicked() { openConsentLink(mConsentLink.url); }

void RevokeConsentSecondaryWindowController::clearPassword() {
  mCurrentValue.fill(QChar(0));
  mCurrentValue.clear();
  if (mHiddenPasswordField) mHiddenPasswordField->clear();
  if (mShownPasswordField) mShownPasswordField->clear();
}

void RevokeConsentSecondaryWindowController::deleteMyDataClicked() {
  if (mCurrentValue.isEmpty()) {
    showPasswordError("WifiPassError_CannotBeEmpty");
    return;
  }
  mIsLoading = true;
  showLoading(true);
  mPress = std::make_shared<Press>();
  const QString password = value();
  clearPassword();
  std::shared_ptr<Press> press = mPress;
  std::weak_ptr<bool> alive = mAlive;
  queryAccount(true);
  OAuthUtil::sharedInstance().retrieveItInfoForDevice(
      unitId(), [this, alive, press, password](const std::optional<ITServicesData>& data, const std::optional<Error>&) {
        // The answer may come on the request layer's queue: the rest runs on the main thread.
        QMetaObject::invokeMethod(qApp, [this, alive, press, password, data] {
          if (alive.expired() || press != mPress) return;
          if (!data) {
            DLOG_WARN("RevokeConsentSecondaryWindowController - no store sign-in for the device");
            passwordChecked(std::nullopt, std::nullopt);
            return;
          }
          press->customerId = data->oauthInfo().customerId();
          mRequests << performTypedRequest(
              std::make_shared<CheckPasswordDelegate>(password, data->oauthInfo()),
              [this, alive, press](const std::optional<QString>& token, const std::optional<Error>& error) {
                if (alive.expired() || press != mPress) return;
                passwordChecked(token, error);
              });
        });
      });
}

void RevokeConsentSecondaryWindowController::passwordChecked(const std::optional<QString>& token,
                                                             const std::optional<Error>& error) {
  if (error) showServerErrorAlert(error);
  if (token && !token->isEmpty() && *token != QLatin1String("false")) {
    mIsValidPassword = true;
    mPress->token = token;
    revokeWhenReady();
    return;
  }
  mIsLoading = false;
  showLoading(false);
  showPasswordError("InvalidPasswordError");
  clearPassword();
}

void RevokeConsentSecondaryWindowController::revokeWhenReady() {
  if (!mPress || !mPress->token || !mPress->accountAnswered) return;
  RevokeConsentRequest request;
  request.unitId = unitId();
  request.consentType = mConsentType;
  request.version = mConsentVersion;
  request.localeCode = mConsentLocale;
  request.userId = mUserId;
  request.customerGuid = mPress->customerId;
  request.passwordCheckToken = *mPress->token;
  request.clientInitiated = true;
  mPress.reset();
  if (IPCServiceProtocol* service = mClient.service()) service->revokeConsent(request);
}

void RevokeConsentSecondaryWindowController::revokeAnswered(const SetConsentResponse& response,
                                                            const std::optional<Error>& error) {
  mIsLoading = false;
  showLoading(false);
  if (error) {
    showServerErrorAlert(error);
    return;
  }
  if (response.success) {
    // The window closes once the user has read what happens now.
    DialogRunner::shared().ask(AlertSpec{QStringLiteral("DataBeingDeletedTitle"),
                                         QStringLiteral("DataBeingDeletedBody"),
                                         {QStringLiteral("OkButton")}},
                               this, [this](int) {
                                 if (mNotificationVC)
                                   mNotificationVC->postNotification(PageNotification::notificationForDevice(
                                       unitId(), text("DataDeletedBanner"), 3, 3));
                                 closeWindow();
                               });
    return;
  }
  showPasswordError("InvalidPasswordError");
  clearPassword();
}

void RevokeConsentSecondaryWindowController::closeWindow() { endDialog(this, kRevokeGoOnCode); }
