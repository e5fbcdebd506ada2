#pragma once
// The sheets that give or take back the consent to upload a device's activities to the fitness
// service (consent type 1) and have the data already uploaded deleted. Openers chain them by
// their end codes (-1002 goes on):
//
//   opt-in    Cancel agrees and Do not agree refuses; either ends with -1002 once stored, with 0
//             when the service refused it with 406 (other failures: an alert, the sheet stays)
//   opt-out   Cancel (keep the consent) 0, Delete my data -1002; any store reply for the unit 0
//   primary   what deleting means: Cancel 0, Delete my data -1002
//   secondary the account password, checked with the account service, then the revocation:
//             -1002 once revoked (after the confirmation alert and the device's banner), Cancel 0
//
// The texts come from the service (types 1, 9 and 10) and are shown as plain text; a text that
// cannot be had shows the server-unavailable state with Cancel. The typed password goes only
// into the body of the HTTPS check and is cleared as soon as it is sent.

#include "client/UI/Shared/ConsentWindows.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/consent/ConsentRecords.h"
#include "core/device/ClientDevice.h"
#include "platform/Error.h"

#include <QDialog>
#include <memory>

class BannerBar;
class FunctionListener;
class LinkButton;
class NavigationController;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class ServerRequest;
class ServiceClient;

inline constexpr int kRevokeGoOnCode = -1002;

class RevokeConsentWindowBase : public QDialog {
  Q_OBJECT

 public:
  ~RevokeConsentWindowBase() override;

  const ClientDevice* device() const { return mDevice.get(); }
  QLabel* pageHeader() const { return mPageHeader; }
  // The paragraph fields, in order.
  const QList<QLabel*>& paragraphs() const { return mParagraphs; }
  QPushButton* cancelButton() const { return mCancelButton; }
  QPushButton* deleteDataButton() const { return mDeleteDataButton; }
  LinkButton* privacyPolicyButton() const { return mPrivacyPolicyButton; }
  bool isLoading() const { return mIsLoading; }
  bool showsContent() const;
  bool showsTextError() const { return mTextFailed; }
  ConsentType consentType() const { return mConsentType; }
  const QString& consentVersion() const { return mConsentVersion; }
  const QString& consentLocale() const { return mConsentLocale; }

  void cancelClicked();
  void privacyPolicyClicked();

 protected:
  RevokeConsentWindowBase(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                          NavigationController* navController, BannerBar* notificationVC, ConsentType textType,
                          int paragraphCount, const char* objectName, QWidget* parent);
  // Asks for the text (and, with `askState`, the state of type 1) when the window is shown.
  void checkForContent(bool askState);
  void showLoading(bool loading);
  void loadFinished();
  // Fills the window from a text; what differs per window goes into fillFrom().
  void textArrived(const GetConsentContentResponse& response, const std::optional<Error>& error);
  virtual void fillFrom(const GetConsentContentResponse& response) = 0;
  // The common part of a text: header, paragraphs (`count` items), link, version and locale.
  void fillCommon(const GetConsentContentResponse& response, int count);
  void showServerErrorAlert(const std::optional<Error>& error);
  quint32 unitId() const { return mDevice ? mDevice->unitID() : 0; }
  QVBoxLayout* contentLayout() const { return mFrame.column; }
  QHBoxLayout* buttonRow() const { return mButtons; }
  void showEvent(QShowEvent* event) override;
  void reject() override { cancelClicked(); }

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  NavigationController* mNavController;
  BannerBar* mNotificationVC;
  ConsentType mTextType;
  ConsentType mConsentType = kConsentTypeKinexaUpload;
  ConsentLink mConsentLink;
  QString mConsentVersion;
  QString mConsentLocale;
  bool mIsLoading = true;
  bool mTextFailed = false;
  bool mAskState = false;
  bool mStarted = false;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  ConsentFrame mFrame;
  QHBoxLayout* mButtons = nullptr;
  QLabel* mPageHeader = nullptr;
  QList<QLabel*> mParagraphs;
  QPushButton* mCancelButton = nullptr;
  QPushButton* mDeleteDataButton = nullptr;
  LinkButton* mPrivacyPolicyButton = nullptr;
};

