#include "client/UI/AddDevice/Wellness/AddDeviceProfileViewController.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/AddDevice/KinexaSignIn.h"
#include "client/UI/AddDevice/Wellness/ProfileFormatters.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SSOConfig.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Geolocation/GeolocationQueries.h"
#include "core/Shared/Query/GetCurrentCountryDelegate.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "platform/Log.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

using Field = AddDeviceProfileModel::Field;

namespace {

constexpr int kUnauthorized = 401;

QComboBox* popUp(const char* name, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  return box;
}

void fill(QComboBox* box, const QStringList& entries, int chosen) {
  const QSignalBlocker quiet(box);
  box->clear();
  box->addItems(entries);
  box->setCurrentIndex(chosen);
}

QLineEdit* numberField(const char* name, QWidget* parent) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  field->setMaximumWidth(80);
  return field;
}

int numberIn(const QLineEdit* field) { return field->text().toInt(); }

}  // namespace

// ---- The web calls

AddDeviceProfileViewController::Lookups AddDeviceProfileViewController::Lookups::web() {
  Lookups lookups;
  lookups.userCountry = [](const OAuthInfo& oauth, std::function<void(QString)> done) {
    performTypedRequest(
        std::make_shared<GetUserLocationDelegate>(oauth),
        [done](const std::optional<GetUserLocationResponse>& location, const std::optional<Error>& error) {
          done(location && !error ? location->countryCode : QString());
        },
        true);
  };
  lookups.currentCountry = [](std::function<void(QString)> done) {
    performTypedRequest(std::make_shared<GetCurrentCountryDelegate>(QString()),
                        [done](const std::optional<QString>& country, const std::optional<Error>& error) {
                          done(country && !error ? *country : QString());
                        });
  };
  lookups.ageTable = [](std::function<void(std::optional<QJsonObject>)> done) {
    performTypedRequest(
        std::make_shared<GetMinimumAgeDelegate>(),
        [done](const std::optional<QJsonObject>& table, const std::optional<Error>& error) {
          done(error ? std::nullopt : table);
        },
        true);
  };
  lookups.sendProfile = [](const WellnessData& data, quint32 unit, const OAuthInfo& oauth,
                           std::function<void(std::optional<Error>)> done) {
    performTypedRequest(std::make_shared<WellnessDataDelegate>(data, unit, oauth),
                        [done](const std::optional<QByteArray>&, const std::optional<Error>& error) { done(error); });
  };
  return lookups;
}

// ---- The page

AddDeviceProfileViewController::AddDeviceProfileViewController(AddDeviceData* data, ClientDevicePtr device,
                                                               OAuthUtil& oauthUtil, bool runInModal, Lookups lookups,
                                                               QDate today, QWidget* parent)
    : QWidget(parent),
      mDeviceData(data),
      mDevice(std::move(device)),
      mOAuthUtil(oauthUtil),
      mRunInModal(runInModal),
      mLookups(std::move(lookups)),
      mModel(today) {
  setObjectName(QStringLiteral("AddDeviceProfileViewController"));
  QVBoxLayout* layout = add_device::stepLayout(this);
  mContainerView = add_device::stepStack(this, layout);
  buildSignInView();
  mLoadingView = add_device::spinnerView("loadingView", "spinner", this);
  buildProfileView();
  mContainerView->addWidget(mSignInView);
  mContainerView->addWidget(mLoadingView);
  mContainerView->addWidget(mProfileView);

  if (mRunInModal) {
    mCancelButton = namedButton(localizedString(QStringLiteral("Cancel")), "cancelbutton", this);
    mSaveButton = namedButton<PrimaryButton>(localizedString(QStringLiteral("Save")), "saveButton", this);
    addButtonRow(layout, {}, {mCancelButton, mSaveButton});
    connect(mCancelButton, &QPushButton::clicked, this, &AddDeviceProfileViewController::cancelButtonPressed);
    connect(mSaveButton, &QPushButton::clicked, this, &AddDeviceProfileViewController::saveButtonPressed);
  } else {
    mNextButton = namedButton<PrimaryButton>(localizedString(QStringLiteral("Next")), "nextButton", this);
    addButtonRow(layout, {}, {mNextButton});
    connect(mNextButton, &QPushButton::clicked, this, &AddDeviceProfileViewController::nextButtonPressed);
  }

  // A device that keeps no user settings of its own, whose account sent its settings, asks for
  // the gender alone.
  const Capabilities caps = mDevice && mDevice->capabilities() ? *mDevice->capabilities() : Capabilities();
  if (!caps.supportsUserSettings() && mDeviceData && mDeviceData->receivedKinexaSettings()) {
    mModel.birthdayHidden = true;
    mModel.heightWeightHidden = true;
    for (QWidget* w : mBirthdayRow + mHeightWeightRow + mOtherRows) w->hide();
  }
  setInitialValues();

  const std::optional<OAuthInfo> oauth =
      mDevice ? mOAuthUtil.retrieveInfoForDevice(mDevice->unitID(), nullptr) : std::nullopt;
  if (!oauth) {
    mNeedsOauth = true;
    mContainerView->setCurrentWidget(mSignInView);
    if (mDevice && caps.supportsGolfScorecards(*mDevice)) {
      mSignInNote->setText(localizedString(QStringLiteral("KinexaGolfWarning")));
    } else {
      mSignInNote->hide();
    }
  } else {
    showProfileView(*oauth);
  }
}

