// The small helpers every page uses: palette, texts by key, strings and rich text, dates, widget
// pinning and enabling, delayed work and minimum display times, the shared active and pending
// item, the process table with the MTP and ANT guards, and the network-time client.

#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/AntProcessUtilities.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/MtpGuard.h"
#include "client/UI/Util/ScreenHelper.h"
#include "client/UI/Util/SntpClient.h"
#include "client/Util/Colors.h"
#include "client/Util/DelayedDispatch.h"
#include "client/Util/MinimumTimeRequest.h"
#include "client/Util/PairContainer.h"
#include "client/Util/ShownDates.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Shared/Query/WebOrigin.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QVBoxLayout>
#include <cstdlib>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

TEST(Colors, OnePaletteWithItsSharedValues) {
  const Colors& colors = Colors::sharedInstance();
  EXPECT_EQ(&colors, &Colors::sharedInstance());
  EXPECT_EQ(colors.darkBlue, QColor(0x13, 0x45, 0x61));
  EXPECT_EQ(colors.superBarHighlightColor, QColor(0x29, 0x98, 0xEC));
  const std::pair<QColor, QColor> sameValue[] = {
      {colors.buttonRed, colors.red},
      {colors.watchColor, colors.darkBlue},
      {colors.appColor, colors.blue},
      {colors.myMusicCapacityColor, colors.darkBlue},
      {colors.musicAppsCapacityColor, colors.blue},
      {colors.otherCapacityColor, colors.musicColor},
      {colors.selectedColor, colors.widgetColor},
  };
  for (const auto& [a, b] : sameValue) EXPECT_EQ(a.rgba(), b.rgba());
  EXPECT_EQ(colors.lightGrey.alpha(), 255);
}

TEST(Texts, LookupFallsBackToEnglishThenReplacementThenKey) {
  ostrel::uitest::UiTestEnvironment env;
  env.useStrings({{"Known", "Known text"}});
  EXPECT_EQ(localizedString("Known"), "Known text");
  EXPECT_EQ(localizedString("Known", "replacement"), "Known text");
  EXPECT_EQ(localizedString("Missing", "replacement"), "replacement");
  EXPECT_EQ(localizedString("Missing", ""), "Missing");
  EXPECT_EQ(localizedString("Missing"), "Missing");
}

// Each place is filled once, left to right; what an argument brings in stays as it came (a device
// named "A %@ B" keeps its name, and fills no later place).
TEST(Texts, PlacesAreFilledOnceLeftToRight) {
  struct Case {
    const char* format;
    QStringList arguments;
    const char* filled;
  };
  const Case cases[] = {
      {"plain", {}, "plain"},
      {"plain", {"unused"}, "plain"},
      {"%@ on %@ of %@", {"map", "device", "account"}, "map on device of account"},
      {"Sent %d of %d files", {"2", "5"}, "Sent 2 of 5 files"},
      {"%@: %ld, %lu, %u, %i", {"n", "1", "2", "3", "4"}, "n: 1, 2, 3, 4"},
      {"Serial %@", {"A %@ B"}, "Serial A %@ B"},
      {"%@ and %@", {"A %@ B", "C"}, "A %@ B and C"},
      {"%@%@", {"%@", "x"}, "%@x"},
      {"%@ and %@", {"one"}, "one and "},
      {"%@ then %@", {}, " then "},
      {"%@", {"one", "two"}, "one"},
      {"100% sure, %@", {"yes"}, "100% sure, yes"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fillPlaceholders(QString::fromLatin1(c.format), c.arguments), QString::fromLatin1(c.filled)) << c.format;
  }
  ostrel::uitest::UiTestEnvironment env;
  env.useStrings({{"SerialNumberFormat", "Serial number: %@"}});
  EXPECT_EQ(fillText(QStringLiteral("SerialNumberFormat"), {QStringLiteral("%@1")}), "Serial number: %@1");
}

