// The demo as scripts/run.sh runs it, walked by its own script instead of a person: the hub with
// the sample device, the update offer, its details, the install, its management page from the
// dashboard's tools pod with its utilities, the map install, which fails on
// this watch (it has no place for a map) and says so, then the second sample device, new to the
// program, found by the device search its banner opens and added with its nickname, and last the
// sample navigator, whose map update installs from its dashboard's queue pod and whose map for
// sale is bought from its purchase pod through the checkout window to the receipt, a second
// navigator, one that takes universal maps, whose My Maps page applies a map, and the sample
// vessel, whose dashboard opens its charts page; then the navigator's garage, the map card's
// update, a car head unit's map update (written to its card with the script the car runs), the
// dog-training handheld's sound slots and sound library and the Wi-Fi watch's dashboard, apps,
// back-up and restore, the two found by the device
// search beside the new device (and again after its Search Again), and last the preferences, About and Help windows
// from the menus. The demo is started the way a user starts it (scripts/run.sh --demo), headless; it must end on its
// own with exit code 0, leave nothing in the user's folders and never show a page the program lacks; the course queued
// for the sample watch lands on it. The walk's pages are kept beside the other snapshots
// (build/ui-snapshots/demo-*.png).

#include "platform/PropertyList.h"
#include "tests/e2e/Demo.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <gtest/gtest.h>
#include <string>

using namespace ostrel::test;

namespace {

// Every file and folder below the folder, but those below `except`.
QSet<QString> entriesBelow(const QString& folder, const QString& except) {
  QSet<QString> entries;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path == except || path.startsWith(except + QLatin1Char('/'))) continue;
    entries.insert(path);
  }
  return entries;
}

// The lines of the logs below the folder that tell of a page shown although the program lacks
// it, of a text shown by its key, or of a request that left this machine (the demo's web
// services are the simulator's; a host looked up by name is one of the real ones).
QStringList lacksIn(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, {QStringLiteral("*.txt"), QStringLiteral("*.log")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    for (const QByteArray& line : readFile(path).split('\n'))
      if (line.contains("is not part of this program") || line.contains("shows a text key") ||
          (line.contains("Host ") && line.contains(" not found")))
        found << QFileInfo(path).fileName() + QStringLiteral(": ") + QString::fromUtf8(line);
  }
  return found;
}

// The demo as a user starts it (scripts/run.sh --demo --walk), headless, in its own demo home,
// walked by `script` (the demo's own walk when empty), with a dark desktop palette when `dark`.
e2e::DemoRun runDemo(const QString& demoHome, const QString& script = QString(), bool dark = false) {
  return e2e::runDemo({.home = demoHome, .script = script, .dark = dark});
}

