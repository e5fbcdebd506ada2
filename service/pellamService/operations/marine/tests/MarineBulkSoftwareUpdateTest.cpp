// The bulk marine software update against the simulator: the card erased and the first update's
// archive extracted onto it, a card that is no longer one when the erase would start, a reply
// without updates, a reply that does not decode, a tampered archive and a hostile one (neither
// erases the card).

#include "service/pellamService/operations/marine/MarineBulkSoftwareUpdateOperation.h"
#include "service/pellamService/operations/marine/tests/MarineTestSupport.h"

namespace {

using namespace marinetest;

class MarineBulkSoftwareUpdateTest : public MarineSimulatorTest {
 protected:
  // The reply lists these archives, in order; `tamper` serves the first with one byte more.
  void offer(const QList<QByteArray>& archives, bool tamper = false) {
    QJsonArray updates;
    for (qsizetype i = 0; i < archives.size(); ++i) {
      const QString url =
          publish(QStringLiteral("software/marine-%1.zip").arg(i), tamper && i == 0 ? archives[i] + "x" : archives[i]);
      updates.append(QJsonObject{
          {"accessLevel", "PUBLIC"},
          {"deliverable",
           QJsonObject{{"downloadUrl", url}, {"md5", md5Hex(archives[i])}, {"sizeInBytes", archives[i].size()}}}});
    }
    answer(QStringLiteral("marine/software-updates.json"), QJsonDocument(QJsonObject{{"updates", updates}}));
  }
  void run() {
    MarineBulkSoftwareUpdateOperation::Services services;
    services.downloadFolder = downloads.path();
    services.notify = [this](const DeviceOpProgress& p) { reports.add(p); };
    services.isCard = [this](const QString& path) {
      EXPECT_EQ(path, volume.path());
      return stillACard;
    };
    auto op = MarineBulkSoftwareUpdateOperation::create(volume.path(), services);
    EXPECT_TRUE(op->token().identifier().startsWith(QStringLiteral("MarineBulkSoftwareUpdateOperation-")));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return ended(reports.values()); }, std::chrono::seconds(30)));
    servicetest::settle();
  }

  QTemporaryDir volume;
  QTemporaryDir downloads;
  bool stillACard = true;
};

TEST_F(MarineBulkSoftwareUpdateTest, TheCardIsErasedAndTheFirstUpdateExtractedOntoIt) {
  ostrel::test::writeFile(volume.path() + "/Garmin/update.gcd", "old");
  ostrel::test::writeFile(volume.path() + "/old.txt", "mine");
  ostrel::test::writeFile(volume.path() + "/.hidden/photo.jpg", "old photo");
  QTemporaryDir elsewhere;
  ostrel::test::writeFile(elsewhere.path() + "/kept.txt", "not on the card");
  ASSERT_TRUE(QFile::link(elsewhere.path(), volume.path() + "/link"));
  offer({makeZip({{"Garmin/update.gcd", "new software"}, {"Garmin\\Notes\\readme.txt", "hello"}}),
         makeZip({{"second.bin", "never"}})});
  testing::internal::CaptureStdout();
  run();
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(reports.values().last().phase(), 8);
  EXPECT_NE(printed.find("success\n"), std::string::npos) << "printed: " << printed;
  EXPECT_EQ(ostrel::test::readFile(volume.path() + "/Garmin/update.gcd"), QByteArray("new software"));
  EXPECT_EQ(ostrel::test::readFile(volume.path() + "/Garmin/Notes/readme.txt"), QByteArray("hello"));
  // Everything else on the card went; a link went itself, not what it led to.
  EXPECT_EQ(filesBelow(volume.path()), (QStringList{"Garmin/Notes/readme.txt", "Garmin/update.gcd"}));
  EXPECT_FALSE(QFileInfo::exists(volume.path() + "/link"));
  EXPECT_EQ(ostrel::test::readFile(elsewhere.path() + "/kept.txt"), QByteArray("not on the card"));
  EXPECT_FALSE(QFile::exists(volume.path() + "/second.bin"));
  EXPECT_EQ(askedUnder(QStringLiteral("/files/software/marine-1.zip")), 0);
  EXPECT_TRUE(filesBelow(downloads.path()).isEmpty());  // the archive went
  // Download fractions up to 0.5, extraction up to 1, then one closing report.
  const auto phases = phasesOf(reports.values());
  EXPECT_EQ(phases.count(8), 1);
  EXPECT_GT(phases.count(4), 0);
  EXPECT_GT(phases.count(6), 0);
  for (const DeviceOpProgress& p : reports.values()) {
    if (p.phase() == 4) {
      EXPECT_LE(p.percentComplete(), 0.5);
    }
    if (p.phase() == 6) {
      EXPECT_GE(p.percentComplete(), 0.5);
    }
  }
}

// The card was taken out, or its mount point is now a managed device's volume: nothing is erased
// and nothing written.
TEST_F(MarineBulkSoftwareUpdateTest, ADestinationThatIsNoLongerACardIsNeitherErasedNorWritten) {
  ostrel::test::writeFile(volume.path() + "/Dodoze/DodozeDevice.xml", "<Device/>");
  offer({makeZip({{"Dodoze/GUPDATE.GCD", "new software"}})});
  stillACard = false;
  run();
  EXPECT_EQ(reports.values().last().phase(), 9);
  EXPECT_EQ(filesBelow(volume.path()), QStringList{"Dodoze/DodozeDevice.xml"});
}

