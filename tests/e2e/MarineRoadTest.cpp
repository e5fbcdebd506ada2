// The marine pages end to end, with both programs, the simulator and folder cards: a vessel
// account the user signed in to earlier (its sign-in in the desktop's wallet, which both programs
// read) sits in the hub. Its dashboard's queue pod opens the bulk marine software update, whose
// agreement, intro, card and download pages put the simulator's software package onto a card and
// end with the instructions page; its Add opens the device search, where a chart card in a card
// reader is shown and registered to the account. On the charts page, a bought chart goes from its
// row through the intro, wizard and download pages onto a card (one image built from its files,
// one ready file), and a subscription's update puts its packages and manifest database onto
// another; the test makes the charts, packages and database and serves them from the simulator,
// and the service sees the cards as 16 GiB volumes.

#include "core/oauth/OAuthUtil.h"
#include "service/pellamService/operations/marine/tests/ChartPackages.h"
#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;
const QString kGuid = QStringLiteral("5EA0B12E-0000-4000-8000-000000000076");
const QString kVessel = QStringLiteral("Sea Breeze");

// From the first start to the vessel's dashboard.
QJsonArray toTheVesselDashboard() {
  const QJsonObject vessel =
      withText(select({}, QStringLiteral("nameField"), QStringLiteral("DeviceHubView")), kVessel);
  return {
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(vessel, 90000),
      grab(QStringLiteral("01-hub.png")),
      click(vessel),
      wait(select({}, QStringLiteral("ActionPodMarineAddViewController")), 90000),
  };
}

// The files of a zip fixture the simulator serves, as the card must hold them afterwards.
QByteArray unzipped(const QString& archive, const QString& entry) {
  QTemporaryDir folder;
  QProcess unzip;
  unzip.start(QStringLiteral("unzip"), {QStringLiteral("-q"), archive, entry, QStringLiteral("-d"), folder.path()});
  if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0) return {};
  return ostrel::test::readFile(folder.path() + QLatin1Char('/') + entry);
}

class E2eMarine : public ::testing::Test {
 protected:
  // What a road of the suite changes before it starts.
  virtual void prepare(RoadOptions&) {}

  void SetUp() override {
    RoadOptions options;
    prepare(options);
    options.wallet = true;
    options.interfaceReadsTheMountTable = true;
    road = std::make_unique<Road>(options);
    QString error;
    ASSERT_TRUE(road->setUp(error)) << error.toStdString();
    // Signed in to the vessel's store account an hour ago at most: the tokens in the wallet.
    ASSERT_TRUE(road->wallet()->put(OAuthUtil::authService(), kGuid, vesselSignIn(kGuid).archive()));
    ASSERT_TRUE(road->addAccount(Account(kGuid, QStringLiteral("skipper@example.com"), kVessel, country), error))
        << error.toStdString();
  }

  std::unique_ptr<Road> road;
  // The vessel's country: the add-vessel wizard takes one for every vessel account, and the
  // chart queries name it (without one the dashboard pod's chart check fails, and whether the pod
  // then shows its failure or its buttons depends on which of its answers comes last).
  std::optional<WlcCountry> country = WlcCountry{QStringLiteral("United States"), QStringLiteral("en_US")};
};

