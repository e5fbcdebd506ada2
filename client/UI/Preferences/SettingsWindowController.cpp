#include "client/UI/Preferences/SettingsWindowController.h"

#include "client/UI/Preferences/ScheduleSettings.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/LoginItemHelper.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace schedule_settings;

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
// The service reads every setting of the window from the file when it needs it (the
// open-on-connect flag when a device connects, the country code at each web request, the
// download schedule at its hourly check): each is in the file when the window has stored it.
constexpr auto kAtOnce = platform::UserDefaults::Written::kAtOnce;

struct Preset {
  int tag;
  const char* labelKey;
  const QString* option;
};
const Preset kPresets[] = {{1, "Anytime", &kOptionAnytime},   {2, "Overnight", &kOptionOvernight},
                           {3, "Weekdays", &kOptionWeekdays}, {4, "Weekends", &kOptionWeekends},
                           {5, "Never", &kOptionNever},       {6, "Custom", &kOptionCustom}};
const char* const kDayKeys[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

QLabel* textLabel(const char* key, QWidget* parent) {
  auto* label = new QLabel(localizedString(QString::fromLatin1(key)), parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

SettingsWindowController::SettingsWindowController(QWidget* parent, std::shared_ptr<CountryListSource> countries)
    : QDialog(parent), mCountries(countries ? std::move(countries) : std::make_shared<GeolocationCountrySource>()) {
  setObjectName(QStringLiteral("SettingsWindowController"));
  // The tabs keep the window's margins, in line with the content below them.
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kTabsColumn{20, 12, 20, 0};
  layout->setContentsMargins(kTabsColumn);
  mSettingsToolbar = new QToolBar(this);
  // The tabs are framed buttons, the chosen one pressed in (a toolbar's raise-on-hover buttons
  // drew their titles as plain text, without icons to say they can be clicked); Tab reaches
  // them and a screen reader reads them as the window's page tabs.
  const auto addTab = [this](const char* key, const char* name) {
    auto* action = new QAction(localizedString(QString::fromLatin1(key)), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    auto* button = new PageTabButton(mSettingsToolbar);
    button->setDefaultAction(action);
    mSettingsToolbar->addWidget(button);
    button->setAutoRaise(false);
    return action;
  };
  mGeneralItem = addTab("General", "generalToolbarItem");
  mScheduleItem = addTab("Schedule", "scheduleToolbarItem");
  connect(mGeneralItem, &QAction::triggered, this, &SettingsWindowController::generalPressed);
  connect(mScheduleItem, &QAction::triggered, this, &SettingsWindowController::schedulePressed);
  layout->addWidget(mSettingsToolbar);
  mContentView = new QWidget(this);
  auto* contentLayout = new QVBoxLayout(mContentView);
  constexpr QMargins kContentColumn{0, 12, 0, 20};
  contentLayout->setContentsMargins(kContentColumn);
  layout->addWidget(mContentView, 1);
  mGeneralView = buildGeneralView();
  mScheduleView = buildScheduleView();
  // A desktop's preferences window keeps the program's name as its title and one size whichever
  // tab shows: the larger of the two tabs.
  setWindowTitle(localizedString(QStringLiteral("PreferencesWindowTitle")));
  const QSize tabs = mGeneralView->sizeHint().expandedTo(mScheduleView->sizeHint());
  mContentView->setFixedSize(tabs.grownBy(contentLayout->contentsMargins()));
  layout->setSizeConstraint(QLayout::SetFixedSize);
  mScheduleView->hide();
  buildAdvancedSheet();
  generalPressed();
  windowDidLoad();
}

SettingsWindowController::~SettingsWindowController() = default;

QWidget* SettingsWindowController::buildGeneralView() {
  auto* view = new QWidget(mContentView);
  view->setObjectName(QStringLiteral("generalView"));
  auto* grid = new QGridLayout(view);
  auto* header = textLabel("Preferences", view);
  setBoldFont(header);
  grid->addWidget(header, 0, 0, 1, 2);
  mAutoStartCheckbox = new QCheckBox(view);
  mAutoStartCheckbox->setObjectName(QStringLiteral("autoStartCheckbox"));
  mAutoStartLabel = textLabel("SettingsRunInBackground", view);
  mAutoLaunchWithDeviceCheckbox = new QCheckBox(view);
  mAutoLaunchWithDeviceCheckbox->setObjectName(QStringLiteral("autoLaunchWithDeviceCheckbox"));
  mAutoLaunchLabel = textLabel("SettingsLaunchOnDeviceConnect", view);
  grid->addWidget(mAutoStartCheckbox, 1, 0, Qt::AlignTop);
  grid->addWidget(mAutoStartLabel, 1, 1);
  grid->addWidget(mAutoLaunchWithDeviceCheckbox, 2, 0, Qt::AlignTop);
  grid->addWidget(mAutoLaunchLabel, 2, 1);
  // A click on a label works as a click on its box, whose name it is.
  mAutoStartCheckbox->setAccessibleName(mAutoStartLabel->text());
  mAutoLaunchWithDeviceCheckbox->setAccessibleName(mAutoLaunchLabel->text());
  mAutoStartLabel->installEventFilter(this);
  mAutoLaunchLabel->installEventFilter(this);
  // A box that cannot be changed shows it in its name too: the label greys with its box.
  mAutoStartCheckbox->installEventFilter(this);
  mAutoLaunchWithDeviceCheckbox->installEventFilter(this);
  connect(mAutoStartCheckbox, &QCheckBox::clicked, this, &SettingsWindowController::autoStartAtLoginToggled);
  connect(mAutoLaunchWithDeviceCheckbox, &QCheckBox::clicked, this,
          &SettingsWindowController::autoLaunchWithDeviceToggled);
  mAdvancedButton = new QPushButton(localizedString(QStringLiteral("AdvancedEllipses")), view);
  mAdvancedButton->setObjectName(QStringLiteral("advancedButton"));
  connect(mAdvancedButton, &QPushButton::clicked, this, &SettingsWindowController::advancedPressed);
  // Why the first box cannot be ticked, where it cannot (a program run from its build folder).
  mAutoStartNote = textLabel("StartAtLoginNeedsInstall", view);
  mAutoStartNote->setObjectName(QStringLiteral("autoStartNote"));
  mAutoStartNote->setWordWrap(true);
  mAutoStartNote->hide();
  grid->addWidget(mAutoStartNote, 3, 1, Qt::AlignTop);
  grid->setRowStretch(3, 1);
  grid->addWidget(mAdvancedButton, 4, 1, Qt::AlignRight);
  grid->setColumnStretch(1, 1);
  return view;
}

QWidget* SettingsWindowController::buildScheduleView() {
  auto* view = new QWidget(mContentView);
  view->setObjectName(QStringLiteral("scheduleView"));
  auto* layout = new QVBoxLayout(view);
  auto* header = textLabel("UpdateSchedule", view);
  setBoldFont(header);
  layout->addWidget(header);
  layout->addWidget(textLabel("ScheduleHeader", view));
  mPreSetMatrix = new QButtonGroup(view);
  auto* matrix = new QGridLayout();
  int index = 0;
  for (const Preset& preset : kPresets) {
    auto* cell = new QRadioButton(localizedString(QString::fromLatin1(preset.labelKey)), view);
    cell->setObjectName(QString::fromLatin1(preset.labelKey));
    mPreSetMatrix->addButton(cell, preset.tag);
    matrix->addWidget(cell, index % 3, index / 3);
    ++index;
  }
  connect(mPreSetMatrix, &QButtonGroup::idClicked, this, &SettingsWindowController::preSetMatrixChanged);
  layout->addLayout(matrix);

  mAdvancedView = new QWidget(view);
  mAdvancedView->setObjectName(QStringLiteral("advancedView"));
  auto* custom = new QVBoxLayout(mAdvancedView);
  auto* days = new QHBoxLayout();
  for (int weekday = 0; weekday < 7; ++weekday) {
    auto* box = new QCheckBox(localizedString(QString::fromLatin1(kDayKeys[weekday])), mAdvancedView);
    box->setObjectName(QString::fromLatin1(kDayKeys[weekday]));
    mDayChecks.insert(weekday, box);
    days->addWidget(box);
    connect(box, &QCheckBox::clicked, this, &SettingsWindowController::setCustomSchedule);
  }
  custom->addLayout(days);
  auto* hours = new QHBoxLayout();
  mAllDayCheck = new QCheckBox(localizedString(QStringLiteral("AllDay")), mAdvancedView);
  mAllDayCheck->setObjectName(QStringLiteral("allDayCheck"));
  connect(mAllDayCheck, &QCheckBox::clicked, this, [this](bool on) {
    allDay(on);
    setCustomSchedule();
  });
  auto picker = [this](const char* name, const char* accessibleKey) {
    auto* edit = new QDateTimeEdit(mAdvancedView);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAccessibleName(localizedString(QString::fromLatin1(accessibleKey)));
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    edit->setTimeSpec(Qt::LocalTime);
    edit->setDateTime(dateFromReferenceSeconds(0));
    connect(edit, &QDateTimeEdit::editingFinished, this, &SettingsWindowController::setCustomSchedule);
    return edit;
  };
  mStartTimePicker = picker("startTimePicker", "ScheduleStartTime");
  mEndTimePicker = picker("endTimePicker", "ScheduleEndTime");
  hours->addWidget(mAllDayCheck);
  hours->addStretch(1);
  hours->addWidget(mStartTimePicker);
  hours->addWidget(textLabel("To", mAdvancedView));
  hours->addWidget(mEndTimePicker);
  custom->addLayout(hours);
  // A custom schedule without a day is kept as it is, and says what it means.
  mNoDaysNote = textLabel("ScheduleNoDaysNote", mAdvancedView);
  mNoDaysNote->setObjectName(QStringLiteral("noDaysNote"));
  mNoDaysNote->setWordWrap(true);
  mNoDaysNote->hide();
  custom->addWidget(mNoDaysNote);
  layout->addWidget(mAdvancedView);
  layout->addStretch(1);
  return view;
}

void SettingsWindowController::buildAdvancedSheet() {
  mAdvancedSheet = new QDialog(this);
  mAdvancedSheet->setObjectName(QStringLiteral("advancedSheet"));
  mAdvancedSheet->setWindowTitle(localizedString(QStringLiteral("DomainSelectionHeader")));
  auto* layout = new QVBoxLayout(mAdvancedSheet);
  QLabel* locationLabel = textLabel("DomainSelectionHeader", mAdvancedSheet);
  layout->addWidget(locationLabel);
  mLocationCombo = new QComboBox(mAdvancedSheet);
  locationLabel->setBuddy(mLocationCombo);
  mLocationCombo->setObjectName(QStringLiteral("locationCombo"));
  mLocationCombo->setEditable(true);
  mLocationCombo->setInsertPolicy(QComboBox::NoInsert);
  layout->addWidget(mLocationCombo);
  layout->addWidget(textLabel("DomainSelectionWarning", mAdvancedSheet));
  mDomainLoadError = textLabel("DomainLoadError", mAdvancedSheet);
  mDomainLoadError->setObjectName(QStringLiteral("domainLoadError"));
  mDomainLoadError->hide();
  layout->addWidget(mDomainLoadError);
  auto* buttons = new QHBoxLayout();
  mAdvancedSpinner = new QProgressBar(mAdvancedSheet);
  mAdvancedSpinner->setRange(0, 0);
  mAdvancedSpinner->setMaximumWidth(60);
  mAdvancedSpinner->hide();
  buttons->addWidget(mAdvancedSpinner);
  buttons->addStretch(1);
  mAdvancedCancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), mAdvancedSheet);
  mAdvancedSaveButton = new QPushButton(localizedString(QStringLiteral("Save")), mAdvancedSheet);
  mAdvancedSaveButton->setDefault(true);
  buttons->addWidget(mAdvancedCancelButton);
  buttons->addWidget(mAdvancedSaveButton);
  layout->addLayout(buttons);
  connect(mAdvancedSaveButton, &QPushButton::clicked, this, &SettingsWindowController::advancedSavePressed);
  connect(mAdvancedCancelButton, &QPushButton::clicked, this, &SettingsWindowController::advancedCancelPressed);
}

void SettingsWindowController::windowDidLoad() {
  mAutoStartCheckbox->setChecked(LoginItemHelper::willStartAtLogin());
  // The box shows what happens at login: where no login item can be written it stays unticked
  // and says why, rather than ticking with nothing behind it.
  const bool canStart = mAutoStartCheckbox->isChecked() || LoginItemHelper::canStartAtLogin();
  mAutoStartCheckbox->setEnabled(canStart);
  mAutoStartNote->setVisible(!canStart);
  mAutoStartCheckbox->setAccessibleDescription(canStart ? QString() : mAutoStartNote->text());
  mAutoLaunchWithDeviceCheckbox->setChecked(defaults().boolForKey(kOpenApplicationOnDeviceConnectionKey));
  if (!mAutoStartCheckbox->isChecked()) mAutoLaunchWithDeviceCheckbox->setEnabled(false);
  const QVariant option = defaults().objectForKey(kDownloadScheduleOptionKey);
  changeScheduleOption(option.isValid() ? option.toString() : QString(), false);
}

void SettingsWindowController::closeEvent(QCloseEvent* event) {
  // Ends the modal run of the window.
  QDialog::closeEvent(event);
  if (event->isAccepted()) endDialog(this, 0);
}

bool SettingsWindowController::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && (watched == mAutoStartLabel || watched == mAutoLaunchLabel)) {
    preferenceClicked(static_cast<QLabel*>(watched));
    return true;
  }
  if (event->type() == QEvent::EnabledChange) {
    if (watched == mAutoStartCheckbox) mAutoStartLabel->setEnabled(mAutoStartCheckbox->isEnabled());
    if (watched == mAutoLaunchWithDeviceCheckbox)
      mAutoLaunchLabel->setEnabled(mAutoLaunchWithDeviceCheckbox->isEnabled());
  }
  return QDialog::eventFilter(watched, event);
}

