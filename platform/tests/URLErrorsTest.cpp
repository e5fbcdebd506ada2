#include "platform/URLErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {

struct MapCase {
  const char* name;
  QNetworkReply::NetworkError error;
  const char* url;
  CancelledTransfer cancelled;
  URLErrorCode expected;
};

const QUrl kHttps(QStringLiteral("https://ardley.dodoze.com/a"));

}  // namespace

// Every Qt failure the request layer and the download manager can see, and the URL-loading code
// both report for it.
TEST(URLErrors, MapsEachQtFailureToItsURLLoadingCode) {
  using NE = QNetworkReply;
  const MapCase cases[] = {
      {"time-out", NE::TimeoutError, "https://a.example/x", CancelledTransfer::Cancelled, kURLErrorTimedOut},
      {"own cancel", NE::OperationCanceledError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorCancelled},
      {"transfer time-out", NE::OperationCanceledError, "https://a.example/x", CancelledTransfer::TimedOut,
       kURLErrorTimedOut},
      {"no such host", NE::HostNotFoundError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorCannotFindHost},
      {"no such proxy", NE::ProxyNotFoundError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorCannotFindHost},
      {"refused", NE::ConnectionRefusedError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorCannotConnectToHost},
      {"proxy refused", NE::ProxyConnectionRefusedError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorCannotConnectToHost},
      {"closed", NE::RemoteHostClosedError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorNetworkConnectionLost},
      {"proxy closed", NE::ProxyConnectionClosedError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorNetworkConnectionLost},
      {"link down", NE::TemporaryNetworkFailureError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorNetworkConnectionLost},
      {"offline", NE::NetworkSessionFailedError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorNotConnectedToInternet},
      {"tls", NE::SslHandshakeFailedError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorSecureConnectionFailed},
      {"unknown scheme", NE::ProtocolUnknownError, "gopher://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorUnsupportedURL},
      {"no scheme", NE::ProtocolUnknownError, "a.example/x", CancelledTransfer::Cancelled, kURLErrorBadURL},
      {"empty address", NE::ProtocolUnknownError, "", CancelledTransfer::Cancelled, kURLErrorBadURL},
      {"redirect loop", NE::TooManyRedirectsError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorHTTPTooManyRedirects},
      {"insecure redirect", NE::InsecureRedirectError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorBadServerResponse},
      {"protocol failure", NE::ProtocolFailure, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorBadServerResponse},
      {"bad operation", NE::ProtocolInvalidOperationError, "https://a.example/x", CancelledTransfer::Cancelled,
       kURLErrorBadServerResponse},
      {"other", NE::UnknownNetworkError, "https://a.example/x", CancelledTransfer::Cancelled, kURLErrorUnknown},
      {"content", NE::ContentNotFoundError, "https://a.example/x", CancelledTransfer::Cancelled, kURLErrorUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlErrorCode(c.error, QUrl(QString::fromLatin1(c.url)), c.cancelled), c.expected) << c.name;
  }
  // The codes the download manager's retry rule names by number.
  EXPECT_EQ(kURLErrorBadURL, -1000);
  EXPECT_EQ(kURLErrorTimedOut, -1001);
  EXPECT_EQ(kURLErrorUnsupportedURL, -1002);
  EXPECT_EQ(kURLErrorNetworkConnectionLost, -1005);
  EXPECT_EQ(kURLErrorNotConnectedToInternet, -1009);
}

TEST(URLErrors, EveryCodeHasItsOwnDescription) {
  const URLErrorCode codes[] = {kURLErrorCancelled,
                                kURLErrorBadURL,
                                kURLErrorTimedOut,
                                kURLErrorUnsupportedURL,
                                kURLErrorCannotFindHost,
                                kURLErrorCannotConnectToHost,
                                kURLErrorNetworkConnectionLost,
                                kURLErrorHTTPTooManyRedirects,
                                kURLErrorNotConnectedToInternet,
                                kURLErrorBadServerResponse,
                                kURLErrorSecureConnectionFailed,
                                kURLErrorUnknown};
  QSet<QString> texts;
  for (const auto code : codes) texts.insert(urlErrorDescription(code));
  EXPECT_EQ(texts.size(), qsizetype(std::size(codes)));
  EXPECT_EQ(urlErrorDescription(kURLErrorTimedOut), QStringLiteral("The request timed out."));
}

namespace {

// A server that accepts connections and never answers.
struct SilentServer {
  QTcpServer server;
  QList<QTcpSocket*> held;
  SilentServer() {
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (auto* s = server.nextPendingConnection()) held.append(s);
    });
    server.listen(QHostAddress::LocalHost);
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(server.serverPort())); }
};

URLErrorCode codeOfFinishedReply(QNetworkReply* reply) {
  QElapsedTimer timer;
  timer.start();
  while (!reply->isFinished() && timer.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_TRUE(reply->isFinished());
  return urlErrorCode(*reply);
}

}  // namespace

// Qt ends a request that ran past its own transfer time-out as cancelled: that is a time-out,
// while a cancel of a request without one stays a cancel.
TEST(URLErrors, ATransferTimeOutCountsAsTimedOut) {
  SilentServer server;
  ASSERT_TRUE(server.server.isListening());
  QNetworkAccessManager manager;

  QNetworkRequest timed(server.url());
  timed.setTransferTimeout(200);
  std::unique_ptr<QNetworkReply> timedOut(manager.get(timed));
  EXPECT_EQ(codeOfFinishedReply(timedOut.get()), kURLErrorTimedOut);

  QNetworkRequest untimed(server.url());
  untimed.setTransferTimeout(0);
  std::unique_ptr<QNetworkReply> cancelled(manager.get(untimed));
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  cancelled->abort();
  EXPECT_EQ(codeOfFinishedReply(cancelled.get()), kURLErrorCancelled);
}
