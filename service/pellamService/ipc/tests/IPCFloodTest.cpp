// Peers that send more than they take, and calls larger than any the program makes, against the
// service's server over the real socket: a peer that floods the service with calls whose answers
// are large holds nobody else, what waits for it stays bounded, and one that stays over the bound
// is closed on the connection's clock; a few frames are served per turn of the loop; a call over
// its limit is refused unread.

#include "client/IPC/IPCClient.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/device/DeviceRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/HappensBefore.h"
#include "service/pellamService/ipc/IPCServer.h"
#include "service/pellamService/ipc/tests/ClientOverIPC.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ostrel::test;

namespace {

constexpr quint32 kUnit = 42;

// A backup whose answer is as large as a device's with 3,000 long file names (some 300 KB).
ImmutableBackup largeBackup() {
  QStringList files;
  for (int i = 0; i < 3000; ++i)
    files << QStringLiteral("Garmin/Activities/%1-a-rather-long-name-of-an-activity-file-of-a-long-ride.fit")
                 .arg(i, 6, 10, QLatin1Char('0'));
  return ImmutableBackup(QDateTime::currentDateTimeUtc(), QStringLiteral("/backups/42/2026-01-01"), files);
}

// The device area: the backups answer large, the ANT status small; what was served, in order.
struct Devices : ipc::DeviceCallsStub {
  ImmutableBackup backup = largeBackup();
  std::atomic<int> backups{0};
  std::atomic<int> statuses{0};
  std::atomic<int> sizes{0};
  // The backups served when each status call was served.
  std::mutex mutex;
  QList<int> backupsAtStatus;
  std::function<void()> duringStatus;  // runs while a status call is served
  QList<ImmutableBackup> backupsForDevice(quint32) override {
    ++backups;
    return {backup};
  }
  qint32 antHostStatus() override {
    if (duringStatus) duringStatus();
    std::lock_guard lock(mutex);
    backupsAtStatus.append(backups.load());
    ++statuses;
    return 3;
  }
  qint64 getSizeOfFiles(const QStringList& paths, quint32, quint64) override {
    ++sizes;
    return paths.size();
  }
};

const IPCAuthDelegate& auth() {
  static const IPCAuthDelegate delegate(IPCSettings::builtInKey());
  return delegate;
}

QByteArray callFrame(quint32 sequence, const QByteArray& selector, const Coder& arguments,
                     IPCFrameKind kind = IPCFrameKind::Call) {
  return IPCFrame{kind, sequence, selector, arguments.data()}.encode(auth());
}

QByteArray backupsCall(quint32 sequence) {
  Coder unit;
  unit.encodeUInt32(kUnit);
  return callFrame(sequence, "backupsForDevice:", unit);
}

int connectTo(const QString& path) {
  sockaddr_un address{};
  ipc::socketAddress(path, &address);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

// A peer that sends backup calls back to back on a thread of its own, reading the answers or not.
class Flooder {
 public:
  Flooder(const QString& path, bool reads) : mFd(connectTo(path)) {
    QByteArray batch;
    for (quint32 i = 1; i <= 64; ++i) batch += backupsCall(i);
    mWriter = std::thread([this, batch] {
      while (!mStop) {
        qsizetype at = 0;
        while (at < batch.size() && !mStop) {
          const ssize_t n = ::send(mFd, batch.constData() + at, size_t(batch.size() - at), MSG_NOSIGNAL);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) {
            mWriteFailed = true;
            return;
          }
          at += n;
          mWritten += n;
        }
      }
    });
    if (reads) {
      mReader = std::thread([this] {
        char buffer[64 * 1024];
        for (;;) {
          const ssize_t n = ::recv(mFd, buffer, sizeof buffer, 0);
          if (n < 0 && errno == EINTR) continue;
          if (n <= 0) return;
          mRead += n;
        }
      });
    }
  }
  ~Flooder() { stop(); }
  void stop() {
    mStop = true;
    if (mFd >= 0) ::shutdown(mFd, SHUT_RDWR);
    if (mWriter.joinable()) mWriter.join();
    if (mReader.joinable()) mReader.join();
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }
  bool connected() const { return mFd >= 0; }
  // The service closed the connection under the writer.
  bool closedByService() const { return mWriteFailed.load(); }
  qint64 bytesRead() const { return mRead.load(); }

 private:
  int mFd;
  std::atomic<bool> mStop{false};
  std::atomic<bool> mWriteFailed{false};
  std::atomic<qint64> mWritten{0};
  std::atomic<qint64> mRead{0};
  std::thread mWriter;
  std::thread mReader;
};

using ipctest::onThread;

class IPCFloodTest : public testing::Test {
 protected:
  void SetUp() override {
    settings.clock = [this] { return now.load(); };
    IPCServer::Options options;
    options.settings = settings;
    options.serviceVersion = QStringLiteral("1.0.0");
    ipc::ServiceAreas areas;
    areas.device = devices;
    server = std::make_unique<IPCServer>(std::move(areas), proxy, options);
    ASSERT_TRUE(server->isRegistered());
    thread.start();
    context.moveToThread(&thread);
    bool connected = false;
    onThread(&context, [&] {
      client =
          std::make_unique<IPCClient>(IPCClient::Options{server->socketPath(), QStringLiteral("1.0.0"), IPCSettings{}});
      connected = client->setupConnection();
    });
    ASSERT_TRUE(connected);
  }
  void TearDown() override {
    onThread(&context, [&] { client.reset(); });
    thread.quit();
    thread.wait();
    server.reset();
  }
  // The server's end of the connection that is not the registered client's.
  IPCConnection* otherConnection() const {
    for (IPCConnection* connection : server->connections())
      if (connection != proxy->client()) return connection;
    return nullptr;
  }
  // `count` calls of the normal peer, each answered; false when one was not.
  bool normalCalls(int count) {
    int answered = 0;
    onThread(&context, [&] {
      for (int i = 0; i < count; ++i) answered += client->antHostStatus() == 3 ? 1 : 0;
    });
    return answered == count;
  }
  qint64 answerSize() const {
    Coder answer;
    answer.codeRecordArray(QList<ImmutableBackup>{devices->backup});
    return IPCFrame{IPCFrameKind::Reply, 1, "backupsForDevice:", answer.data()}.encode(auth()).size();
  }

