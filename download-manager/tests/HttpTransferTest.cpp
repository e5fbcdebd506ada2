// The download queue's transfers against servers that answer as each case says: heads and bodies
// in many pieces, chunked bodies, interim answers, redirections, answers cut short or unreadable,
// kept connections (and one the server closed meanwhile), a cancel mid-body, and TLS; every
// callback of every download on the networking thread. Beside them the head and chunk readers
// fed a byte at a time.

#include "DownloadTestSupport.h"
#include "download-manager/DownloadManager/DownloadErrors.h"
#include "download-manager/DownloadManager/Transfer/HttpHead.h"
#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"
#include "platform/URLErrors.h"

#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace dltest;

namespace {

const QString kNetworkingThread = QStringLiteral("Dodoze-Networki");  // as Linux keeps the name

// A local HTTP/1.1 server on the test's thread whose answers the test writes: every request of a
// path gets that path's answer, sent piece by piece, one piece each turn of the test's event loop
// (so the client reads them apart), then the connection is kept for the next request, closed, or
// held open without another byte.
class ScriptedServer {
 public:
  enum class Then { KeepOpen, Close, Hold };
  struct Answer {
    QList<QByteArray> pieces;
    Then then = Then::KeepOpen;
  };

  ScriptedServer() {
    QObject::connect(&mServer, &QTcpServer::newConnection, &mServer, [this] { accept(); });
    mServer.listen(QHostAddress::LocalHost, 0);
  }
  ~ScriptedServer() {
    for (const QPointer<QTcpSocket>& socket : mSockets) {
      if (socket) socket->abort();
    }
  }

  QUrl url(const QString& path) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(mServer.serverPort()).arg(path));
  }
  void answer(const QString& path, Answer answer) { mAnswers[path] = std::move(answer); }
  int requests(const QString& path) const { return mRequests.value(path); }
  int connections() const { return int(mSockets.size()); }
  // To the connection that holds its answer.
  void sendToHeld(const QByteArray& bytes) {
    if (mHeld) mHeld->write(bytes);
  }
  // The client has closed the connection that held its answer.
  bool heldClosed() const { return !mHeld || mHeld->state() != QAbstractSocket::ConnectedState; }

 private:
  void accept() {
    while (QTcpSocket* socket = mServer.nextPendingConnection()) {
      socket->setParent(&mServer);
      mSockets.append(socket);
      QObject::connect(socket, &QTcpSocket::readyRead, &mServer, [this, socket] { read(socket); });
    }
  }
  void read(QTcpSocket* socket) {
    QByteArray& in = mIn[socket];
    in += socket->readAll();
    for (qsizetype end = in.indexOf("\r\n\r\n"); end >= 0; end = in.indexOf("\r\n\r\n")) {
      const QByteArray head = in.left(end);
      in.remove(0, end + 4);
      const QString path = QString::fromLatin1(head.split(' ').value(1)).section(QLatin1Char('?'), 0, 0);
      ++mRequests[path];
      send(socket, mAnswers.value(path), 0);
    }
  }
  void send(QPointer<QTcpSocket> socket, const Answer& answer, qsizetype piece) {
    if (!socket) return;
    if (piece < answer.pieces.size()) {
      socket->write(answer.pieces[piece]);
      socket->flush();
      QTimer::singleShot(0, &mServer, [this, socket, answer, piece] { send(socket, answer, piece + 1); });
      return;
    }
    if (answer.then == Then::Close) socket->disconnectFromHost();
    if (answer.then == Then::Hold) mHeld = socket;
  }

  QTcpServer mServer;
  QList<QPointer<QTcpSocket>> mSockets;
  QHash<QTcpSocket*, QByteArray> mIn;
  QHash<QString, Answer> mAnswers;
  QHash<QString, int> mRequests;
  QPointer<QTcpSocket> mHeld;
};

