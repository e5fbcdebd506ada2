#pragma once
// The registration of a device to a contact e-mail address at the maker's unit service:
//   - RegisterDeviceViewController, the form (address, the marketing or map-update e-mail
//     answer the device family offers, and in China the acceptance of the global privacy
//     policy), embedded by the add-device wizard's registration step and by the sheet. It reads
//     the consent texts from the service, checks the address as it is typed, and sends the
//     registration (in China first the privacy acceptance, then the address with its answer).
//   - RegisterDeviceWindowController, the sheet over a known device's information tab.
//   - EmailLengthFormatter, the e-mail field's length limit.
// Consent and server texts are shown as plain text; the address stays out of info-level logs.

#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/consent/ConsentRecords.h"
#include "platform/Error.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <QValidator>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class FunctionListener;
class ErrorButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ServiceClient;

// Lets an edit through when the text it makes is shorter than 255 characters, or shorter than
// the field's text before it (so a too long text can still be shortened).
class EmailLengthFormatter : public QValidator {
  Q_OBJECT

 public:
  static constexpr int kMaximumLength = 255;
  explicit EmailLengthFormatter(QLineEdit* field);
  State validate(QString& input, int& position) const override;

 private:
  qsizetype mLength;
};

namespace device_registration {

inline constexpr char kSavedEmailKey[] = "SAVED_REGISTRATION_EMAIL_ADDRESS";
inline constexpr char kSavedOptInKey[] = "SAVED_REGISTRATION_OPT_IN";
inline constexpr char kCountryCodeChina[] = "CN";

// Whether the text holds an address: a match of ".+@.+\..+" anywhere, in any case.
bool validateEmail(const QString& email);

}  // namespace device_registration

class RegisterDeviceViewController : public QWidget {
  Q_OBJECT
  Q_PROPERTY(bool marketingOptIn READ marketingOptIn NOTIFY marketingOptInChanged)
  Q_PROPERTY(bool hasValidEmail READ hasValidEmail NOTIFY hasValidEmailChanged)
  Q_PROPERTY(QString email READ email NOTIFY emailChanged)

 public:
  using Completion = std::function<void(std::optional<QString> email, std::optional<Error> error)>;
  struct Lookups {
    // The computer's country ("" when the look-up fails).
    std::function<void(std::function<void(QString)>)> currentCountry;
    // Sends one registration; none on success.
    std::function<void(const UnitDescription&, const QString& email, bool optIn, ConsentType,
                       const std::optional<QString>& consentVersion, std::function<void(std::optional<Error>)>)>
        registerContact;
    static Lookups web();
  };

  RegisterDeviceViewController(bool isOptional, ClientDevicePtr device, ServiceClient& client,
                               Lookups lookups = Lookups::web(), QWidget* parent = nullptr);
  ~RegisterDeviceViewController() override;

  // The hosts call these as the form is shown and hidden: the country look-up and the consent
  // texts, and the end of listening.
  void viewWillAppear();
  void viewWillDisappear();

  const ClientDevicePtr& device() const { return mDevice; }
  QString email() const { return mEmail; }
  bool marketingOptIn() const { return mMarketingOptIn; }
  bool hasValidEmail() const { return mHasValidEmail; }
  bool isLoading() const { return mIsLoading; }
  bool isOptional() const { return mIsOptional; }
  bool globalPrivacyConsentRequired() const { return mGlobalPrivacyConsentRequired; }
  ConsentType emailConsentType() const { return mEmailConsentType; }
  bool validateEmail() const { return device_registration::validateEmail(mEmail); }
  bool consentRequiredAndGiven() const;
  void displayEmailError();
  void toggleConsentError(bool hidden);
  void registerDevice(const ClientDevice& device, Completion completion);

  void setMarketingOptIn(bool optIn);
  void privacyCheckboxToggled();
  void globalConsentLinkClicked();
  void privacyLinkClicked();
  // The e-mail field's editing ended.
  void emailEditingEnded();

