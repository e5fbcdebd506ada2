// The request layer: the status and error table, one outcome per request on the asked queue,
// no outcome after cancel, errors of createRequest, and the token refresh before sending.

#include "CustomServerError.pb.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestErrors.h"

#include <QDir>
#include <QJsonDocument>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QThreadPool>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>

namespace {

using webtest::outcomeFor;
using webtest::SimulatorTest;

// A query object for tests: a fixed request, an optional accepted status, and a translation
// that returns the body as text (or sets a given error).
class EchoQuery : public ServerRequestDelegate {
 public:
  explicit EchoQuery(QUrl url = {}) : url(std::move(url)) {}
  std::optional<URLRequest> createRequest(Error* error) override {
    if (createError) {
      *error = *createError;
      return std::nullopt;
    }
    if (!url.isValid()) return std::nullopt;
    URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
    request.setHttpMethod(method);
    if (auth) request.setValue(*auth, QByteArray("Authorization"));
    if (body) request.setHttpBody(*body);
    return request;
  }
  std::any translate(const QByteArray& data, Error* error) override {
    ++translations;
    translatedOn = QThread::currentThread();
    if (translateError) *error = *translateError;
    if (noTranslation) return {};
    return QString::fromUtf8(data);
  }
  bool handleStatus(int status) override { return status == accepted; }