// Bytes of a body, different for each seed.
QByteArray bodyBytes(qsizetype size, quint32 seed) {
  QByteArray out(size, Qt::Uninitialized);
  quint32 x = seed * 2654435761u + 1;
  for (qsizetype i = 0; i < size; ++i) {
    x = x * 1664525u + 1013904223u;
    out[i] = char(x >> 24);
  }
  return out;
}

QList<QByteArray> inPieces(const QByteArray& bytes, qsizetype piece) {
  QList<QByteArray> out;
  for (qsizetype at = 0; at < bytes.size(); at += piece) out.append(bytes.mid(at, piece));
  return out;
}

QByteArray head(const QByteArray& statusLine, const QList<QByteArray>& fields) {
  QByteArray out = statusLine + "\r\n";
  for (const QByteArray& field : fields) out += field + "\r\n";
  return out + "\r\n";
}

QByteArray lengthField(qsizetype size) { return "Content-Length: " + QByteArray::number(size); }

// The body as chunks of the given sizes (the rest in one last chunk), with an extension and a trailer.
QByteArray chunked(const QByteArray& body, const QList<qsizetype>& sizes) {
  QByteArray out;
  qsizetype at = 0;
  for (qsizetype i = 0; at < body.size(); ++i) {
    const qsizetype n = std::min(i < sizes.size() ? sizes[i] : body.size(), body.size() - at);
    out += QByteArray::number(n, 16).toUpper() + (i == 1 ? ";name=value" : "") + "\r\n" + body.mid(at, n) + "\r\n";
    at += n;
  }
  return out + "0\r\nX-Trailer: done\r\n\r\n";
}

struct WireCase {
  const char* name;
  qsizetype size;
  // Sets the server's answers for the body; the download fetches "/file".
  std::function<void(ScriptedServer&, const QByteArray& body)> serve;
  // The end, and for a failure its error.
  Recorder::Kind end = Recorder::Ended;
  const char* errorDomain = "";
  qint64 errorCode = 0;
  int requests = 1;     // of "/file"
  int connections = 1;  // -1: not counted
  bool wrongMd5 = false;
};
void PrintTo(const WireCase& c, std::ostream* out) { *out << c.name; }

ScriptedServer::Answer whole(const QByteArray& body, qsizetype headPiece, qsizetype bodyPiece) {
  return {inPieces(head("HTTP/1.1 200 OK", {lengthField(body.size()), "ETag: \"e1\""}), headPiece) +
              inPieces(body, bodyPiece),
          ScriptedServer::Then::KeepOpen};
}

class WireCases : public testing::TestWithParam<WireCase> {};

