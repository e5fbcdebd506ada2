#pragma once
// The add-device wizard's profile step: the profile the fitness service keeps for the account
// the device is linked to (birthday, gender, weight, height, sleep times, units, time format),
// checked against the minimum age of the user's country and sent with the device's token. A
// device without a token first offers the fitness-account sign-in; Next then skips the profile.
// In modal mode (a device's information page) Save and Cancel end the host's modal window with
// "CloseCustomModalWindow" (0 saved, 1 the save failed and no retry, 2 cancelled).
//
// The web calls are the page's collaborators (`Lookups`); the default ones send the queries of
// the request layer.

#include "client/UI/AddDevice/Wellness/AddDeviceProfileModel.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/oauth/OAuthUtil.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class AddDeviceData;
class ErrorButton;
class HeightFormatter;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class WeightFormatter;

class AddDeviceProfileViewController : public QWidget {
  Q_OBJECT

 public:
  struct Lookups {
    // The user's country at the fitness service ("" when it has none or fails).
    std::function<void(const OAuthInfo&, std::function<void(QString)>)> userCountry;
    // The computer's country from the geolocation service ("" when it fails).
    std::function<void(std::function<void(QString)>)> currentCountry;
    // The country-age table (none after an error).
    std::function<void(std::function<void(std::optional<QJsonObject>)>)> ageTable;
    // Sends the profile; the error when it was refused or not sent.
    std::function<void(const WellnessData&, quint32, const OAuthInfo&, std::function<void(std::optional<Error>)>)>
        sendProfile;
    static Lookups web();
  };
  enum ModalResult { kSaved = 0, kSaveFailed = 1, kCancelled = 2 };

  AddDeviceProfileViewController(AddDeviceData* data, ClientDevicePtr device, OAuthUtil& oauthUtil, bool runInModal,
                                 Lookups lookups = Lookups::web(), QDate today = QDate::currentDate(),
                                 QWidget* parent = nullptr);
  ~AddDeviceProfileViewController() override;

  void setDelegate(QObject* delegate) { mDelegate = delegate; }
  AddDeviceProfileModel& model() { return mModel; }
  bool needsOauth() const { return mNeedsOauth; }
  bool spinning() const { return mSpinning; }
  QWidget* shownView() const;
  QWidget* signInView() const { return mSignInView; }
  QWidget* loadingView() const { return mLoadingView; }
  QWidget* profileView() const { return mProfileView; }
  QPushButton* nextButton() const { return mNextButton; }
  QPushButton* saveButton() const { return mSaveButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  ErrorButton* errorElement(AddDeviceProfileModel::Field field) const;
  QLineEdit* weightInputField() const { return mWeightField; }

  void nextButtonPressed();
  void saveButtonPressed();
  void cancelButtonPressed();
  void signInPressed();
  void createAccountPressed();
  void whyClicked();
  // Fills the form from the wizard's stored profile.
  void setInitialValues();

 private:
  void buildSignInView();
  void buildProfileView();
  void refreshForm();
  void readFields();
  bool validateForm();
  void showProfileView(const OAuthInfo& oauth);
  void ageLookedUp(std::optional<QJsonObject> table, const QString& country);
  void showSSOSheet(bool createAccountLink, bool createAccountPage);
  void send();
  void formCompleted(bool success);
  void postModalResult(ModalResult result);

  QPointer<AddDeviceData> mDeviceData;
  ClientDevicePtr mDevice;
  OAuthUtil& mOAuthUtil;
  bool mRunInModal;
  Lookups mLookups;
  AddDeviceProfileModel mModel;
  QPointer<QObject> mDelegate;
  bool mNeedsOauth = false;
  bool mSpinning = false;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

  QStackedWidget* mContainerView = nullptr;
  QWidget* mSignInView = nullptr;
  QWidget* mLoadingView = nullptr;
  QWidget* mProfileView = nullptr;
  QLabel* mSignInNote = nullptr;
  QComboBox* mDay = nullptr;
  QComboBox* mMonth = nullptr;
  QComboBox* mYear = nullptr;
  QComboBox* mGender = nullptr;
  QComboBox* mBedtime = nullptr;
  QComboBox* mWaketime = nullptr;
  QComboBox* mUnits = nullptr;
  QComboBox* mTimeFormat = nullptr;
  QLineEdit* mWeightField = nullptr;
  QLineEdit* mHeightPrimaryField = nullptr;
  QLineEdit* mHeightSecondaryField = nullptr;
  WeightFormatter* mWeightFormatter = nullptr;
  HeightFormatter* mHeightFormatter = nullptr;
  QHash<int, ErrorButton*> mErrors;
  QList<QWidget*> mBirthdayRow, mHeightWeightRow, mOtherRows;
  QPushButton* mWhyLink = nullptr;
  QPushButton* mNextButton = nullptr;
  QPushButton* mSaveButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  bool mFilling = false;
};
