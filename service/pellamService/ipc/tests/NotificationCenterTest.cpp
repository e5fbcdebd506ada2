// Server notifications: parsing, the weekly fetch, the fetch through the web service's
// notifications query (against the simulator), suppression and click actions. No session bus
// is needed: without one the desktop notification is only logged.

#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "core/notifications/DodozeNotification.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/ipc/DodozeNotificationCenter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <gtest/gtest.h>

using Message = DodozeNotificationCenter::ServerMessage;

TEST(NotificationCenterTest, ParsingKeepsTheRulesAndShowsOnlyCriticalOnes) {
  DodozeNotificationCenter center([](auto) {}, false);
  Message critical{QStringLiteral("Recall"),
                   QStringLiteral("Update now"),
                   std::nullopt,
                   QStringLiteral("https://x.test/a"),
                   5,
                   1,
                   3};
  Message linkTextOnly{QStringLiteral("Info"), {}, QStringLiteral("More"), std::nullopt, std::nullopt, 9, 7};
  center.parseNotifications(QList<Message>{critical, linkTextOnly}, true);
  const auto list = center.getNotifications();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].level, 3);
  EXPECT_EQ(list[0].unitId, 5u);
  ASSERT_TRUE(list[0].link.has_value());
  EXPECT_FALSE(list[1].link.has_value());
  EXPECT_EQ(list[1].type, 0);  // out of range
  EXPECT_EQ(list[1].level, 0);
  ASSERT_EQ(center.shown().size(), 1);
  EXPECT_EQ(center.shown()[0].title, QStringLiteral("Recall"));

  center.setIsClientWindowStatusOpen(true);
  center.parseNotifications(QList<Message>{critical}, true);
  EXPECT_EQ(center.shown().size(), 1);
  center.parseNotifications(QList<Message>{}, true);
  EXPECT_TRUE(center.getNotifications().isEmpty());
}

TEST(NotificationCenterTest, TicksFetchOnlyAfterAWeekAndFailuresKeepTheDate) {
  platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
  auto& defaults = platform::UserDefaults::standard();
  int fetches = 0;
  bool fail = true;
  DodozeNotificationCenter center(
      [&](DodozeNotificationCenter::FetchCompletion done) {
        ++fetches;
        if (fail)
          done(std::nullopt,
               testsupport::testError(QStringLiteral("d"), testsupport::kTestFailure, QStringLiteral("down")));
        else done(QList<Message>{}, std::nullopt);
      },
      false);
  defaults.setObject(QDateTime::currentDateTimeUtc().addDays(-6), QStringLiteral("last_notification_check"));
  center.timerTick();
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(fetches, 0);
  defaults.removeObjectForKey(QStringLiteral("last_notification_check"));
  center.timerTick();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return fetches == 1; }));
  EXPECT_FALSE(defaults.dateForKey(QStringLiteral("last_notification_check")).isValid());
  fail = false;
  center.timerTick();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return fetches == 2; }));
  EXPECT_TRUE(defaults.dateForKey(QStringLiteral("last_notification_check")).isValid());
}

// The user-interface program's end: records the notification lists it is sent.
class RecordingProxy : public ClientProxy {
 public:
  QList<QList<DodozeNotification>> delivered;

 protected:
  void relay(const char*, const std::function<void(IPCClientProtocol&)>& call) override {
    struct Client : IPCClientProtocol {
      QList<QList<DodozeNotification>>* out;
      void notificationsAvailable(const QList<DodozeNotification>& list) override { out->append(list); }
    } client;
    client.out = &delivered;
    call(client);
  }
};

class OneDevice : public KnownDevices, public ipc::DeviceCallsStub {
 public:
  static constexpr quint32 kUnitId = 3000000001u;
  QList<UnitDescription> allDevices() const override {
    UnitDescription unit;
    unit.unitId = kUnitId;
    return {unit};
  }
  std::optional<ClientDevice> getManagedDeviceWithID(quint32 unitID) override {
    if (unitID != kUnitId) return std::nullopt;
    ClientDevice::Fields fields;
    fields.unitID = kUnitId;
    fields.model = QStringLiteral("Trail 5");
    return ClientDevice(fields);
  }
};

