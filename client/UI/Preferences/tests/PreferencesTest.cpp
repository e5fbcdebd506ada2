// The preferences window: what each preset stores for the service, the custom schedule as the
// service's hour rule reads it back, the coupling of start-at-login and open-on-connect, and the
// country sheet against the simulator's country list (with its fallback to "US").

#include "client/UI/Preferences/ScheduleSettings.h"
#include "client/UI/Preferences/SettingsWindowController.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/LoginItemHelper.h"
#include "core/util/NonVol.h"
#include "platform/Autostart.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WholeFileFault.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace schedule_settings;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr double kScale = 0.1;

platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }

// What the service reads: the stored domain as a fresh reader sees it on disk, once the window's
// changes are written.
QVariantMap stored() {
  defaults().synchronize();
  return platform::UserDefaults(platform::UserDefaults::standardDomain()).persistentDomain();
}

// A country source that answers from a script, recording what it was asked.
class ScriptedCountries final : public CountryListSource {
 public:
  void getCountries(const QString& code, Completion completion) override {
    asked << code;
    completion(answers.isEmpty() ? QStringList() : answers.takeFirst());
  }
  QStringList asked;
  QList<QStringList> answers;
};

class PreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.runAsInstalled();
    client_settings::registerDefaultSettings();
    for (const QString& key : {kDownloadScheduleOptionKey, kCustomDaysKey, kStartTimeKey, kEndTimeKey, kAllDayKey,
                               kOpenApplicationOnDeviceConnectionKey, ServerUtil::kGeolocationCountryCodeKey})
      defaults().removeObjectForKey(key);
    LoginItemHelper::setStartAtLogin(false);
  }
  std::unique_ptr<SettingsWindowController> open() {
    return std::make_unique<SettingsWindowController>(nullptr, countries);
  }
  int days(SettingsWindowController& w) const {
    int mask = 0;
    for (int d = 0; d < 7; ++d)
      if (w.dayCheck(d)->isChecked()) mask |= 1 << d;
    return mask;
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  std::shared_ptr<ScriptedCountries> countries = std::make_shared<ScriptedCountries>();
};

TEST_F(PreferencesTest, NoStoredOptionShowsAnytime) {
  auto w = open();
  EXPECT_EQ(w->preSetMatrix()->checkedId(), 1);
  EXPECT_EQ(days(*w), 127);
  EXPECT_TRUE(w->allDayCheck()->isChecked());
  EXPECT_FALSE(w->dayCheck(1)->isEnabled()) << "custom controls are off for presets";
  EXPECT_FALSE(stored().contains(kDownloadScheduleOptionKey)) << "showing stores nothing";
  EXPECT_EQ(w->visibleTab(), w->generalView());
  EXPECT_EQ(w->windowTitle(), "Dodoze Ostrel Preferences");
}

TEST_F(PreferencesTest, TheTabsKeepTheWindowsMargins) {
  auto w = open();
  w->show();
  w->adjustSize();
  int tabs = 0;
  for (QToolButton* tab : w->findChildren<QToolButton*>()) {
    if (!tab->isVisible() || !tab->defaultAction() || !tab->defaultAction()->isCheckable()) continue;
    ++tabs;
    const QRect frame(tab->mapTo(w.get(), QPoint(0, 0)), tab->size());
    EXPECT_GE(frame.left(), 12) << qPrintable(tab->text()) << " sits against the window's left edge";
    EXPECT_GE(frame.top(), 8) << qPrintable(tab->text()) << " sits against the window's top edge";
  }
  EXPECT_EQ(tabs, 2);
  // The first tab lines up with the content under it.
  const QWidget* general = w->generalView();
  const int contentLeft = general->mapTo(w.get(), QPoint(0, 0)).x();
  for (QToolButton* tab : w->findChildren<QToolButton*>()) {
    if (tab->defaultAction() && tab->defaultAction()->objectName() == "generalToolbarItem") {
      EXPECT_LE(std::abs(tab->mapTo(w.get(), QPoint(0, 0)).x() - contentLeft), 8);
    }
  }
}

