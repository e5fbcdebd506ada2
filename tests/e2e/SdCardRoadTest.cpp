// The free update of a map card end to end, with both programs, the simulator and a copy of the
// sample card (tools/devices/MapCardCNEU) in a card reader: the card sits in the hub; its
// dashboard's queue pod offers the simulator's free update; Install asks the user to sign in to
// the store, registers the card to that account, and the update's agreements, intro page, wizard
// and progress page put the new map files onto the card and end with the success banner; the
// card's dashboard then finds it up to date.

#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleSdCard.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;

TEST(E2eSdCard, TheFreeUpdateOfACardGoesThroughTheWizardOntoTheCard) {
  RoadOptions options;
  options.interfaceReadsTheMountTable = true;
  // The update's files come slowly enough for the progress page to show them arriving.
  options.editFixtures = [](const QString& fixtures) {
    const QString update = fixtures + QStringLiteral("/maps/sdcard/cneu/update.json");
    replaceInFile(update, "downloads/-/4096/41/", "downloads/rate=2048/4096/41/");
    replaceInFile(update, "downloads/-/6144/42/", "downloads/rate=2048/6144/42/");
  };
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  const QString source = ostrel::test::sourceDir() + QStringLiteral("/tools/devices/MapCardCNEU");
  const QString card = road.plugCard(
      QStringLiteral("CNEUCARD"),
      {{sample_sdcard::kCardFileName, ostrel::test::readFile(source + QLatin1Char('/') + sample_sdcard::kCardFileName)},
       {sample_sdcard::kOldMapPath, ostrel::test::readFile(source + QLatin1Char('/') + sample_sdcard::kOldMapPath)}});
  ASSERT_FALSE(card.isEmpty());

  const QString hub = QStringLiteral("DeviceHubView");
  const QString pod = QStringLiteral("UpdatableSdCardQueuePodViewController");
  const QString eula = QStringLiteral("EulaWindowController");
  const QJsonObject cardItem = withText(select({}, QStringLiteral("nameField"), hub), sample_sdcard::kDisplayName);
  const QJsonArray steps{
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(cardItem, 90000),
      grab(QStringLiteral("01-hub.png")),
      click(cardItem),
      wait(select({}, QStringLiteral("installButton"), pod), 120000),
      grab(QStringLiteral("02-card-dashboard.png")),
      click(select({}, QStringLiteral("installButton"), pod)),
      // The card belongs to no account yet: the store's sign-in first (an account of the
      // simulator), then the card is registered to it.
      wait(select(QStringLiteral("ITServicesSsoWindowController")), 60000),
      with(QJsonObject{{QStringLiteral("email"), QStringLiteral("runner@example.com")},
                       {QStringLiteral("password"), QStringLiteral("trail-run-42")}},
           QStringLiteral("signIn"), {{QStringLiteral("timeoutMs"), 60000}}),
      waitGone(select(QStringLiteral("ITServicesSsoWindowController")), 60000),
      wait(select(eula), 60000),
      grab(QStringLiteral("03-agreements.png"), select(eula)),
      click(withTextKey(select({}, {}, eula), QStringLiteral("Accept"))),
      wait(select(QStringLiteral("UpdateIntroViewController")), 60000),
      grab(QStringLiteral("04-intro.png")),
      click(select({}, QStringLiteral("continueButton"), QStringLiteral("UpdateIntroViewController"))),
      wait(select(QStringLiteral("UpdatableSdCardMapProgressViewController")), 120000),
      grab(QStringLiteral("05-progress.png")),
      wait(withText(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")),
                    QStringLiteral("Your updates are installed.")),
           180000),
      grab(QStringLiteral("06-installed.png")),
      mark(QStringLiteral("installed")),
      // Back on its dashboard the card is up to date: its update is not offered again.
      wait(select({}, QStringLiteral("noUpdateAvailableView"), pod), 120000),
      mark(QStringLiteral("up-to-date")),
      quit(),
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 420s));
  // Registered to the signed-in account.
  const QList<QJsonObject> registrations = road.requests(QStringLiteral("/api/maps/sdcard/register"));
  ASSERT_EQ(registrations.size(), 1);
  EXPECT_FALSE(
      QJsonDocument::fromJson(
          QByteArray::fromBase64(registrations.first().value(QStringLiteral("bodyBase64")).toString().toLatin1()))
          .object()
          .value(QStringLiteral("customerGuid"))
          .toString()
          .isEmpty());
  EXPECT_EQ(ostrel::test::readFile(card + QStringLiteral("/Dodoze/gmapsupp.img")), generatedDownload(4096, 41));
  EXPECT_EQ(ostrel::test::readFile(card + QStringLiteral("/Dodoze/gmapsup2.img")), generatedDownload(6144, 42));
  for (const char* shot :
       {"01-hub.png", "02-card-dashboard.png", "04-intro.png", "05-progress.png", "06-installed.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

}  // namespace