// The card menu offers the blank card and never the volume of the watch the program manages, nor
// the program's own map card or a chart card, all plugged in beside it; the erase warning names the
// card, the card is erased and the software put on it, and nothing is written to the watch or the
// other cards.
TEST_F(E2eMarine, TheBulkSoftwareGoesOntoTheCardAndItsInstructionsShow) {
  const QString card =
      road->plugCard(QStringLiteral("SEACARD"), {{QStringLiteral("DCIM/old-photo.jpg"), QByteArray("old photo")}});
  ASSERT_FALSE(card.isEmpty());
  const QString sample = ostrel::test::sourceDir() + QStringLiteral("/tools/devices/MapCardCNEU/");
  QList<QPair<QString, QByteArray>> mapCardFiles;
  for (const char* file : {"DodozeDevice.bin", "Dodoze/gmapsupp.img", "README.md"})
    mapCardFiles.append({QLatin1String(file), ostrel::test::readFile(sample + QLatin1String(file))});
  const QString mapCard = road->plugCard(QStringLiteral("MAPCARD"), mapCardFiles);
  const QString chartCard =
      road->plugCard(QStringLiteral("CHARTCARD"), {{QStringLiteral("Dodoze/lantern.qmv"), "QMVAAA"}});
  ASSERT_FALSE(mapCard.isEmpty());
  ASSERT_FALSE(chartCard.isEmpty());
  road->plug();
  ASSERT_FALSE(road->volume().isEmpty());
  const QStringList volumes{road->volume(), card, mapCard, chartCard};
  e2e::listVolumes(volumes, QStringLiteral("marine-card"), QStringLiteral("before"));
  const QString pod = QStringLiteral("MarineQueuePodViewController");
  const QString sd = QStringLiteral("MarineUpdateSDSelectionViewController");
  const QString instructions = QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController");
  QJsonObject erase = alert(QStringLiteral("ReformatTitle"), 0);
  erase.insert(QStringLiteral("informative"),
               QStringLiteral("Everything on the memory card SEACARD will be deleted before the software is copied "
                              "to it."));
  const QJsonArray steps =
      concat(toTheVesselDashboard(),
             {
                 wait(select({}, QStringLiteral("swUpdateButton"), pod), 90000),
                 grab(QStringLiteral("02-dashboard.png")),
                 click(select({}, QStringLiteral("swUpdateButton"), pod)),
                 wait(select(QStringLiteral("MarineUpdateIntroViewController")), 60000),
                 click(select({}, QStringLiteral("continueButton"), QStringLiteral("MarineUpdateIntroViewController"))),
                 wait(select(QStringLiteral("EulaWindowController")), 60000),
                 click(withTextKey(select({}, {}, QStringLiteral("EulaWindowController")), QStringLiteral("Accept"))),
                 wait(select(sd), 60000),
                 expectValue(select({}, QStringLiteral("sdSelection"), sd), QStringLiteral("items"),
                             QStringLiteral("Select a drive\nSEACARD"), 30000),
                 choose(select({}, QStringLiteral("sdSelection"), sd), QStringLiteral("SEACARD")),
                 grab(QStringLiteral("03-card.png")),
                 click(select({}, QStringLiteral("continueButton"), sd)),
                 erase,
                 wait(select(instructions), 120000),
                 expectKey(select({}, QStringLiteral("pageNote"), instructions), QStringLiteral("text"),
                           QStringLiteral("MarineBulkSWInstructionsNote"), 30000),
                 grab(QStringLiteral("04-instructions.png")),
                 mark(QStringLiteral("instructions")),
                 click(select({}, QStringLiteral("closeButton"), instructions)),
                 waitGone(select(instructions), 30000),
                 quit(),
             });
  ASSERT_NO_FATAL_FAILURE(road->drive(steps, kTimeScale, 300s));
  const QString package =
      ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures/marine/software/marine-software.zip");
  for (const char* entry : {"Dodoze/GUPDATE.GCD", "Dodoze/Sonar/SONAR.GCD"}) {
    const QByteArray expected = unzipped(package, QLatin1String(entry));
    ASSERT_FALSE(expected.isEmpty()) << entry;
    EXPECT_EQ(ostrel::test::readFile(card + QLatin1Char('/') + QLatin1String(entry)), expected) << entry;
  }
  EXPECT_EQ(road->requestCount(QStringLiteral("/files/marine/software/marine-software.zip")), 1);
  // The program's own cards were never offered, and hold what they held.
  for (const auto& [file, bytes] : mapCardFiles)
    EXPECT_EQ(ostrel::test::readFile(mapCard + "/" + file), bytes) << file.toStdString();
  EXPECT_EQ(ostrel::test::readFile(chartCard + QStringLiteral("/Dodoze/lantern.qmv")), QByteArray("QMVAAA"));
  e2e::listVolumes(volumes, QStringLiteral("marine-card"), QStringLiteral("after"));
  // The card was erased before; nothing of the package is on the watch.
  EXPECT_FALSE(QFileInfo::exists(card + QStringLiteral("/DCIM/old-photo.jpg")));
  EXPECT_FALSE(QFileInfo::exists(road->volume() + QStringLiteral("/Dodoze/Sonar/SONAR.GCD")));
  EXPECT_NE(ostrel::test::readFile(road->volume() + QStringLiteral("/Dodoze/GUPDATE.GCD")),
            unzipped(package, QStringLiteral("Dodoze/GUPDATE.GCD")));
}

