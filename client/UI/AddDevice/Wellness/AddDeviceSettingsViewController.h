#pragma once
// The add-device wizard's settings step for devices the fitness service keeps: the nickname
// (through the name entry widget), and the settings the service keeps for the device (language,
// wrist and screen orientation, the short name of a Wi-Fi scale), read from the service with
// the device's token and saved together on Next: one completion for all saves, one retry alert
// however many failed. It also builds the profile record the profile step starts from (units,
// time format and golf swing hand, carried over from the stored profile or chosen here).
//
// The rules apart from the widgets are in `add_device_settings`; the web calls are the page's
// collaborators (`Lookups`), the default ones sending the queries of the request layer.

#include "client/UI/AddDevice/Wellness/AddDeviceProfileModel.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/NameEntry/NameEntryWidget.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/Shared/Query/KinexaRegistration/KinexaDeviceSettingsQueries.h"
#include "core/Shared/Query/KinexaRegistration/WellnessQueries.h"
#include "core/oauth/OAuthUtil.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class AddDeviceData;
class ErrorButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class TextFieldLengthFormatter;
class WorkGroup;

namespace add_device_settings {

inline constexpr int kMaxShortNameLength = 4;
// Units and time format as the profile model's (AddDeviceProfileModel::Units, TimeFormat).
inline constexpr int kStatuteUs = AddDeviceProfileModel::kStatuteUs;
inline constexpr int kStatuteUk = AddDeviceProfileModel::kStatuteUk;
inline constexpr int kMetric = AddDeviceProfileModel::kMetric;
inline constexpr int kTwelveHour = AddDeviceProfileModel::kTwelveHour;
inline constexpr int kTwentyFourHour = AddDeviceProfileModel::kTwentyFourHour;
enum Hand { kRight = 0, kLeft = 1 };
enum Orientation { kLandscape = 0, kPortrait = 1 };

// The fitness service's name for a device's language code: "pt-BR" (any case) "pt_br", "us"
// "en", "nb" and "nn" "no", any other code unchanged.
std::optional<QString> convertToKinexaSupportedLanguage(const std::optional<QString>& code);

// The language list: the service's language names (lower case) to their display names, shown
// sorted by display name, and the entry chosen first.
struct LanguageList {
  QMap<QString, QString> names;
  QString chosen;  // a key of `names`; empty when the list is empty
  // The keys in the order shown.
  QStringList shownKeys() const;
};
// `deviceLanguages` the device's own codes (exactly one: no list); `serviceLanguages` the
// service's names to ids; `preferredLanguage` the computer's first preferred language ("de-CH").
std::optional<LanguageList> buildLanguageList(const QStringList& deviceLanguages, const QVariantMap& serviceLanguages,
                                              const QString& preferredLanguage);

// The service's names to ids, set by the first list built in this run and never replaced.
const QVariantMap& languageMap();
void setLanguageMapOnce(const QVariantMap& serviceLanguages);

// The key of the short-name error's text: "" when the short name passes, "WellnessRequiredField"
// when empty, "ShortNameInvalid" when it is not one to four of A-Z and 1-9.
QString shortNameError(const QString& shortName);

struct Choices {
  int units = kStatuteUs;
  int timeFormat = kTwelveHour;
  int golfHand = kRight;
};
// The choices the stored profile gives (the given ones without a profile).
Choices defaultsFromProfile(const std::optional<WellnessData>& stored, Choices choices = {});
// The profile record of the choices; the body and sleep values of the stored profile (sleep and
// wake -1 without one); no handedness when the golf swing row is hidden.
WellnessData buildWellnessData(const Choices& choices, bool golfSwingHidden, const std::optional<WellnessData>& stored);
// The wrist and orientation save's body; a hidden row's value is null.
QJsonObject wristAndOrientationSettings(std::optional<int> wrist, std::optional<int> orientation);

}  // namespace add_device_settings