TEST(Demo, WalksTheHubTheUpdateOfferTheInstallAndTheAddingAndLeavesTheUsersFoldersAlone) {
  const QString home = QDir::homePath();
  const QString demoHome = home + QStringLiteral("/demo");
  QDir(demoHome).removeRecursively();
  const QSet<QString> before = entriesBelow(home, demoHome);

  // The demo as a user starts it, twice: the second start finds the demo home of the first (its
  // known device, its settings) and walks the same road.
  for (const char* start : {"first", "second"}) {
    SCOPED_TRACE(start);
    const e2e::DemoRun run = runDemo(demoHome);
    const QString& said = run.said;
    const QJsonObject& walk = run.walk;
    ASSERT_EQ(run.status, QProcess::NormalExit) << said.toStdString();
    EXPECT_EQ(run.code, 0) << said.toStdString() << QJsonDocument(walk).toJson().toStdString();

    // Quiet: the lines that matter, not the build's or the programs'.
    EXPECT_LT(said.count(QLatin1Char('\n')), 15) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Simulator up"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Sample device attached"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("A new device attached"))) << said.toStdString();

    // The walk got through the hub, the offer, the details, the install, a sync and its result, the watch
    // offered no map, the search, the adding to the wizard's end, the navigators (one of them through a
    // checkout, its purchases, a voucher and a web install's first page), the vessel's chart subscriptions and
    // charts, its chart subscription's update wizard through its licence to the SD-card choice, its account,
    // the garage, the map card's update with the store's sign-in, the sounds (an import too), the Wi-Fi watch
    // (its apps, their rearranging, an app's settings and another's permissions question, its storage, a
    // back-up and its restore), a car head unit's map update, the preferences, About and Help.
    EXPECT_TRUE(walk.value(QStringLiteral("ok")).toBool()) << QJsonDocument(walk).toJson().toStdString();
    const QJsonArray marks = walk.value(QStringLiteral("marks")).toArray();
    for (const char* mark :
         {"hub",    "offer",          "details",       "ready",          "installed",   "tools",         "map",
          "search", "added",          "navigator",     "checkout",       "purchases",   "web-install",   "my-maps",
          "charts", "marine-licence", "marine-wizard", "vessel-account", "garage",      "sign-in",       "sd-card",
          "sounds", "wifi-watch",     "rearrange",     "app-settings",   "permissions", "backup",        "preferences",
          "about",  "help",           "sync",          "wizard-end",     "vouchers",    "subscriptions", "storage",
          "music",  "music-send",     "music-remove",  "music-apps",     "shop"})
      EXPECT_TRUE(marks.contains(QString::fromLatin1(mark))) << mark;
    // The samples of things that go wrong: a licence that failed to load and its Try Again, a map
    // install that failed with the service's reason, the replacement question with two of one name.
    for (const char* mark : {"licence-retry", "map-install-failed", "replacement"})
      EXPECT_TRUE(marks.contains(QString::fromLatin1(mark))) << mark;
    // The second Forelan 245's software update cancelled at its restart step, and the ANT watch's
    // update: the dashboard says the software is on the watch and installs when it restarts.
    for (const char* mark : {"cancel-at-restart", "ant-update"})
      EXPECT_TRUE(marks.contains(QString::fromLatin1(mark))) << mark;
    // The car's head unit (its map update to its end), the bike light's settings, and the search's rows
    // for the devices the program cannot add.
    for (const char* mark : {"head-unit", "head-unit-map", "bike-light", "search-unsupported"})
      EXPECT_TRUE(marks.contains(QString::fromLatin1(mark))) << mark;
    // The ANT watch: found by the search, signed in, set up in the wizard through its Wi-Fi, and
    // synced from its dashboard.
    for (const char* mark : {"ant-wizard", "ant-watch"}) EXPECT_TRUE(marks.contains(QString::fromLatin1(mark))) << mark;
    const QStringList lacks = lacksIn(demoHome);
    EXPECT_TRUE(lacks.isEmpty()) << lacks.join(QLatin1Char('\n')).toStdString();
    // The sample watch took its software update once, from the walk's Install: neither the sync of
    // its attach nor the one after its restart installed it by themselves (the stand-in that plays
    // the watch restarts it for each software file written to it).
    const QByteArray standIn = readFile(demoHome + QStringLiteral("/logs/device-standin.log"));
    EXPECT_EQ(standIn.count("restarting with"), 1) << standIn.toStdString();
    // The course the simulator keeps queued for the sample watch came down with its sync.
    const QStringList courses = QDir(demoHome + QStringLiteral("/volumes/FORELAN245/Dodoze/NewFiles"))
                                    .entryList({QStringLiteral("course_*.fit")}, QDir::Files);
    EXPECT_EQ(courses.size(), 1) << courses.join(QLatin1Char(' ')).toStdString();
    // The navigator's map update, installed from its dashboard, replaced the map it came with.
    const QString map = QStringLiteral("/map/gmapprom.img");
    EXPECT_NE(readFile(demoHome + QStringLiteral("/volumes/PAVLIN760") + map),
              readFile(sourceDir() + QStringLiteral("/tools/devices/Pavlin760") + map));
    // The universal map applied in My Maps is on the second navigator, whole (its size and
    // checksum are the simulator's).
    EXPECT_EQ(QFileInfo(demoHome + QStringLiteral("/volumes/PAVLIN760M/map/gmapcneu.img")).size(), 4096);
    // The car's head unit took its map update with the script the car runs to install it: the
    // installed map's file removed, the new map copied in from the card, then a restart; beside
    // it the check file with the script's MD5.
    const QString headUnit = demoHome + QStringLiteral("/volumes/TORVEL8");
    EXPECT_EQ(QFileInfo(headUnit + map).size(), 4096);
    const QByteArray script = readFile(headUnit + QStringLiteral("/Dodoze/Update/update.txt"));
    EXPECT_EQ(script, QByteArrayLiteral("del,0:/map/gmapprom.img\n"
                                        "copy,1:/map/gmapprom.img,0:/map/gmapprom.img\n"
                                        "reboot\n"));
    EXPECT_EQ(readFile(headUnit + QStringLiteral("/Dodoze/Update/update.chk")),
              QCryptographicHash::hash(script, QCryptographicHash::Md5));
  }

  // Plugging the sample watch in synced its activities: the service keeps the record of the three.
  const QVariant records = platform::PropertyList::read(
      demoHome +
      QStringLiteral("/data/Dodoze/Ostrel/RegisteredDevices/3912345678/CompletedUploadsV2_FIT_TYPE_4.plist"));
  EXPECT_EQ(records.toList().size(), 3);

  // Nothing of the demo in the user's folders.
  const QSet<QString> after = entriesBelow(home, demoHome);
  QStringList added = (after - before).values();
  added.sort();
  EXPECT_TRUE(added.isEmpty()) << added.join(QLatin1Char('\n')).toStdString();

  // The walk's pages, for a reviewer, beside the other snapshots.
  e2e::keepWalkPictures(demoHome, QStringLiteral("demo-"));
}