// The shipped texts hold only the places fillPlaceholders fills: no numbered ("%1$@") or other
// ("%s", "%f") forms that would be shown as they are.
TEST(Texts, ShippedTableHoldsOnlyPlacesThatAreFilled) {
  const auto table = platform::Bundle::parseStrings(QString::fromUtf8(
      ostrel::test::readFile(ostrel::test::binaryDir() + "/share/dodoze-ostrel/en.lproj/DodozeOstrel.strings")));
  static const QRegularExpression other(QStringLiteral("%(?!@|l?d|l?u|i)[0-9$a-zA-Z]"));
  for (auto it = table.cbegin(); it != table.cend(); ++it)
    EXPECT_FALSE(other.match(it.value()).hasMatch()) << it.key().toStdString() << ": " << it.value().toStdString();
}

// One origin check for every web view and sign-in page: scheme and host without regard to case,
// the port with its scheme's own when none is written.
TEST(WebOrigin, SameSchemeHostAndPort) {
  struct Case {
    const char* address;
    const char* other;
    bool same;
  };
  const Case cases[] = {
      {"https://apps.dodoze.com/en_GB/help", "https://apps.dodoze.com/", true},
      {"https://APPS.Dodoze.com/", "https://apps.dodoze.com/", true},
      {"HTTPS://apps.dodoze.com/", "https://apps.dodoze.com/", true},
      {"https://apps.dodoze.com:443/", "https://apps.dodoze.com/", true},
      {"http://127.0.0.1:80/", "http://127.0.0.1/", true},
      {"http://127.0.0.1:8443/", "https://127.0.0.1:8443/", false},  // the scheme counts too
      {"http://apps.dodoze.com:443/", "https://apps.dodoze.com/", false},
      {"https://apps.dodoze.com:8443/", "https://apps.dodoze.com/", false},
      {"https://apps.dodoze.com.evil.example/", "https://apps.dodoze.com/", false},
      {"https://evil.example/?apps.dodoze.com", "https://apps.dodoze.com/", false},
      {"file:///etc/passwd", "file:///etc/hosts", false},  // no host, no origin
      {"", "", false},
  };
  for (const Case& c : cases) {
    const QUrl address(QString::fromLatin1(c.address));
    const QUrl other(QString::fromLatin1(c.other));
    EXPECT_EQ(isSameOrigin(address, other), c.same) << c.address << " / " << c.other;
    EXPECT_EQ(isSameOrigin(other, address), c.same) << c.other << " / " << c.address;
  }
}

// Every wizard page titles its step the one way; a page shown without a wizard counts as the
// step it names.
TEST(Texts, StepTitlesCountFromOne) {
  struct Wizard final : WizardDelegate {
    void navigateToNextStep() override {}
    void insertAndNavigateToPage(QWidget*) override {}
    void cancelWizard() override {}
    bool isFinalStep() const override { return false; }
    int currentStep() const override { return 1; }
    int totalSteps() const override { return 3; }
  } wizard;
  ostrel::uitest::UiTestEnvironment env;
  env.useStrings({{"StepTitleFormat", "Step %@ of %@: %@"}});
  EXPECT_EQ(stepTitle(&wizard, QStringLiteral("Copy")), "Step 2 of 3: Copy");
  EXPECT_EQ(stepTitle(nullptr, QStringLiteral("Copy")), "Step 1 of 1: Copy");
  EXPECT_EQ(stepTitle(nullptr, QStringLiteral("Copy"), 2, 2), "Step 2 of 2: Copy");
  EXPECT_EQ(stepTitle(4, 5, QStringLiteral("A %@ B")), "Step 4 of 5: A %@ B");
}