class AddDeviceSettingsViewController : public QWidget, public PageStackViewController, public NameEntryDelegate {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<Error>)>;
  struct Lookups {
    std::function<void(quint32, const OAuthInfo&,
                       std::function<void(std::optional<GetKinexaDeviceSettingsResponse>, std::optional<Error>)>)>
        deviceSettings;
    std::function<void(qint32 language, quint32, const OAuthInfo&, Done)> setLanguage;
    std::function<void(const QJsonObject&, quint32, const OAuthInfo&, Done)> setWristAndOrientation;
    std::function<void(const QString&, quint32, const OAuthInfo&, Done)> setShortName;
    // The computer's first preferred language ("de-CH").
    std::function<QString()> preferredLanguage;
    static Lookups web();
  };

  // `nicknames` null: the fitness service through `oauthUtil`.
  AddDeviceSettingsViewController(AddDeviceData* data, ClientDevicePtr device, OAuthUtil& oauthUtil,
                                  Lookups lookups = Lookups::web(),
                                  std::shared_ptr<NicknameService> nicknames = nullptr, QWidget* parent = nullptr);
  ~AddDeviceSettingsViewController() override;

  void setDelegate(QObject* delegate) { mDelegate = delegate; }

  // Rows (a hidden row is neither checked nor saved).
  bool isLanguageHidden() const { return mLanguageHidden; }
  bool isGolfSwingHidden() const { return mGolfSwingHidden; }
  bool isWristHidden() const { return mWristHidden; }
  bool isOrientationHidden() const { return mOrientationHidden; }
  bool isShortNameHidden() const { return mShortNameHidden; }
  bool isQueryRunning() const { return mQueryRunning; }
  bool nicknameEntryPassed() const { return mNicknameEntryPassed; }
  const add_device_settings::LanguageList& deviceLanguages() const { return mLanguages; }
  QString deviceLanguageSelection() const;
  int wristIndex() const { return mWristIndex; }
  int screenOrientationIndex() const { return mOrientationIndex; }
  const add_device_settings::Choices& choices() const { return mChoices; }

  QWidget* shownView() const;
  QWidget* spinnerView() const { return mSpinnerView; }
  QWidget* formView() const { return mFormView; }
  QPushButton* nextButton() const { return mNextButton; }
  QLineEdit* shortNameInputField() const { return mShortNameField; }
  ErrorButton* shortNameErrorButton() const { return mShortNameError; }
  NicknameEntryWidget* nicknameEntryWidget() const { return mNicknameEntry; }

  void nextButtonPressed();
  void screenOrientationHelpClicked();
  void viewPrivacyStatementClicked();
  // Loads the service's settings of the device again (as the load retry does).
  void getDeviceSettingsFromKinexa();

  // PageStackViewController
  void viewWillAppear(bool animated) override;

  // NameEntryDelegate
  void nameEnteredSuccessfully(BaseNameEntryWidget* widget, const QString& name) override;
  void nameEnteredError(BaseNameEntryWidget* widget, const QString& name, const std::optional<Error>& error) override;

 private:
  void buildForm();
  void appearing();
  void showForm();
  void showSpinner();
  void refreshRows();
  void settingsLoaded(const GetKinexaDeviceSettingsResponse& settings);
  bool validateForm();
  void showShortNameError(const QString& key);
  void shortNameEdited(const QString& text);
  void saveLanguage(const std::shared_ptr<WorkGroup>& group, std::shared_ptr<bool> done);
  void saveWristAndOrientation(const std::shared_ptr<WorkGroup>& group, std::shared_ptr<bool> done);
  void saveShortName(const std::shared_ptr<WorkGroup>& group, std::shared_ptr<bool> done);
  void saveNickname(const std::shared_ptr<WorkGroup>& group);
  struct SaveLines {
    const char* noToken;  // null: no line
    std::string calling;
    const char* succeeded;
    const char* failed;
  };
  using Send = std::function<void(quint32, const OAuthInfo&, Done)>;
  void saveToKinexa(const SaveLines& lines, const std::shared_ptr<WorkGroup>& group, std::shared_ptr<bool> done,
                    const Send& send);
  std::optional<OAuthInfo> token() const;
  void showLoadRetryModal();
  void showServerRetryModal();
  quint32 unit() const;

  QPointer<AddDeviceData> mDeviceData;
  ClientDevicePtr mDevice;
  OAuthUtil& mOAuthUtil;
  Lookups mLookups;
  QPointer<QObject> mDelegate;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  std::shared_ptr<WorkGroup> mNicknameGroup;

  bool mLanguageHidden = true;
  bool mGolfSwingHidden = true;
  bool mWristHidden = true;
  bool mOrientationHidden = true;
  bool mShortNameHidden = true;
  bool mQueryRunning = false;
  bool mNicknameEntryPassed = false;
  bool mLoading = false;
  bool mAppeared = false;
  int mWristIndex = add_device_settings::kRight;
  int mOrientationIndex = add_device_settings::kLandscape;
  add_device_settings::Choices mChoices;
  add_device_settings::LanguageList mLanguages;

  QStackedWidget* mViews = nullptr;
  QWidget* mSpinnerView = nullptr;
  QProgressBar* mPageSpinner = nullptr;
  QWidget* mFormView = nullptr;
  NicknameEntryWidget* mNicknameEntry = nullptr;
  QList<QWidget*> mLanguageRow, mGolfSwingRow, mWristRow, mOrientationRow, mShortNameRow;
  QComboBox* mLanguagePopUp = nullptr;
  QComboBox* mGolfSwingPopUp = nullptr;
  QComboBox* mWristPopUp = nullptr;
  QComboBox* mOrientationPopUp = nullptr;
  QPushButton* mOrientationHelp = nullptr;
  QLineEdit* mShortNameField = nullptr;
  TextFieldLengthFormatter* mShortNameLengthFormatter = nullptr;
  ErrorButton* mShortNameError = nullptr;
  QPushButton* mNextButton = nullptr;
};