// By keys: Tab reaches both tabs (read as page tabs) and both check boxes once the second can be
// used; Space on a tab shows its page.
TEST_F(PreferencesTest, TabReachesBothTabsAndBothBoxes) {
  auto w = open();
  w->show();
  QApplication::setActiveWindow(w.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  auto* autoStart = w->findChild<QCheckBox*>(QStringLiteral("autoStartCheckbox"));
  auto* onConnect = w->findChild<QCheckBox*>(QStringLiteral("autoLaunchWithDeviceCheckbox"));
  ASSERT_TRUE(autoStart && onConnect);
  if (!autoStart->isChecked()) autoStart->click();
  ASSERT_TRUE(onConnect->isEnabled());
  QList<PageTabButton*> tabs = w->findChildren<PageTabButton*>();
  ASSERT_EQ(tabs.size(), 2);
  const QList<QWidget*> order = keyboard_walk::tabOrder(w.get());
  for (QWidget* control : {static_cast<QWidget*>(tabs[0]), static_cast<QWidget*>(tabs[1]),
                           static_cast<QWidget*>(autoStart), static_cast<QWidget*>(onConnect)})
    EXPECT_TRUE(order.contains(control)) << control->objectName().toStdString() << " "
                                         << control->metaObject()->className();
  for (PageTabButton* tab : tabs) EXPECT_EQ(accessible_roles::roleOf(tab), QAccessible::PageTab);
  PageTabButton* schedule = tabs[0]->defaultAction()->objectName() == "scheduleToolbarItem" ? tabs[0] : tabs[1];
  ASSERT_TRUE(keyboard_walk::tabTo(w.get(), schedule));
  QTest::keyClick(schedule, Qt::Key_Space);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return w->scheduleView()->isVisible(); }));
}

TEST_F(PreferencesTest, PresetsStoreTheirKeys) {
  struct Case {
    int tag;
    QString option;
    int shownDays;
    bool allDay;
  };
  const Case cases[] = {{2, kOptionOvernight, 127, false},
                        {3, kOptionWeekdays, 62, true},
                        {4, kOptionWeekends, 65, true},
                        {5, kOptionNever, 0, false},
                        {1, kOptionAnytime, 127, true}};
  auto w = open();
  for (const Case& c : cases) {
    w->preSetMatrix()->button(c.tag)->click();
    const QVariantMap domain = stored();
    EXPECT_EQ(domain.value(kDownloadScheduleOptionKey).toString(), c.option);
    EXPECT_EQ(domain.value(kAllDayKey).toBool(), c.allDay) << c.option.toStdString();
    EXPECT_FALSE(domain.contains(kCustomDaysKey)) << "presets leave the custom days alone";
    EXPECT_EQ(days(*w), c.shownDays) << c.option.toStdString();
    EXPECT_EQ(w->startTimePicker()->isEnabled(), false);
    // Read back by a new window.
    auto again = open();
    EXPECT_EQ(again->preSetMatrix()->checkedId(), c.tag);
  }
  // Overnight shows 22:00 to 05:00, on a day whose seconds fit the 32 bits the service reads.
  w->preSetMatrix()->button(2)->click();
  EXPECT_EQ(w->startTimePicker()->dateTime().time(), QTime(22, 0));
  EXPECT_EQ(w->endTimePicker()->dateTime().time(), QTime(5, 0));
  const qint64 start = secondsSinceReference(w->startTimePicker()->dateTime());
  EXPECT_EQ(qint64(qint32(start)), start);
}

// The service's hour rule for a custom schedule (downloads allowed at hour h of a day whose bit
// is set), applied to what the window stored.
bool serviceAllows(const QVariantMap& domain, int weekday, int hour) {
  if (domain.value(kDownloadScheduleOptionKey).toString() != kOptionCustom) return false;
  if (!((qint32(domain.value(kCustomDaysKey).toLongLong()) >> weekday) & 1)) return false;
  if (domain.value(kAllDayKey).toBool()) return true;
  const int s = dateFromReferenceSeconds(qint32(domain.value(kStartTimeKey).toLongLong())).time().hour();
  const int e = dateFromReferenceSeconds(qint32(domain.value(kEndTimeKey).toLongLong())).time().hour();
  return s < e ? (hour >= s && hour < e) : !(hour < s && hour >= e);
}