TEST(Texts, ShippedTableHoldsTheShellsKeys) {
  const auto table = platform::Bundle::parseStrings(QString::fromUtf8(
      ostrel::test::readFile(ostrel::test::binaryDir() + "/share/dodoze-ostrel/en.lproj/DodozeOstrel.strings")));
  for (const char* key : {"MenuItemAbout", "MenuItemOstrelHelp", "WaitedTooLongForService", "QuitConfirmTitle",
                          "DontQuit", "AndroidFileTransferMustCloseHeader", "AntStickInUseBodyUnknownApp",
                          "InternetLost", "EnvironmentWarning", "GetStarted", "WelcomeFirstTimeBody",
                          "LicenseAgreements", "EulaReview", "Accept", "Cancel", "JustNow", "TodayAt"}) {
    EXPECT_FALSE(table.value(QString::fromLatin1(key)).isEmpty()) << key;
  }
}

// Each key of the shipped table is defined once: a second definition silently replaces the first,
// so one of two texts is never shown where its writer meant it.
TEST(Texts, ShippedTableDefinesEachKeyOnce) {
  const QString table = QString::fromUtf8(
      ostrel::test::readFile(ostrel::test::binaryDir() + "/share/dodoze-ostrel/en.lproj/DodozeOstrel.strings"));
  static const QRegularExpression definition(QStringLiteral("^\"([^\"]+)\"\\s*="), QRegularExpression::MultilineOption);
  QSet<QString> seen;
  QStringList twice;
  for (auto it = definition.globalMatch(table); it.hasNext();) {
    const QString key = it.next().captured(1);
    if (seen.contains(key)) twice << key;
    seen.insert(key);
  }
  EXPECT_GT(seen.size(), 1000);
  EXPECT_TRUE(twice.isEmpty()) << twice.join(QStringLiteral(", ")).toStdString();
}

TEST(Strings, TruncationAndMarkup) {
  EXPECT_EQ(stringByTruncatingToLength("Hello World", 6), "Hello...");  // the space at the cut goes
  EXPECT_EQ(stringByTruncatingToLength("Hello!", 6), "Hello!");
  EXPECT_EQ(stringByTruncatingToLength("\tab cd", 3), "ab...");
  EXPECT_EQ(stringByStrippingHTMLAndWhitespace("<br>\n<p>Read <b>this</b> &amp; that</p>\n<br>"), "Read this & that");
  EXPECT_EQ(stringByStrippingHTML(""), "");
  const QString link = hyperlinkFromString("Terms & more", "https://a.example/?a=1&b=2", QFont(), Qt::blue, true, 0, 5);
  EXPECT_EQ(stringByStrippingHTML(link), "Terms & more");
  EXPECT_TRUE(link.contains("href=\"https://a.example/?a=1&amp;b=2\""));
  QString html;
  appendStringWithHyperlink(html, "one", "https://a.example/1", QFont(), Qt::blue, false);
  appendStringWithHyperlink(html, "two", "https://a.example/2", QFont(), Qt::blue, false);
  EXPECT_EQ(stringByStrippingHTML(html), "one two");
  QImage big(64, 40, QImage::Format_ARGB32);
  big.fill(Qt::red);
  EXPECT_TRUE(attributedStringWithImage(big).contains("width=\"15\" height=\"15\""));
}

TEST(Dates, RelativeTexts) {
  ostrel::uitest::UiTestEnvironment env;
  const QDateTime now = QDateTime::currentDateTime();
  EXPECT_EQ(date_utilities::formattedString(now.addSecs(-59), now), "Just now");
  EXPECT_EQ(date_utilities::formattedString(now.addSecs(3600), now), "Just now");
  const QDateTime earlierToday(now.date(), QTime(0, 0, 30));
  if (earlierToday.secsTo(now) > 61) {
    EXPECT_TRUE(date_utilities::formattedString(earlierToday, now).startsWith("Today at "));
  }
  EXPECT_EQ(date_utilities::formattedString(now.addDays(-1), now), date_utilities::fullString(now.addDays(-1)));
  EXPECT_TRUE(date_utilities::isBetweenDate(now, now, now.addSecs(1)));
  EXPECT_TRUE(date_utilities::isBetweenDate(now.addSecs(1), now, now.addSecs(1)));
  EXPECT_FALSE(date_utilities::isBetweenDate(now.addSecs(2), now, now.addSecs(1)));
}

