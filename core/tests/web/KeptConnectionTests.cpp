// The kept-alive connection of a run of requests, against a server on loopback that answers with
// bytes the test gives: one socket for the run, the framings of an answer, sockets the server
// ends, time-outs, the answer cap and abort; and over TLS against the simulator.

#include "core/Shared/Query/AnswerLimits.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/KeptConnection.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"
#include "tests/support/TestEnv.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using ostrel::test::waitUntil;

// What the server does with one request: the bytes it answers with (written in the pieces
// given, each on its own), and whether it closes the socket afterwards.
struct Reply {
  QList<QByteArray> pieces;
  bool closeAfter = false;
  bool never = false;  // reads the request and answers nothing
};

struct Received {
  int socket = 0;  // 1 for the first socket the server accepted
  QByteArray head;
  QByteArray body;
};

// A blocking HTTP/1.1 server on loopback, one socket at a time, answering each request as the
// script says.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<Reply(int index, const Received& request)> script)
      : mScript(std::move(script)) {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(mListen, 8);
    socklen_t length = sizeof address;
    ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    if (::pipe(mStop) != 0) mStop[0] = mStop[1] = -1;
    mThread = std::thread([this] { serve(); });
  }
  ~ScriptedServer() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(mStop[1], &stop, 1);
    mThread.join();
    ::close(mListen);
    ::close(mStop[0]);
    ::close(mStop[1]);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  QUrl url(const QString& path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)); }
  QList<Received> received() const {
    std::lock_guard lock(mMutex);
    return mReceived;
  }

  quint16 port = 0;
  std::atomic<int> accepted{0};

 private:
  // Waits for the fd or the stop; false on the stop.
  bool waitFor(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {mStop[0], POLLIN, 0}};
    return ::poll(fds, 2, -1) > 0 && !(fds[1].revents & POLLIN);
  }

  void serve() {
    for (;;) {
      if (!waitFor(mListen)) return;
      const int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      const int socket = ++accepted;
      const bool stopped = !serveSocket(fd, socket);
      ::close(fd);
      if (stopped) return;
    }
  }

  // Answers the requests of one socket until the client or the script ends it; false on the stop.
  bool serveSocket(int fd, int socket) {
    QByteArray in;
    for (;;) {
      qsizetype end;
      while ((end = in.indexOf("\r\n\r\n")) < 0) {
        if (!read(fd, in)) return !mStopping;
      }
      Received request{socket, in.left(end + 4), {}};
      qsizetype length = 0;
      for (const QByteArray& line : request.head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      }
      while (in.size() < end + 4 + length) {
        if (!read(fd, in)) return !mStopping;
      }
      request.body = in.mid(end + 4, length);
      in.remove(0, end + 4 + length);
      int index = 0;
      {
        std::lock_guard lock(mMutex);
        index = int(mReceived.size());
        mReceived.append(request);
      }
      const Reply reply = mScript(index, request);
      if (reply.never) {
        // Holds the socket until the client ends it.
        while (read(fd, in)) {}
        return !mStopping;
      }
      for (const QByteArray& piece : reply.pieces) {
        for (qsizetype done = 0; done < piece.size();) {
          const ssize_t n = ::send(fd, piece.constData() + done, size_t(piece.size() - done), MSG_NOSIGNAL);
          if (n <= 0) return true;
          done += n;
        }
      }
      if (reply.closeAfter) return true;
    }
  }

  bool read(int fd, QByteArray& in) {
    if (!waitFor(fd)) {
      mStopping = true;
      return false;
    }
    char chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    in.append(chunk, n);
    return true;
  }

  std::function<Reply(int, const Received&)> mScript;
  int mListen = -1;
  int mStop[2] = {-1, -1};
  bool mStopping = false;  // the server thread's
  std::thread mThread;
  mutable std::mutex mMutex;
  QList<Received> mReceived;  // guarded by mMutex
};