// ---- Tabs

QWidget* SettingsWindowController::visibleTab() const {
  return mContentView->layout()->count() > 0 ? mContentView->layout()->itemAt(0)->widget() : nullptr;
}

void SettingsWindowController::switchTabWithView(QWidget* view) {
  setAndPinSubview(mContentView, view);
  view->show();
}

void SettingsWindowController::generalPressed() {
  mGeneralItem->setChecked(true);
  mScheduleItem->setChecked(false);
  switchTabWithView(mGeneralView);
}

void SettingsWindowController::schedulePressed() {
  mGeneralItem->setChecked(false);
  mScheduleItem->setChecked(true);
  switchTabWithView(mScheduleView);
}

// ---- General tab

void SettingsWindowController::autoStartAtLoginToggled() {
  LoginItemHelper::setStartAtLogin(mAutoStartCheckbox->isChecked());
  // The box follows the login item as it now is, written or not.
  const bool on = LoginItemHelper::willStartAtLogin();
  mAutoStartCheckbox->setChecked(on);
  if (!on && mAutoLaunchWithDeviceCheckbox->isChecked()) {
    defaults().setBool(false, kOpenApplicationOnDeviceConnectionKey, kAtOnce);
    mAutoLaunchWithDeviceCheckbox->setChecked(false);
    mAutoLaunchWithDeviceCheckbox->setEnabled(false);
    return;
  }
  mAutoLaunchWithDeviceCheckbox->setEnabled(on);
}