// The chart card of the user's chart plotter in a card reader: the vessel's Add opens the device
// search, which shows the card under the name the marine web service gives its code; Add
// registers it to the signed-in account and the account's dashboard comes back.
TEST_F(E2eMarine, AChartCardIsFoundOnItsVolumeAndRegisteredToTheSignedInAccount) {
  ASSERT_FALSE(
      road->plugCard(QStringLiteral("CHARTCARD"), {{QStringLiteral("Dodoze/lantern.qmv"), "QMVAAA"}}).isEmpty());
  const QString row = QStringLiteral("DDMarineChartViewController");
  const QJsonArray steps =
      concat(toTheVesselDashboard(),
             {
                 click(select({}, QStringLiteral("ActionPodMarineAddViewController"))),
                 wait(select(QStringLiteral("DeviceDetectionViewController")), 60000),
                 wait(withText(select({}, QStringLiteral("model"), row), QStringLiteral("Lantern Coast Chart")), 90000),
                 grab(QStringLiteral("03-search.png")),
                 click(select({}, QStringLiteral("addButton"), row)),
                 waitGone(select(QStringLiteral("DeviceDetectionViewController")), 60000),
                 wait(select({}, QStringLiteral("ActionPodMarineAddViewController")), 60000),
                 grab(QStringLiteral("04-registered.png")),
                 mark(QStringLiteral("registered")),
                 quit(),
             });
  ASSERT_NO_FATAL_FAILURE(road->drive(steps, kTimeScale, 300s));
  // One registration, of the card's code, for the account.
  const QList<QJsonObject> registrations =
      road->requests(QStringLiteral("/MapUpdateService/Marine/RegisterCardToCustomer"));
  ASSERT_EQ(registrations.size(), 1);
  const QJsonObject body =
      QJsonDocument::fromJson(
          QByteArray::fromBase64(registrations.first().value(QStringLiteral("bodyBase64")).toString().toLatin1()))
          .object();
  EXPECT_EQ(body.value(QStringLiteral("CustomerGuid")).toString(), kGuid);
  EXPECT_EQ(body.value(QStringLiteral("Qmvs")).toArray(), QJsonArray{QStringLiteral("UU1WQUFB")});
}

// ---- Charts and subscriptions

// The English text of a strings-table key, as the interface shows it.
QString localizedEnglish(const QString& key) {
  const QString table = QString::fromUtf8(ostrel::test::readFile(
      ostrel::test::sourceDir() + QStringLiteral("/client/Resources/en.lproj/DodozeOstrel.strings")));
  const QRegularExpression entry(QStringLiteral("^\"%1\"\\s*=\\s*\"(.*)\";\\s*$").arg(QRegularExpression::escape(key)),
                                 QRegularExpression::MultilineOption);
  return entry.match(table).captured(1);
}

const QString kBuiltPart = QStringLiteral("010-C1500-00");
const QString kReadyPart = QStringLiteral("010-C1501-00");
const QString kChartName = QStringLiteral("Lantern Coast Charts");
const QString kSubscriptionName = QStringLiteral("Lantern Coast Subscription");
constexpr quint64 kCardBytes = 16ull << 30;

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The bought chart, its plan (an image built from files and a ready file) and a subscription
// with one package of two tiles and its manifest database, all served by the simulator from its
// fixtures' copy.
struct ChartFixtures {
  QByteArray readyFile = marinetest::bytesOf(QStringLiteral("ready"), 30000);
  QList<marinetest::ZipEntry> tiles{
      {QStringLiteral("tiles/T0001.img"), marinetest::bytesOf(QStringLiteral("t1"), 6000)},
      {QStringLiteral("tiles/T0002.img"), marinetest::bytesOf(QStringLiteral("t2"), 4000)}};