QByteArray withLength(int status, const QByteArray& body, const QByteArray& fields = {}) {
  return "HTTP/1.1 " + QByteArray::number(status) + " X\r\n" + fields +
         "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

struct Outcome {
  std::optional<HTTPURLResponse> response;
  QByteArray body;
  std::optional<Error> error;
};

// Sends the requests one after another on one connection (each queued at once, as a run of a
// caller's requests is) and waits for their outcomes.
class KeptConnectionTest : public ::testing::Test {
 protected:
  QList<Outcome> run(const QList<URLRequest>& requests) {
    auto outcomes = std::make_shared<QList<Outcome>>();
    auto mutex = std::make_shared<std::mutex>();
    for (const URLRequest& request : requests) {
      webnet::async([connection = connection, request, outcomes, mutex] {
        connection->send(request, [outcomes, mutex](const std::optional<HTTPURLResponse>& response,
                                                    const QByteArray& body, const std::optional<Error>& error) {
          std::lock_guard lock(*mutex);
          outcomes->append({response, body, error});
        });
      });
    }
    EXPECT_TRUE(waitUntil([&] {
      std::lock_guard lock(*mutex);
      return outcomes->size() == requests.size();
    }));
    std::lock_guard lock(*mutex);
    return *outcomes;
  }

  // Scripts the server with the replies, sends a GET for each on the connection and checks that
  // each answer came whole with its body; returns what the server received.
  QList<Received> getEach(const QList<Reply>& replies, const QList<QByteArray>& bodies) {
    ScriptedServer server([&](int index, const Received&) { return replies.value(index); });
    QList<URLRequest> requests;
    for (qsizetype i = 0; i < bodies.size(); ++i) requests.append(get(server.url(QStringLiteral("/%1").arg(i))));
    const QList<Outcome> outcomes = run(requests);
    EXPECT_EQ(outcomes.size(), bodies.size());
    for (qsizetype i = 0; i < std::min(outcomes.size(), bodies.size()); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(outcomes[i].error) << outcomes[i].error->localizedDescription().toStdString();
      EXPECT_EQ(outcomes[i].body, bodies[i]);
    }
    return server.received();
  }

  static URLRequest get(const QUrl& url) {
    URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
    request.setHttpMethod("GET");
    return request;
  }
  static URLRequest post(const QUrl& url, const QByteArray& body) {
    URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
    request.setHttpMethod("POST");
    request.setValue(QByteArrayLiteral("application/octet-stream"), QByteArrayLiteral("Content-Type"));
    request.setHttpBody(body);
    return request;
  }

  std::shared_ptr<webnet::KeptConnection> connection = std::make_shared<webnet::KeptConnection>();
};

TEST_F(KeptConnectionTest, ARunOfRequestsGoesOutOnOneSocketAndEachAnswerIsReadWhole) {
  const QByteArray upload(100 * 1024 + 7, 'u');
  const QByteArray plain = QByteArray("{\"status\":\"") + QByteArray(5000, 'p') + "\"}";
  const QList<Reply> replies = {
      // The head and the body in pieces, the body's length given.
      {{"HTTP/1.1 202 Accepted\r\nlocation: http://x/activity-service/upload/1\r\nContent-", "Length: 2\r\n\r\n", "{",
        "}"}},
      // Chunked, split inside a size line and inside a chunk, with a trailer.
      {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel", "lo\r\n", "a", ";x=y\r\n, chu", "nked!",
        "\r\n", "0\r\nX-Trailer: t\r\n\r\n"}},
      // No body.
      {{"HTTP/1.1 204 No Content\r\n\r\n"}},
      // An interim answer before the real one.
      {{"HTTP/1.1 100 Continue\r\n\r\n", withLength(201, "made")}},
      // A coded body.
      {{withLength(200, qCompress(plain).mid(4), "Content-Encoding: deflate\r\n")}},
  };
  ScriptedServer server([&](int index, const Received&) { return replies.value(index); });
  const QList<Outcome> outcomes =
      run({post(server.url(QStringLiteral("/upload-service/upload/.fit")), upload),
           get(server.url(QStringLiteral("/chunked?a=1"))), get(server.url(QStringLiteral("/empty"))),
           get(server.url(QStringLiteral("/interim"))), get(server.url(QStringLiteral("/coded")))});

  ASSERT_EQ(outcomes.size(), 5);
  const QList<std::pair<int, QByteArray>> expected = {
      {202, "{}"}, {200, "hello, chunked!"}, {204, ""}, {201, "made"}, {200, plain}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_FALSE(outcomes[i].error) << outcomes[i].error->localizedDescription().toStdString();
    ASSERT_TRUE(outcomes[i].response);
    EXPECT_EQ(outcomes[i].response->statusCode, expected[i].first);
    EXPECT_EQ(outcomes[i].body, expected[i].second);
  }
  EXPECT_EQ(outcomes[0].response->valueForHeaderField("Location").value_or(QByteArray()),
            "http://x/activity-service/upload/1");
  EXPECT_EQ(outcomes[1].response->url, server.url(QStringLiteral("/chunked?a=1")));

  EXPECT_EQ(server.accepted.load(), 1);
  EXPECT_EQ(connection->socketsMade(), 1);
  const QList<Received> received = server.received();
  ASSERT_EQ(received.size(), 5);
  EXPECT_TRUE(received[0].head.startsWith("POST /upload-service/upload/.fit HTTP/1.1\r\n"));
  EXPECT_TRUE(received[0].head.contains(QStringLiteral("\r\nHost: 127.0.0.1:%1\r\n").arg(server.port).toLatin1()));
  EXPECT_TRUE(received[0].head.contains("\r\nContent-Type: application/octet-stream\r\n"));
  EXPECT_EQ(received[0].body, upload);
  EXPECT_TRUE(received[1].head.startsWith("GET /chunked?a=1 HTTP/1.1\r\n"));
}

