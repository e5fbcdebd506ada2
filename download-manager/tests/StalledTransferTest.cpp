// A download through a link that only drips, or that answers "100 Continue" over and over: each
// attempt ends once a whole window moved less than the lowest pace, and the download fails with
// that reason after its retries, within attempts × window on the pace clock.

#include "DownloadTestSupport.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"
#include "tests/support/DrippingServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace dltest;
using ostrel::test::DrippingServer;
using ostrel::test::PaceClock;
using ostrel::test::StalledLink;

TEST(StalledTransfer, ADownloadEndsWithItsReasonAfterItsRetries) {
  for (const auto& c : ostrel::test::kStalledLinks) {
    SCOPED_TRACE(c.name);
    PaceClock clock;
    DrippingServer server;
    QTemporaryDir dir;
    DownloadOptions options = fastOptions();
    options.maxAttempts = 1;
    options.stallTimeoutMs = 60000;  // the download's own time-out: a whole minute without a byte
    auto manager = DownloadManager::create(options);
    auto recorder = std::make_shared<Recorder>();
    manager->addDownloadEventDelegate(recorder);
    const double start = clock.now();
    const QString key = manager->addDownload(
        std::make_shared<TestFile>(server.url(QStringLiteral("/map.img")), QStringLiteral("map.img"), QString(), 977),
        dir.path(), {}, true, true);
    const platform::TransferSpeedLimit limit{platform::kDefaultTransferSpeedLimit, 60};
    for (int attempt = 1; attempt <= 2; ++attempt) {
      ASSERT_TRUE(server.waitForRequests(attempt));
      if (c.link == StalledLink::Drips) server.sendHead(1'000'000);
      // Short of a whole window the attempt goes on.
      ASSERT_TRUE(holdLink(server, clock, c.link, limit.seconds - 1));
      EXPECT_FALSE(recorder->end(key).has_value());
      EXPECT_EQ(server.requests(), attempt);
      ASSERT_TRUE(holdLink(server, clock, c.link, 1.5,
                           [&] { return server.requests() > attempt || recorder->end(key).has_value(); }));
    }
    const auto end = recorder->waitForEnd(key);
    ASSERT_TRUE(end.has_value());
    ASSERT_EQ(end->kind, Recorder::Failed);
    EXPECT_EQ(server.requests(), 2);
    EXPECT_LE(clock.now() - start, 2 * (limit.seconds + 1.5));
    EXPECT_TRUE(end->error.is(QString::fromLatin1(kURLErrorDomain), kURLErrorTimedOut))
        << end->error.localizedDescription().toStdString();
    const auto measured = platform::TransferSpeedLimit::ofError(end->error);
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(measured->bytesPerSecond, limit.bytesPerSecond);
    EXPECT_EQ(measured->seconds, limit.seconds);
    EXPECT_TRUE(end->error.localizedDescription().contains(QLatin1String("too slow")))
        << end->error.localizedDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("map.img"))));
  }
}