void SettingsWindowController::autoLaunchWithDeviceToggled() {
  defaults().setBool(mAutoLaunchWithDeviceCheckbox->isChecked(), kOpenApplicationOnDeviceConnectionKey, kAtOnce);
}

void SettingsWindowController::preferenceClicked(QLabel* label) {
  QCheckBox* box = label == mAutoStartLabel    ? mAutoStartCheckbox
                   : label == mAutoLaunchLabel ? mAutoLaunchWithDeviceCheckbox
                                               : nullptr;
  if (box && box->isEnabled()) box->click();
}

// ---- Schedule tab

void SettingsWindowController::preSetMatrixChanged(int tag) {
  QString option;
  for (const Preset& preset : kPresets)
    if (preset.tag == tag) option = *preset.option;
  changeScheduleOption(option, true);
}

void SettingsWindowController::changeScheduleOption(const QString& option, bool updateSettings) {
  if (updateSettings) {
    if (option.isEmpty()) {
      defaults().removeObjectForKey(kDownloadScheduleOptionKey, kAtOnce);
    } else {
      defaults().setString(option, kDownloadScheduleOptionKey, kAtOnce);
    }
  }
  auto select = [this](int tag) {
    if (QAbstractButton* cell = mPreSetMatrix->button(tag)) cell->setChecked(true);
  };
  if (option.isEmpty() || option == kOptionAnytime) {
    setCheckedDays(kAllDays);
    allDay(true);
    select(1);
  } else if (option == kOptionWeekdays) {
    setCheckedDays(kWeekdays);
    allDay(true);
    select(3);
  } else if (option == kOptionWeekends) {
    setCheckedDays(kWeekends);
    allDay(true);
    select(4);
  } else if (option == kOptionOvernight) {
    setCheckedDays(kAllDays);
    allDay(false);
    select(2);
    setPickerHour(mStartTimePicker, 22, 0);
    setPickerHour(mEndTimePicker, 5, 0);
  } else if (option == kOptionNever) {
    setCheckedDays(0);
    select(5);
    allDay(false);
  } else if (option == kOptionCustom) {
    select(6);
    setCheckedDays(int(defaults().integerForKey(kCustomDaysKey)));
    mNoDaysNote->setVisible(defaults().integerForKey(kCustomDaysKey) == 0);
    mStartTimePicker->setDateTime(dateFromReferenceSeconds(defaults().integerForKey(kStartTimeKey)));
    mEndTimePicker->setDateTime(dateFromReferenceSeconds(defaults().integerForKey(kEndTimeKey)));
    allDay(defaults().boolForKey(kAllDayKey));
    enableSubviews(mAdvancedView, true);
    mAdvancedView->setEnabled(true);
    // The pickers follow the all-day box.
    mStartTimePicker->setEnabled(!mAllDayCheck->isChecked());
    mEndTimePicker->setEnabled(!mAllDayCheck->isChecked());
    return;
  } else {
    return;
  }
  mNoDaysNote->hide();
  enableSubviews(mAdvancedView, false);
  // Composite controls (the time pickers) are disabled as a whole with their box.
  mAdvancedView->setEnabled(false);
}