TEST_F(KeptConnectionTest, ASocketTheServerEndsIsMadeAnewForTheNextRequest) {
  // Each kind of end: said in the answer, an answer ended by the close, and a socket closed
  // without a word after its answer.
  const QList<Reply> replies = {
      {{withLength(200, "one", "Connection: close\r\n")}, true},
      {{"HTTP/1.1 200 OK\r\n\r\nuntil the close"}, true},
      {{withLength(200, "three")}, true},
      {{withLength(200, "four")}},
  };
  const QList<Received> received = getEach(replies, {"one", "until the close", "three", "four"});
  ASSERT_EQ(received.size(), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(received[i].socket, i + 1);
}

TEST_F(KeptConnectionTest, BytesBeyondAnAnswerEndItsSocket) {
  // The second answer carries bytes no request asked for; the third request goes out on a new
  // socket and its answer is read whole.
  const QList<Reply> replies = {
      {{withLength(200, "one")}},
      {{withLength(200, "two") + "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale"}},
      {{withLength(200, "three")}},
  };
  const QList<Received> received = getEach(replies, {"one", "two", "three"});
  ASSERT_EQ(received.size(), 3);
  EXPECT_EQ(received[1].socket, 1);
  EXPECT_EQ(received[2].socket, 2);
}

TEST_F(KeptConnectionTest, ARequestWrittenOnASocketTheServerHadClosedIsSentAgainOnANewOne) {
  // The server ends the first socket while the next request is already on its way to it.
  ScriptedServer server([&](int index, const Received&) {
    if (index == 0) return Reply{{withLength(200, "first")}};
    if (index == 1) return Reply{{}, true};
    return Reply{{withLength(200, "again")}};
  });
  const QList<Outcome> outcomes = run({get(server.url(QStringLiteral("/a"))), get(server.url(QStringLiteral("/b")))});

  ASSERT_EQ(outcomes.size(), 2);
  ASSERT_FALSE(outcomes[1].error) << outcomes[1].error->localizedDescription().toStdString();
  EXPECT_EQ(outcomes[1].body, "again");
  const QList<Received> received = server.received();
  ASSERT_EQ(received.size(), 3);
  EXPECT_EQ(received[1].head, received[2].head);
  EXPECT_EQ(received[2].socket, 2);
}

TEST_F(KeptConnectionTest, FailuresEndTheirRequestAndTheNextOneStillGoesOut) {
  ScriptedServer server([&](int index, const Received& request) {
    if (request.head.startsWith("GET /silent")) return Reply{{}, false, true};
    if (request.head.startsWith("GET /huge"))
      return Reply{
          {"HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(answer::kMaximumAnswerSize + 1) + "\r\n\r\n"}};
    if (request.head.startsWith("GET /garbage")) return Reply{{"SMTP ready\r\n\r\n"}, true};
    return Reply{{withLength(200, QByteArray::number(index))}};
  });
  URLRequest silent = get(server.url(QStringLiteral("/silent")));
  silent.setTimeoutInterval(1);
  const QList<Outcome> outcomes =
      run({silent, get(server.url(QStringLiteral("/huge"))), get(server.url(QStringLiteral("/garbage"))),
           get(server.url(QStringLiteral("/fine")))});

  ASSERT_EQ(outcomes.size(), 4);
  ASSERT_TRUE(outcomes[0].error);
  EXPECT_EQ(outcomes[0].error->domain(), QString::fromLatin1(kURLErrorDomain));
  EXPECT_EQ(outcomes[0].error->code(), kURLErrorTimedOut);
  ASSERT_TRUE(outcomes[1].error);
  EXPECT_EQ(outcomes[1].error->code(), kServerRequestUnreadableResponseError);
  ASSERT_TRUE(outcomes[2].error);
  EXPECT_EQ(outcomes[2].error->code(), kURLErrorBadServerResponse);
  ASSERT_FALSE(outcomes[3].error) << outcomes[3].error->localizedDescription().toStdString();
  EXPECT_EQ(outcomes[3].response->statusCode, 200);
}

TEST_F(KeptConnectionTest, AnAbortedExchangeIsNeverAnsweredAndTheNextOneIs) {
  ScriptedServer server([&](int index, const Received&) {
    return index == 0 ? Reply{{}, false, true} : Reply{{withLength(200, "next")}};
  });
  auto answered = std::make_shared<std::atomic<int>>(0);
  auto held = std::make_shared<std::atomic<quint64>>(0);
  auto body = std::make_shared<QByteArray>();
  webnet::async([connection = connection, answered, held, url = server.url(QStringLiteral("/held"))] {
    *held = connection->send(get(url), [answered](const std::optional<HTTPURLResponse>&, const QByteArray&,
                                                  const std::optional<Error>&) { *answered += 100; });
  });
  // Aborted once the server has it.
  ASSERT_TRUE(waitUntil([&] { return server.received().size() == 1; }));
  webnet::async([connection = connection, held] { connection->abort(*held); });
  webnet::async([connection = connection, answered, body, url = server.url(QStringLiteral("/next"))] {
    connection->send(get(url), [answered, body](const std::optional<HTTPURLResponse>&, const QByteArray& bytes,
                                                const std::optional<Error>&) {
      *body = bytes;
      *answered += 1;
    });
  });
  ASSERT_TRUE(waitUntil([&] { return answered->load() != 0; }));
  EXPECT_EQ(answered->load(), 1);
  EXPECT_EQ(*body, "next");
}

// The next request goes out as soon as an answer has come, before that answer is handed on: the
// server has it while the caller still takes the answer in. The answers are handed on in the
// order of their requests, one that fails at once among them.
TEST_F(KeptConnectionTest, TheNextRequestGoesOutBeforeAnAnswerIsHandedOn) {
  ScriptedServer server([](int index, const Received&) { return Reply{{withLength(200, QByteArray::number(index))}}; });
  auto mutex = std::make_shared<std::mutex>();
  auto handedOn = std::make_shared<QList<QByteArray>>();
  auto secondWasThere = std::make_shared<std::atomic<bool>>(false);
  auto note = [mutex, handedOn](const QByteArray& what) {
    std::lock_guard lock(*mutex);
    handedOn->append(what);
  };
  URLRequest unsupported = get(server.url(QStringLiteral("/c")));
  unsupported.setUrl(QUrl(QStringLiteral("ftp://127.0.0.1/c")));
  webnet::async([&server, connection = connection, note, secondWasThere, unsupported] {
    connection->send(get(server.url(QStringLiteral("/a"))),
                     [&server, note, secondWasThere](const std::optional<HTTPURLResponse>&, const QByteArray& body,
                                                     const std::optional<Error>&) {
                       // Within the answer's hand-over, on the thread that would send the next.
                       *secondWasThere = waitUntil([&] { return server.received().size() == 2; });
                       note(body);
                     });
    connection->send(get(server.url(QStringLiteral("/b"))),
                     [note](const std::optional<HTTPURLResponse>&, const QByteArray& body,
                            const std::optional<Error>&) { note(body); });
    connection->send(unsupported, [note](const std::optional<HTTPURLResponse>&, const QByteArray&,
                                         const std::optional<Error>& error) {
      note(error && error->code() == kURLErrorUnsupportedURL ? "unsupported" : "?");
    });
  });
  ASSERT_TRUE(waitUntil(
      [&] {
        std::lock_guard lock(*mutex);
        return handedOn->size() == 3;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(secondWasThere->load());
  std::lock_guard lock(*mutex);
  EXPECT_EQ(*handedOn, (QList<QByteArray>{"0", "1", "unsupported"}));
}

class KeptConnectionTlsTest : public webtest::SimulatorTest {
 protected:
  KeptConnectionTlsTest() { withTls = true; }
};

TEST_F(KeptConnectionTlsTest, RequestsOverHttpsShareOneSocket) {
  auto connection = std::make_shared<webnet::KeptConnection>();
  auto statuses = std::make_shared<QList<int>>();
  auto mutex = std::make_shared<std::mutex>();
  for (int i = 0; i < 3; ++i) {
    URLRequest request = DodozeHeaders::dodozeRequestWithURL(simulator->tlsUrl(QStringLiteral("/_sim/sync/uploads")));
    webnet::async([connection, request, statuses, mutex] {
      connection->send(request, [statuses, mutex](const std::optional<HTTPURLResponse>& response, const QByteArray&,
                                                  const std::optional<Error>& error) {
        std::lock_guard lock(*mutex);
        statuses->append(error ? int(error->code()) : response->statusCode);
      });
    });
  }
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(*mutex);
    return statuses->size() == 3;
  }));
  EXPECT_EQ(*statuses, (QList<int>{200, 200, 200}));
  EXPECT_EQ(connection->socketsMade(), 1);
}

}  // namespace