class NotificationCenterFetch : public webtest::SimulatorTest {};

TEST_F(NotificationCenterFetch, TurnsTheServersAnswerIntoNotificationsAndKeepsThemWhenAFetchFails) {
  auto& defaults = platform::UserDefaults::standard();
  const QString lastCheck = QStringLiteral("last_notification_check");
  defaults.removeObjectForKey(lastCheck);
  // The centre's own server fetch, counted once the centre has handled each answer.
  int handled = 0;
  DodozeNotificationCenter* self = nullptr;
  DodozeNotificationCenter center(
      [&](DodozeNotificationCenter::FetchCompletion done) {
        self->fetchFromServer([&handled, done](const auto& messages, const auto& error) {
          done(messages, error);
          ++handled;
        });
      },
      false);
  self = &center;
  auto device = std::make_shared<OneDevice>();
  auto proxy = std::make_shared<RecordingProxy>();
  center.setKnownDevices(device);
  center.setDevices(device);
  center.setClient(proxy);

  center.checkForNotifications();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return handled == 1; }, std::chrono::seconds(20)));
  const auto list = center.getNotifications();
  ASSERT_EQ(list.size(), 3);
  ASSERT_EQ(proxy->delivered.size(), 1);
  EXPECT_EQ(proxy->delivered[0], list);

  EXPECT_EQ(list[0].title, QStringLiteral("Safety recall"));
  EXPECT_EQ(list[0].level, DodozeNotification::kLevelCritical);
  EXPECT_EQ(list[0].type, DodozeNotification::kTypeUnit);
  EXPECT_EQ(list[0].unitId, OneDevice::kUnitId);
  EXPECT_EQ(list[0].deviceModel, QStringLiteral("Trail 5"));
  EXPECT_EQ(list[0].link, Hyperlink(QStringLiteral("Details"), QStringLiteral("https://support.example.com/recall")));
  // Link text without an address: no link.
  EXPECT_EQ(list[1].type, DodozeNotification::kTypeApplication);
  EXPECT_EQ(list[1].level, DodozeNotification::kLevelInfo);
  EXPECT_FALSE(list[1].link);
  EXPECT_EQ(list[1].unitId, 0u);
  EXPECT_TRUE(list[1].deviceModel.isEmpty());
  // Type 7 and level 9 on the wire read as 0; an address alone is a link named by the address.
  EXPECT_EQ(list[2].type, DodozeNotification::kTypeUnspecified);
  EXPECT_EQ(list[2].level, DodozeNotification::kLevelUnspecified);
  ASSERT_TRUE(list[2].link);
  EXPECT_EQ(list[2].link->url(), QStringLiteral("https://status.example.com"));
  // Only the critical message is also shown on the desktop.
  ASSERT_EQ(center.shown().size(), 1);
  EXPECT_EQ(center.shown()[0].unitId, OneDevice::kUnitId);
  EXPECT_TRUE(defaults.dateForKey(lastCheck).isValid());

  // A failed fetch changes nothing and does not count as a check.
  defaults.removeObjectForKey(lastCheck);
  script(QStringLiteral("POST"), QStringLiteral("/Lorvan/ProtobufApi/ApplicationService/GetNotifications"), 500);
  center.checkForNotifications();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return handled == 2; }, std::chrono::seconds(20)));
  EXPECT_EQ(center.getNotifications(), list);
  EXPECT_EQ(proxy->delivered.size(), 1);
  EXPECT_EQ(center.shown().size(), 1);
  EXPECT_FALSE(defaults.dateForKey(lastCheck).isValid());
}

TEST(NotificationCenterTest, ClickingOpensTheClientOnTheUnit) {
  DodozeNotificationCenter center([](auto) {}, false);
  auto proxy = std::make_shared<ClientProxy>();
  QList<QStringList> launches;
  proxy->setLauncher([&](const QStringList& arguments) { launches.append(arguments); });
  center.setClient(proxy);
  center.activate(DodozeNotificationCenter::OpenClient, 5);
  ASSERT_EQ(launches.size(), 1);
  EXPECT_EQ(launches[0], (QStringList{QStringLiteral("-unitId"), QStringLiteral("5")}));
}
