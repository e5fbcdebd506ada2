#include "core/tests/web/WebTestSupport.h"

#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/HeldAnswers.h"
#include "core/util/NonVol.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QJsonDocument>
#include <httplib.h>

namespace webtest {

QJsonObject ReceivedRequest::json() const { return QJsonDocument::fromJson(body).object(); }

void SimulatorTest::SetUp() {
  platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
  platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("7.1.2"),
                            QStringLiteral("7120"));
  const QString fixtures = ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures");
  if (withTls) {
    simulator = std::make_unique<ostrel::test::Simulator>(ostrel::test::Simulator::WithTls{}, fixtures);
    simulator->certificate().trustInThisProcess();
  } else {
    simulator = std::make_unique<ostrel::test::Simulator>(fixtures);
  }
  simulator->writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
}

void SimulatorTest::TearDown() {
  simulator.reset();
  ServerUtil::resetOverrides();
}

QueryOutcome SimulatorTest::run(std::shared_ptr<ServerRequestDelegate> delegate,
                                std::shared_ptr<const ServicesOAuthInfo> oauthInfo, bool background) {
  auto outcome = std::make_shared<QueryOutcome>();
  auto count = std::make_shared<std::atomic<int>>(0);
  // Raised after the first outcome is written: the count alone goes up before that.
  auto written = std::make_shared<std::atomic<bool>>(false);
  auto request = ServerRequest::create(std::move(delegate), std::move(oauthInfo));
  ServerRequestBlock block = [outcome, count, written](const std::any& result, const std::optional<Error>& error) {
    if (count->fetch_add(1) == 0) {
      outcome->result = result;
      outcome->error = error;
      written->store(true);
    }
  };
  if (background) request->performAsyncRequestWithBlockInBackground(block);
  else request->performAsyncRequestWithBlock(block);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return written->load(); }, std::chrono::seconds(20)));
  // A second outcome would be a fault: give it a moment to show.
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(20));
  EXPECT_EQ(count->load(), 1);
  outcome->delivered = count->load() > 0;
  return *outcome;
}

QList<ReceivedRequest> SimulatorTest::received() const {
  httplib::Client client("127.0.0.1", simulator->port());
  auto res = client.Get("/_sim/requests");
  QList<ReceivedRequest> out;
  if (!res) return out;
  for (const QJsonValue& value : QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array()) {
    const QJsonObject o = value.toObject();
    ReceivedRequest r;
    r.method = o.value(QStringLiteral("method")).toString();
    r.path = o.value(QStringLiteral("path")).toString();
    r.target = o.value(QStringLiteral("target")).toString();
    r.query = o.value(QStringLiteral("query")).toString();
    const QJsonObject headers = o.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) r.headers.insert(it.key(), it.value().toString());
    r.body = QByteArray::fromBase64(o.value(QStringLiteral("bodyBase64")).toString().toLatin1());
    r.remotePort = o.value(QStringLiteral("remotePort")).toInt();
    out.append(r);
  }
  return out;
}

ReceivedRequest SimulatorTest::lastRequest() const {
  const auto all = received();
  return all.isEmpty() ? ReceivedRequest{} : all.last();
}

void SimulatorTest::script(const QString& method, const QString& path, int status, const QByteArray& body,
                           const QJsonObject& headers, int delayMs) const {
  const QJsonObject o{
      {QStringLiteral("method"), method},   {QStringLiteral("path"), path},
      {QStringLiteral("status"), status},   {QStringLiteral("bodyBase64"), QString::fromLatin1(body.toBase64())},
      {QStringLiteral("headers"), headers}, {QStringLiteral("delayMs"), delayMs}};
  httplib::Client client("127.0.0.1", simulator->port());
  auto res = client.Post("/_sim/script", QJsonDocument(o).toJson().toStdString(), "application/json");
  ASSERT_TRUE(res && res->status == 204);
}

void holdNextAnswer(const ostrel::test::Simulator& simulator, const QString& method, const QString& path) {
  const QJsonObject o{
      {QStringLiteral("method"), method}, {QStringLiteral("path"), path}, {QStringLiteral("held"), true}};
  httplib::Client client("127.0.0.1", simulator.port());
  auto res = client.Post("/_sim/script", QJsonDocument(o).toJson().toStdString(), "application/json");
  ASSERT_TRUE(res && res->status == 204);
}

void releaseHeldAnswers(const ostrel::test::Simulator& simulator) {
  httplib::Client client("127.0.0.1", simulator.port());
  auto res = client.Post("/_sim/release", "", "application/json");
  ASSERT_TRUE(res && res->status == 204);
}

void SimulatorTest::signInDevice(quint32 unitId, const QString& token, const QString& secret) {
  ASSERT_TRUE(
      OAuthUtil::sharedInstance().storeInfo(OAuthInfo(token, secret, QStringLiteral("rider")), unitId, nullptr));
}

ServerRequest::Outcome outcomeFor(ServerRequestDelegate& delegate, int status, const QByteArray& body,
                                  const QList<QPair<QByteArray, QByteArray>>& headers) {
  HTTPURLResponse response;
  response.url = QUrl(QStringLiteral("https://ardley.dodoze.com/some/path"));
  response.statusCode = status;
  response.headerFields = headers;
  return ServerRequest::outcomeForResponse(delegate, response, body);
}

}  // namespace webtest