// A time of day on the reference day in the computer's time zone: its seconds from the
// reference instant fit the 32 bits the service reads, and only the hour counts.
void SettingsWindowController::setPickerHour(QDateTimeEdit* picker, int hour, int minute) {
  picker->setDateTime(QDateTime(referenceDate().date(), QTime(hour, minute), Qt::LocalTime));
}

void SettingsWindowController::allDay(bool flag) {
  mAllDayCheck->setChecked(flag);
  defaults().setBool(flag, kAllDayKey, kAtOnce);
  mStartTimePicker->setEnabled(!flag);
  mEndTimePicker->setEnabled(!flag);
}

void SettingsWindowController::setCustomSchedule() {
  mPreSetMatrix->setExclusive(false);
  for (QAbstractButton* cell : mPreSetMatrix->buttons()) cell->setChecked(false);
  mPreSetMatrix->setExclusive(true);
  mPreSetMatrix->button(6)->setChecked(true);
  defaults().setString(kOptionCustom, kDownloadScheduleOptionKey, kAtOnce);
  int mask = 0;
  for (auto it = mDayChecks.cbegin(); it != mDayChecks.cend(); ++it)
    if (it.value()->isChecked()) mask |= 1 << it.key();
  defaults().setInteger(mask, kCustomDaysKey, kAtOnce);
  mNoDaysNote->setVisible(mask == 0);
  defaults().setInteger(secondsSinceReference(mStartTimePicker->dateTime()), kStartTimeKey, kAtOnce);
  defaults().setInteger(secondsSinceReference(mEndTimePicker->dateTime()), kEndTimeKey, kAtOnce);
}