  IPCSettings settings;
  std::atomic<double> now{0};
  std::shared_ptr<Devices> devices = std::make_shared<Devices>();
  std::shared_ptr<ClientProxy> proxy = std::make_shared<ClientProxy>();
  std::unique_ptr<IPCServer> server;
  QThread thread;
  QObject context;
  std::unique_ptr<IPCClient> client;
};

}  // namespace

// A peer that floods and never reads: once more than the bound waits for it, none of its calls is
// served while the normal peer's all are; what waits for it stays within the bound and the one
// answer that crossed it; it is closed (with a log line) once it has stayed over the bound for
// the time-out of the connection's clock, not before, and what waited for it goes with it.
TEST_F(IPCFloodTest, APeerThatNeverReadsHoldsNobodyStaysBoundedAndIsClosedOnceOverTheBoundForTheTimeOut) {
  const LogCapture log;
  Flooder flooder(server->socketPath(), false);
  ASSERT_TRUE(flooder.connected());
  ASSERT_TRUE(waitUntil([&] { return otherConnection() && otherConnection()->isHoldingReads(); }));
  QPointer<IPCConnection> flooded = otherConnection();
  qint64 queuedAtClose = -1;
  QObject::connect(flooded, &IPCConnection::disconnected, [&] { queuedAtClose = flooded->queuedBytes(); });

  const int servedWhenHeld = devices->backups;
  ASSERT_TRUE(normalCalls(20));
  EXPECT_EQ(devices->backups, servedWhenHeld) << "a call of the held peer was served";
  EXPECT_TRUE(flooded->isHoldingReads());
  EXPECT_GT(flooded->queuedBytes(), settings.maxQueuedBytes);
  EXPECT_LE(flooded->peakQueuedBytes(), settings.maxQueuedBytes + answerSize());

  // Just before the time-out the peer stays; at the time-out it goes.
  now = settings.queuedTimeout - 0.5;
  ASSERT_TRUE(timersDueWithin(std::chrono::milliseconds(50)));
  EXPECT_TRUE(flooded && flooded->isOpen());
  now = settings.queuedTimeout + 0.5;
  ASSERT_TRUE(waitUntil([&] { return !flooded || !flooded->isOpen(); }));
  EXPECT_EQ(queuedAtClose, 0);
  EXPECT_NE(log.text().find("more than 4194304 bytes waited to be sent to it for 10 seconds"), std::string::npos)
      << log.text();
  ASSERT_TRUE(waitUntil([&] { return flooder.closedByService(); }));
  EXPECT_TRUE(normalCalls(1));
}