// Every date the pages show is in one style, the desktop's: the day in its medium style ("16 Dec
// 2026" here, "Dec 16, 2026" in the US), the time of day to the minute (no seconds), so "Last
// checked", a subscription's end and a map's expiry read alike.
TEST(Dates, OneStyleForEveryShownDate) {
  ostrel::uitest::UiTestEnvironment env;
  const QDateTime when(QDate(2026, 12, 16), QTime(11, 2, 3));
  const QLocale before;
  const struct {
    const char* locale;
    const char* day;
  } cases[] = {{"C", "16 Dec 2026"},
               {"en_GB", "16 Dec 2026"},
               {"en_US", "Dec 16, 2026"},
               {"de_DE", "16. Dez. 2026"},
               {"fr_FR", "16 d\u00e9c. 2026"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    EXPECT_EQ(date_utilities::dayString(when), QString::fromUtf8(c.day));
    EXPECT_FALSE(date_utilities::dayFormat(QLocale()).contains(QLatin1String("ddd"))) << "no weekday";
  }
  QLocale::setDefault(before);
  EXPECT_EQ(date_utilities::dayString(when), QStringLiteral("16 Dec 2026"));
  const QString full = date_utilities::fullString(when);
  EXPECT_TRUE(full.startsWith(date_utilities::dayString(when) + QLatin1Char(' '))) << full.toStdString();
  EXPECT_FALSE(full.contains(QLatin1String(":03"))) << full.toStdString();
  EXPECT_FALSE(date_utilities::todayString(when).contains(QLatin1String(":03")));
}

TEST(Widgets, PinningReplacesTheFirstChildOnly) {
  QWidget container;
  auto* first = new QLabel("first", &container);
  auto* other = new QLabel("other", &container);
  EXPECT_TRUE(setAndPinSubview(&container, first));
  QLayout* layout = container.layout();
  ASSERT_NE(layout, nullptr);
  EXPECT_FALSE(setAndPinSubview(&container, first)) << "already pinned: nothing changes";
  EXPECT_EQ(layout->count(), 1);
  EXPECT_TRUE(setAndPinSubview(&container, other));
  EXPECT_EQ(layout->count(), 1);
  EXPECT_EQ(layout->itemAt(0)->widget(), other);
  EXPECT_FALSE(first->isVisibleTo(&container));
  EXPECT_EQ(first->parentWidget(), &container);
  container.resize(300, 200);
  container.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(other->geometry(), container.rect());
}

TEST(Widgets, EnablingATreeChangesLeavesOnly) {
  QWidget root;
  auto* box = new QGroupBox(&root);
  auto* field = new QLineEdit(box);
  auto* check = new QCheckBox(&root);
  enableSubviews(&root, false);
  EXPECT_FALSE(field->isEnabled());
  EXPECT_FALSE(check->isEnabled());
  EXPECT_TRUE(box->isEnabled());
  enableSubviews(&root, true);
  EXPECT_TRUE(field->isEnabled());
}

TEST(Images, FlipAndScreenFiles) {
  QImage image(4, 1, QImage::Format_ARGB32);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Qt::red);
  EXPECT_EQ(flipImage(image).pixelColor(3, 0), QColor(Qt::red));
  EXPECT_TRUE(scaleGifPath("refresh", 2.0).endsWith("/refresh@2x.gif"));
  EXPECT_TRUE(scaleGifPath("refresh", 1.0).endsWith("/refresh.gif"));
  EXPECT_TRUE(scaleGifPath("refresh", 3.0).endsWith("/refresh.gif"));
  EXPECT_EQ(ScreenHelper::retinaDisplay(), qGuiApp->primaryScreen()->devicePixelRatio() >= 2.0);
  const PairContainer pair(QVariant(7), QVariant());
  EXPECT_EQ(pair.firstObject().toInt(), 7);
  EXPECT_FALSE(pair.secondObject().isValid());
}