TEST_F(PreferencesTest, CustomWindowIsStoredAsTheServiceReadsIt) {
  auto w = open();
  w->preSetMatrix()->button(6)->click();
  EXPECT_EQ(days(*w), 0) << "no custom days stored yet";
  EXPECT_TRUE(w->dayCheck(0)->isEnabled());
  w->dayCheck(1)->click();  // Monday
  w->dayCheck(6)->click();  // Saturday
  EXPECT_EQ(stored().value(kCustomDaysKey).toInt(), (1 << 1) | (1 << 6));
  w->allDayCheck()->click();  // off: the window applies
  w->allDayCheck()->click();
  w->allDayCheck()->click();
  ASSERT_FALSE(w->allDayCheck()->isChecked());
  EXPECT_TRUE(w->startTimePicker()->isEnabled());
  const QDate day = QDate::currentDate();
  w->startTimePicker()->setDateTime(QDateTime(day, QTime(22, 30)));
  w->endTimePicker()->setDateTime(QDateTime(day, QTime(5, 15)));
  w->setCustomSchedule();
  const QVariantMap domain = stored();
  EXPECT_EQ(domain.value(kDownloadScheduleOptionKey).toString(), kOptionCustom);
  EXPECT_EQ(domain.value(kStartTimeKey).toLongLong(),
            QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).secsTo(QDateTime(day, QTime(22, 30))));
  for (int hour = 0; hour < 24; ++hour) {
    EXPECT_EQ(serviceAllows(domain, 1, hour), hour >= 22 || hour <= 4) << hour;
    EXPECT_FALSE(serviceAllows(domain, 2, hour)) << "Tuesday is off";
  }
  // Start and end in the same hour allow the whole day.
  w->endTimePicker()->setDateTime(QDateTime(day, QTime(22, 45)));
  w->setCustomSchedule();
  for (int hour = 0; hour < 24; ++hour) EXPECT_TRUE(serviceAllows(stored(), 6, hour)) << hour;
  // A new window shows the stored custom schedule.
  auto again = open();
  EXPECT_EQ(again->preSetMatrix()->checkedId(), 6);
  EXPECT_EQ(days(*again), (1 << 1) | (1 << 6));
  EXPECT_EQ(again->startTimePicker()->dateTime().time(), QTime(22, 30));
  EXPECT_FALSE(again->allDayCheck()->isChecked());
  ostrel::uitest::saveSnapshot(again.get(), QStringLiteral("preferences-general"));
  const QSize general = again->size();
  again->schedulePressed();
  QApplication::processEvents();
  EXPECT_EQ(again->visibleTab(), again->scheduleView());
  // The window keeps its title and its size whichever tab shows.
  EXPECT_EQ(again->windowTitle(), "Dodoze Ostrel Preferences");
  EXPECT_EQ(again->size(), general);
  ostrel::uitest::saveSnapshot(again.get(), QStringLiteral("preferences-schedule"));
}