AddDeviceProfileViewController::~AddDeviceProfileViewController() { *mAlive = false; }

QWidget* AddDeviceProfileViewController::shownView() const { return mContainerView->currentWidget(); }

ErrorButton* AddDeviceProfileViewController::errorElement(Field field) const { return mErrors.value(field); }

void AddDeviceProfileViewController::buildSignInView() {
  mSignInView = new QWidget(this);
  mSignInView->setObjectName(QStringLiteral("signInView"));
  auto* layout = new QVBoxLayout(mSignInView);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      add_device::stepHeader(localizedString(QStringLiteral("DodozeKinexaProfile")), "signInTitle", mSignInView));
  layout->addWidget(add_device::stepText(localizedString(QStringLiteral("DodozeKinexaProfileExplanation")),
                                         "signInBody", mSignInView));
  mSignInNote = add_device::stepText({}, "signInNote", mSignInView);
  layout->addWidget(mSignInNote);
  auto* signIn =
      namedButton<PrimaryButton>(localizedString(QStringLiteral("KinexaSignIn")), "signInButton", mSignInView);
  auto* create =
      namedButton(localizedString(QStringLiteral("KinexaCreateAccount")), "createAccountButton", mSignInView);
  addButtonRow(layout, {signIn, create}, {});
  layout->addStretch(1);
  connect(signIn, &QPushButton::clicked, this, &AddDeviceProfileViewController::signInPressed);
  connect(create, &QPushButton::clicked, this, &AddDeviceProfileViewController::createAccountPressed);
}