TEST(Timing, MinimumDisplayDelays) {
  const double now = UIConstants::now();
  EXPECT_NEAR(UIConstants::dispatchDelayShort(now - 0.2), 300, 15);
  EXPECT_NEAR(UIConstants::dispatchDelayLong(now - 0.2), 1800, 15);
  EXPECT_EQ(UIConstants::dispatchDelayShort(now - 3), 0);
  EXPECT_EQ(UIConstants::dispatchDelayLong(now - 3), 0);
}

TEST(Timing, DelayedDispatch) {
  DelayedDispatch delayed;
  int runs = 0;
  QStringList ran;
  delayed.startWithDelay(0, [&] { ran << "at once"; });
  EXPECT_EQ(ran, QStringList{"at once"});
  EXPECT_TRUE(delayed.started() && delayed.dispatched());
  delayed.cancel();
  EXPECT_FALSE(delayed.started() || delayed.dispatched());

  // Two starts within the delay: only the second work runs, one delay after the second start.
  QElapsedTimer clock;
  clock.start();
  qint64 ranAt = 0;
  delayed.startWithDelay(0.1, [&] { ran << "first"; });
  const qint64 secondStart = clock.elapsed();
  delayed.startWithDelay(0.1, [&] {
    ++runs;
    ranAt = clock.elapsed();
  });
  EXPECT_TRUE(delayed.started());
  EXPECT_FALSE(delayed.dispatched());
  ASSERT_TRUE(waitUntil([&] { return runs == 1; }, 2s));
  EXPECT_GE(ranAt - secondStart, 95);
  ASSERT_TRUE(ostrel::uitest::timersDueWithin(0.1));  // the first start's time has come too
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(ran.contains("first"));

  // Cancelled before the delay ends: never runs.
  delayed.startWithDelay(0.05, [&] { ++runs; });
  delayed.cancel();
  ASSERT_TRUE(ostrel::uitest::timersDueWithin(0.05));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(delayed.started() || delayed.dispatched());
}

TEST(Timing, MinimumTimeRequestWaitsForFailuresToo) {
  ostrel::test::Simulator simulator;
  ASSERT_TRUE(simulator.isRunning());
  struct Query : ServerRequestDelegate {
    explicit Query(QUrl u) : url(std::move(u)) {}
    std::optional<URLRequest> createRequest(Error*) override { return URLRequest(url); }
    QUrl url;
  };
  QElapsedTimer clock;
  clock.start();
  std::optional<qint64> doneAt;
  std::optional<Error> failure;
  performAsyncRequestWithMinimumTime(ServerRequest::create(std::make_shared<Query>(simulator.url("/no-such-route"))),
                                     0.5, [&](const std::any&, const std::optional<Error>& error) {
                                       failure = error;
                                       doneAt = clock.elapsed();
                                     });
  ASSERT_TRUE(waitUntil([&] { return doneAt.has_value(); }, 5s));
  EXPECT_TRUE(failure.has_value());
  EXPECT_GE(*doneAt, 495);
}

class SharedItemsTest : public ::testing::Test {
 protected:
  void SetUp() override { ServiceClient::setShared(&fake); }
  void TearDown() override { ServiceClient::setShared(nullptr); }
  platform::NotificationObserver watch(const char* name) {
    return platform::NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(name),
                                                                     [this, name](const platform::Notification& n) {
                                                                       seen << QString::fromLatin1(name);
                                                                       objects << n.object.toMap();
                                                                     });
  }
  static ClientDevicePtr device(quint32 unitID) {
    ClientDevice::Fields fields;
    fields.unitID = unitID;
    return std::make_shared<const ClientDevice>(fields);
  }
  FakeIpcClient fake;
  QStringList seen;
  QList<QVariantMap> objects;
};

