// A map update bought end to end, with both programs, the simulator and a copy of the sample
// navigator, inside a desktop keyring of the test's own (a D-Bus session and a GNOME keyring,
// run-in-keyring.sh). The navigator's dashboard offers the map its map-update service has for
// sale; the purchase pod asks for the store country, the options page prices the map, Buy asks
// for the terms of sale and opens the checkout window, whose sign-in page signs in to the store
// (the store session goes to the keyring), whose checkout page places the order, and whose
// receipt follows the order and the navigator's update check, which now names the bought map as
// an update. Install Now asks for the update's licence and opens the update wizard, which
// installs the bought map (and the navigator's other map update) on the navigator; the dashboard
// no longer offers the map for sale, and the management page's Purchased tab installs the bought
// map again through the update wizard.

#include "core/oauth/OAuthUtil.h"
#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <gtest/gtest.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;
// The map the simulator's map-update service offers the navigator for sale.
const QString kMapForSale = QStringLiteral("Topo Europe and United Kingdom");
// The bought map's file on the navigator, as the simulator's download details of the map name it.
const QString kBoughtMapFile = QStringLiteral("map/topoeuuk.img");
constexpr quint64 kBoughtMapSize = 8192;
constexpr quint64 kBoughtMapSeed = 99;

// Fills in and sends the store's sign-in form once the page shows it.
QString signInScript(const QString& email, const QString& password) {
  return QStringLiteral(
             "(function () { var form = document.getElementById('login-form');"
             " var user = document.getElementById('username');"
             " if (!form || !user) return false;"
             " user.value = '%1'; document.getElementById('password').value = '%2';"
             " form.submit(); return true; })()")
      .arg(email, password);
}

// True once the checkout page has wired its events to the program; with `place`, it then places
// the order.
QString checkoutScript(bool place) {
  return QStringLiteral("(function () { if (typeof wired === 'undefined' || !wired) return false;%1 return true; })()")
      .arg(place ? QStringLiteral(" document.getElementById('buy').click();") : QString());
}

// The secret of the keyring's item of the service and account as the desktop's own tools see it
// (secret-tool's report: one block of lines an item, its attributes and its secret); empty when
// there is none. `report` gets the whole report.
QString keyringSecret(const QString& service, const QString& account, QString& report) {
  QProcess search;
  search.start(QStringLiteral("secret-tool"),
               {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), account});
  if (!search.waitForFinished(20000)) return {};
  report = QString::fromUtf8(search.readAllStandardOutput() + search.readAllStandardError());
  QString secret;
  bool ofService = false;
  const auto itemEnds = [&] { return ofService && !secret.isEmpty(); };
  for (const QString& line : report.split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1Char('['))) {
      if (itemEnds()) return secret;
      secret.clear();
      ofService = false;
    } else if (line.startsWith(QLatin1String("secret = "))) {
      secret = line.mid(9).trimmed();
    } else if (line.trimmed() == QStringLiteral("attribute.server = ") + service) {
      ofService = true;
    }
  }
  return itemEnds() ? secret : QString();
}

// The files below the folder whose bytes hold `secret`.
QStringList filesHolding(const QString& folder, const QByteArray& secret) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).size() < 64 * 1024 * 1024 && ostrel::test::readFile(path).contains(secret)) found << path;
  }
  return found;
}