// A peer that floods and reads what it gets: it is served, in turns with the normal peer, whose
// calls are all answered while the flood goes on; what waits for it stays within the bound and
// one answer, and it is never closed, as it does not stay over the bound.
TEST_F(IPCFloodTest, APeerThatFloodsAndReadsIsServedInTurnsWithTheOthersAndStaysBounded) {
  Flooder flooder(server->socketPath(), true);
  ASSERT_TRUE(flooder.connected());
  ASSERT_TRUE(waitUntil([&] { return devices->backups > 100; }));
  QPointer<IPCConnection> flooded = otherConnection();
  ASSERT_TRUE(flooded);
  ASSERT_TRUE(normalCalls(20));
  const int servedDuring = devices->backups;
  ASSERT_TRUE(waitUntil([&] { return devices->backups > servedDuring + 100; })) << "the flood went on";
  {
    std::lock_guard lock(devices->mutex);
    ASSERT_EQ(devices->backupsAtStatus.size(), 20);
    EXPECT_GT(devices->backupsAtStatus.last(), devices->backupsAtStatus.first()) << "answered during the flood";
  }
  EXPECT_TRUE(flooded && flooded->isOpen());
  EXPECT_FALSE(flooder.closedByService());
  EXPECT_GT(flooder.bytesRead(), 100 * answerSize());
  EXPECT_LE(flooded->peakQueuedBytes(), settings.maxQueuedBytes + answerSize());
}

// Frames already read wait for the next turn of the loop once a few have been served: a frame of
// another peer that came meanwhile is served before the rest of them.
TEST_F(IPCFloodTest, AFewFramesAreServedPerTurnAndAnotherPeersFrameGoesBetween) {
  const int first = connectTo(server->socketPath());
  const int second = connectTo(server->socketPath());
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  ASSERT_TRUE(waitUntil([&] { return server->openConnectionCount() == 3; }));
  Coder none;
  QByteArray burst;
  constexpr int kBurst = 100;
  for (quint32 i = 1; i <= kBurst; ++i) burst += callFrame(i, "antHostStatus", none);
  const QByteArray single = backupsCall(1);
  // The other peer's call is written while the first call of the burst is being served: the
  // burst has been read whole by then.
  devices->backups = 0;
  bool written = false;
  devices->duringStatus = [&] {
    if (std::exchange(written, true)) return;
    EXPECT_EQ(::send(second, single.constData(), size_t(single.size()), MSG_NOSIGNAL), single.size());
  };
  ASSERT_EQ(::send(first, burst.constData(), size_t(burst.size()), MSG_NOSIGNAL), burst.size());
  ASSERT_TRUE(waitUntil([&] { return devices->statuses == kBurst && devices->backups == 1; }));
  devices->duringStatus = nullptr;
  std::lock_guard lock(devices->mutex);
  const qsizetype before = devices->backupsAtStatus.indexOf(1);
  ASSERT_GE(before, 0);
  EXPECT_LE(before, 3 * IPCConnection::kFramesPerTurn) << "served after " << before << " frames of the burst";
  ::close(first);
  ::close(second);
}

// A call whose arguments pass its limit in the description (getSizeOfFiles:...: 4 MiB, some
// 130,000 paths) is answered with the error naming the limit, without reaching its component;
// the connection stays and serves the next call. One just within the limit is served.
TEST_F(IPCFloodTest, ACallOverItsArgumentLimitIsRefusedWithItsErrorAndTheConnectionStays) {
  const ipc::SelectorInfo* info = ipc::findServiceSelector("getSizeOfFiles:forDevice:atStorageLocation:");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->argumentLimit, 4 * 1024 * 1024);
  EXPECT_TRUE(info->background);
  EXPECT_EQ(ipc::findServiceSelector("antHostStatus")->argumentLimit, ipc::kDefaultArgumentLimit);
  const auto pathsOf = [](qint64 bytes) {
    QStringList paths;
    const QString path = QStringLiteral("/Garmin/Music/a-song-of-a-long-album-of-a-long-playlist-%1.mp3");
    for (qint64 total = 0; total < bytes; total += path.size() + 10) paths << path.arg(paths.size());
    return paths;
  };
  const QStringList over = pathsOf(5 * 1024 * 1024);
  const QStringList within = pathsOf(3 * 1024 * 1024);
  Error refused;
  Error none;
  qint64 overAnswer = -1;
  qint64 withinAnswer = -1;
  onThread(&context, [&] {
    overAnswer = client->getSizeOfFiles(over, kUnit, 0, &refused);
    withinAnswer = client->getSizeOfFiles(within, kUnit, 0, &none);
  });
  EXPECT_EQ(overAnswer, 0);
  EXPECT_TRUE(refused.is(QLatin1String(kIPCCallErrorDomain), kIPCCallArgumentsTooLargeError))
      << refused.message().toStdString();
  EXPECT_TRUE(refused.message().startsWith(
      QStringLiteral("getSizeOfFiles:forDevice:atStorageLocation: takes at most 4194304 bytes of arguments")))
      << refused.message().toStdString();
  EXPECT_EQ(withinAnswer, within.size());
  EXPECT_TRUE(none.domain().isEmpty()) << none.message().toStdString();
  EXPECT_EQ(devices->sizes, 1);
  EXPECT_TRUE(normalCalls(1));
}