TEST_F(SharedItemsTest, ActiveItemAnnouncesChangesAndFollowsTheService) {
  ActiveItem& active = ActiveItem::sharedInstance();
  auto devices = watch(kActiveDeviceSwitchedNotification);
  auto accounts = watch(kActiveAccountSwitchedNotification);
  EXPECT_EQ(fake.listenerCount(), 1);
  const ClientDevicePtr first = device(5);
  active.setDevice(first);
  active.setDevice(first);      // the very same object: nothing
  active.setDevice(device(5));  // an equal copy: announced
  EXPECT_EQ(seen.size(), 2);
  EXPECT_EQ(objects.last().value(kActiveDeviceKey).value<ClientDevicePtr>(), active.device());

  seen.clear();
  fake.fire([](IPCClientListener& l) { l.deviceUpdated(*device(9), 0); });
  EXPECT_TRUE(seen.isEmpty()) << "another unit";
  fake.fire([](IPCClientListener& l) { l.deviceConnected(*device(5)); });
  EXPECT_EQ(seen, QStringList{kActiveDeviceSwitchedNotification});

  active.setAccount(std::make_shared<const Account>(QStringLiteral("guid-1"), QStringLiteral("a@example.com")));
  seen.clear();
  fake.fire([](IPCClientListener& l) {
    l.addAccountComplete(AddAccountResponse{Account(QStringLiteral("guid-1"), QStringLiteral("new@example.com"))});
  });
  EXPECT_EQ(active.account()->email(), "new@example.com");
  seen.clear();
  objects.clear();
  active.reset();
  EXPECT_EQ(seen, (QStringList{kActiveDeviceSwitchedNotification, kActiveAccountSwitchedNotification}));
  EXPECT_TRUE(objects.at(0).contains(kActiveDeviceKey));
  EXPECT_EQ(objects.at(0).value(kActiveDeviceKey).value<ClientDevicePtr>(), nullptr);
  seen.clear();
  active.reset();
  EXPECT_TRUE(seen.isEmpty()) << "none is none";
}

TEST_F(SharedItemsTest, PendingItem) {
  auto pending = watch(kPendingDeviceSwitchedNotification);
  PendingItem::sharedInstance().setDevice(device(1));
  PendingItem::sharedInstance().reset();
  EXPECT_EQ(seen.size(), 2);
  EXPECT_EQ(PendingItem::sharedInstance().device(), nullptr);
}

// A folder laid out like /proc with the given processes (pid, command line, short name).
QString fakeProcessTable(QTemporaryDir& dir, const QList<std::tuple<int, QByteArray, QByteArray>>& processes) {
  for (const auto& [pid, commandLine, comm] : processes) {
    const QString folder = dir.filePath(QString::number(pid));
    ostrel::test::writeFile(folder + "/cmdline", commandLine);
    ostrel::test::writeFile(folder + "/comm", comm + "\n");
  }
  ostrel::test::writeFile(dir.filePath("self/cmdline"), "ignored");
  return dir.path();
}

TEST(ProcessGuards, ProcessTableFindsProgramsByExecutableName) {
  QTemporaryDir dir;
  const ProcessTable table(
      fakeProcessTable(dir, {{300, QByteArray("/usr/libexec/gvfsd-mtp\0--spawner\0", 33), "gvfsd-mtp"},
                             {20, QByteArray(), "gvfsd-mtp"},
                             {40, QByteArray("/usr/bin/gvfsd-mtp-helper\0", 26), "gvfsd-mtp-helper"}}));
  EXPECT_EQ(table.programsNamed({"gvfsd-mtp"}), (QList<RunningProgram>{{20, "gvfsd-mtp"}, {300, "gvfsd-mtp"}}));
  EXPECT_TRUE(table.programsNamed({}).isEmpty());
}