class RevokeConsentOptInOptOutWindowController final : public RevokeConsentWindowBase {
  Q_OBJECT

 public:
  // The device is the active item's, else the pending item's.
  RevokeConsentOptInOptOutWindowController(ServiceClient& client, bool optIn,
                                           NavigationController* navController = nullptr,
                                           BannerBar* notificationVC = nullptr, QWidget* parent = nullptr);
  RevokeConsentOptInOptOutWindowController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                           bool optIn, NavigationController* navController, BannerBar* notificationVC,
                                           QWidget* parent);

  bool optIn() const { return mOptIn; }
  QPushButton* doNotAgreeButton() const { return mDoNotAgreeButton; }
  void doNotAgreeClicked();
  void deleteMyDataClicked();

 private:
  void fillFrom(const GetConsentContentResponse& response) override;
  void store(bool consented);

  bool mOptIn;
  QPushButton* mDoNotAgreeButton = nullptr;
};

class RevokeConsentPrimaryWindowController final : public RevokeConsentWindowBase {
  Q_OBJECT

 public:
  RevokeConsentPrimaryWindowController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                       NavigationController* navController, BannerBar* notificationVC,
                                       QWidget* parent = nullptr);
  void deleteMyDataClicked();

 private:
  void fillFrom(const GetConsentContentResponse& response) override;
};

class RevokeConsentSecondaryWindowController final : public RevokeConsentWindowBase {
  Q_OBJECT

 public:
  RevokeConsentSecondaryWindowController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                         NavigationController* navController, BannerBar* notificationVC,
                                         QWidget* parent = nullptr);
  ~RevokeConsentSecondaryWindowController() override;

  QLineEdit* hiddenPasswordField() const { return mHiddenPasswordField; }
  QLineEdit* shownPasswordField() const { return mShownPasswordField; }
  QCheckBox* showPassCheckBox() const { return mShowPassCheckBox; }
  QLabel* errorText() const { return mErrorText; }
  bool isErrorShown() const;
  const QString& currentValue() const { return mCurrentValue; }
  const QString& userId() const { return mUserId; }
  bool isValidPassword() const { return mIsValidPassword; }
  // At most the first 50 characters of the typed password.
  QString value() const { return mCurrentValue.left(50); }

  void deleteMyDataClicked();
  void forgotPasswordClicked();
  void showPassClicked(bool shown);
  void controlTextDidChange(const QString& text);

 private:
  void fillFrom(const GetConsentContentResponse& response) override;
  void queryAccount(bool forRevoke);
  void passwordChecked(const std::optional<QString>& token, const std::optional<Error>& error);
  void revokeWhenReady();
  void revokeAnswered(const SetConsentResponse& response, const std::optional<Error>& error);
  void showPasswordError(const QString& key);
  void clearPassword();
  void closeWindow();

  QLabel* mPasswordLabel = nullptr;
  QLabel* mErrorIcon = nullptr;
  QLabel* mErrorText = nullptr;
  LinkButton* mForgotPasswordButton = nullptr;
  QLineEdit* mHiddenPasswordField = nullptr;
  QLineEdit* mShownPasswordField = nullptr;
  QCheckBox* mShowPassCheckBox = nullptr;
  QString mCurrentValue;
  QString mUserId;
  bool mIsValidPassword = false;
  // One press of Delete my data: its account query, its password check and their answers.
  struct Press {
    bool accountAnswered = false;
    std::optional<QString> token;
    QString customerId;
  };
  std::shared_ptr<Press> mPress;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  QList<std::shared_ptr<ServerRequest>> mRequests;
};