  QLineEdit* emailInput() const { return mEmailInput; }
  ErrorButton* emailErrorButton() const { return mEmailErrorButton; }
  QWidget* containerView() const { return mContainerView; }
  QWidget* marketingView() const { return mMarketingView; }
  QWidget* notificationsView() const { return mNotificationsView; }
  QCheckBox* globalPrivacyCheckBox() const { return mGlobalPrivacyCheckBox; }
  QWidget* globalPrivacyError() const { return mGlobalPrivacyError; }

 signals:
  void marketingOptInChanged(bool optIn);
  void hasValidEmailChanged(bool valid);
  void emailChanged(const QString& email);

 private:
  // The address of the account the device is registered or signed in to the store with.
  QString signedInEmail() const;
  void build();
  void emailEdited(const QString& text);
  void setHasValidEmail(bool valid);
  void showEmailError(const QString& key);
  void optInChanged();
  void countryArrived(const QString& country);
  void contentArrived(const GetConsentContentResponse& response, const std::optional<Error>& error);
  void registerMarketing(const ClientDevice& device, Completion completion);

  ClientDevicePtr mDevice;
  ServiceClient& mClient;
  Lookups mLookups;
  bool mIsOptional;
  bool mShowMapUpdateOption = false;
  bool mShowMarketingEmails = false;
  QString mEmail;
  bool mMarketingOptIn = false;
  bool mHasValidEmail = false;
  bool mIsLoading = false;
  ConsentType mEmailConsentType = kConsentTypeNone;
  std::optional<QString> mEmailConsentVersion;
  QUrl mPrivacyURL;
  bool mGlobalPrivacyConsentRequired = false;
  QUrl mGlobalConsentLinkUrl;
  std::optional<QString> mGlobalConsentVersion;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

  QWidget* mContainerView = nullptr;
  QLineEdit* mEmailInput = nullptr;
  ErrorButton* mEmailErrorButton = nullptr;
  QStackedWidget* mEmailContainerView = nullptr;
  QWidget* mMarketingView = nullptr;
  QLabel* mMarketingHeaderText = nullptr;
  QLabel* mMarketingBodyText = nullptr;
  QCheckBox* mMarketingCheckBox = nullptr;
  QPushButton* mMarketingPrivacyLinkButton = nullptr;
  QWidget* mNotificationsView = nullptr;
  QLabel* mNotificationsHeaderText = nullptr;
  QCheckBox* mNotificationsCheckBox = nullptr;
  QPushButton* mNotificationsPrivacyLinkButton = nullptr;
  QCheckBox* mGlobalPrivacyCheckBox = nullptr;
  QWidget* mGlobalPrivacyError = nullptr;
  QPushButton* mGlobalPrivacyLink = nullptr;
};

class RegisterDeviceWindowController : public QDialog {
  Q_OBJECT

 public:
  static constexpr double kMinimumBusySeconds = 1.0;

  RegisterDeviceWindowController(
      ClientDevicePtr device, ServiceClient& client,
      RegisterDeviceViewController::Lookups lookups = RegisterDeviceViewController::Lookups::web(),
      QWidget* parent = nullptr);
  ~RegisterDeviceWindowController() override;

  RegisterDeviceViewController* form() const { return mForm; }
  bool canContinue() const;
  bool queryRunning() const { return mQueryRunning; }
  bool isViewFinished() const { return mIsViewFinished; }
  QPushButton* registerButton() const { return mRegisterButton; }
  QPushButton* cancelButton() const { return mCancelButton; }

  void registerPressed();
  void cancelPressed();
  void endSheetWithReturnCode(int code);

 private:
  void refreshButtons();
  void registered(const std::optional<QString>& email, const std::optional<Error>& error);

  ClientDevicePtr mDevice;
  ServiceClient& mClient;
  RegisterDeviceViewController* mForm = nullptr;
  QPushButton* mRegisterButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  bool mQueryRunning = false;
  bool mIsViewFinished = false;
  double mPressedAt = 0;  // UIConstants::now()
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};