TEST(E2eMapPurchase, TheMapBoughtFromThePurchasePodIsInstalledOnTheNavigatorWithTheStoreSessionInTheKeyring) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) << "run through run-in-keyring.sh";
  RoadOptions options;
  options.deviceFolder = sample_navigator::kFolderName;
  options.unitId = sample_navigator::kUnitId;
  // The map-update service's answer as committed: the navigator's update and its map for sale.
  options.editFixtures = [](const QString& fixtures) {
    const QString updates = QStringLiteral("/maps/map-updates.json");
    ostrel::test::writeFile(
        fixtures + updates,
        ostrel::test::readFile(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures") + updates));
  };
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  // The navigator as it is before it is plugged in: once the service sees it, it measures the
  // device's speed with a file of its own, which a listing taken then may catch.
  const QStringList before = e2e::listVolumes({road.volume()}, QStringLiteral("bought-map"), QStringLiteral("before"));
  road.plug();

  const QString pod = QStringLiteral("PurchasePodViewController");
  const QString countries = QStringLiteral("WlcCountrySelectWindowController");
  const QString page = QStringLiteral("WlcOptionsViewController");
  const QString terms = QStringLiteral("TradingTermsWindowController");
  const QString checkout = QStringLiteral("WlcWindowController");
  const QString eula = QStringLiteral("EulaWindowController");
  QJsonObject buy = select(QStringLiteral("QPushButton"), QStringLiteral("addCartBtn"), page);
  buy.insert(QStringLiteral("withinName"), QStringLiteral("WlcProductViewController"));
  buy.insert(QStringLiteral("withinNameText"), kMapForSale);
  const QJsonObject inCheckout = select({}, {}, checkout);
  const QJsonObject receiptButton = select({}, QStringLiteral("receiptPrimaryButton"), checkout);
  const QString intro = QStringLiteral("UpdateIntroViewController");
  const QString wizard = QStringLiteral("UpdateWizardViewController");
  const QJsonObject updatesComplete =
      withTextKey(select({}, QStringLiteral("textField"), QStringLiteral("NotificationViewController")),
                  QStringLiteral("UpdatesComplete"));
  QJsonObject rowInstall = select(QStringLiteral("QPushButton"), QStringLiteral("installButton"),
                                  QStringLiteral("PurchasedDLCViewController"));
  rowInstall.insert(QStringLiteral("withinName"), QStringLiteral("PurchasedDLCItemViewController"));
  rowInstall.insert(QStringLiteral("withinNameText"), kMapForSale);
  const QJsonArray steps = concat(
      toTheDashboard(),
      {
          wait(select({}, QStringLiteral("purchasableButton"), pod), 120000),
          grab(QStringLiteral("01-dashboard.png")),
          click(select({}, QStringLiteral("purchasableButton"), pod)),
          wait(select(countries), 60000),
          choose(select(QStringLiteral("QComboBox"), QStringLiteral("countryOptions"), countries),
                 QStringLiteral("Germany")),
          click(select({}, QStringLiteral("primaryButton"), countries)),
          waitGone(select(countries), 30000),
          wait(buy, 60000),
          waitGone(select({}, QStringLiteral("spinner"), page), 60000),
          grab(QStringLiteral("02-options.png")),
          click(buy),
          wait(select(terms), 30000),
          click(withTextKey(select({}, {}, terms), QStringLiteral("Accept"))),
          wait(select({}, QStringLiteral("ssoView"), checkout), 60000),
          with(inCheckout, QStringLiteral("script"),
               {{QStringLiteral("script"), QStringLiteral("!!document.getElementById('login-form')")},
                {QStringLiteral("timeoutMs"), 60000}}),
          grab(QStringLiteral("03-sign-in.png"), select(checkout)),
          with(inCheckout, QStringLiteral("script"),
               {{QStringLiteral("script"),
                 signInScript(QStringLiteral("runner@example.com"), QStringLiteral("trail-run-42"))},
                {QStringLiteral("timeoutMs"), 60000}}),
          wait(select(QStringLiteral("QWebEngineView"), QStringLiteral("wlcWebView"), checkout), 60000),
          with(inCheckout, QStringLiteral("script"),
               {{QStringLiteral("script"), checkoutScript(false)}, {QStringLiteral("timeoutMs"), 60000}}),
          grab(QStringLiteral("04-checkout.png"), select(checkout)),
          mark(QStringLiteral("checkout")),
          with(inCheckout, QStringLiteral("script"),
               {{QStringLiteral("script"), checkoutScript(true)}, {QStringLiteral("timeoutMs"), 60000}}),
          wait(select({}, QStringLiteral("receiptView"), checkout), 120000),
          expectKey(receiptButton, QStringLiteral("text"), QStringLiteral("InstallNow"), 30000),
          grab(QStringLiteral("05-receipt.png"), select(checkout)),
          mark(QStringLiteral("receipt")),
          click(receiptButton),
          wait(select(eula), 60000),
          click(withTextKey(select({}, {}, eula), QStringLiteral("Accept"))),
          waitGone(select(checkout), 30000),
          wait(select(intro), 60000),
          grab(QStringLiteral("06-update-intro.png")),
          mark(QStringLiteral("intro")),
          click(select({}, QStringLiteral("continueButton"), intro)),
          wait(updatesComplete, 240000),
          waitGone(select(wizard), 60000),
          // Back on the dashboard, the map is no longer for sale.
          wait(select({}, QStringLiteral("ActionPodOptionsViewController")), 60000),
          waitGone(select(pod), 60000),
          grab(QStringLiteral("07-installed.png")),
          mark(QStringLiteral("installed")),
          // The Purchased tab's row of the bought map installs it through the update wizard.
          click(select({}, QStringLiteral("ActionPodOptionsViewController"))),
          wait(select(QStringLiteral("ManageDeviceViewController")), 60000),
          // The checkout registered the navigator to the account it signed in to.
          expectValue(select({}, QStringLiteral("registrationValueField"), QStringLiteral("GeneralInfoViewController")),
                      QStringLiteral("text"), QStringLiteral("runner@example.com"), 30000),
          with(select(QStringLiteral("QTabBar"), QStringLiteral("tabControl")), QStringLiteral("click"),
               {{QStringLiteral("tabKey"), QStringLiteral("Purchased")}}),
          wait(rowInstall, 60000),
          grab(QStringLiteral("08-purchased.png")),
          click(rowInstall),
          wait(select(intro), 60000),
          grab(QStringLiteral("09-row-intro.png")),
          click(select({}, QStringLiteral("continueButton"), intro)),
          wait(updatesComplete, 240000),
          waitGone(select(wizard), 60000),
          grab(QStringLiteral("10-row-installed.png")),
          mark(QStringLiteral("row-installed")),
          quit(),
      });
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 720s));
  // The bought map on the navigator, whole, as the simulator served it.
  EXPECT_EQ(ostrel::test::readFile(road.volume() + QLatin1Char('/') + kBoughtMapFile),
            generatedDownload(kBoughtMapSize, kBoughtMapSeed));
  EXPECT_GE(
      road.requestCount(QStringLiteral("/downloads/-/%1/%2/topoeuuk.img").arg(kBoughtMapSize).arg(kBoughtMapSeed)), 1);
  // Beside the navigator's own map (its North America map, brought up to date by its own update):
  // the bought map replaces nothing, and the rest of the navigator stays as it was.
  EXPECT_GT(QFileInfo(road.volume() + QStringLiteral("/map/gmapprom.img")).size(), 0);
  const QStringList after = e2e::listVolumes({road.volume()}, QStringLiteral("bought-map"), QStringLiteral("after"));
  const auto outsideTheMaps = [](QStringList lines) {
    lines.removeIf([](const QString& line) { return line.contains(QLatin1String("/map/")); });
    return lines;
  };
  EXPECT_EQ(outsideTheMaps(after), outsideTheMaps(before));
  EXPECT_EQ(after.filter(QStringLiteral("/map/")).size(), 3) << after.join(QLatin1Char('\n')).toStdString();

  // One order placed through the checkout page, and followed.
  EXPECT_EQ(road.requestCount(QStringLiteral("/shared/us/wlc-order")), 1);
  for (const char* shot :
       {"01-dashboard.png", "02-options.png", "03-sign-in.png", "04-checkout.png", "05-receipt.png",
        "06-update-intro.png", "07-installed.png", "08-purchased.png", "09-row-intro.png", "10-row-installed.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;

  // The navigator's store session is the keyring's item, as the desktop's own tools see it, and
  // its token is in no file of the test's home.
  QString items;
  const QString secret = keyringSecret(OAuthUtil::itAuthService(), QString::number(sample_navigator::kUnitId), items);
  ASSERT_FALSE(secret.isEmpty()) << items.toStdString();
  const std::optional<ITServicesData> session = ITServicesData::fromArchive(QByteArray::fromBase64(secret.toLatin1()));
  ASSERT_TRUE(session) << "the item holds the store session";
  const QString token = session->oauthInfo().accessToken();
  ASSERT_FALSE(token.isEmpty());
  EXPECT_EQ(filesHolding(QDir::homePath(), token.toUtf8()), QStringList());
}

}  // namespace