// The demo walked by keys alone (tools/demo/keys-walk.json), as a user without a mouse walks it,
// on the desktop's normal palette and on a dark one: every hub tile and dashboard pod opened by
// keys, a whole software update, a device added, a sound slot changed in its sound choice, the
// shop's country picked, My Maps applied, a chart subscription's wizard left by Escape, the
// preferences, About and Help from the menus. Each grabbed page is checked by the drawn-page
// inspector (names and roles a screen reader reads among them); the walk's road ends on the
// devices: the watch runs its new software, the dog-training handheld holds the sound chosen for
// its first slot, and the shop's country is kept.
class KeysWalk : public ::testing::TestWithParam<bool> {};

TEST_P(KeysWalk, WalksTheDemoByKeysAloneToTheEndOfEachRoad) {
  const bool dark = GetParam();
  const QString demoHome = QDir::homePath() + (dark ? QStringLiteral("/keys-demo-dark") : QStringLiteral("/keys-demo"));
  QDir(demoHome).removeRecursively();
  const e2e::DemoRun run = runDemo(demoHome, sourceDir() + QStringLiteral("/tools/demo/keys-walk.json"), dark);
  ASSERT_EQ(run.status, QProcess::NormalExit) << run.said.toStdString();
  EXPECT_EQ(run.code, 0) << run.said.toStdString() << QJsonDocument(run.walk).toJson().toStdString();
  EXPECT_TRUE(run.walk.value(QStringLiteral("ok")).toBool()) << QJsonDocument(run.walk).toJson().toStdString();
  const QJsonArray findings = run.walk.value(QStringLiteral("findings")).toArray();
  EXPECT_TRUE(findings.isEmpty()) << QJsonDocument(findings).toJson().toStdString();
  const QJsonArray marks = run.walk.value(QStringLiteral("marks")).toArray();
  for (const char* mark :
       {"hub", "ready", "installed", "added", "navigator", "my-maps", "sound-slot", "shop-country", "fault-samples"})
    EXPECT_TRUE(marks.contains(QString::fromLatin1(mark))) << mark;
  // Escape leaves the device search for the tile that opened it and asks before it leaves the
  // add-device wizard (Stay keeps the page, Leave goes back to the search's Add); Alt+Home from Back
  // leaves the focus on the hub, where the arrows move it; a Wi-Fi network deleted by Return goes on
  // at its Undo, and its Undo at its Delete; the quit question at the Restart step is asked.
  for (const char* mark : {"search-escape-focus-add-tile", "wizard-escape-stays", "wizard-escape-leaves",
                           "hub-focus-after-alt-home-from-back", "wifi-delete-undo-focus", "wifi-undo-delete-focus",
                           "quit-question-at-restart"})
    EXPECT_TRUE(marks.contains(QString::fromLatin1(mark))) << mark;
  const QStringList lacks = lacksIn(demoHome);
  EXPECT_TRUE(lacks.isEmpty()) << lacks.join(QLatin1Char('\n')).toStdString();

  // The software update ran once, to its end: the stand-in that plays the watch restarted it for
  // the software written to it.
  const QByteArray standIn = readFile(demoHome + QStringLiteral("/logs/device-standin.log"));
  EXPECT_EQ(standIn.count("restarting with"), 1) << standIn.toStdString();
  // The sound chosen by keys for the first slot is on the handheld: its file in the slot and the
  // slot's entry in the sounds' configuration.
  const QString sounds = demoHome + QStringLiteral("/volumes/WESSEL20/Dodoze/Sounds/");
  const QJsonArray entries =
      QJsonDocument::fromJson(readFile(sounds + QStringLiteral("ostrel-audio-config.json"))).array();
  QString firstSlot;
  for (const QJsonValue& entry : entries)
    if (entry.toObject().value(QStringLiteral("SlotNumber")).toInt() == 1)
      firstSlot = entry.toObject().value(QStringLiteral("FriendlyName")).toString();
  // The walk chose the sound above the last of the list (Quail Call, above Whistle, the slot's sound).
  EXPECT_EQ(firstSlot, QStringLiteral("Quail Call")) << QJsonDocument(entries).toJson().toStdString();
  EXPECT_TRUE(QFileInfo(sounds + QStringLiteral("1.wav")).size() > 0);
  // The shop's country picked by keys is the one the program keeps.
  QStringList kept;
  for (const QFileInfo& settings :
       QDir(demoHome + QStringLiteral("/config/Dodoze")).entryInfoList({QStringLiteral("*.plist")}, QDir::Files))
    kept << platform::PropertyList::read(settings.filePath()).toMap().value(QStringLiteral("Store_Locale")).toString();
  EXPECT_TRUE(kept.contains(QStringLiteral("Germany"))) << kept.join(QLatin1Char(' ')).toStdString();

  e2e::keepWalkPictures(demoHome, dark ? QStringLiteral("keys-dark-") : QStringLiteral("keys-light-"));
}

INSTANTIATE_TEST_SUITE_P(Palettes, KeysWalk, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Dark") : std::string("Light");
                         });

}  // namespace
