// The marine pages end to end, with both programs, the simulator and folder cards: a vessel
// account the user signed in to earlier (its sign-in in the desktop's wallet, which both programs
// read) sits in the hub. Its dashboard's queue pod opens the bulk marine software update, whose
// agreement, intro, card and download pages put the simulator's software package onto a card and
// end with the instructions page; its Add opens the device search, where a chart card in a card
// reader is shown and registered to the account.

#include "UtilLib/DateAdditions.h"
#include "core/oauth/OAuthInfo.h"
#include "core/oauth/OAuthUtil.h"
#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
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
  void SetUp() override {
    RoadOptions options;
    options.wallet = true;
    options.interfaceReadsTheMountTable = true;
    road = std::make_unique<Road>(options);
    QString error;
    ASSERT_TRUE(road->setUp(error)) << error.toStdString();
    // Signed in to the vessel's store account an hour ago at most: the tokens in the wallet.
    ServicesOAuthInfo tokens;
    tokens.setAccessToken(QStringLiteral("store-token-76"));
    tokens.setTokenType(QStringLiteral("Bearer"));
    tokens.setRefreshToken(QStringLiteral("store-refresh-76"));
    tokens.setCustomerId(kGuid);
    tokens.setLastLoginTime(timeIntervalSinceReferenceDate());
    tokens.setExpirationTime(timeIntervalSinceReferenceDate() + 7200);
    ASSERT_TRUE(road->wallet()->put(OAuthUtil::authService(), kGuid, tokens.archive()));
    ASSERT_TRUE(road->addAccount(Account(kGuid, QStringLiteral("skipper@example.com"), kVessel), error))
        << error.toStdString();
  }

  // Runs the interface with the steps to their end, which quits it.
  void drive(const QJsonArray& steps) {
    QString error;
    ASSERT_TRUE(road->startInterface(steps, kTimeScale, error)) << error.toStdString();
    QString report;
    ASSERT_TRUE(road->waitForDriver(300s, report)) << report.toStdString();
    EXPECT_EQ(road->waitForInterfaceExit(30s), 0);
  }

  std::unique_ptr<Road> road;
};

TEST_F(E2eMarine, TheBulkSoftwareGoesOntoTheCardAndItsInstructionsShow) {
  const QString card = road->plugCard(QStringLiteral("SEACARD"));
  ASSERT_FALSE(card.isEmpty());
  const QString pod = QStringLiteral("MarineQueuePodViewController");
  const QString sd = QStringLiteral("MarineUpdateSDSelectionViewController");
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
                 choose(select({}, QStringLiteral("sdSelection"), sd), QStringLiteral("SEACARD")),
                 alert(QStringLiteral("ReformatTitle"), 0),
                 grab(QStringLiteral("03-card.png")),
                 click(select({}, QStringLiteral("continueButton"), sd)),
                 wait(select(QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController")), 120000),
                 grab(QStringLiteral("04-instructions.png")),
                 mark(QStringLiteral("instructions")),
                 click(select({}, QStringLiteral("closeButton"),
                              QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController"))),
                 waitGone(select(QStringLiteral("MarineBulkSoftwareUpdateInstructionsViewController")), 30000),
                 trigger(QStringLiteral("MenuItemQuit")),
             });
  ASSERT_NO_FATAL_FAILURE(drive(steps));
  const QString package =
      ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures/marine/software/marine-software.zip");
  for (const char* entry : {"Dodoze/GUPDATE.GCD", "Dodoze/Sonar/SONAR.GCD"}) {
    const QByteArray expected = unzipped(package, QLatin1String(entry));
    ASSERT_FALSE(expected.isEmpty()) << entry;
    EXPECT_EQ(ostrel::test::readFile(card + QLatin1Char('/') + QLatin1String(entry)), expected) << entry;
  }
  EXPECT_EQ(road->requestCount(QStringLiteral("/files/marine/software/marine-software.zip")), 1);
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
                 trigger(QStringLiteral("MenuItemQuit")),
             });
  ASSERT_NO_FATAL_FAILURE(drive(steps));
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

}  // namespace
