// The request layer's transfers through a link that only drips, or that answers "100 Continue"
// over and over: the start-up content query and an upload on a kept connection each end once a
// whole window moved less than the lowest pace, with that reason, and not before.

#include "core/Shared/Query/GetGarageItemsDelegate.h"
#include "core/Shared/Query/KeptConnection.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/URLRequest.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"
#include "tests/support/DrippingServer.h"
#include "tests/support/TestEnv.h"

#include <atomic>
#include <mutex>

namespace {

using ostrel::test::DrippingServer;
using ostrel::test::PaceClock;
using ostrel::test::StalledLink;

// The request's own time-out is a minute, as long as the rule's window.
const platform::TransferSpeedLimit kLimit{platform::kDefaultTransferSpeedLimit, 60};

class StalledTransfer : public webtest::SimulatorTest {
 protected:
  // The outcome of a transfer started on another thread.
  struct Outcome {
    std::mutex mutex;
    std::optional<Error> error;
    bool ended = false;
    void end(const std::optional<Error>& e) {
      std::lock_guard lock(mutex);
      error = e;
      ended = true;
    }
    bool hasEnded() {
      std::lock_guard lock(mutex);
      return ended;
    }
  };

  // Holds the link short of a whole window (the transfer goes on), then past it (it has ended
  // with its reason).
  void expectEndsWithItsReason(DrippingServer& server, PaceClock& clock, StalledLink link, Outcome& outcome) {
    const double start = clock.now();
    ASSERT_TRUE(server.waitForRequests(1));
    if (link == StalledLink::Drips) server.sendHead(100'000);
    ASSERT_TRUE(holdLink(server, clock, link, kLimit.seconds - 1));
    EXPECT_FALSE(outcome.hasEnded());
    ASSERT_TRUE(holdLink(server, clock, link, 1.5, [&] { return outcome.hasEnded(); }));
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return outcome.hasEnded(); }));
    EXPECT_LE(clock.now() - start, kLimit.seconds + 1.5);
    std::lock_guard lock(outcome.mutex);
    ASSERT_TRUE(outcome.error.has_value());
    EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kURLErrorDomain), kURLErrorTimedOut))
        << outcome.error->localizedDescription().toStdString();
    const auto measured = platform::TransferSpeedLimit::ofError(*outcome.error);
    ASSERT_TRUE(measured.has_value());
    EXPECT_EQ(measured->bytesPerSecond, kLimit.bytesPerSecond);
    EXPECT_EQ(measured->seconds, kLimit.seconds);
    EXPECT_TRUE(outcome.error->localizedDescription().contains(QLatin1String("too slow")))
        << outcome.error->localizedDescription().toStdString();
    EXPECT_EQ(server.requests(), 1);
  }
};

}  // namespace

// The service asks for the add-on content list at its start: through a stalled link the query
// fails with the reason instead of staying open.
TEST_F(StalledTransfer, TheStartUpContentQueryEndsWithItsReason) {
  for (const auto& c : ostrel::test::kStalledLinks) {
    SCOPED_TRACE(c.name);
    PaceClock clock;
    DrippingServer server;
    QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(NonVol::overridesPath());
    overrides.insert(QStringLiteral("ArdleyBaseUrl"), server.url(QStringLiteral("/")).toString());
    ASSERT_TRUE(platform::PropertyList::write(NonVol::overridesPath(), overrides));
    ServerUtil::resetOverrides();
    auto outcome = std::make_shared<Outcome>();
    performTypedRequest(std::make_shared<GetGarageItemsDelegate>(),
                        [outcome](const std::optional<GarageItem::ItemsByKey>&, const std::optional<Error>& error) {
                          outcome->end(error);
                        });
    expectEndsWithItsReason(server, clock, c.link, *outcome);
  }
}

// The activity sync's uploads go one after another on a kept connection: an upload whose answer
// only drips, or never comes for the interim answers before it, fails with the reason.
TEST_F(StalledTransfer, AnUploadOnAKeptConnectionEndsWithItsReason) {
  for (const auto& c : ostrel::test::kStalledLinks) {
    SCOPED_TRACE(c.name);
    PaceClock clock;
    DrippingServer server;
    auto connection = std::make_shared<webnet::KeptConnection>();
    auto outcome = std::make_shared<Outcome>();
    URLRequest upload(server.url(QStringLiteral("/upload-service/upload/.fit")));
    upload.setHttpMethod("POST");
    upload.setValue(QByteArray("application/octet-stream"), QByteArray("Content-Type"));
    upload.setHttpBody(QByteArray(4096, 'f'));
    webnet::async([connection, upload, outcome] {
      connection->send(upload, [outcome](const std::optional<HTTPURLResponse>&, const QByteArray&,
                                         const std::optional<Error>& error) { outcome->end(error); });
    });
    expectEndsWithItsReason(server, clock, c.link, *outcome);
  }
}
