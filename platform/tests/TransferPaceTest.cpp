#include "platform/TransferPace.h"
#include "platform/URLErrors.h"
#include "platform/UserDefaults.h"
#include "tests/support/DrippingServer.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace platform;

namespace {

struct PaceCase {
  const char* name;
  std::vector<int> bytesEachSecond;  // moved in the second before each look
  std::optional<int> endsAt;         // the second the rule ends the transfer at; none: it never does
};

std::vector<int> repeated(int bytes, int seconds) { return std::vector<int>(size_t(seconds), bytes); }

std::vector<int> joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// 10 bytes a second over 5 seconds: a window must carry 50 bytes. Each second the bytes move,
// the clock moves on, and the rule looks once at that time.
TEST(TransferPace, EndsATransferOnlyWhenAWholeWindowMovedTooFew) {
  const PaceCase cases[] = {
      {"steady at the limit", repeated(10, 20), std::nullopt},
      {"a byte a second", repeated(1, 20), 5},
      {"nothing at all", repeated(0, 20), 5},
      {"a burst, then nothing", joined({100}, repeated(0, 20)), 6},
      {"slow at first, then enough", joined(repeated(0, 4), joined({60}, repeated(10, 15))), std::nullopt},
      {"enough, then a drip", joined(repeated(20, 5), repeated(1, 15)), 8},
  };
  const TransferSpeedLimit limit{10, 5};
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    ostrel::test::PaceClock clock;
    const double start = clock.now();
    std::optional<double> endedAt;
    TransferPace pace(limit, [&] { endedAt = clock.now() - start; });
    for (const int bytes : c.bytesEachSecond) {
      pace.moved(bytes);
      clock.advance(1);
      ASSERT_TRUE(clock.waitForReads(1));
      ostrel::test::runQueuedWork();
      if (endedAt) break;
    }
    if (c.endsAt) {
      ASSERT_TRUE(endedAt.has_value());
      EXPECT_EQ(*endedAt, double(*c.endsAt));
    } else {
      EXPECT_FALSE(endedAt.has_value()) << "ended at " << endedAt.value_or(0);
    }
  }
}

TEST(TransferPace, TheTransfersOwnTimeOutStretchesTheWindow) {
  const TransferSpeedLimit limit{10, 30};
  EXPECT_EQ(limit.forTimeout(60).seconds, 60);
  EXPECT_EQ(limit.forTimeout(60).bytesPerSecond, 10);
  EXPECT_EQ(limit.forTimeout(15).seconds, 30);
  EXPECT_EQ(limit.forTimeout(0).seconds, 30);
}

TEST(TransferPace, TheSettingsOfTheProgramHoldTheLimit) {
  UserDefaults::setStandardDomain(QStringLiteral("test.transfer-pace"));
  UserDefaults& defaults = UserDefaults::standard();
  defaults.removeObjectForKey(kTransferSpeedLimitKey);
  defaults.removeObjectForKey(kTransferSpeedTimeKey);
  EXPECT_EQ(TransferSpeedLimit::ofProgram().bytesPerSecond, kDefaultTransferSpeedLimit);
  EXPECT_EQ(TransferSpeedLimit::ofProgram().seconds, kDefaultTransferSpeedTime);
  defaults.setObject(250, kTransferSpeedLimitKey);
  defaults.setObject(20.5, kTransferSpeedTimeKey);
  EXPECT_EQ(TransferSpeedLimit::ofProgram().bytesPerSecond, 250);
  EXPECT_EQ(TransferSpeedLimit::ofProgram().seconds, 20.5);
  defaults.setObject(QStringLiteral("fast"), kTransferSpeedLimitKey);
  EXPECT_EQ(TransferSpeedLimit::ofProgram().bytesPerSecond, kDefaultTransferSpeedLimit);
  // 0 turns the rule off, as curl's speed limit of 0 does.
  defaults.setObject(0, kTransferSpeedLimitKey);
  EXPECT_FALSE(TransferSpeedLimit::ofProgram().isOn());
  defaults.removeObjectForKey(kTransferSpeedLimitKey);
  defaults.removeObjectForKey(kTransferSpeedTimeKey);
}

TEST(TransferPace, ItsErrorIsATimeOutThatSaysWhy) {
  const Error error = transferTooSlowError({10, 60});
  EXPECT_TRUE(error.is(QString::fromLatin1(kURLErrorDomain), kURLErrorTimedOut));
  const auto limit = TransferSpeedLimit::ofError(error);
  ASSERT_TRUE(limit.has_value());
  EXPECT_EQ(limit->bytesPerSecond, 10);
  EXPECT_EQ(limit->seconds, 60);
  EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("less than 10 bytes a second")))
      << error.localizedDescription().toStdString();
  EXPECT_TRUE(error.localizedDescription().contains(QLatin1String("for 60 seconds")));
  EXPECT_FALSE(TransferSpeedLimit::ofError(Error::errorWithDomain(QString::fromLatin1(kURLErrorDomain),
                                                                  kURLErrorTimedOut, QStringLiteral("late")))
                   .has_value());
}