void AddDeviceProfileViewController::buildProfileView() {
  mProfileView = new QWidget(this);
  mProfileView->setObjectName(QStringLiteral("profileView"));
  auto* layout = new QVBoxLayout(mProfileView);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* header = new QHBoxLayout;
  QLabel* headerField =
      add_device::stepHeader(localizedString(QStringLiteral("CompleteProfileHeader")), "headerField", mProfileView);
  headerField->setWordWrap(false);
  header->addWidget(headerField);
  mWhyLink = LinkButton::linkButtonWithTitle(
      localizedString(QStringLiteral("WhyProfileLabel")), [this] { whyClicked(); }, mProfileView);
  mWhyLink->setObjectName(QStringLiteral("whyLink"));
  static_cast<LinkButton*>(mWhyLink)->setIsExternal(false);
  header->addWidget(mWhyLink);
  header->addStretch(1);
  layout->addLayout(header);

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  int row = 0;
  auto error = [this](Field field, const char* name, const char* key) {
    auto* button = new ErrorButton(mProfileView);
    button->setObjectName(QString::fromLatin1(name));
    if (key) button->setErrorText(localizedString(QString::fromLatin1(key)));
    button->hide();
    mErrors.insert(field, button);
    return button;
  };
  auto rowHeader = [this](const char* key, const char* name) {
    return add_device::stepText(localizedString(QString::fromLatin1(key)), name, mProfileView);
  };
  auto addRow = [&](QLabel* title, const QList<QWidget*>& widgets, QList<QWidget*>* group) {
    add_device::addFormRow(grid, row, title, widgets, group);
  };

  mDay = popUp("birthdateDays", mProfileView);
  mMonth = popUp("birthdateMonths", mProfileView);
  mYear = popUp("birthdateYears", mProfileView);
  addRow(rowHeader("WellnessBirthday", "birthdayHeaderField"),
         {mDay, error(Field::kDay, "birthdateDayError", "WellnessRequiredField"), mMonth,
          error(Field::kMonth, "birthdateMonthError", "WellnessRequiredField"), mYear,
          error(Field::kYear, "birthdateYearError", nullptr)},
         &mBirthdayRow);
  mGender = popUp("genders", mProfileView);
  addRow(rowHeader("WellnessGender", "genderHeaderField"),
         {mGender, error(Field::kGender, "genderError", "WellnessRequiredField")}, nullptr);
  mWeightField = numberField("weightInputField", mProfileView);
  mWeightFormatter = new WeightFormatter(mWeightField);
  mWeightField->setValidator(mWeightFormatter);
  addRow(rowHeader("WellnessWeight", "weightHeaderField"),
         {mWeightField, error(Field::kWeight, "weightError", "WellnessInvalidWeight")}, &mHeightWeightRow);
  mHeightPrimaryField = numberField("heightPrimaryInputField", mProfileView);
  mHeightSecondaryField = numberField("heightSecondaryInputField", mProfileView);
  mHeightFormatter = new HeightFormatter(mHeightPrimaryField);
  mHeightPrimaryField->setValidator(mHeightFormatter);
  mHeightSecondaryField->setValidator(new QIntValidator(0, 11, mHeightSecondaryField));
  addRow(rowHeader("WellnessHeight", "heightHeaderField"),
         {mHeightPrimaryField, mHeightSecondaryField, error(Field::kHeight, "heightError", "WellnessInvalidHeight")},
         &mHeightWeightRow);
  mBedtime = popUp("bedtimes", mProfileView);
  mWaketime = popUp("waketimes", mProfileView);
  addRow(rowHeader("WellnessNormalSleep", "sleepTimeHeaderField"),
         {mBedtime, add_device::stepText(localizedString(QStringLiteral("To")), "toLabel", mProfileView), mWaketime},
         &mOtherRows);
  mUnits = popUp("unitPreferences", mProfileView);
  addRow(rowHeader("WellnessUnitPrefTitle", "unitsLabel"), {mUnits}, &mOtherRows);
  mTimeFormat = popUp("displayTimeFormats", mProfileView);
  addRow(rowHeader("WellnessTimeFormat", "timeFormatLabel"), {mTimeFormat}, &mOtherRows);
  layout->addLayout(grid);
  layout->addStretch(1);

  fill(mDay, mModel.birthdateDays(), 0);
  fill(mMonth, mModel.birthdateMonths(), 0);
  fill(mYear, mModel.birthdateYears(), 0);
  fill(mGender, mModel.genders(), 0);
  fill(mUnits, mModel.unitPreferences(), 0);
  fill(mTimeFormat, mModel.displayTimeFormats(), 0);

  auto choice = [this](QComboBox* box, std::function<void(int)> set) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, set](int index) {
      if (mFilling || index < 0) return;
      set(index);
    });
  };
  choice(mDay, [this](int i) { mModel.birthdateDay = i; });
  choice(mMonth, [this](int i) { mModel.birthdateMonth = i; });
  choice(mYear, [this](int i) { mModel.birthdateYearIndex = i; });
  choice(mGender, [this](int i) { mModel.genderIndex = i; });
  choice(mBedtime, [this](int i) { mModel.bedtimeIndex = i; });
  choice(mWaketime, [this](int i) { mModel.waketimeIndex = i; });
  choice(mUnits, [this](int i) {
    readFields();
    mModel.setUnitPreferenceIndex(i);
    refreshForm();
  });
  choice(mTimeFormat, [this](int i) {
    mModel.setDisplayTimeFormatIndex(i);
    refreshForm();
  });
}