TEST_P(WireCases, EveryAnswerEndsAsItShouldWithEveryCallbackOnTheNetworkingThread) {
  const WireCase& c = GetParam();
  ScriptedServer server;
  QTemporaryDir dir;
  const QByteArray body = bodyBytes(c.size, quint32(c.size));
  c.serve(server, body);
  DownloadOptions options = fastOptions();
  options.maxAttempts = 0;  // the first attempt's end is the download's
  auto manager = DownloadManager::create(options);
  auto recorder = std::make_shared<Recorder>();
  manager->addDownloadEventDelegate(recorder);
  const QString md5 =
      c.wrongMd5 ? QStringLiteral("0123456789abcdef0123456789abcdef") : platform::toHex(platform::md5(body));
  auto file = std::make_shared<TestFile>(server.url(QStringLiteral("/file")), QStringLiteral("wire/file.bin"), md5,
                                         quint64(c.size) / 1024);
  const QString path = dir.filePath(file->relativePath());

  const QString key = manager->addDownload(file, dir.path(), {}, true, true);
  const auto end = recorder->waitForEnd(key);
  ASSERT_TRUE(end.has_value());
  ASSERT_EQ(end->kind, c.end) << end->error.localizedDescription().toStdString();
  if (c.end == Recorder::Ended) {
    EXPECT_EQ(ostrel::test::readFile(path), body);
    // Every byte written is told, in order, and no more.
    const QList<quint64> progress = recorder->progress(key);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), quint64(c.size));
  } else {
    EXPECT_EQ(end->error.domain(), QString::fromLatin1(c.errorDomain));
    EXPECT_EQ(end->error.code(), c.errorCode);
    EXPECT_FALSE(QFileInfo::exists(path));
  }
  // Nothing is left beside the file: no case leaves bytes to resume from.
  EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(path)));
  EXPECT_EQ(server.requests(QStringLiteral("/file")), c.requests);
  if (c.connections >= 0) {
    EXPECT_EQ(server.connections(), c.connections);
  }
  EXPECT_EQ(recorder->threads(), QSet<QString>{kNetworkingThread});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, WireCases,
    testing::Values(
        // The head a byte at a time, the body in one piece.
        WireCase{
            "HeadInManyPieces", 300000,
            [](ScriptedServer& s, const QByteArray& b) { s.answer(QStringLiteral("/file"), whole(b, 1, b.size())); }},
        // A body far larger than the piece a transfer reads at once, in small writes.
        WireCase{"BodyInManyPieces", 3 << 20,
                 [](ScriptedServer& s, const QByteArray& b) {
                   s.answer(QStringLiteral("/file"), whole(b, 1 << 20, 16 << 10));
                 }},
        WireCase{"HeadAndBodyInOneWrite", 100000,
                 [](ScriptedServer& s, const QByteArray& b) {
                   s.answer(QStringLiteral("/file"), {{head("HTTP/1.1 200 OK", {lengthField(b.size())}) + b}});
                 }},
        WireCase{
            "EmptyBody", 0,
            [](ScriptedServer& s, const QByteArray& b) { s.answer(QStringLiteral("/file"), whole(b, 1 << 20, 1)); }},
        // Chunks of several sizes, split across the pieces the server writes.
        WireCase{"Chunked", 400000,
                 [](ScriptedServer& s, const QByteArray& b) {
                   s.answer(QStringLiteral("/file"), {inPieces(head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) +
                                                                   chunked(b, {1, 4095, 70000, 3}),
                                                               7777)});
                 }},
        // Neither a length nor chunks: the body ends with the connection.
        WireCase{"UntilTheConnectionCloses", 200000,
                 [](ScriptedServer& s, const QByteArray& b) {
                   s.answer(QStringLiteral("/file"),
                            {inPieces(head("HTTP/1.1 200 OK", {"Connection: close"}) + b, 50000),
                             ScriptedServer::Then::Close});
                 }},
        WireCase{"InterimAnswersFirst", 50000,
                 [](ScriptedServer& s, const QByteArray& b) {
                   ScriptedServer::Answer answer = whole(b, 1 << 20, 1 << 20);
                   answer.pieces.prepend(head("HTTP/1.1 102 Processing", {}));
                   answer.pieces.prepend(head("HTTP/1.1 100 Continue", {}));
                   s.answer(QStringLiteral("/file"), answer);
                 }},
        // A relative Location; the redirection's small body is read past and its connection kept.
        WireCase{"Redirected", 80000,
                 [](ScriptedServer& s, const QByteArray& b) {
                   s.answer(
                       QStringLiteral("/file"),
                       {{head("HTTP/1.1 301 Moved Permanently", {"Location: /moved?x=1", lengthField(5)}) + "moved"}});
                   s.answer(QStringLiteral("/moved"), whole(b, 1 << 20, 1 << 20));
                 }},
        WireCase{
            "RedirectedForever", 1000,
            [](ScriptedServer& s, const QByteArray&) {
              s.answer(QStringLiteral("/file"), {{head("HTTP/1.1 302 Found", {"Location: /file", lengthField(0)})}});
            },
            Recorder::Failed, kURLErrorDomain, kURLErrorHTTPTooManyRedirects, 11},
        // The server closes halfway through the body.
        WireCase{"ClosedEarly", 200000,
                 [](ScriptedServer& s, const QByteArray& b) {
                   s.answer(QStringLiteral("/file"),
                            {inPieces(head("HTTP/1.1 200 OK", {lengthField(b.size())}) + b.left(100000), 30000),
                             ScriptedServer::Then::Close});
                 },
                 Recorder::Failed, kURLErrorDomain, kURLErrorNetworkConnectionLost},
        WireCase{"ClosedBeforeTheHead", 1000,
                 [](ScriptedServer& s, const QByteArray&) {
                   s.answer(QStringLiteral("/file"), {{}, ScriptedServer::Then::Close});
                 },
                 Recorder::Failed, kURLErrorDomain, kURLErrorNetworkConnectionLost},
        WireCase{"NotHttp", 1000,
                 [](ScriptedServer& s, const QByteArray&) {
                   s.answer(QStringLiteral("/file"), {{"SSH-2.0-OpenSSH_9.2\r\n\r\n"}, ScriptedServer::Then::Close});
                 },
                 Recorder::Failed, kURLErrorDomain, kURLErrorBadServerResponse},
        WireCase{"TwoLengths", 1000,
                 [](ScriptedServer& s, const QByteArray& b) {
                   s.answer(QStringLiteral("/file"),
                            {{head("HTTP/1.1 200 OK", {lengthField(b.size()), lengthField(b.size() + 1)}) + b}});
                 },
                 Recorder::Failed, kURLErrorDomain, kURLErrorBadServerResponse},
        WireCase{"BrokenChunks", 1000,
                 [](ScriptedServer& s, const QByteArray&) {
                   s.answer(QStringLiteral("/file"),
                            {{head("HTTP/1.1 200 OK", {"Transfer-Encoding: chunked"}) + "zz\r\nxx\r\n"}});
                 },
                 Recorder::Failed, kURLErrorDomain, kURLErrorBadServerResponse},
        WireCase{
            "WrongMd5", 250000,
            [](ScriptedServer& s, const QByteArray& b) { s.answer(QStringLiteral("/file"), whole(b, 100, 60000)); },
            Recorder::Failed, kDownloadManagerErrorDomain, kDownloadChecksumMismatchError, 1, 1, true}),
    [](const testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

class TransferConnections : public testing::Test {
 protected:
  void SetUp() override {
    mManager = DownloadManager::create(fastOptions());
    mManager->addDownloadEventDelegate(mRecorder);
  }
  Recorder::Event fetch(const QString& path, const QByteArray& body, const QString& name) {
    auto file = std::make_shared<TestFile>(mServer.url(path), name, platform::toHex(platform::md5(body)), 1);
    const QString key = mManager->addDownload(file, mDir.path(), {}, true, true);
    const auto end = mRecorder->waitForEnd(key);
    EXPECT_TRUE(end.has_value());
    return end.value_or(Recorder::Event{Recorder::Cancelled, key, file, 0, {}});
  }

  ScriptedServer mServer;
  QTemporaryDir mDir;
  std::shared_ptr<DownloadManager> mManager;
  std::shared_ptr<Recorder> mRecorder = std::make_shared<Recorder>();
};

TEST_F(TransferConnections, KeptConnectionsCarryTheNextDownloads) {
  const QByteArray body = bodyBytes(120000, 7);
  mServer.answer(QStringLiteral("/kept"), whole(body, 1 << 20, 40000));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(fetch(QStringLiteral("/kept"), body, QStringLiteral("kept%1.bin").arg(i)).kind, Recorder::Ended) << i;
  }
  EXPECT_EQ(mServer.requests(QStringLiteral("/kept")), 3);
  EXPECT_EQ(mServer.connections(), 1);
}