TEST_F(PreferencesTest, StartAtLoginAndOpenOnConnectGoTogether) {
  // Registered as the service treats a missing value.
  EXPECT_TRUE(defaults().boolForKey(kOpenApplicationOnDeviceConnectionKey));
  LoginItemHelper::setStartAtLogin(true);
  ASSERT_TRUE(LoginItemHelper::willStartAtLogin());
  auto w = open();
  EXPECT_TRUE(w->autoStartCheckbox()->isChecked());
  EXPECT_TRUE(w->autoLaunchWithDeviceCheckbox()->isChecked());
  EXPECT_TRUE(w->autoLaunchWithDeviceCheckbox()->isEnabled());

  w->autoStartCheckbox()->click();  // off
  EXPECT_FALSE(LoginItemHelper::willStartAtLogin());
  EXPECT_FALSE(w->autoLaunchWithDeviceCheckbox()->isChecked());
  EXPECT_FALSE(w->autoLaunchWithDeviceCheckbox()->isEnabled());
  EXPECT_EQ(stored().value(kOpenApplicationOnDeviceConnectionKey), QVariant(false));

  // A click on the label works like one on the box.
  QTest::mouseClick(w->autoStartLabel(), Qt::LeftButton);
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
  // The entry written names the service as the program the desktop checks before it starts it.
  EXPECT_EQ(platform::Autostart::tryExecPath(LoginItemHelper::loginItemId()), LoginItemHelper::serviceURL());
  EXPECT_TRUE(w->autoLaunchWithDeviceCheckbox()->isEnabled());
  EXPECT_FALSE(w->autoLaunchWithDeviceCheckbox()->isChecked()) << "enabled again, but left off";
  QTest::mouseClick(w->autoLaunchLabel(), Qt::LeftButton);
  EXPECT_EQ(stored().value(kOpenApplicationOnDeviceConnectionKey), QVariant(true));

  // By keys: the box has its label's text as its name, and Space turns it off and on.
  EXPECT_EQ(w->autoStartCheckbox()->accessibleName(), w->autoStartLabel()->text());
  EXPECT_EQ(w->autoLaunchWithDeviceCheckbox()->accessibleName(), w->autoLaunchLabel()->text());
  QTest::keyClick(w->autoStartCheckbox(), Qt::Key_Space);
  EXPECT_FALSE(LoginItemHelper::willStartAtLogin());
  QTest::keyClick(w->autoStartCheckbox(), Qt::Key_Space);
  EXPECT_TRUE(LoginItemHelper::willStartAtLogin());
  QTest::keyClick(w->autoLaunchWithDeviceCheckbox(), Qt::Key_Space);
  EXPECT_EQ(stored().value(kOpenApplicationOnDeviceConnectionKey), QVariant(true));

  // Without the login item the box is disabled but shows what is stored.
  LoginItemHelper::setStartAtLogin(false);
  auto again = open();
  EXPECT_FALSE(again->autoStartCheckbox()->isChecked());
  EXPECT_TRUE(again->autoLaunchWithDeviceCheckbox()->isChecked());
  EXPECT_FALSE(again->autoLaunchWithDeviceCheckbox()->isEnabled());
  // Its name greys with it, in a colour of its own: a disabled box reads as one.
  QLabel* name = again->autoLaunchLabel();
  EXPECT_FALSE(name->isEnabled());
  EXPECT_NE(name->palette().color(QPalette::Disabled, name->foregroundRole()),
            name->palette().color(QPalette::Active, name->foregroundRole()));
  EXPECT_TRUE(again->autoStartLabel()->isEnabled());
  ostrel::uitest::saveSnapshot(again.get(), QStringLiteral("preferences-open-on-connect-disabled"));
  again->autoStartCheckbox()->click();
  EXPECT_TRUE(name->isEnabled()) << "enabled again with its box";
}