void AddDeviceProfileViewController::setInitialValues() {
  mModel.setInitialValues(mDeviceData ? mDeviceData->wellnessData() : std::nullopt);
  refreshForm();
}

// The form shows the model.
void AddDeviceProfileViewController::refreshForm() {
  mFilling = true;
  mDay->setCurrentIndex(mModel.birthdateDay);
  mMonth->setCurrentIndex(mModel.birthdateMonth);
  mYear->setCurrentIndex(mModel.birthdateYearIndex);
  mGender->setCurrentIndex(mModel.genderIndex);
  mUnits->setCurrentIndex(mModel.unitPreferenceIndex());
  mTimeFormat->setCurrentIndex(mModel.displayTimeFormatIndex());
  fill(mBedtime, mModel.bedtimes(), mModel.bedtimeIndex);
  fill(mWaketime, mModel.waketimes(), mModel.waketimeIndex);
  const bool metric = mModel.isMetric();
  mWeightFormatter->setIsMetric(metric);
  mHeightFormatter->setIsMetric(metric);
  mWeightField->setPlaceholderText(localizedString(metric ? QStringLiteral("WellnessKilogramsAbbreviation")
                                                          : QStringLiteral("WellnessPoundsAbbreviation")));
  mHeightPrimaryField->setPlaceholderText(localizedString(metric ? QStringLiteral("WellnessCentimetersAbbreviation")
                                                                 : QStringLiteral("WellnessFeetAbbreviation")));
  mHeightSecondaryField->setPlaceholderText(localizedString(QStringLiteral("WellnessInchesAbbreviation")));
  mHeightSecondaryField->setVisible(!metric && !mModel.heightWeightHidden);
  auto put = [](QLineEdit* field, ProfileFieldFormatter* formatter, int value) {
    const QString text = value > 0 ? QString::number(value) : QString();
    if (formatter) formatter->setAcceptedText(text);
    field->setText(text);
  };
  put(mWeightField, mWeightFormatter, mModel.shownWeight());
  put(mHeightPrimaryField, mHeightFormatter, mModel.shownHeightPrimary());
  put(mHeightSecondaryField, nullptr, metric ? 0 : mModel.shownHeightSecondary());
  if (metric) mHeightSecondaryField->setText(QStringLiteral("0"));
  mFilling = false;
}

// What the user typed goes into the model.
void AddDeviceProfileViewController::readFields() {
  if (mModel.heightWeightHidden) return;
  mModel.setShownWeight(numberIn(mWeightField));
  mModel.setShownHeight(numberIn(mHeightPrimaryField), mModel.isMetric() ? 0 : numberIn(mHeightSecondaryField));
}

bool AddDeviceProfileViewController::validateForm() {
  readFields();
  const AddDeviceProfileModel::Validation v = mModel.validate();
  for (auto it = mErrors.begin(); it != mErrors.end(); ++it) it.value()->hide();
  if (!v.yearErrorText.isEmpty()) mErrors.value(Field::kYear)->setErrorText(v.yearErrorText);
  for (const Field field : v.failing) mErrors.value(field)->show();
  if (!v.failing.isEmpty()) mErrors.value(v.failing.first())->showPopover();
  return v.ok;
}

// ---- The minimum age

void AddDeviceProfileViewController::showProfileView(const OAuthInfo& oauth) {
  if (const std::optional<qint64> cached = minimum_age::cachedAge()) {
    mModel.minimumAgeRequired = *cached;
    mContainerView->setCurrentWidget(mProfileView);
    return;
  }
  mContainerView->setCurrentWidget(mLoadingView);
  std::weak_ptr<bool> alive = mAlive;
  auto withCountry = [this, alive](const QString& country) {
    if (alive.expired()) return;
    mLookups.ageTable([this, alive, country](std::optional<QJsonObject> table) {
      if (!alive.expired()) ageLookedUp(std::move(table), country);
    });
  };
  mLookups.userCountry(oauth, [this, alive, withCountry](const QString& country) {
    if (alive.expired()) return;
    if (!country.isEmpty()) return withCountry(country);
    mLookups.currentCountry([withCountry](const QString& computers) { withCountry(computers); });
  });
}