TEST_F(TransferConnections, AKeptConnectionTheServerClosedIsReplacedWithoutAFailure) {
  // The server says nothing of closing, and closes each connection once it has answered.
  const QByteArray body = bodyBytes(90000, 8);
  ScriptedServer::Answer answer = whole(body, 1 << 20, 1 << 20);
  answer.then = ScriptedServer::Then::Close;
  mServer.answer(QStringLiteral("/closing"), answer);
  for (int i = 0; i < 3; ++i) {
    const auto end = fetch(QStringLiteral("/closing"), body, QStringLiteral("closing%1.bin").arg(i));
    EXPECT_EQ(end.kind, Recorder::Ended) << i << " " << end.error.localizedDescription().toStdString();
  }
  EXPECT_EQ(mServer.requests(QStringLiteral("/closing")), 3);
  EXPECT_EQ(mServer.connections(), 3);
}

TEST_F(TransferConnections, ACancelMidBodyStopsTheWritesAndKeepsResumeData) {
  const QByteArray body = bodyBytes(400000, 9);
  const qsizetype sent = 150000;
  mServer.answer(
      QStringLiteral("/held"),
      {inPieces(head("HTTP/1.1 200 OK", {lengthField(body.size()), "ETag: \"held\""}) + body.left(sent), 50000),
       ScriptedServer::Then::Hold});
  auto file = std::make_shared<TestFile>(mServer.url(QStringLiteral("/held")), QStringLiteral("held.bin"),
                                         platform::toHex(platform::md5(body)), 390);
  const QString key = mManager->addDownload(file, mDir.path(), {}, true, true);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return mRecorder->lastProgress(key) == quint64(sent); }));
  mManager->cancelDownloads({key});
  const auto end = mRecorder->waitForEnd(key);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, Recorder::Cancelled);
  // The transfer let its connection go; what the server sends after the cancel reaches no file.
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return mServer.heldClosed(); }));
  mServer.sendToHeld(body.mid(sent));
  const QString path = mDir.filePath(QStringLiteral("held.bin"));
  const QString partial = ResumeDataCacheManager::partialPathForFilePath(path);
  EXPECT_EQ(QFileInfo(partial).size(), sent);
  EXPECT_EQ(ostrel::test::readFile(partial), body.left(sent));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_TRUE(ResumeDataCacheManager::getResumeDataForFilePath(path).has_value());
  EXPECT_EQ(mRecorder->threads(), QSet<QString>{kNetworkingThread});
  ResumeDataCacheManager::clearCacheForFilePath(path);
}

