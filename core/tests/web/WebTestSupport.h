#pragma once
// Shared pieces of the web tests: a fixture that starts the simulator with the project's
// fixtures, points every base URL at it and keeps tokens in memory; running a query to its
// outcome; and reading what the simulator received.

#include "core/Shared/Query/ServerRequest.h"
#include "tests/support/Simulator.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <gtest/gtest.h>
#include <memory>

namespace webtest {

struct QueryOutcome {
  std::any result;
  std::optional<Error> error;
  bool delivered = false;
  template <typename T>
  T as() const {
    return std::any_cast<T>(result);
  }
};

struct ReceivedRequest {
  QString method;
  QString path;    // decoded
  QString target;  // the path as sent
  QString query;
  QMap<QString, QString> headers;  // names in lower case
  QByteArray body;
  int remotePort = 0;  // the client's side of the connection it came on
  QJsonObject json() const;
};

class SimulatorTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sends the query and runs the event loop until its one outcome arrived.
  QueryOutcome run(std::shared_ptr<ServerRequestDelegate> delegate,
                   std::shared_ptr<const ServicesOAuthInfo> oauthInfo = nullptr, bool background = false);
  QList<ReceivedRequest> received() const;
  ReceivedRequest lastRequest() const;
  // The next request with this method and path gets the given answer.
  void script(const QString& method, const QString& path, int status, const QByteArray& body = {},
              const QJsonObject& headers = {}, int delayMs = 0) const;
  // Stores the OAuth 1.0 sign-in of a device that the simulator knows.
  void signInDevice(quint32 unitId, const QString& token = QStringLiteral("device-token-3000000001"),
                    const QString& secret = QStringLiteral("device-secret-3000000001"));

  std::unique_ptr<ostrel::test::Simulator> simulator;
  // Set before SetUp: the simulator serves over TLS too, with a certificate this process trusts.
  bool withTls = false;
};

// The request layer's outcome for one call, outside the network: the status table alone.
ServerRequest::Outcome outcomeFor(ServerRequestDelegate& delegate, int status, const QByteArray& body,
                                  const QList<QPair<QByteArray, QByteArray>>& headers = {});

}  // namespace webtest