// From a peer of its own: a call of the default limit passed, and a one-way call over its limit,
// which is dropped without an answer; the arguments are never held, and the peer stays.
TEST_F(IPCFloodTest, AnOversizedCallFromAnyPeerIsAnsweredUnreadAndAnOversizedOneWayIsDropped) {
  const int peer = connectTo(server->socketPath());
  ASSERT_GE(peer, 0);
  Coder huge;
  huge.encodeData(QByteArray(3 * 1024 * 1024, 'x'));
  huge.encodeUInt32(kUnit);
  const QByteArray oneWay = callFrame(1, "getNetworkDeviceInfosFromServer:networkUnitIds:", huge, IPCFrameKind::OneWay);
  const QByteArray call = callFrame(2, "setFriendlyName:forDevice:", huge);
  const qint64 heldBefore = IPCConnection::bufferedBytesOfAllConnections();
  std::thread writer([&] {
    for (const QByteArray& frame : {oneWay, call}) {
      for (qsizetype at = 0; at < frame.size();) {
        const ssize_t n = ::send(peer, frame.constData() + at, size_t(frame.size() - at), MSG_NOSIGNAL);
        if (n <= 0) return;
        at += n;
      }
    }
  });
  IPCFrameReader answers(auth(), IPCSettings::kDefaultMaxFrameSize);
  IPCFrame answer;
  qint64 mostHeld = 0;
  ASSERT_TRUE(waitUntil([&] {
    mostHeld = std::max(mostHeld, IPCConnection::bufferedBytesOfAllConnections() - heldBefore);
    char buffer[4096];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) answers.append(QByteArrayView(buffer, n));
    return answers.next(&answer) == IPCFrameReader::Status::Frame;
  }));
  writer.join();
  EXPECT_EQ(answer.sequence, 2u);
  Decoder decoder(answer.payload);
  const auto error = decoder.decodeError();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->code(), kIPCCallArgumentsTooLargeError);
  EXPECT_TRUE(error->message().startsWith(QStringLiteral("setFriendlyName:forDevice: takes at most 1048576 bytes")))
      << error->message().toStdString();
  EXPECT_LT(mostHeld, 256 * 1024) << "the arguments were held";
  pollfd open{peer, POLLRDHUP, 0};
  EXPECT_EQ(::poll(&open, 1, 0), 0) << "the peer was closed";
  ::close(peer);
}

// Only the serving end closes a peer for what waits for it: the user interface's end of the
// connection, whose peer is the service, holds its reads while over the bound and goes on once
// the peer reads again, however long that takes.
TEST(IPCQueuedBound, OnlyTheServingEndClosesAPeerOverTheBound) {
  for (const bool serving : {false, true}) {
    SCOPED_TRACE(serving ? "the serving end" : "the user interface's end");
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::atomic<double> now{0};
    IPCSettings settings;
    settings.maxQueuedBytes = 256 * 1024;
    settings.clock = [&] { return now.load(); };
    IPCConnection connection(ends[0], settings);
    if (serving) connection.closeWhenOverTheBound(settings.queuedTimeout);
    Coder callback;
    callback.encodeData(QByteArray(64 * 1024, 'c'));
    while (!connection.isHoldingReads()) connection.sendOneWay("deviceUpdated:reason:", callback);
    now = 3 * settings.queuedTimeout;
    if (serving) {
      EXPECT_TRUE(waitUntil([&] { return !connection.isOpen(); }));
      EXPECT_EQ(connection.queuedBytes(), 0);
    } else {
      ASSERT_TRUE(timersDueWithin(std::chrono::milliseconds(50)));
      EXPECT_TRUE(connection.isOpen());
      // The peer reads all: the end reads again.
      char buffer[64 * 1024];
      EXPECT_TRUE(waitUntil([&] {
        while (::recv(ends[1], buffer, sizeof buffer, MSG_DONTWAIT) > 0) {}
        return !connection.isHoldingReads();
      }));
      EXPECT_TRUE(connection.isOpen());
    }
    ::close(ends[1]);
  }
}