  QUrl url;
  QByteArray method = "GET";
  std::optional<QByteArray> auth;
  std::optional<QByteArray> body;
  std::optional<Error> createError;
  std::optional<Error> translateError;
  bool noTranslation = false;
  int accepted = 0;
  std::atomic<int> translations{0};
  QThread* translatedOn = nullptr;
};

QByteArray httpDate(const QDateTime& time) {
  return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'")).toLatin1();
}

QByteArray customError(bool withMessage) {
  Dodoze::Cartography::Services::Interface::Proto::Application::CustomServerError error;
  error.set_exceptiontype("NullReference");
  if (withMessage) error.set_customservererrormessage("Your map is out of date.");
  return QByteArray::fromStdString(error.SerializeAsString());
}

TEST(StatusTable, SpecialAnswersBecomeTheirFixedErrors) {
  const QString http = QString::fromLatin1(kHttpStatusCodeErrorDomain);
  const QString vastel = QString::fromLatin1(kVastelErrorDomain);
  const QString server = QString::fromLatin1(kServerRequestErrorDomain);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  struct Case {
    const char* name;
    int status;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    int accepted;
    QString domain;
    qint64 code;
    QString message;
    std::optional<int> accountStatus;
  };
  const Case cases[] = {
      {"555 with message", 555, customError(true), {}, 0, server, 555, QStringLiteral("Your map is out of date."), {}},
      {"555 without message",
       555,
       customError(false),
       {},
       0,
       server,
       500,
       QStringLiteral("Failed to parse response from server."),
       {}},
      {"555 empty", 555, {}, {}, 0, server, 500, QStringLiteral("Failed to parse response from server."), {}},
      {"555 garbage", 555, "\x0f\xff", {}, 0, server, 500, QStringLiteral("Failed to parse response from server."), {}},
      {"401 clock ahead",
       401,
       {},
       {{"Date", httpDate(now.addSecs(3600))}},
       0,
       vastel,
       215,
       QStringLiteral("Incorrect computer time."),
       {}},
      {"401 clock behind",
       401,
       {},
       {{"Date", httpDate(now.addSecs(-3600))}},
       0,
       vastel,
       215,
       QStringLiteral("Incorrect computer time."),
       {}},
      {"401 close clock", 401, {}, {{"Date", httpDate(now.addSecs(-3500))}}, 0, http, 401, {}, {}},
      {"401 no date", 401, {}, {}, 0, http, 401, {}, {}},
      {"403 migrated", 403, "originDataCenter: EU", {}, 0, vastel, 609, {}, {}},
      {"403 migrating", 403, "waitingMigrated", {}, 0, vastel, 611, {}, {}},
      {"403 account", 403, R"({"Message":"NO_REGISTERED_DEVICES"})", {}, 0, http, 403, {}, 3},
      {"403 other message", 403, R"({"Message":"SOMETHING"})", {}, 0, http, 403, {}, 0},
      {"403 accepted still fails", 403, {}, {}, 403, http, 403, {}, {}},
      {"409 not accepted", 409, "x", {}, 0, http, 409, {}, {}},
      {"404", 404, {}, {}, 0, http, 404, {}, {}},
  };
  for (const auto& c : cases) {
    EchoQuery query;
    query.accepted = c.accepted;
    const auto outcome = outcomeFor(query, c.status, c.body, c.headers);
    ASSERT_TRUE(outcome.error) << c.name;
    EXPECT_EQ(outcome.error->domain(), c.domain) << c.name;
    EXPECT_EQ(outcome.error->code(), c.code) << c.name;
    if (!c.message.isEmpty()) {
      EXPECT_EQ(outcome.error->localizedDescription(), c.message) << c.name;
    }
    const QVariantMap& info = outcome.error->userInfo();
    if (c.accountStatus) {
      EXPECT_EQ(info.value(QString::fromLatin1(kMarineAccountStatusKey)), *c.accountStatus) << c.name;
    } else {
      EXPECT_FALSE(info.contains(QString::fromLatin1(kMarineAccountStatusKey))) << c.name;
    }
    if (c.domain == http || c.code == 609 || c.code == 611) {
      EXPECT_EQ(info.value(QString::fromLatin1(kURLErrorFailingURLErrorKey)).toUrl().host(),
                QStringLiteral("ardley.dodoze.com"))
          << c.name;
    }
    EXPECT_EQ(query.translations, 0) << c.name;
  }
}

TEST(StatusTable, SuccessesAreTranslated) {
  EchoQuery query;
  auto outcome = outcomeFor(query, 204, {});
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(std::any_cast<QString>(outcome.result), QString());  // a 204 is translated like an empty 200

  query.accepted = 409;
  outcome = outcomeFor(query, 409, "conflict");
  EXPECT_EQ(std::any_cast<QString>(outcome.result), QStringLiteral("conflict"));

  query.translateError =
      testsupport::testError(QStringLiteral("Parse"), testsupport::kTestParseFailure, QStringLiteral("bad"));
  outcome = outcomeFor(query, 200, "x");
  ASSERT_TRUE(outcome.error);  // a result and an error: the error wins
  EXPECT_TRUE(outcome.error->is(QStringLiteral("Parse"), testsupport::kTestParseFailure));

  struct Silent : ServerRequestDelegate {
    std::optional<URLRequest> createRequest(Error*) override { return std::nullopt; }
  } silent;
  outcome = outcomeFor(silent, 200, "ignored");
  EXPECT_FALSE(outcome.error);
  EXPECT_FALSE(outcome.result.has_value());
}

class ServerRequestTest : public SimulatorTest {};

// A typed query: what it reads from the whole reply, the status and the body's size.
struct StatusAndSize {
  int status = 0;
  qsizetype size = 0;
};
class StatusQuery : public TypedServerRequestDelegate<StatusAndSize> {
 public:
  explicit StatusQuery(QUrl url) : mUrl(std::move(url)) {}
  std::optional<URLRequest> createRequest(Error*) override { return DodozeHeaders::dodozeRequestWithURL(mUrl); }
  std::optional<StatusAndSize> translateTypedResponse(const HTTPURLResponse& response, const QByteArray& data,
                                                      Error*) override {
    if (data.isEmpty()) return std::nullopt;
    return StatusAndSize{response.statusCode, data.size()};
  }

