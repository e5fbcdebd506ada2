// Server notifications: parsing, the weekly fetch, suppression and click actions. No session
// bus is needed: without one the desktop notification is only logged.

#include "platform/UserDefaults.h"
#include "service/pellamService/ipc/DodozeNotificationCenter.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using Message = DodozeNotificationCenter::ServerMessage;

TEST(NotificationCenterTest, ParsingKeepsTheRulesAndShowsOnlyCriticalOnes) {
  DodozeNotificationCenter center([](auto) {}, false);
  Message critical{QStringLiteral("Recall"), QStringLiteral("Update now"), std::nullopt, QStringLiteral("https://x.test/a"),
                   5, 1, 3};
  Message linkTextOnly{QStringLiteral("Info"), {}, QStringLiteral("More"), std::nullopt, std::nullopt, 9, 7};
  center.parseNotifications(QList<Message>{critical, linkTextOnly}, true);
  const auto list = center.notifications();
  ASSERT_EQ(list.size(), 2);
  EXPECT_EQ(list[0].level, 3);
  EXPECT_EQ(list[0].unitId, 5u);
  ASSERT_TRUE(list[0].link.has_value());
  EXPECT_FALSE(list[1].link.has_value());
  EXPECT_EQ(list[1].type, 0);  // out of range
  EXPECT_EQ(list[1].level, 0);
  ASSERT_EQ(center.shown().size(), 1);
  EXPECT_EQ(center.shown()[0].title, QStringLiteral("Recall"));

  center.setSuppressMessages(true);
  center.parseNotifications(QList<Message>{critical}, true);
  EXPECT_EQ(center.shown().size(), 1);
  center.parseNotifications(QList<Message>{}, true);
  EXPECT_TRUE(center.notifications().isEmpty());
}

TEST(NotificationCenterTest, TicksFetchOnlyAfterAWeekAndFailuresKeepTheDate) {
  platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
  auto& defaults = platform::UserDefaults::standard();
  int fetches = 0;
  bool fail = true;
  DodozeNotificationCenter center(
      [&](DodozeNotificationCenter::FetchCompletion done) {
        ++fetches;
        if (fail) done(std::nullopt, Error::errorWithDomain(QStringLiteral("d"), 1, QStringLiteral("down")));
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
