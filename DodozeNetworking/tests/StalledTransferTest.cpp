// The networking library's download and upload through a link that only drips, or that answers
// "100 Continue" over and over: each is rejected as a failed request once a whole window moved
// less than the lowest pace, and not before; the error it carries says why.

#include "DodozeNetworking/DodozeNetworking.h"
#include "NetworkingSupport.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"
#include "tests/support/DrippingServer.h"

#include <gtest/gtest.h>

using namespace dodozenetworking;
using ostrel::test::DrippingServer;
using ostrel::test::PaceClock;
using ostrel::test::StalledLink;

TEST(StalledTransfer, TheLibrarysDownloadAndUploadEndWithTheirReason) {
  // The request's own time-out is a minute, as long as the rule's window.
  const platform::TransferSpeedLimit limit{platform::kDefaultTransferSpeedLimit, 60};
  const struct {
    const char* name;
    bool upload;
  } transfers[] = {{"download", false}, {"upload", true}};
  for (const auto& transfer : transfers) {
    for (const auto& c : ostrel::test::kStalledLinks) {
      SCOPED_TRACE(std::string(transfer.name) + ", " + c.name);
      PaceClock clock;
      DrippingServer server;
      URLRequest request(server.url(QStringLiteral("/file.bin")), transfer.upload ? "PUT" : "GET");
      if (transfer.upload) request.setValue("application/octet-stream", "Content-Type");
      const Promise<QByteArray> promise = transfer.upload
                                              ? DodozeNetworking::sendUploadRequest(request, QByteArray(2048, 'u'))
                                              : DodozeNetworking::sendDownloadRequest(request);
      ASSERT_TRUE(server.waitForRequests(1));
      const double start = clock.now();
      if (c.link == StalledLink::Drips) server.sendHead(100'000);
      ASSERT_TRUE(holdLink(server, clock, c.link, limit.seconds - 1));
      EXPECT_TRUE(promise.isPending());
      ASSERT_TRUE(holdLink(server, clock, c.link, 1.5, [&] { return !promise.isPending(); }));
      ASSERT_TRUE(nettest::settle(promise));
      EXPECT_LE(clock.now() - start, limit.seconds + 1.5);
      EXPECT_EQ(nettest::caseOf(promise), int(DodozeNetworkingErrorCase::requestFailed));
      const std::optional<Error> error = promise.error();
      ASSERT_TRUE(error.has_value());
      const Error* transport = error->underlyingError();
      ASSERT_NE(transport, nullptr);
      EXPECT_TRUE(transport->is(QString::fromLatin1(kURLErrorDomain), kURLErrorTimedOut));
      const auto measured = platform::TransferSpeedLimit::ofError(*transport);
      ASSERT_TRUE(measured.has_value());
      EXPECT_EQ(measured->seconds, limit.seconds);
      EXPECT_TRUE(error->localizedDescription().contains(QLatin1String("too slow")))
          << error->localizedDescription().toStdString();
    }
  }
}