  void writeInto(const QString& fixtures) {
    const QString folder = fixtures + QStringLiteral("/marine/e2e/");
    const QString served = QStringLiteral("http://simulator.invalid/files/marine/e2e/");
    const marinetest::BuiltChartImage built =
        marinetest::builtChartImage(kBuiltPart, QStringLiteral("files/marine/e2e"));
    for (const auto& [name, bytes] : built.files)
      ostrel::test::writeFile(folder + kBuiltPart + QLatin1Char('/') + name, bytes);
    ostrel::test::writeFile(folder + kBuiltPart + QStringLiteral(".xml"), built.downloadManifest);
    ostrel::test::writeFile(folder + kReadyPart + QStringLiteral(".img"), readyFile);
    ostrel::test::writeFile(
        fixtures + QStringLiteral("/marine/charts.json"),
        compact({{"CustomerAccountStatus", QJsonObject{{"CanDownload", true}, {"StatusCode", "SUCCESS"}}},
                 {"Charts", QJsonArray{QJsonObject{{"DownloadPartNumber", kBuiltPart},
                                                   {"SellableChartRegionId", "R15"},
                                                   {"MajorVersion", 2026},
                                                   {"MinorVersion", 1},
                                                   {"ProductName", kChartName},
                                                   {"ShortDescription", "Lantern Coast and its islands"},
                                                   {"StatusCode", "SUCCESS"}}}}}));
    ostrel::test::writeFile(
        fixtures + QStringLiteral("/marine/manifest.json"),
        compact({{"EulaUrls", QJsonArray{}},
                 {"DoesAccountSupportNMaps", true},
                 {"DownloadHosts", QJsonObject{{"BackgroundPrimaryHost", "http://simulator.invalid/"},
                                               {"ForegroundPrimaryHost", "http://simulator.invalid/"},
                                               {"FailoverHosts", QJsonArray{}}}},
                 {"Images",
                  QJsonArray{
                      QJsonObject{{"PartNumber", kBuiltPart},
                                  {"ContentDeliverable",
                                   QJsonObject{{"DownloadManifestUrl", served + kBuiltPart + QStringLiteral(".xml")}}}},
                      QJsonObject{{"PartNumber", kReadyPart},
                                  {"ContentDeliverable",
                                   QJsonObject{{"DownloadUrl", served + kReadyPart + QStringLiteral(".img")},
                                               {"Md5", marinetest::md5Hex(readyFile)},
                                               {"SizeInBytes", qint64(readyFile.size())}}}}}}}));

    const QByteArray package = marinetest::makeZip(tiles);
    QList<MapTile> rows;
    quint64 uncompressed = 0;
    for (qsizetype i = 0; i < tiles.size(); ++i) {
      const QString name = QFileInfo(tiles[i].name).fileName();
      rows.append(marinetest::tile(i + 1, name, 9100, tiles[i].data.size(), marinetest::md5Hex(tiles[i].data)));
      uncompressed += quint64(tiles[i].data.size());
    }
    const QByteArray manifest = marinetest::manifestBytes(rows);
    ostrel::test::writeFile(folder + QStringLiteral("SCR-9-1.zip"), package);
    ostrel::test::writeFile(folder + QStringLiteral("SCR-9-manifest.db"), manifest);
    const QString subscriptions = fixtures + QStringLiteral("/marine/subscriptions/");
    ostrel::test::writeFile(
        subscriptions + QStringLiteral("list.json"),
        compact({{"charts", QJsonArray{QJsonObject{{"name", kSubscriptionName},
                                                   {"scrId", "SCR-9"},
                                                   {"productEnabled", true},
                                                   {"description", "Lantern Coast, kept up to date"},
                                                   {"downloadPartNumber", "010-C1600-00"},
                                                   {"eulaUrls", QJsonArray{}},
                                                   {"subscriptionExpirationDate",
                                                    QJsonObject{{"seconds", qint64(2429913600)}, {"nanos", 0}}}}}}}));
    ostrel::test::writeFile(subscriptions + QStringLiteral("SCR-9/files.json"), R"({"subscriptionDownloadInfos": []})");
    ostrel::test::writeFile(
        subscriptions + QStringLiteral("SCR-9/downloadinfo.json"),
        compact(
            {{"compressedFileDownloadInfos", QJsonArray{QJsonObject{{"compressedFileSize", qint64(package.size())},
                                                                    {"md5", marinetest::md5Base64(package)},
                                                                    {"totalUncompressedFileSize", qint64(uncompressed)},
                                                                    {"url", served + QStringLiteral("SCR-9-1.zip")}}}},
             {"manifestFileDownloadInfo", QJsonObject{{"fileSize", qint64(manifest.size())},
                                                      {"md5", marinetest::md5Base64(manifest)},
                                                      {"url", served + QStringLiteral("SCR-9-manifest.db")}}}}));
  }
};

