// An order placed on the maker's website, continued in the program end to end with both
// programs: the website's launch address reaches the running interface, whose device choice
// signs in from the order's login token, loads the order and lists the sample device; Continue,
// once the user has said the account may have the device, registers the device (the road's copy
// is registered to nobody yet) with the customer's fitness account through the service ticket of
// the signed-in sign-in page, keeps the store sign-in for it, tells the service the registration
// e-mail and opens the device's management page for the bought item.

#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

constexpr double kTimeScale = 0.2;
// The simulator's customer of every sign-in ticket, and an order of its website.
const QString kCustomerEmail = QStringLiteral("Rider@Example.com");
const QString kOrder = QStringLiteral("WEB-20270309-17");
const QString kPart = QStringLiteral("010-SC001-00");

QString launchAddress(const QUrl& service) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("partnumber"), kPart);
  query.addQueryItem(QStringLiteral("locale"), QStringLiteral("de-DE"));
  query.addQueryItem(QStringLiteral("logintoken"), QStringLiteral("LT-5511"));
  query.addQueryItem(QStringLiteral("orderid"), kOrder);
  query.addQueryItem(QStringLiteral("service"), service.toString());
  QUrl url(QStringLiteral("dodozeostrel://dlcpurchase"));
  url.setQuery(query);
  return url.toString(QUrl::FullyEncoded);
}

TEST(E2eWebOrder, AnOrderOfTheWebsiteOpensTheManagementPageOfTheChosenDevice) {
  // Both programs keep the sign-in tokens in the wallet: the service reads the device's new
  // fitness-service token for its consent check.
  RoadOptions options;
  options.wallet = true;
  // The customer's fitness account (the simulator's account of every sign-in ticket of its
  // customer) agreed to the privacy terms earlier: the device's dashboard may open.
  options.editFixtures = [](const QString& fixtures) {
    ostrel::test::writeFile(fixtures + QStringLiteral("/web/consent/accounts/device-token-3000000001.json"),
                            R"({"consentEnforcementState": "ENFORCED", "sourceType": "CUSTOMER",
                                "userOption": "opt-in", "userProfilePk": 5550123})");
  };
  Road road(options);
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  road.plug();
  const QString hub = QStringLiteral("DeviceHubView");
  const QString page = QStringLiteral("SelectDeviceViewController");
  const QJsonArray steps{
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(select(hub, hub), 90000),
      expectKey(select(hub, hub), QStringLiteral("toolTip"), QStringLiteral("UsbConnected"), 120000),
      mark(QStringLiteral("hub")),
      // The website's address opens the device choice with the sample device.
      wait(select(page), 120000),
      wait(withText(select({}, QStringLiteral("deviceNicknameField"), page), sample_device::kModel), 60000),
      with(select({}, QStringLiteral("continueBtn"), page), QStringLiteral("expect"),
           {{QStringLiteral("property"), QStringLiteral("enabled")},
            {QStringLiteral("value"), true},
            {QStringLiteral("timeoutMs"), 60000}}),
      grab(QStringLiteral("01-device-choice.png")),
      click(select({}, QStringLiteral("continueBtn"), page)),
      alert(QStringLiteral("WebOrderConfirmTitle"), 0),
      wait(select(QStringLiteral("ManageDeviceViewController")), 90000),
      grab(QStringLiteral("02-management-page.png")),
      mark(QStringLiteral("managed")),
      quit(),
  };
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("hub"), 300s));
    // The browser hands the address to a second start of the program, which passes it on.
    QProcess second;
    second.start(ostrel::test::programPath(QStringLiteral("dodoze-ostrel-e2e")),
                 {launchAddress(road.simulator().url(QStringLiteral("/shop/return")))});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));
  EXPECT_EQ(road.requestCount(QStringLiteral("/Lorvan/ProtobufApi/shop/orders/") + kOrder + QStringLiteral("/de-DE")),
            1);
  EXPECT_GE(road.requestCount(QStringLiteral("/sso/login")), 1);
  // The device registered with the customer's fitness account: the sign-in page's service ticket
  // exchanged for the device's token, and the device's description sent with it.
  EXPECT_EQ(road.requestCount(QStringLiteral("/oauth-service/oauth/preauthorized")), 1);
  const QList<QJsonObject> registrations = road.requests(QStringLiteral("/device-service/deviceregistration/device"));
  ASSERT_EQ(registrations.size(), 1);
  EXPECT_TRUE(QByteArray::fromBase64(registrations.first().value("bodyBase64").toString().toLatin1())
                  .contains(QByteArray("<Id>") + QByteArray::number(sample_device::kUnitId) + "</Id>"));
  const std::optional<ClientDevice> device = managedDevice(sample_device::kUnitId);
  ASSERT_TRUE(device.has_value());
  EXPECT_EQ(device->registrationEmail().compare(kCustomerEmail, Qt::CaseInsensitive), 0);
  for (const char* shot : {"01-device-choice.png", "02-management-page.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

}  // namespace