TEST_F(TransferConnections, AFileThatAppearsMeanwhileIsNotReplacedWithoutOverwrite) {
  const QByteArray body = bodyBytes(300000, 10);
  const qsizetype sent = 100000;
  mServer.answer(QStringLiteral("/late"),
                 {inPieces(head("HTTP/1.1 200 OK", {lengthField(body.size())}) + body.left(sent), 50000),
                  ScriptedServer::Then::Hold});
  auto file = std::make_shared<TestFile>(mServer.url(QStringLiteral("/late")), QStringLiteral("late.bin"),
                                         platform::toHex(platform::md5(body)), 290);
  const QString path = mDir.filePath(QStringLiteral("late.bin"));
  const QString key = mManager->addDownload(file, mDir.path(), {}, false, true);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return mRecorder->lastProgress(key) == quint64(sent); }));
  // Another writer puts a file there while the download runs; the rest of the body then comes.
  ostrel::test::writeFile(path, "someone else's");
  mServer.sendToHeld(body.mid(sent));
  const auto end = mRecorder->waitForEnd(key);
  ASSERT_TRUE(end.has_value());
  ASSERT_EQ(end->kind, Recorder::Failed);
  EXPECT_EQ(end->error.code(), EEXIST) << end->error.localizedDescription().toStdString();
  EXPECT_EQ(ostrel::test::readFile(path), "someone else's");
  EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(path)));
  EXPECT_EQ(mRecorder->threads(), QSet<QString>{kNetworkingThread});
}