class E2eMarineCharts : public E2eMarine {
 protected:
  void prepare(RoadOptions& options) override {
    options.editFixtures = [this](const QString& fixtures) { charts.writeInto(fixtures); };
    // The cards are folders of the road's volumes folder; the service sees each as a chart card.
    const QString volumes = QDir::homePath() + QStringLiteral("/volumes");
    options.editServiceEnvironment = [volumes](QProcessEnvironment& environment) {
      environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(OSTREL_CARD_FIGURES_LIBRARY));
      environment.insert(QStringLiteral("OSTREL_CARD_FIGURES"),
                         volumes + QLatin1Char(':') + QString::number(kCardBytes));
      const QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
      environment.insert(QStringLiteral("ASAN_OPTIONS"),
                         (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + "verify_asan_link_order=0");
    };
  }

  // From the first start to the vessel's charts page, which lists the chart and the subscription.
  QJsonArray toTheChartsPage() const {
    const QString pod = QStringLiteral("ActionPodMarineChartsViewController");
    return concat(
        toTheVesselDashboard(),
        {
            expectValue(select({}, pod), QStringLiteral("podEnabled"), true, 90000),
            click(select({}, pod)),
            wait(withText(select({}, QStringLiteral("productName"), QStringLiteral("ChartsItemViewController")),
                          kChartName),
                 60000),
            wait(withText(select({}, QStringLiteral("subscriptionName"),
                                 QStringLiteral("ChartSubscriptionsItemViewController")),
                          kSubscriptionName),
                 60000),
            grab(QStringLiteral("02-charts.png")),
        });
  }

  // From the charts page, a row's Download through the intro page to the card page, the card
  // chosen.
  QJsonArray toTheCardPage(const QString& row, const QString& cardItem) const {
    const QString intro = QStringLiteral("MarineUpdateIntroViewController");
    return concat(toTheChartsPage(), {
                                         click(select({}, QStringLiteral("downloadButton"), row)),
                                         wait(select(intro), 60000),
                                         click(select({}, QStringLiteral("continueButton"), intro)),
                                         wait(select(kCardPage), 60000),
                                         choose(select({}, QStringLiteral("sdSelection"), kCardPage), cardItem),
                                     });
  }
  // The download page until the job's end brings the charts page back (with the job's word, when
  // it has one); then the interface quits.
  static QJsonArray throughTheDownload(const QString& shot, const QString& word = {}) {
    QJsonArray steps{
        wait(select(QStringLiteral("MarineDownloadViewController")), 60000),
        waitGone(select(QStringLiteral("MarineUpdateWizardViewController")), 120000),
        wait(select(QStringLiteral("ChartsViewController")), 30000),
    };
    if (!word.isEmpty()) steps.append(banner(word, 30000));
    return concat(steps, {grab(shot), mark(QStringLiteral("done")), quit()});
  }