 private:
  QUrl mUrl;
};

TEST_F(ServerRequestTest, ATypedQueryHandsItsBlockItsOwnTypeOnTheAskedQueue) {
  script(QStringLiteral("GET"), QStringLiteral("/empty"), 200, {});
  struct Case {
    const char* name;
    const char* path;
    bool background;
    bool result;
    bool error;
  } cases[] = {
      {"a reply, on the main thread", "/health", false, true, false},
      {"a reply, in the background", "/health", true, true, false},
      {"an empty reply: no result, no error", "/empty", false, false, false},
      {"a failure: the error alone", "/nothing-here", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> done{false};
    std::optional<StatusAndSize> seen;
    std::optional<Error> failure;
    QThread* on = nullptr;
    performTypedRequest(
        std::make_shared<StatusQuery>(simulator->url(QString::fromLatin1(c.path))),
        [&](const std::optional<StatusAndSize>& result, const std::optional<Error>& error) {
          seen = result;
          failure = error;
          on = QThread::currentThread();
          done = true;
        },
        c.background);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(20)));
    EXPECT_EQ(seen.has_value(), c.result);
    EXPECT_EQ(failure.has_value(), c.error);
    if (seen) {
      EXPECT_EQ(seen->status, 200);
      EXPECT_EQ(seen->size, qsizetype(QByteArrayLiteral("{\"status\":\"ok\"}").size()));
    }
    EXPECT_EQ(on == QThread::currentThread(), !c.background);
  }
}

TEST_F(ServerRequestTest, OneOutcomeOnTheAskedQueue) {
  auto query = std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/health")));
  auto outcome = run(query);
  ASSERT_FALSE(outcome.error);
  EXPECT_EQ(outcome.as<QString>(), QStringLiteral("{\"status\":\"ok\"}"));
  EXPECT_EQ(query->translatedOn, QThread::currentThread());  // the main thread

  query = std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/health")));
  outcome = run(query, nullptr, true);
  ASSERT_FALSE(outcome.error);
  EXPECT_NE(query->translatedOn, QThread::currentThread());
  EXPECT_NE(query->translatedOn, nullptr);

  const auto sent = lastRequest();
  EXPECT_EQ(sent.headers.value(QStringLiteral("content-length")), QStringLiteral("0"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("dodoze-client-name")), QStringLiteral("ostrel"));
  EXPECT_EQ(sent.headers.value(QStringLiteral("user-agent")), QStringLiteral("Dodoze Ostrel Mac - 7.1.2"));
}

// The TCP connections of this process to a port, each with whether small writes go out at once.
QList<bool> noDelayOfConnectionsTo(quint16 port) {
  QList<bool> found;
  for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System | QDir::NoDotAndDotDot)) {
    const int fd = name.toInt();
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET ||
        ntohs(peer.sin_port) != port)
      continue;
    int noDelay = 0;
    length = sizeof noDelay;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length) == 0) found.append(noDelay != 0);
  }
  return found;
}

// A request body goes out whole, without waiting for the server's acknowledgement of its first
// pieces (which a server waiting for the whole request delays): the connection sends small
// writes at once.
TEST_F(ServerRequestTest, TheConnectionOfALargeRequestSendsSmallWritesAtOnce) {
  const auto largePost = [this] {
    auto query = std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/health")));
    query->method = "POST";
    query->body = QByteArray(200 * 1024, 'x');
    query->accepted = 404;
    return query;
  };
  run(largePost());
  QList<bool> connections = noDelayOfConnectionsTo(quint16(simulator->port()));
  ASSERT_FALSE(connections.isEmpty());
  EXPECT_FALSE(connections.contains(false));

  // Requests at once, while that connection is kept: the access manager opens more, each of
  // which, whichever request is written first, sends small writes at once too.
  constexpr int kAtOnce = 5;
  auto answered = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kAtOnce; ++i) {
    ServerRequest::create(largePost())
        ->performAsyncRequestWithBlockInBackground(
            [answered](const auto&, const std::optional<Error>&) { answered->fetch_add(1); });
  }
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return answered->load() == kAtOnce; }, std::chrono::seconds(20)));
  connections = noDelayOfConnectionsTo(quint16(simulator->port()));
  EXPECT_FALSE(connections.contains(false)) << connections.size() << " connections";
}

