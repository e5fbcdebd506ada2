#pragma once
// The preferences window. General tab: the service starts at login (its XDG autostart entry)
// and opens this program when a device connects. Schedule tab: when the service may download
// updates in the background, one of six presets or a custom choice of days and hours. Advanced
// sheet: the country whose data centre both programs use for the maker's web services. Every
// value but start-at-login goes into this program's defaults domain (ScheduleSettings.h), which
// the service reads from disk; the open-on-connect flag and the country are written through at
// once.

#include "client/UI/Preferences/GeolocationCountries.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QToolBar;

class SettingsWindowController : public QDialog {
  Q_OBJECT

 public:
  // `countries` null: the geolocation service.
  explicit SettingsWindowController(QWidget* parent = nullptr, std::shared_ptr<CountryListSource> countries = nullptr);
  ~SettingsWindowController() override;

  // Tabs.
  void generalPressed();
  void schedulePressed();
  // General tab.
  void autoStartAtLoginToggled();
  void autoLaunchWithDeviceToggled();
  void preferenceClicked(QLabel* label);
  // Schedule tab.
  void preSetMatrixChanged(int tag);
  void changeScheduleOption(const QString& option, bool updateSettings);
  void allDay(bool flag);
  void setCustomSchedule();
  void setCheckedDays(int mask);
  // Advanced sheet.
  void advancedPressed();
  void advancedSavePressed();
  void advancedCancelPressed();
  void loadDomains();
  void getCountriesWithCountryCode(const QString& countryCode, CountryListSource::Completion block);
  void domainLoadComplete(const QStringList& countryCodes, double startTime);

  bool domainsLoaded() const { return mDomainsLoaded; }
  bool domainsLoadFailed() const { return mDomainsLoadFailed; }
  const QHash<QString, QString>& countryCodesToCountries() const { return mCountryCodesToCountries; }
  // The display name of a country code in the current locale.
  static QString countryName(const QString& code);

  // The widgets, for tests.
  QWidget* generalView() const { return mGeneralView; }
  QWidget* scheduleView() const { return mScheduleView; }
  QWidget* visibleTab() const;
  QCheckBox* autoStartCheckbox() const { return mAutoStartCheckbox; }
  QCheckBox* autoLaunchWithDeviceCheckbox() const { return mAutoLaunchWithDeviceCheckbox; }
  QLabel* autoStartLabel() const { return mAutoStartLabel; }
  QLabel* autoStartNote() const { return mAutoStartNote; }
  QLabel* noDaysNote() const { return mNoDaysNote; }
  QLabel* autoLaunchLabel() const { return mAutoLaunchLabel; }
  QButtonGroup* preSetMatrix() const { return mPreSetMatrix; }
  QWidget* advancedView() const { return mAdvancedView; }
  QCheckBox* dayCheck(int weekday) const { return mDayChecks.value(weekday); }
  QCheckBox* allDayCheck() const { return mAllDayCheck; }
  QDateTimeEdit* startTimePicker() const { return mStartTimePicker; }
  QDateTimeEdit* endTimePicker() const { return mEndTimePicker; }
  QPushButton* advancedButton() const { return mAdvancedButton; }
  QDialog* advancedSheet() const { return mAdvancedSheet; }
  QComboBox* locationCombo() const { return mLocationCombo; }
  QLabel* domainLoadError() const { return mDomainLoadError; }
  QPushButton* advancedSaveButton() const { return mAdvancedSaveButton; }
  QPushButton* advancedCancelButton() const { return mAdvancedCancelButton; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildGeneralView();
  QWidget* buildScheduleView();
  void buildAdvancedSheet();
  void switchTabWithView(QWidget* view);
  void windowDidLoad();
  void setAdvancedButtonsVisible(bool save, bool cancel);
  void selectStoredCountry();
  void setPickerHour(QDateTimeEdit* picker, int hour, int minute);

  std::shared_ptr<CountryListSource> mCountries;
  bool mDomainsLoaded = false;
  bool mDomainsLoadFailed = false;
  QHash<QString, QString> mCountryCodesToCountries;

  QToolBar* mSettingsToolbar = nullptr;
  QAction* mGeneralItem = nullptr;
  QAction* mScheduleItem = nullptr;
  QWidget* mContentView = nullptr;
  QWidget* mGeneralView = nullptr;
  QWidget* mScheduleView = nullptr;
  QCheckBox* mAutoStartCheckbox = nullptr;
  QLabel* mAutoStartLabel = nullptr;
  QLabel* mAutoStartNote = nullptr;
  QLabel* mNoDaysNote = nullptr;
  QCheckBox* mAutoLaunchWithDeviceCheckbox = nullptr;
  QLabel* mAutoLaunchLabel = nullptr;
  QPushButton* mAdvancedButton = nullptr;
  QButtonGroup* mPreSetMatrix = nullptr;
  QWidget* mAdvancedView = nullptr;
  QHash<int, QCheckBox*> mDayChecks;  // weekday 0 (Sunday) to 6
  QCheckBox* mAllDayCheck = nullptr;
  QDateTimeEdit* mStartTimePicker = nullptr;
  QDateTimeEdit* mEndTimePicker = nullptr;
  QPointer<QDialog> mAdvancedSheet;
  QComboBox* mLocationCombo = nullptr;
  QLabel* mDomainLoadError = nullptr;
  QProgressBar* mAdvancedSpinner = nullptr;
  QPushButton* mAdvancedSaveButton = nullptr;
  QPushButton* mAdvancedCancelButton = nullptr;
};