TEST(TlsTransfer, DownloadsFromATrustedServerAndRefusesAnUntrustedOne) {
  ostrel::test::Simulator trusted(ostrel::test::Simulator::WithTls{});
  ostrel::test::Simulator untrusted(ostrel::test::Simulator::WithTls{});
  ASSERT_NE(trusted.tlsPort(), 0);
  ASSERT_NE(untrusted.tlsPort(), 0);
  trusted.certificate().trustInThisProcess();
  QTemporaryDir dir;
  DownloadOptions options = fastOptions();
  options.maxAttempts = 0;
  auto manager = DownloadManager::create(options);
  auto recorder = std::make_shared<Recorder>();
  manager->addDownloadEventDelegate(recorder);
  const quint64 size = 700000;
  const QString path = downloadPath(QStringLiteral("-"), size, 31, QStringLiteral("tls.bin"));
  auto good = std::make_shared<TestFile>(trusted.tlsUrl(path), QStringLiteral("good.bin"), generatedMd5(size, 31), 683);
  auto bad = std::make_shared<TestFile>(untrusted.tlsUrl(path), QStringLiteral("bad.bin"), generatedMd5(size, 31), 683);
  const QString goodKey = manager->addDownload(good, dir.path(), {}, true, true);
  const QString badKey = manager->addDownload(bad, dir.path(), {}, true, true);
  const auto goodEnd = recorder->waitForEnd(goodKey);
  const auto badEnd = recorder->waitForEnd(badKey);
  ASSERT_TRUE(goodEnd.has_value());
  ASSERT_TRUE(badEnd.has_value());
  EXPECT_EQ(goodEnd->kind, Recorder::Ended) << goodEnd->error.localizedDescription().toStdString();
  EXPECT_EQ(recorder->lastProgress(goodKey), size);
  EXPECT_EQ(platform::toHex(platform::md5(ostrel::test::readFile(dir.filePath(QStringLiteral("good.bin"))))),
            generatedMd5(size, 31));
  ASSERT_EQ(badEnd->kind, Recorder::Failed);
  EXPECT_TRUE(badEnd->error.is(QString::fromLatin1(kURLErrorDomain), kURLErrorSecureConnectionFailed))
      << badEnd->error.localizedDescription().toStdString();
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("bad.bin"))));
  EXPECT_EQ(recorder->threads(), QSet<QString>{kNetworkingThread});
}

// ---- The readers, a byte at a time

struct HeadCase {
  const char* name;
  QByteArray bytes;
  bool parses;
  int status = 0;
  qint64 length = -1;
  bool chunked = false;
  bool keepAlive = false;
};
void PrintTo(const HeadCase& c, std::ostream* out) { *out << c.name; }

class HeadReading : public testing::TestWithParam<HeadCase> {};

TEST_P(HeadReading, TheEndIsFoundOnceWhateverThePiecesAndTheHeadReadAsSent) {
  const HeadCase& c = GetParam();
  const QByteArray bytes = c.bytes + "BODY";  // what follows the head is not part of it
  const std::size_t end = std::size_t(c.bytes.size());
  std::size_t searched = 0;
  EXPECT_EQ(httpHeadEnd(bytes.constData(), bytes.size(), &searched), end);
  // Arriving a byte at a time, the end is found when its last byte has come, and not before.
  searched = 0;
  for (std::size_t have = 1; have <= end; ++have) {
    const auto found = httpHeadEnd(bytes.constData(), have, &searched);
    if (have < end) {
      ASSERT_FALSE(found.has_value()) << have;
    } else {
      ASSERT_EQ(found, end);
    }
  }
  const auto head = parseHttpHead(c.bytes.constData(), end);
  ASSERT_EQ(head.has_value(), c.parses);
  if (!head) return;
  EXPECT_EQ(head->status, c.status);
  EXPECT_EQ(head->contentLength, c.length);
  EXPECT_EQ(head->chunked, c.chunked);
  EXPECT_EQ(head->keepAlive, c.keepAlive);
}