TEST_F(ServerRequestTest, ServerAnswersMapThroughTheTable) {
  script(QStringLiteral("GET"), QStringLiteral("/x"), 555, customError(true));
  auto outcome = run(std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/x"))));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestCustomServerError));

  script(
      QStringLiteral("GET"), QStringLiteral("/x"), 401, {},
      QJsonObject{{QStringLiteral("Date"), QString::fromLatin1(httpDate(QDateTime::currentDateTimeUtc().addDays(2)))}});
  outcome = run(std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/x"))));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelIncorrectComputerTimeError));

  outcome = run(std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/nothing-here?token=secret"))));
  ASSERT_TRUE(outcome.error);
  EXPECT_TRUE(outcome.error->is(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusNotFound));
}

TEST_F(ServerRequestTest, TransportFailuresPassOnAndCarryNoQuery) {
  const QUrl dead = simulator->url(QStringLiteral("/health?token=secret"));
  simulator.reset();  // nothing listens there any more
  const auto outcome = run(std::make_shared<EchoQuery>(dead));
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain(), QString::fromLatin1(kURLErrorDomain));
  // The same code the download manager reports for a refused connection.
  EXPECT_EQ(outcome.error->code(), kURLErrorCannotConnectToHost);
  EXPECT_FALSE(outcome.error->localizedDescription().contains(QStringLiteral("secret")));
}

TEST_F(ServerRequestTest, CancelBeforeTheAnswerDeliversNothing) {
  // The server answers after two seconds; the request is cancelled while it waits.
  script(QStringLiteral("GET"), QStringLiteral("/slow"), 200, {}, {}, 2000);
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto request = ServerRequest::create(std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/slow"))));
  request->performAsyncRequestWithBlock([calls](const std::any&, const std::optional<Error>&) { ++*calls; });
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(300));
  request->cancel();
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(2500));
  EXPECT_EQ(calls->load(), 0);
  EXPECT_EQ(received().size(), 1);  // it did reach the server
}

TEST_F(ServerRequestTest, CreateRequestErrorsArriveBeforeSendingReturns) {
  auto query = std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/health")));
  query->createError =
      testsupport::testError(QStringLiteral("Query"), testsupport::kTestQueryRefused, QStringLiteral("no sign-in"));
  QThread* calledOn = nullptr;
  std::optional<Error> got;
  ServerRequest::create(query)->performAsyncRequestWithBlockInBackground(
      [&](const std::any&, const std::optional<Error>& error) {
        calledOn = QThread::currentThread();
        got = error;
      });
  EXPECT_EQ(calledOn, QThread::currentThread());
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->is(QStringLiteral("Query"), testsupport::kTestQueryRefused));

  // No request and no error: the caller still hears of it.
  auto silent = std::make_shared<EchoQuery>();
  got.reset();
  ServerRequest::create(silent)->performAsyncRequestWithBlock(
      [&](const std::any&, const std::optional<Error>& error) { got = error; });
  ASSERT_TRUE(got);
  EXPECT_TRUE(got->is(QString::fromLatin1(kServerRequestErrorDomain), kServerRequestNoRequestError));
  EXPECT_TRUE(received().isEmpty());
}

class TokenRefresh : public SimulatorTest {
 protected:
  std::shared_ptr<ServicesOAuthInfo> tokens(bool expired, const QString& refresh) {
    auto info = std::make_shared<ServicesOAuthInfo>();
    info->setAccessToken(QStringLiteral("old-access"));
    info->setTokenType(QStringLiteral("Bearer"));
    info->setRefreshToken(refresh);
    info->setCustomerId(QStringLiteral("C0FFEE00-1234-4321-8888-000000000001"));
    info->setExpirationTime(timeIntervalSinceReferenceDate() + (expired ? -10 : 600));
    return info;
  }
  std::shared_ptr<EchoQuery> bearerQuery(const ServicesOAuthInfo& info) {
    auto query = std::make_shared<EchoQuery>(simulator->url(QStringLiteral("/health")));
    query->auth = info.authorizationHeaderValue().toUtf8();
    return query;
  }
};