// The file as the service reads it when a device connects or a web request starts, right after the
// window stored a setting: the defaults' own thread is held at its sync of an earlier write, so
// only a write the window made at once can have put it there; no sync to the disk is the
// interface's.
TEST_F(PreferencesTest, TheServiceFindsEachSettingInTheFileAsSoonAsTheWindowStoresIt) {
  const auto fromTheFile = [] {
    return platform::UserDefaults(platform::UserDefaults::standardDomain()).persistentDomain();
  };
  LoginItemHelper::setStartAtLogin(true);
  ostrel::test::WholeFileSyncs syncs(defaults().filePath(), true);
  defaults().setString(QStringLiteral("earlier"), QStringLiteral("unrelated_setting"));
  ASSERT_TRUE(syncs.waitUntilHeld());
  countries->answers = {{"US", "DE"}};
  auto w = open();
  w->show();
  w->autoLaunchWithDeviceCheckbox()->click();  // off
  EXPECT_EQ(fromTheFile().value(kOpenApplicationOnDeviceConnectionKey), QVariant(false));
  w->autoLaunchWithDeviceCheckbox()->click();  // on again
  EXPECT_EQ(fromTheFile().value(kOpenApplicationOnDeviceConnectionKey), QVariant(true));
  w->advancedPressed();
  ASSERT_TRUE(waitUntil([&] { return w->domainsLoaded(); }, 5s));
  w->locationCombo()->setCurrentText(SettingsWindowController::countryName("DE"));
  w->advancedSaveButton()->click();
  EXPECT_EQ(fromTheFile().value(ServerUtil::kGeolocationCountryCodeKey).toString(), "DE");
  syncs.goOn();
  defaults().synchronize();
  EXPECT_EQ(stored().value(ServerUtil::kGeolocationCountryCodeKey).toString(), "DE");
  EXPECT_EQ(stored().value(QStringLiteral("unrelated_setting")).toString(), "earlier");
  for (const std::thread::id& thread : syncs.threads()) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST_F(PreferencesTest, CountrySheetFallsBackToUsAndSavesTheChoice) {
  defaults().setString(QStringLiteral("JP"), ServerUtil::kGeolocationCountryCodeKey);
  countries->answers = {{}, {"US", "DE", "FR", "DE"}};
  auto w = open();
  w->show();
  w->advancedPressed();
  ASSERT_TRUE(waitUntil([&] { return w->domainsLoaded(); }, 5s));
  EXPECT_EQ(countries->asked, QStringList({"JP", "US"}));
  EXPECT_EQ(w->locationCombo()->count(), 3) << "each country once";
  EXPECT_TRUE(w->advancedSaveButton()->isVisibleTo(w->advancedSheet()));
  EXPECT_EQ(w->advancedSaveButton()->text(), "Save");
  // The stored code is not in the list: nothing of it selected; choose Germany and save.
  w->locationCombo()->setCurrentText(SettingsWindowController::countryName("DE"));
  w->advancedSaveButton()->click();
  EXPECT_EQ(stored().value(ServerUtil::kGeolocationCountryCodeKey).toString(), "DE");
  EXPECT_FALSE(w->domainsLoaded());
  // Opened again: loaded anew; neither button shows until the load ends.
  countries->answers = {{"DE", "US"}};
  w->advancedPressed();
  EXPECT_FALSE(w->advancedSaveButton()->isVisibleTo(w->advancedSheet()));
  EXPECT_FALSE(w->advancedCancelButton()->isVisibleTo(w->advancedSheet()));
  ASSERT_TRUE(waitUntil([&] { return w->domainsLoaded(); }, 5s));
  EXPECT_EQ(w->locationCombo()->currentText(), SettingsWindowController::countryName("DE"));
  // Cancel drops an unsaved choice.
  w->locationCombo()->setCurrentText(SettingsWindowController::countryName("US"));
  w->advancedCancelPressed();
  EXPECT_EQ(w->locationCombo()->currentText(), SettingsWindowController::countryName("DE"));
  EXPECT_EQ(stored().value(ServerUtil::kGeolocationCountryCodeKey).toString(), "DE");
  // A name that is not listed removes the stored code.
  w->advancedPressed();
  w->locationCombo()->setCurrentText(QStringLiteral("Atlantis"));
  w->advancedSavePressed();
  EXPECT_FALSE(stored().contains(ServerUtil::kGeolocationCountryCodeKey));
}

TEST_F(PreferencesTest, FailedCountryLoadOffersTryAgain) {
  countries->answers = {{}, {}};
  auto w = open();
  w->advancedPressed();
  ASSERT_TRUE(waitUntil([&] { return w->domainsLoadFailed(); }, 5s));
  EXPECT_TRUE(waitUntil([&] { return w->advancedSaveButton()->text() == "Try Again"; }));
  EXPECT_TRUE(w->domainLoadError()->isVisibleTo(w->advancedSheet()));
  countries->answers = {{"FR"}};
  w->advancedSaveButton()->click();
  ASSERT_TRUE(waitUntil([&] { return w->domainsLoaded(); }, 5s));
  EXPECT_EQ(countries->asked, QStringList({"US", "US", "US"}));
}

// The program's own source against the simulator: an empty list for the stored code, then the
// list of the "US" request.
TEST_F(PreferencesTest, GeolocationCountriesFromTheSimulator) {
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  {
    QNetworkAccessManager manager;
    QNetworkRequest request(simulator.url("/_sim/script"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QJsonObject script{
        {"method", "GET"}, {"path", "/geolocation/countries"}, {"status", 200}, {"body", "{\"countries\":[]}"}};
    QNetworkReply* reply = manager.post(request, QJsonDocument(script).toJson());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 204);
    delete reply;
  }
  defaults().setString(QStringLiteral("CN"), ServerUtil::kGeolocationCountryCodeKey);
  SettingsWindowController window(nullptr, std::make_shared<GeolocationCountrySource>());
  window.advancedPressed();
  ASSERT_TRUE(waitUntil([&] { return window.domainsLoaded() || window.domainsLoadFailed(); }, 10s));
  EXPECT_TRUE(window.domainsLoaded());
  EXPECT_TRUE(window.countryCodesToCountries().contains("US"));
  EXPECT_EQ(window.locationCombo()->currentText(), SettingsWindowController::countryName("CN"));
  QFile::remove(NonVol::overridesPath());
  ServerUtil::resetOverrides();
}

}  // namespace
