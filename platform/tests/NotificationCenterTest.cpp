#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(NotificationCenter, DeliversByNameAndSenderInOrder) {
  NotificationCenter center;
  QStringList log;
  int senderA = 0, senderB = 0;
  auto all = center.addObserver({}, [&](const Notification& n) { log << QStringLiteral("all:") + n.name; });
  auto named = center.addObserver(QStringLiteral("Connected"), [&](const Notification& n) {
    log << QStringLiteral("named:") + n.userInfo.value(QStringLiteral("unit")).toString();
  });
  auto fromA = center.addObserver(
      QStringLiteral("Connected"), [&](const Notification&) { log << QStringLiteral("fromA"); }, &senderA);

  center.post(QStringLiteral("Connected"), {}, {{QStringLiteral("unit"), 7}}, &senderB);
  center.post(QStringLiteral("Other"));
  center.post(QStringLiteral("Connected"), {}, {{QStringLiteral("unit"), 8}}, &senderA);

  EXPECT_EQ(log, (QStringList{QStringLiteral("all:Connected"), QStringLiteral("named:7"), QStringLiteral("all:Other"),
                              QStringLiteral("all:Connected"), QStringLiteral("named:8"), QStringLiteral("fromA")}));
}

TEST(NotificationCenter, RemovedObserversAreNotCalled) {
  NotificationCenter center;
  int later = 0, kept = 0;
  NotificationObserver target;
  // The first observer removes a later one while the post is under way: it must not be called.
  auto remover = center.addObserver(QStringLiteral("N"), [&](const Notification&) { target.remove(); });
  target = center.addObserver(QStringLiteral("N"), [&](const Notification&) { ++later; });
  auto keeper = center.addObserver(QStringLiteral("N"), [&](const Notification&) { ++kept; });
  center.post(QStringLiteral("N"));
  center.post(QStringLiteral("N"));
  EXPECT_EQ(later, 0);
  EXPECT_EQ(kept, 2);
  {
    auto scoped = center.addObserver(QStringLiteral("N"), [&](const Notification&) { ++later; });
  }
  center.post(QStringLiteral("N"));
  EXPECT_EQ(later, 0);
  EXPECT_EQ(center.observerCount(), 2u);
}