  const QString kCardPage = QStringLiteral("MarineUpdateSDSelectionViewController");
  ChartFixtures charts;
};

TEST_F(E2eMarineCharts, ABoughtChartGoesFromItsRowOntoTheCard) {
  const QString card = road->plugCard(QStringLiteral("CHARTS"));
  ASSERT_FALSE(card.isEmpty());
  const QJsonArray steps =
      concat(concat(toTheCardPage(QStringLiteral("ChartsItemViewController"), QStringLiteral("CHARTS")),
                    {
                        grab(QStringLiteral("03-card.png")),
                        click(select({}, QStringLiteral("continueButton"), kCardPage)),
                    }),
             throughTheDownload(QStringLiteral("04-installed.png")));
  ASSERT_NO_FATAL_FAILURE(road->drive(steps, kTimeScale, 300s));
  // The image built from its files and the ready file, under their final names, nothing else.
  EXPECT_EQ(marinetest::filesBelow(card),
            (QStringList{QStringLiteral("Dodoze/") + kBuiltPart + QStringLiteral(".img"),
                         QStringLiteral("Dodoze/") + kReadyPart + QStringLiteral(".img")}));
  EXPECT_GT(QFileInfo(card + QStringLiteral("/Dodoze/") + kBuiltPart + QStringLiteral(".img")).size(), 40000);
  EXPECT_EQ(ostrel::test::readFile(card + QStringLiteral("/Dodoze/") + kReadyPart + QStringLiteral(".img")),
            charts.readyFile);
  EXPECT_EQ(road->requestCount(QStringLiteral("/files/marine/e2e/") + kReadyPart + QStringLiteral(".img")), 1);
}

TEST_F(E2eMarineCharts, ASubscriptionUpdateLeavesItsChartsAndManifestOnTheCard) {
  const QString card = road->plugCard(QStringLiteral("SUBS"));
  ASSERT_FALSE(card.isEmpty());
  // The card has no subscription charts yet; its room is asked of the service over the
  // connection, and Continue opens only once the answer has come.
  const QJsonArray steps = concat(
      concat(toTheCardPage(QStringLiteral("ChartSubscriptionsItemViewController"),
                           QStringLiteral("SUBS ") + localizedEnglish(QStringLiteral("SubscriptionNotFound"))),
             {
                 expectValue(select({}, QStringLiteral("continueButton"), kCardPage), QStringLiteral("enabled"), true,
                             60000),
                 grab(QStringLiteral("03-card.png")),
                 click(select({}, QStringLiteral("continueButton"), kCardPage)),
                 alert(QStringLiteral("DownloadChartHeader"), 0),
             }),
      throughTheDownload(QStringLiteral("04-updated.png"), QStringLiteral("Your subscription charts are up to date.")));
  ASSERT_NO_FATAL_FAILURE(road->drive(steps, kTimeScale, 300s));
  const QString folder = card + QStringLiteral("/Dodoze/Charts/");
  EXPECT_EQ(marinetest::filesBelow(folder),
            (QStringList{QStringLiteral("manifest.db"), QStringLiteral("tiles/T0001.img"),
                         QStringLiteral("tiles/T0002.img")}));
  for (const marinetest::ZipEntry& tile : charts.tiles)
    EXPECT_EQ(ostrel::test::readFile(folder + tile.name), tile.data) << tile.name.toStdString();
  EXPECT_EQ(ChartManifestDatabase::getDbRowCount(folder + QStringLiteral("manifest.db")), 2);
  // The card's room was asked with the intro's information and the update fetched each file once.
  EXPECT_GE(road->requestCount(QStringLiteral("/api/marine/customers/") + kGuid +
                               QStringLiteral("/chartsubscriptions/SCR-9/downloadinfo")),
            2);
  EXPECT_EQ(road->requestCount(QStringLiteral("/files/marine/e2e/SCR-9-1.zip")), 1);
  EXPECT_EQ(road->requestCount(QStringLiteral("/files/marine/e2e/SCR-9-manifest.db")), 1);
}

}  // namespace
