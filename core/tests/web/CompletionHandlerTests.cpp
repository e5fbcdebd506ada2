// Plain connections and downloads with one completion callback.

#include "core/Shared/Query/CompletionHandlers.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

}  // namespace
