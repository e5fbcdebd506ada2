// Adding a new device end to end, as a user does with both programs: the known sample device
// sits in the hub; the second sample device, one the service has never managed and whose
// description asks for its nickname alone, is plugged in; the banner that tells of it opens the
// device search, its row's Add opens the wizard, the nickname page's Next adds it, and the
// dashboard opens. The service then manages it under that name.

#include "tests/e2e/Road.h"
#include "tests/e2e/Steps.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace e2e;
using namespace e2e::steps;
using namespace std::chrono_literals;

namespace {

// The pages' own timers at their real length: the device search gives up after its search period
// without a device, and a service reading the device on a loaded machine can take longer than a
// shortened period (the flow then shows the search help in place of the device).
constexpr double kTimeScale = 1.0;

TEST(E2eAddDevice, ANewDeviceIsFoundAddedWithItsNicknameAndManaged) {
  Road road;
  QString error;
  ASSERT_TRUE(road.setUp(error)) << error.toStdString();
  const QString banners = QStringLiteral("NotificationViewController");
  const QJsonArray steps{
      wait(select(QStringLiteral("WelcomeViewController")), 90000),
      click(withTextKey(select({}, {}, QStringLiteral("WelcomeViewController")), QStringLiteral("GetStarted"))),
      wait(select(QStringLiteral("DeviceHubView"), QStringLiteral("DeviceHubView")), 90000),
      mark(QStringLiteral("hub")),
      // The banner of the new device opens the search.
      wait(withTextKey(select({}, QStringLiteral("textField"), banners), QStringLiteral("NewDeviceFoundBannerText")),
           90000),
      grab(QStringLiteral("01-new-device-banner.png")),
      click(select({}, QStringLiteral("bannerButton"), banners)),
      wait(select(QStringLiteral("DeviceDetectionViewController"))),
      wait(withText(select({}, QStringLiteral("model"), QStringLiteral("DDStandardViewController")),
                    sample_device::kSecondModel),
           90000),
      grab(QStringLiteral("02-search.png")),
      click(select({}, QStringLiteral("addButton"), QStringLiteral("DDStandardViewController"))),
      wait(select(QStringLiteral("NicknameViewController")), 60000),
      grab(QStringLiteral("03-nickname.png")),
      click(select({}, QStringLiteral("nextButton"), QStringLiteral("NicknameViewController"))),
      wait(select(QStringLiteral("DashboardViewController")), 60000),
      waitGone(select(QStringLiteral("AddDeviceWizardViewController")), 60000),
      grab(QStringLiteral("04-dashboard.png")),
      mark(QStringLiteral("added")),
      quit(),
  };
  const auto meanwhile = [&] {
    ASSERT_TRUE(road.reachesMark(QStringLiteral("hub"), 120s));
    ASSERT_FALSE(managedDevice(sample_device::kSecondUnitId).has_value());
    ASSERT_FALSE(road.plugTheNewDevice().isEmpty());
  };
  ASSERT_NO_FATAL_FAILURE(road.drive(steps, kTimeScale, 300s, meanwhile));

  // Quitting the interface leaves the service running (it is the login item): it manages the
  // new device, named by its nickname (the model, the name the page offered).
  const std::optional<ClientDevice> added = managedDevice(sample_device::kSecondUnitId);
  ASSERT_TRUE(added.has_value());
  EXPECT_EQ(added->name(), sample_device::kSecondModel);
  EXPECT_TRUE(added->connected());
  for (const char* shot : {"02-search.png", "03-nickname.png", "04-dashboard.png"})
    EXPECT_TRUE(QFileInfo(road.runFolder() + QLatin1Char('/') + QLatin1String(shot)).size() > 0) << shot;
}

}  // namespace