TEST_F(TokenRefresh, ExpiredTokensAreRefreshedStoredAndUsed) {
  const auto info = tokens(true, QStringLiteral("r+1/="));
  const auto outcome = run(bearerQuery(*info), info);
  ASSERT_FALSE(outcome.error);
  const auto sent = received();
  ASSERT_EQ(sent.size(), 2);
  EXPECT_EQ(sent[0].path, QStringLiteral("/api/oauth/token"));
  EXPECT_EQ(sent[0].body, "grant_type=refresh_token&refresh_token=r%2B1%2F%3D&client_id=WBVZGA_HBHOOP");
  EXPECT_EQ(sent[1].headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer renewed-r+1/="));
  const auto stored = OAuthUtil::sharedInstance().retrieveServicesInfoForKey(info->customerId(), nullptr);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->accessToken(), QStringLiteral("renewed-r+1/="));
  EXPECT_TRUE(stored->refreshToken().isEmpty());  // the reply had none: these cannot be refreshed again
}

TEST_F(TokenRefresh, NoRefreshWithoutRefreshTokenOrBeforeExpiry) {
  for (const auto& info : {tokens(true, QString()), tokens(false, QStringLiteral("r"))}) {
    ASSERT_FALSE(run(bearerQuery(*info), info).error);
    const auto sent = received();
    EXPECT_EQ(sent.last().headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer old-access"));
    for (const auto& r : sent) EXPECT_NE(r.path, QStringLiteral("/api/oauth/token"));
  }
}

TEST_F(TokenRefresh, FailedRefreshSendsTheOldHeader) {
  script(QStringLiteral("POST"), QStringLiteral("/api/oauth/token"), 500);
  const auto info = tokens(true, QStringLiteral("r"));
  ASSERT_FALSE(run(bearerQuery(*info), info).error);
  EXPECT_EQ(lastRequest().headers.value(QStringLiteral("authorization")), QStringLiteral("Bearer old-access"));
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveServicesInfoForKey(info->customerId(), nullptr));
}

// Requests started on the delegate threads, more of them than there are threads, each renewing
// its tokens first: none may hold its thread while the renewal, whose answer comes on those same
// threads, is under way.
TEST_F(TokenRefresh, ExpiredRequestsFromEveryDelegateThreadAllGoOut) {
  constexpr int kRequests = 40;
  auto answered = std::make_shared<std::atomic<int>>(0);
  auto failed = std::make_shared<std::atomic<int>>(0);
  for (int i = 0; i < kRequests; ++i) {
    const auto info = tokens(true, QStringLiteral("r%1").arg(i));
    auto query = bearerQuery(*info);
    platform::hb::start(webnet::delegatePool(), [info, query, answered, failed] {
      ServerRequest::create(query, info)
          ->performAsyncRequestWithBlockInBackground(
              [answered, failed](const std::any&, const std::optional<Error>& error) {
                if (error) failed->fetch_add(1);
                answered->fetch_add(1);
              });
    });
  }
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return answered->load() == kRequests; }, std::chrono::seconds(20)))
      << answered->load() << " of " << kRequests << " answered";
  EXPECT_EQ(failed->load(), 0);
  int renewed = 0;
  for (const auto& r : received()) {
    if (r.path == QStringLiteral("/health"))
      renewed += r.headers.value(QStringLiteral("authorization")).startsWith(QStringLiteral("Bearer renewed-r"));
  }
  EXPECT_EQ(renewed, kRequests);
}