TEST(ProcessGuards, MtpHolderIsEndedOnlyWhileAnMtpDeviceIsManagedAndTheUserAgrees) {
  ostrel::uitest::UiTestEnvironment env;
  client_settings::registerDefaultSettings();
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  fake.setListening(true);
  fake.setupConnection();
  QTemporaryDir dir;
  const QString root = fakeProcessTable(dir, {});
  MtpGuard guard(fake, ProcessTable(root));
  QList<qint64> ended;
  guard.setTerminator([&](qint64 pid) {
    ended << pid;
    return true;
  });
  guard.start();
  auto daemonStarts = [&](int pid) {
    fakeProcessTable(dir, {{pid, QByteArray("/usr/libexec/gvfsd-mtp\0", 23), "gvfsd-mtp"}});
  };

  daemonStarts(100);  // no MTP device managed: nothing
  guard.poll();
  EXPECT_TRUE(dialogs.alerts().isEmpty());

  ClientDevice::Fields fields;
  fields.unitID = 7;
  fake.replyList("getManagedDevicesOfMountType:", QList<ClientDevice>{ClientDevice(fields)});
  guard.poll();
  EXPECT_TRUE(dialogs.alerts().isEmpty()) << "the same daemon, already seen";
  daemonStarts(101);
  dialogs.answerAlerts({1});  // Cancel
  guard.poll();
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"AndroidFileTransferMustCloseHeader"});
  EXPECT_TRUE(ended.isEmpty());
  daemonStarts(102);
  guard.poll();  // OK
  EXPECT_EQ(ended, (QList<qint64>{100, 101, 102}));
  fake.clearCalls();
  guard.checkAtWindowLoad();
  EXPECT_EQ(fake.selectors(), (QList<QByteArray>{"getManagedDevicesOfMountType:", "refreshManagedConnectedDevices"}));
}

TEST(ProcessGuards, AntHolderDecidesTheAlertText) {
  ostrel::uitest::UiTestEnvironment env;
  client_settings::registerDefaultSettings();
  ScriptedDialogRunner dialogs;
  struct Case {
    QList<std::tuple<int, QByteArray, QByteArray>> processes;
    AntProcessUtilities::Type type;
    const char* body;
  };
  const std::vector<Case> cases = {
      {{}, AntProcessUtilities::None, "AntStickInUseBodyUnknownApp"},
      {{{50, QByteArray("/opt/hollan/hollan\0", 19), "hollan"}},
       AntProcessUtilities::Hollan,
       "AntStickInUseBodyHollan"},
      {{{60, QByteArray("brisco-updater\0", 15), "brisco-updater"}, {61, QByteArray("hollan\0", 7), "hollan"}},
       AntProcessUtilities::Brisco,
       "AntStickInUseBodyBrisco"},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const ProcessTable table(fakeProcessTable(dir, c.processes));
    EXPECT_EQ(AntProcessUtilities::firstRunningAntApplicaton(table), c.type);
    AntProcessUtilities::displayRunningAntApplicationAlert(table);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts().isEmpty(); }, 2s));
    EXPECT_EQ(dialogs.alerts().last().messageKey, "SyncErrorTitle");
    EXPECT_EQ(dialogs.alerts().last().informativeKey, c.body);
    dialogs.answerAlerts({});
    const_cast<QList<AlertSpec>&>(dialogs.alerts()).clear();
  }
}