void SettingsWindowController::setCheckedDays(int mask) {
  for (auto it = mDayChecks.cbegin(); it != mDayChecks.cend(); ++it) it.value()->setChecked((mask >> it.key()) & 1);
}

// ---- Advanced sheet

QString SettingsWindowController::countryName(const QString& code) {
  const QLocale::Territory territory = QLocale::codeToTerritory(code);
  return territory == QLocale::AnyTerritory ? code : QLocale::territoryToString(territory);
}

void SettingsWindowController::setAdvancedButtonsVisible(bool save, bool cancel) {
  mAdvancedSaveButton->setVisible(save);
  mAdvancedCancelButton->setVisible(cancel);
}

void SettingsWindowController::advancedPressed() {
  if (!mDomainsLoaded) {
    mDomainsLoadFailed = false;
    mDomainLoadError->hide();
    mAdvancedSpinner->show();
    mAdvancedSaveButton->hide();
  }
  safeBeginSheet(mAdvancedSheet, this, {});
  if (!mDomainsLoaded) loadDomains();
}

void SettingsWindowController::loadDomains() {
  const QString stored = platform::UserDefaults::standard().stringForKey(ServerUtil::kGeolocationCountryCodeKey);
  const QString code = stored.isEmpty() ? ServerUtil::kDefaultCountryCode : stored;
  const double start = UIConstants::now();
  QPointer<SettingsWindowController> self(this);
  getCountriesWithCountryCode(code, [self, start](const QStringList& codes) {
    if (!self) return;
    if (!codes.isEmpty()) {
      self->domainLoadComplete(codes, start);
      return;
    }
    self->getCountriesWithCountryCode(ServerUtil::kDefaultCountryCode, [self, start](const QStringList& fallback) {
      if (self) self->domainLoadComplete(fallback, start);
    });
  });
}