INSTANTIATE_TEST_SUITE_P(
    Heads, HeadReading,
    testing::Values(
        HeadCase{"Plain", "HTTP/1.1 200 OK\r\nContent-Length: 12\r\nETag: \"x\"\r\n\r\n", true, 200, 12, false, true},
        HeadCase{"BareLineFeeds", "HTTP/1.1 206 Partial\nContent-Range: bytes 1-2/3\ncontent-length: 2\n\n", true, 206,
                 2, false, true},
        HeadCase{"Closing", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 3\r\n\r\n", true, 200, 3, false,
                 false},
        HeadCase{"OldVersionKeptAlive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 3\r\n\r\n", true,
                 200, 3, false, true},
        HeadCase{"OldVersion", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\n", true, 200, 3, false, false},
        HeadCase{"Chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nContent-Length: 9\r\n\r\n", true,
                 200, -1, true, true},
        HeadCase{"UntilClose", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n", true, 200, -1, false, false},
        HeadCase{"NoBodyKeptAlive", "HTTP/1.1 304 Not Modified\r\nETag: \"x\"\r\n\r\n", true, 304, -1, false, true},
        HeadCase{"FoldedField", "HTTP/1.1 200 OK\r\nX-Long: a\r\n b\r\nContent-Length: 1\r\n\r\n", true, 200, 1, false,
                 true},
        HeadCase{"TwoLengths", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false},
        HeadCase{"NegativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false},
        HeadCase{"NotAStatus", "HTTP/1.1 2x0 OK\r\n\r\n", false}, HeadCase{"NotHttp", "ICY 200 OK\r\n\r\n", false},
        HeadCase{"FieldWithoutColon", "HTTP/1.1 200 OK\r\nbroken\r\n\r\n", false}),
    [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// The body bytes a chunked answer holds, found in place, however its bytes are cut.
QByteArray unchunked(const QByteArray& wire, qsizetype piece, bool* done, std::size_t* rest) {
  ChunkedBody chunks;
  QByteArray out;
  *rest = 0;
  for (qsizetype at = 0; at < wire.size() && !chunks.done(); at += piece) {
    const QByteArray bytes = wire.mid(at, piece);
    QList<ChunkedBody::Piece> pieces;
    std::size_t used = 0;
    if (!chunks.feed(bytes.constData(), std::size_t(bytes.size()), &pieces, &used)) return "BROKEN";
    for (const auto& p : pieces) out += bytes.mid(qsizetype(p.offset), qsizetype(p.size));
    if (chunks.done()) *rest = std::size_t(wire.size() - at) - used;
  }
  *done = chunks.done();
  return out;
}

TEST(ChunkedReading, TheBodyComesOutTheSameWhetherItsBytesComeOneByOneOrAllTogether) {
  const QByteArray body = bodyBytes(20000, 3);
  const QByteArray wire = chunked(body, {1, 16, 4096, 7}) + "NEXT";
  for (const qsizetype piece : {qsizetype(1), qsizetype(5), qsizetype(4096), wire.size()}) {
    SCOPED_TRACE(piece);
    bool done = false;
    std::size_t rest = 0;
    EXPECT_EQ(unchunked(wire, piece, &done, &rest), body);
    EXPECT_TRUE(done);
    EXPECT_EQ(rest, 4u);  // the bytes after the trailer are left for the next answer
  }
  for (const QByteArray& broken :
       {QByteArray("g\r\n"), QByteArray("5\r\nabcdeX\r\n"), QByteArray("\r\n"), QByteArray("1000000000000000\r\n")}) {
    bool done = false;
    std::size_t rest = 0;
    EXPECT_EQ(unchunked(broken, 1, &done, &rest), "BROKEN") << broken.toStdString();
  }
}

}  // namespace
