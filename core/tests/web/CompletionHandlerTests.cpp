// Plain connections and downloads with one completion callback.

#include "core/Shared/Query/CompletionHandlers.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/FileErrors.h"
#include "platform/URLErrors.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WholeFileFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>

namespace {

class CompletionHandlers : public webtest::SimulatorTest {
 protected:
  struct Result {
    bool called = false;
    std::optional<HTTPURLResponse> response;
    std::optional<QByteArray> body;
    std::optional<Error> error;
  };
  Result connect(const QString& path) {
    auto result = std::make_shared<Result>();
    URLConnection::connectionWithRequest(DodozeHeaders::dodozeRequestWithURL(simulator->url(path)),
                                         [result](const auto& response, const auto& body, const auto& error) {
                                           EXPECT_FALSE(result->called);
                                           *result = {true, response, body, error};
                                         });
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return result->called; }));
    return *result;
  }
};

TEST_F(CompletionHandlers, ConnectionReportsBodyNoBodyOrTheStatusError) {
  auto result = connect(QStringLiteral("/health"));
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.body, QByteArray("{\"status\":\"ok\"}"));

  script(QStringLiteral("GET"), QStringLiteral("/empty"), 204);
  result = connect(QStringLiteral("/empty"));
  EXPECT_FALSE(result.error);
  EXPECT_FALSE(result.body);
  EXPECT_EQ(result.response->statusCode, 204);

  result = connect(QStringLiteral("/missing"));
  ASSERT_TRUE(result.error);
  EXPECT_TRUE(result.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusNotFound));
  EXPECT_FALSE(result.body);
}

TEST_F(CompletionHandlers, DownloadLandsWholeAtItsDestination) {
  QTemporaryDir dir;
  auto download = [&](const QString& path, const QString& destination) {
    auto done = std::make_shared<std::optional<std::optional<Error>>>();
    auto d =
        URLDownload::downloadWithRequest(DodozeHeaders::dodozeRequestWithURL(simulator->url(path)), destination, false,
                                         [done](URLDownload&, const std::optional<Error>& error) { *done = error; });
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return done->has_value(); }));
    return done->value_or(std::nullopt);
  };
  const QString target = dir.filePath(QStringLiteral("sub/health.json"));
  EXPECT_FALSE(download(QStringLiteral("/health"), target));
  EXPECT_EQ(ostrel::test::readFile(target), QByteArray("{\"status\":\"ok\"}"));

  const auto existing = download(QStringLiteral("/health"), target);  // no overwrite asked
  ASSERT_TRUE(existing);

  const QString missing = dir.filePath(QStringLiteral("missing.bin"));
  const auto error = download(QStringLiteral("/missing"), missing);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusNotFound));
  EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(CompletionHandlers, ADownloadThatCannotBeMovedIntoPlaceFailsAndLeavesTheOldFile) {
  using Step = platform::WholeFile::Step;
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("health.json"));
  for (const Step step : {Step::Create, Step::Flush, Step::Sync, Step::Close, Step::Rename}) {
    SCOPED_TRACE(platform::WholeFile::stepName(step).toStdString());
    ostrel::test::writeFile(target, "the old file");
    ostrel::test::WholeFileFault fault(step, ENOSPC, target);
    auto done = std::make_shared<std::optional<std::optional<Error>>>();
    auto d = URLDownload::downloadWithRequest(
        DodozeHeaders::dodozeRequestWithURL(simulator->url(QStringLiteral("/health"))), target, true,
        [done](URLDownload&, const std::optional<Error>& error) { *done = error; });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return done->has_value(); }));
    EXPECT_TRUE(fault.happened());
    // The caller hears why, and the file it had is untouched.
    const std::optional<Error> error = done->value();
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(QString::fromLatin1(kCocoaErrorDomain), kFileWriteOutOfSpaceError));
    EXPECT_TRUE(error->localizedDescription().contains(QStringLiteral("No space left on device")))
        << error->localizedDescription().toStdString();
    EXPECT_EQ(ostrel::test::readFile(target), QByteArray("the old file"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }
}

TEST_F(CompletionHandlers, ADownloadOverAFileOnAFullDiskFailsAndLeavesTheOldFile) {
  QString reason;
  if (!ostrel::test::PrivateMounts::enter(reason))
    GTEST_SKIP() << "a full file system needs a mount table of the test's own: " << reason.toStdString();
  QTemporaryDir dir;
  const QString volume = dir.filePath(QStringLiteral("volume"));
  ostrel::test::PrivateMounts mounts;
  if (!mounts.mountVolume(volume, 64 * 1024, reason)) GTEST_SKIP() << reason.toStdString();
  const QString target = volume + QStringLiteral("/health.json");
  ostrel::test::writeFile(target, "old");
  // The download is moved into place on the network thread, which sees the test's mounts only
  // when it started after them (each test in a program of its own, as ctest runs them).
  std::atomic<int> seen{0};
  webnet::async([&] { seen = QFileInfo::exists(target) ? 1 : 2; });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return seen != 0; }));
  if (seen != 1) GTEST_SKIP() << "the network thread started before the test volume was mounted";
  {
    QFile filler(volume + QStringLiteral("/filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'f')) > 0) {}
    while (filler.write("f", 1) == 1) {}
  }
  auto done = std::make_shared<std::optional<std::optional<Error>>>();
  auto d = URLDownload::downloadWithRequest(
      DodozeHeaders::dodozeRequestWithURL(simulator->url(QStringLiteral("/health"))), target, true,
      [done](URLDownload&, const std::optional<Error>& error) { *done = error; });
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return done->has_value(); }));
  EXPECT_TRUE(done->value()) << "a download that could not be written was reported as done";
  EXPECT_EQ(ostrel::test::readFile(target), QByteArray("old"));
}

}  // namespace