// The query's path has no leading slash: a base URL with a path of its own keeps it.
TEST(MarineBulkSoftwareQuery, ThePathStaysBelowTheBaseURLsPath) {
  const struct {
    const char* base;
    const char* asked;
  } cases[] = {
      {"https://simulator.invalid/", "https://simulator.invalid/api/device-software/v1/products/marine/updates"},
      {"https://proxy.invalid/dodoze/", "https://proxy.invalid/dodoze/api/device-software/v1/products/marine/updates"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MarineBulkSoftwareUpdateOperation::queryURL(QUrl(QString::fromLatin1(c.base))).toString(),
              QString::fromLatin1(c.asked))
        << c.base;
  }
}

TEST_F(MarineBulkSoftwareUpdateTest, RepliesWithoutAnUsableUpdate) {
  struct Case {
    const char* name;
    QJsonObject reply;
  };
  const QList<Case> cases = {
      {"an empty list", QJsonObject{{"updates", QJsonArray{}}}},
      {"no list", QJsonObject{}},
      {"a deliverable without md5",
       QJsonObject{{"updates", QJsonArray{QJsonObject{
                                   {"deliverable", QJsonObject{{"downloadUrl", "http://simulator.invalid/files/x.zip"},
                                                               {"sizeInBytes", 3}}}}}}}},
      {"an address that is no URL",
       QJsonObject{{"updates", QJsonArray{QJsonObject{{"deliverable", QJsonObject{{"downloadUrl", "::not a url"},
                                                                                  {"md5", md5Hex("abc")},
                                                                                  {"sizeInBytes", 3}}}}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    answer(QStringLiteral("marine/software-updates.json"), QJsonDocument(c.reply));
    testing::internal::CaptureStdout();
    run();
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("success"), std::string::npos);
    EXPECT_EQ(phasesOf(reports.values()), QList<qint32>{9});
    EXPECT_DOUBLE_EQ(reports.values().last().percentComplete(), 100.0);
    EXPECT_TRUE(reports.values().last().info().error);
  }
  EXPECT_EQ(askedUnder(QStringLiteral("/files/")), 0);
}

// The card pulled while its archive comes (its folder left behind as the mount point): the update
// ends at once with the card's error, the download stopped, and the folder gets nothing; until
// its end it counts as a running card job.
TEST_F(MarineBulkSoftwareUpdateTest, ACardPulledUnderTheDownloadEndsItAndNothingLandsWhereItWas) {
  ostrel::test::writeFile(volume.path() + "/DCIM/photo.jpg", "old photo");
  CardTable table;
  table.plug(volume.path());
  offer({makeZip({{"Dodoze/GUPDATE.GCD", bytesOf(QStringLiteral("software"), 60000)}})});
  ASSERT_TRUE(ostrel::test::Simulator::setRate(simulator->baseUrl(), 4000));
  MarineBulkSoftwareUpdateOperation::Services services;
  services.downloadFolder = downloads.path();
  services.notify = [this](const DeviceOpProgress& p) { reports.add(p); };
  services.isCard = [](const QString&) { return true; };
  services.workspace = table.workspace;
  auto op = MarineBulkSoftwareUpdateOperation::create(volume.path(), services);
  table.pullUnder(volume.path(), reports);
  // The archive had not all come: no report went past the download's half.
  for (const DeviceOpProgress& p : reports.values()) EXPECT_TRUE(p.phase() == 9 || p.percentComplete() < 0.5);
  EXPECT_EQ(filesBelow(volume.path()), QStringList{"DCIM/photo.jpg"});
  EXPECT_TRUE(filesBelow(downloads.path()).isEmpty());
}

TEST_F(MarineBulkSoftwareUpdateTest, TamperedOrHostileArchivesWriteNothing) {
  struct Case {
    const char* name;
    QByteArray archive;
    bool tamper;
  };
  const QList<Case> cases = {
      {"tampered", makeZip({{"a.bin", "payload"}}), true},
      {"climbing out", makeZip({{"a.bin", "payload"}, {"../evil.bin", "evil"}}), false},
      {"absolute", makeZip({{"a.bin", "payload"}, {"/tmp/evil-marine.bin", "evil"}}), false},
      {"a link", makeZip({{"a.bin", "payload"}, {"link", "/tmp", true}}), false},
      {"not an archive", QByteArray("plain text"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    ostrel::test::writeFile(volume.path() + "/mine.txt", "mine");
    offer({c.archive}, c.tamper);
    run();
    EXPECT_EQ(reports.values().last().phase(), 9);
    // Nothing written, nothing erased.
    EXPECT_EQ(filesBelow(volume.path()), QStringList{"mine.txt"});
    EXPECT_EQ(QDir(volume.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"mine.txt"});
  }
  EXPECT_FALSE(QFile::exists(QFileInfo(volume.path()).absolutePath() + "/evil.bin"));
  EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/evil-marine.bin")));
}

}  // namespace