void AddDeviceProfileViewController::ageLookedUp(std::optional<QJsonObject> table, const QString& country) {
  if (table) {
    if (const std::optional<qint64> age = minimum_age::ageInTable(*table, country)) {
      mModel.minimumAgeRequired = *age;
      minimum_age::storeAge(*age);
    }
  }
  mContainerView->setCurrentWidget(mProfileView);
}

// ---- Next, Save, Cancel

void AddDeviceProfileViewController::nextButtonPressed() {
  if (mSpinning) return;
  if (mNeedsOauth) return formCompleted(true);
  if (!validateForm()) return;
  if (mNextButton) mNextButton->setEnabled(false);
  send();
}

void AddDeviceProfileViewController::saveButtonPressed() {
  if (mSpinning || !validateForm()) return;
  mSaveButton->setEnabled(false);
  mCancelButton->setEnabled(false);
  send();
}

void AddDeviceProfileViewController::cancelButtonPressed() {
  if (mSaveButton) mSaveButton->setEnabled(false);
  if (mCancelButton) mCancelButton->setEnabled(false);
  postModalResult(kCancelled);
}

void AddDeviceProfileViewController::send() {
  mSpinning = true;
  const quint32 unit = mDevice ? mDevice->unitID() : 0;
  const std::optional<OAuthInfo> oauth = mDevice ? mOAuthUtil.retrieveInfoForDevice(unit, nullptr) : std::nullopt;
  if (!oauth) {
    DLOG_ERROR("AddDeviceProfileViewController - setDeviceWellnessData: failed to retrieve OAuth for ({})", unit);
    return formCompleted(false);
  }
  std::weak_ptr<bool> alive = mAlive;
  mLookups.sendProfile(mModel.buildWellnessData(), unit, *oauth, [this, alive](const std::optional<Error>& error) {
    if (alive.expired()) return;
    if (error) {
      DLOG_WARN("setDeviceWellnessData Failed (Code: {})", error->code());
      if (error->code() == kUnauthorized) DLOG_WARN("401 response recieved, may need new OAuth token.");
    }
    formCompleted(!error);
  });
}

void AddDeviceProfileViewController::formCompleted(bool success) {
  mSpinning = false;
  if (success) {
    if (mRunInModal) return postModalResult(kSaved);
    if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->navigateToNextStep();
    return;
  }
  DLOG_INFO("Displaying retry alert for {}", mDevice ? mDevice->unitID() : 0);
  add_device::runServerRetryAlert(this, [this](bool again) {
    if (again) {
      DLOG_INFO("Retrying");
      return mRunInModal ? saveButtonPressed() : nextButtonPressed();
    }
    if (mRunInModal) return postModalResult(kSaveFailed);
    DLOG_INFO("Retry cancelled.");
    if (mNextButton) mNextButton->setEnabled(true);
  });
}

void AddDeviceProfileViewController::postModalResult(ModalResult result) { endDialog(this, int(result)); }

// ---- Sign-in

void AddDeviceProfileViewController::signInPressed() { showSSOSheet(false, false); }

void AddDeviceProfileViewController::createAccountPressed() { showSSOSheet(false, true); }

void AddDeviceProfileViewController::showSSOSheet(bool createAccountLink, bool createAccountPage) {
  if (!mDevice) return;
  QPointer<AddDeviceProfileViewController> self(this);
  add_device::beginKinexaSignIn(
      this, mDevice->unitID(), mOAuthUtil, createAccountLink, createAccountPage, [self](const KinexaSignInResults& r) {
        if (!self) return;
        if (self->mDeviceData) self->mDeviceData->takeSignIn(r);
        self->mNeedsOauth = false;
        self->setInitialValues();
        const std::optional<OAuthInfo> oauth = self->mOAuthUtil.retrieveInfoForDevice(self->mDevice->unitID(), nullptr);
        if (oauth) self->showProfileView(*oauth);
      });
}

void AddDeviceProfileViewController::whyClicked() {
  DLOG_INFO("AddDeviceProfileViewController - WhyButton clicked");
  QToolTip::showText(mWhyLink->mapToGlobal(QPoint(0, mWhyLink->height())),
                     localizedString(QStringLiteral("WhyProfileBody")), mWhyLink);
}