TEST_F(TokenRefresh, RequestCancelledWhileItsTokensAreRenewedIsNeitherSentNorAnswered) {
  script(QStringLiteral("POST"), QStringLiteral("/api/oauth/token"), 200,
         R"({"access_token":"late","token_type":"Bearer","expires_in":3600})", {}, 300);
  const auto info = tokens(true, QStringLiteral("r"));
  auto request = ServerRequest::create(bearerQuery(*info), info);
  auto outcomes = std::make_shared<std::atomic<int>>(0);
  request->performAsyncRequestWithBlock(
      [outcomes](const std::any&, const std::optional<Error>&) { outcomes->fetch_add(1); });
  request->cancel();  // the call above came back at once: the renewal is still on its way
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] {
        const auto sent = received();
        return !sent.isEmpty() && sent.first().path == QStringLiteral("/api/oauth/token");
      },
      std::chrono::seconds(5)));
  ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(800));
  EXPECT_EQ(outcomes->load(), 0);
  for (const auto& r : received()) EXPECT_NE(r.path, QStringLiteral("/health"));
}

// The request thread ends at the program's shutdown while a request that ended meanwhile may
// still start a follow-up from another thread (a retry at another address): every block given
// to the thread runs, with an access manager that lives on its own thread, and the thread still
// ends. The race this guards against crashed the service now and then when it was stopped.
TEST(RequestThread, BlocksGivenWhileItEndsRunWithAManagerOfTheirOwnThread) {
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    std::atomic<int> given{0}, ran{0}, foreign{0};
    std::atomic<bool> ended{false};
    auto block = [&] {
      if (webnet::manager().thread() != QThread::currentThread()) foreign.fetch_add(1);
      ran.fetch_add(1);
    };
    webnet::async(block);
    given = 1;
    std::thread poster([&] {
      while (!ended.load()) {
        webnet::async(block);
        given.fetch_add(1);
      }
    });
    webnet::shutdown(5000);
    ended = true;
    poster.join();
    // The blocks that came after the end started a thread anew; it ends too.
    ASSERT_TRUE(webnet::shutdown(5000));
    ASSERT_EQ(ran.load(), given.load()) << "round " << round;
    ASSERT_EQ(foreign.load(), 0) << "round " << round;
  }
}

}  // namespace

// A program that never ends the request thread itself has it ended with its access manager,
// deleted on that thread, when the application object goes; dispatch queues made after the
// thread started (each registers the application's shutdown again) change nothing.
TEST(RequestThreadExit, TheAccessManagerIsDeletedOnItsThreadWhateverQueuesCameAfter) {
  QProcess probe;
  probe.start(ostrel::test::binaryDir() + QStringLiteral("/tests/request_exit_probe"), {});
  ASSERT_TRUE(probe.waitForFinished(30000));
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(probe.exitCode(), 0);
  EXPECT_EQ(probe.readAllStandardOutput().trimmed(), QByteArray("manager deleted: yes, on the request thread: yes"));
}

// A program that has run out of file descriptors still decides the outcome of a reply whose query
// object's type no check has seen before. A sanitizer build's dynamic type check reads the object
// through a pipe it opens on the spot and, without a descriptor, reports a sound object as having
// a bad type; a program that runs out of descriptors on purpose has UBSan report and go on.
TEST(RequestOutcome, IsDecidedWithNoDescriptorLeft) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (environment.contains(QStringLiteral("UBSAN_OPTIONS")))
    environment.insert(QStringLiteral("UBSAN_OPTIONS"),
                       environment.value(QStringLiteral("UBSAN_OPTIONS")) + QStringLiteral(":halt_on_error=0"));
  QProcess probe;
  probe.setProcessEnvironment(environment);
  probe.start(ostrel::test::binaryDir() + QStringLiteral("/tests/descriptor_exhaustion_probe"), {});
  ASSERT_TRUE(probe.waitForFinished(30000));
  const QByteArray errors = probe.readAllStandardError();
  EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << errors.toStdString();
  EXPECT_EQ(probe.exitCode(), 0) << errors.toStdString();
  EXPECT_EQ(probe.readAllStandardOutput().trimmed(),
            QByteArray("descriptors exhausted: yes, result: missing, error: no"));
}