void SettingsWindowController::getCountriesWithCountryCode(const QString& countryCode,
                                                           CountryListSource::Completion block) {
  mCountries->getCountries(countryCode, std::move(block));
}

void SettingsWindowController::domainLoadComplete(const QStringList& countryCodes, double startTime) {
  QPointer<SettingsWindowController> self(this);
  QTimer::singleShot(UIConstants::dispatchDelayShort(startTime), this, [self, countryCodes] {
    if (!self) return;
    self->mAdvancedSpinner->hide();
    if (!countryCodes.isEmpty()) {
      self->mCountryCodesToCountries.clear();
      QStringList names;
      for (const QString& code : countryCodes) {
        const QString name = countryName(code);
        self->mCountryCodesToCountries.insert(code, name);
        if (!names.contains(name)) names << name;
      }
      std::sort(names.begin(), names.end());
      self->mLocationCombo->clear();
      self->mLocationCombo->addItems(names);
      self->mLocationCombo->setEnabled(true);
      self->selectStoredCountry();
      self->mDomainsLoaded = true;
      self->mDomainLoadError->hide();
      self->mAdvancedSaveButton->setText(localizedString(QStringLiteral("Save")));
    } else {
      self->mDomainsLoadFailed = true;
      self->mLocationCombo->setEnabled(false);
      self->mDomainLoadError->show();
      self->mAdvancedSaveButton->setText(localizedString(QStringLiteral("TryAgain")));
    }
    self->setAdvancedButtonsVisible(true, true);
  });
}

void SettingsWindowController::selectStoredCountry() {
  const QString stored = platform::UserDefaults::standard().stringForKey(ServerUtil::kGeolocationCountryCodeKey);
  if (stored.isEmpty()) return;
  const int index = mLocationCombo->findText(mCountryCodesToCountries.value(stored, countryName(stored)));
  if (index >= 0) mLocationCombo->setCurrentIndex(index);
}

void SettingsWindowController::advancedSavePressed() {
  mDomainsLoaded = false;
  mAdvancedSpinner->show();
  mAdvancedSaveButton->hide();
  if (mDomainsLoadFailed) {
    mDomainsLoadFailed = false;
    mDomainLoadError->hide();
    loadDomains();
    return;
  }
  mAdvancedCancelButton->hide();
  const QString selected = mLocationCombo->currentText();
  QString code;
  // The first code of that name, in the order of the list's codes.
  QStringList codes = mCountryCodesToCountries.keys();
  std::sort(codes.begin(), codes.end());
  for (const QString& candidate : codes) {
    if (!selected.isEmpty() && mCountryCodesToCountries.value(candidate) == selected) {
      code = candidate;
      break;
    }
  }
  DLOG_INFO("Selected country code: {}", code);
  if (code.isEmpty()) {
    defaults().removeObjectForKey(ServerUtil::kGeolocationCountryCodeKey, kAtOnce);
  } else {
    defaults().setString(code, ServerUtil::kGeolocationCountryCodeKey, kAtOnce);
  }
  endDialog(mAdvancedSheet, 1);
}

void SettingsWindowController::advancedCancelPressed() {
  selectStoredCountry();
  endDialog(mAdvancedSheet, 0);
}
