// Uploads and downloads against the simulator: MD5 checks, statuses, progress reports.

#include "DodozeNetworking/DodozeNetworking.h"
#include "NetworkingSupport.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>
#include <mutex>
#include <vector>

using namespace dodozenetworking;
using namespace nettest;

namespace {

class Progress final : public ProgressDelegate {
 public:
  explicit Progress(std::shared_ptr<std::atomic<int>> counter = std::make_shared<std::atomic<int>>(0))
      : calls(std::move(counter)) {}
  void progressChangedWithTotalBytesTransferred(quint64 done, quint64 total) override {
    ++*calls;
    std::lock_guard lock(mutex);
    reports.emplace_back(done, total);
  }
  std::vector<std::pair<quint64, quint64>> snapshot() {
    std::lock_guard lock(mutex);
    return reports;
  }
  std::shared_ptr<std::atomic<int>> calls;

 private:
  std::mutex mutex;
  std::vector<std::pair<quint64, quint64>> reports;
};

class networkingTransfers : public ::testing::Test {
 protected:
  URLRequest at(const QString& rest, const QByteArray& method = "GET") const {
    return URLRequest(QUrl(simulator.url(QStringLiteral("/networking/")).toString() + rest), method);
  }
  ostrel::test::Simulator simulator;
};

QString md5Hex(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

}  // namespace

TEST_F(networkingTransfers, DownloadIsCheckedAgainstTheExpectedMd5) {
  const QByteArray content = generatedBytes(300'000);
  const QString digest = md5Hex(content);
  ASSERT_EQ(md5(content), digest.toUpper());
  const struct {
    const char* name;
    std::optional<QString> md5;
    bool matches;
  } cases[] = {
      {"capitals", digest.toUpper(), true},   {"small letters", digest, true},
      {"no check", std::nullopt, true},       {"empty", QString(), false},
      {"blank", QStringLiteral("  "), false}, {"trailing space", digest + QLatin1Char(' '), false},
      {"other", md5Hex("other"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto promise = DodozeNetworking::sendDownloadRequest(at(QStringLiteral("bytes/300000/file.bin")), c.md5);
    ASSERT_TRUE(settle(promise));
    if (c.matches) {
      EXPECT_EQ(promise.value().value_or(""), content);
    } else {
      EXPECT_EQ(caseOf(promise), int(DodozeNetworkingErrorCase::md5Mismatch));
      EXPECT_EQ(carriedCode(promise), 100);
      EXPECT_EQ(DodozeNetworkingError::message(*promise.error()),
                QStringLiteral("DodozeNetworkingError - File downloaded but md5 mismatched."));
    }
  }
  // An empty file with the digest of empty input.
  const auto empty = DodozeNetworking::sendDownloadRequest(at(QStringLiteral("bytes/0/empty")),
                                                           QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  ASSERT_TRUE(settle(empty));
  ASSERT_TRUE(empty.isFulfilled());
  EXPECT_TRUE(empty.value()->isEmpty());
}

TEST_F(networkingTransfers, ErrorPageIsNeverContent) {
  for (const std::optional<QString>& expected : {std::optional<QString>(), std::optional<QString>(md5Hex("x"))}) {
    const auto promise = DodozeNetworking::sendDownloadRequest(at(QStringLiteral("status/404/page")), expected);
    ASSERT_TRUE(settle(promise));
    EXPECT_EQ(caseOf(promise), int(DodozeNetworkingErrorCase::httpError));
    EXPECT_EQ(carriedCode(promise), 404);
  }
  // The bridged form: the case number only.
  const auto bridged = DodozeNetworking::sendDownloadRequestObjc(at(QStringLiteral("status/404/page")), std::nullopt);
  ASSERT_TRUE(settle(bridged));
  EXPECT_EQ(bridged.error()->code(), 2);
  EXPECT_EQ(bridged.error()->underlyingError(), nullptr);
}

TEST_F(networkingTransfers, DownloadProgressCarriesTheTotalOnlyWhenKnown) {
  for (const bool chunked : {false, true}) {
    SCOPED_TRACE(chunked ? "unknown length" : "known length");
    auto progress = std::make_shared<Progress>();
    const auto promise = DodozeNetworking::sendDownloadRequest(
        at(QStringLiteral("bytes/2000000/progress%1").arg(chunked ? QStringLiteral("?chunked=1") : QString())),
        std::nullopt, progress);
    ASSERT_TRUE(settle(promise));
    ASSERT_TRUE(promise.isFulfilled());
    const auto reports = progress->snapshot();
    ASSERT_FALSE(reports.empty());
    quint64 last = 0;
    for (const auto& [done, total] : reports) {
      EXPECT_GE(done, last);
      last = done;
      EXPECT_EQ(total, chunked ? 0u : 2'000'000u);
    }
    EXPECT_EQ(reports.back().first, 2'000'000u);
  }
}

TEST_F(networkingTransfers, ReleasedDelegateEndsTheReportsNotTheTransfer) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto progress = std::make_shared<Progress>(calls);
  const auto promise =
      DodozeNetworking::sendDownloadRequest(at(QStringLiteral("bytes/40000000/released")), std::nullopt, progress);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return calls->load() > 0 || !promise.isPending(); }));
  progress.reset();
  const int atRelease = calls->load();
  ASSERT_TRUE(settle(promise, 60));
  EXPECT_TRUE(promise.isFulfilled());
  // A report already under way when the delegate was let go may still arrive.
  EXPECT_LE(calls->load(), atRelease + 1);
}

TEST_F(networkingTransfers, UploadAnswersAreValidatedLikeDataRequests) {
  const QByteArray body(100'000, 'u');
  const auto accepted = DodozeNetworking::sendUploadRequest(at(QStringLiteral("status/200/up"), "POST"), body);
  ASSERT_TRUE(settle(accepted));
  EXPECT_EQ(accepted.value().value_or(""), "status 200 call 1 received 100000");

  const auto noBody = DodozeNetworking::sendUploadRequest(at(QStringLiteral("status/204/up"), "PUT"), body);
  ASSERT_TRUE(settle(noBody));
  EXPECT_EQ(caseOf(noBody), int(DodozeNetworkingErrorCase::noData));
  EXPECT_EQ(carriedCode(noBody), 100);
  EXPECT_EQ(DodozeNetworkingError::message(*noBody.error()),
            QStringLiteral("DodozeNetworkingError - Response data is nil"));

  const auto serverError = DodozeNetworking::sendUploadRequest(at(QStringLiteral("status/500/up"), "POST"), body);
  ASSERT_TRUE(settle(serverError));
  EXPECT_EQ(caseOf(serverError), int(DodozeNetworkingErrorCase::httpError));
  EXPECT_EQ(carriedCode(serverError), 500);

  const auto bridged = DodozeNetworking::sendUploadRequestObjc(at(QStringLiteral("status/204/up"), "POST"), body);
  ASSERT_TRUE(settle(bridged));
  EXPECT_EQ(bridged.error()->code(), 3);
}

TEST_F(networkingTransfers, UploadProgressCountsTheBytesSent) {
  const QByteArray body(3'000'000, 'p');
  auto progress = std::make_shared<Progress>();
  const auto promise =
      DodozeNetworking::sendUploadRequest(at(QStringLiteral("status/200/progress"), "POST"), body, progress);
  ASSERT_TRUE(settle(promise));
  EXPECT_EQ(promise.value().value_or(""), "status 200 call 1 received 3000000");
  const auto reports = progress->snapshot();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(quint64(3'000'000), quint64(3'000'000)));
  EXPECT_EQ(callCount(simulator, QStringLiteral("status/200/progress")), 1);
}