TEST(NetworkTime, ReplyParsingAndOffset) {
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000250);
  const QByteArray request = SntpClient::request(now);
  ASSERT_EQ(request.size(), SntpClient::kPacketSize);
  EXPECT_EQ(quint8(request.at(0)), 0x23);  // version 4, client
  EXPECT_FALSE(SntpClient::parseReply(request).has_value()) << "a client packet is no answer";
  QByteArray reply = request;
  reply[0] = char(0x24);  // server
  reply[1] = 2;
  reply.replace(32, 8, request.mid(40, 8));
  const auto parsed = SntpClient::parseReply(reply);
  ASSERT_TRUE(parsed.has_value());
  EXPECT_NEAR(parsed->transmitTime, 1700000000.25, 1e-6);
  EXPECT_NEAR(SntpClient::offset(100.0, {110.0, 110.0}, 100.2), 9.9, 1e-9);
  reply[1] = 0;  // a kiss-of-death answer
  EXPECT_FALSE(SntpClient::parseReply(reply).has_value());
  EXPECT_FALSE(SntpClient::parseReply(reply.left(20)).has_value());
}

TEST(NetworkTime, QueriesTheConfiguredServer) {
  // A time server on loopback that is 30 seconds ahead.
  QUdpSocket server;
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  QObject::connect(&server, &QUdpSocket::readyRead, [&] {
    while (server.hasPendingDatagrams()) {
      const QNetworkDatagram in = server.receiveDatagram();
      const QDateTime ahead = QDateTime::currentDateTimeUtc().addSecs(30);
      QByteArray out = SntpClient::request(ahead);
      out[0] = char(0x24);
      out[1] = 1;
      out.replace(32, 8, out.mid(40, 8));
      server.writeDatagram(out, in.senderAddress(), in.senderPort());
    }
  });
  SntpClient client(QStringLiteral("127.0.0.1"), server.localPort(), [] { return false; });
  std::optional<bool> finished;
  QObject::connect(&client, &SntpClient::finished, [&](bool ok) { finished = ok; });
  client.start();
  ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }, 5s));
  EXPECT_TRUE(*finished);
  ASSERT_TRUE(client.offsetSeconds().has_value());
  EXPECT_NEAR(*client.offsetSeconds(), 30.0, 0.5);
  EXPECT_NEAR(QDateTime::currentDateTimeUtc().secsTo(client.networkTime()), 30, 1);
}

TEST(NetworkTime, WithoutATimeServerTheComputersClockStands) {
  for (const auto& [host, port] :
       {std::pair{QString(), quint16(123)}, std::pair{QStringLiteral("127.0.0.1"), quint16(0)}}) {
    SntpClient client(host, port, [] { return false; });
    std::optional<bool> finished;
    QObject::connect(&client, &SntpClient::finished, [&](bool ok) { finished = ok; });
    client.start();
    ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }, 5s)) << "nobody may wait forever";
    EXPECT_FALSE(*finished);
    EXPECT_FALSE(client.offsetSeconds().has_value());
  }
}

TEST(NetworkTime, ASynchronisedSystemClockIsTheNetworkTime) {
  // The configured server would answer 30 seconds ahead; it is never asked.
  QUdpSocket server;
  ASSERT_TRUE(server.bind(QHostAddress::LocalHost, 0));
  int queries = 0;
  QObject::connect(&server, &QUdpSocket::readyRead, [&] {
    while (server.hasPendingDatagrams()) {
      server.receiveDatagram();
      ++queries;
    }
  });
  int checks = 0;
  SntpClient client(QStringLiteral("127.0.0.1"), server.localPort(), [&] {
    ++checks;
    return true;
  });
  std::optional<bool> finished;
  QObject::connect(&client, &SntpClient::finished, [&](bool ok) { finished = ok; });
  client.start();
  EXPECT_FALSE(finished.has_value()) << "start() never answers before it returns";
  ASSERT_TRUE(waitUntil([&] { return finished.has_value(); }, 5s));
  EXPECT_TRUE(*finished);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(client.offsetSeconds(), 0.0);
  EXPECT_LE(std::abs(QDateTime::currentDateTimeUtc().msecsTo(client.networkTime())), 1000);
  // No socket: no query, now or later.
  EXPECT_TRUE(client.findChildren<QUdpSocket*>().isEmpty());
  ostrel::test::runQueuedWork();
  EXPECT_EQ(queries, 0);
}

}  // namespace
