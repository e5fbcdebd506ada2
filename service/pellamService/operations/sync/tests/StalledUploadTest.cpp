// A sync's upload through a link that only drips its answer, or answers "100 Continue" over and
// over: the file fails once a whole window moved less than the lowest pace, and the sync ends
// with that reason, its copy kept for the next sync.

#include "platform/TransferPace.h"
#include "platform/URLErrors.h"
#include "service/pellamService/operations/sync/tests/SyncUploadTestSupport.h"
#include "tests/support/DrippingServer.h"

namespace {

using ostrel::test::DrippingServer;
using ostrel::test::PaceClock;
using ostrel::test::StalledLink;

class StalledTransfer : public synctest::SyncUploadTest {};

TEST_F(StalledTransfer, ASyncsUploadEndsWithItsReason) {
  // One activity: one upload, one window.
  const auto activities = sample_device::activityFiles();
  for (qsizetype i = 1; i < activities.size(); ++i) QFile::remove(activityPath(activities[i].first));
  const platform::TransferSpeedLimit limit{platform::kDefaultTransferSpeedLimit, 60};
  for (const auto& c : ostrel::test::kStalledLinks) {
    SCOPED_TRACE(c.name);
    PaceClock clock;
    DrippingServer server;
    host->settings = {
        activitySettings({location(server.url(QStringLiteral("/upload-service/upload/.fit")).toString())})};
    auto op = std::make_shared<SyncUploadOperation>(device, false, environment);
    auto ended = std::make_shared<synctest::Ended>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    op->startWithCompletionHandler([ended, done](qint32 phase, const std::optional<Error>& error) {
      ended->phase = phase;
      ended->error = error;
      done->store(true);
    });
    op->allowDeviceAccess();

    ASSERT_TRUE(server.waitForRequests(1));
    const double start = clock.now();
    if (c.link == StalledLink::Drips) server.sendHead(2'000);
    ASSERT_TRUE(holdLink(server, clock, c.link, limit.seconds - 1));
    EXPECT_FALSE(done->load());
    ASSERT_TRUE(holdLink(server, clock, c.link, 1.5, [&] { return done->load(); }));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return done->load(); }));
    EXPECT_LE(clock.now() - start, limit.seconds + 1.5);

    EXPECT_EQ(ended->phase, kPhaseFailed);
    ASSERT_TRUE(ended->error.has_value());
    EXPECT_TRUE(ended->error->is(QString::fromLatin1(kURLErrorDomain), kURLErrorTimedOut))
        << ended->error->localizedDescription().toStdString();
    const auto measured = platform::TransferSpeedLimit::ofError(*ended->error);
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(measured->seconds, limit.seconds);
    EXPECT_TRUE(ended->error->localizedDescription().contains(QLatin1String("too slow")))
        << ended->error->localizedDescription().toStdString();
    EXPECT_EQ(server.requests(), 1);
    EXPECT_TRUE(recorded().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(copyPath(activities.first().first)));
  }
}

}  // namespace
