// The service's server and the user-interface program's client over the real socket: the
// client on a thread of its own in this process, or a second process (tools: ipc_test_client).

#include "client/IPC/IPCClient.h"
#include "core/DLC/DLCInstallRequests.h"
#include "core/DLC/SafetyCameraRecords.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"
#include "core/updates/DeviceStatus.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/HappensBefore.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/ipc/IPCServer.h"
#include "service/pellamService/ipc/tests/ClientOverIPC.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace ostrel::test;

namespace {

struct FakeDeviceManager : ipc::DeviceCallsStub {
  std::optional<ClientDevice> getManagedDeviceWithID(quint32 unitID) override {
    if (unitID != 42) return std::nullopt;
    return ClientDevice();
  }
  // Sends a callback while the caller still waits for this call's answer.
  std::function<void()> duringAntHostStatus;
  qint32 antHostStatus() override {
    if (duringAntHostStatus) duringAntHostStatus();
    return 3;
  }
  // Large frames both ways: the total length of the paths, and as many devices as asked for.
  qint64 getSizeOfFiles(const QStringList& paths, quint32, quint64) override {
    qint64 total = 0;
    for (const QString& path : paths) total += path.size();
    return total;
  }
  QList<ClientDevice> getManagedDevicesOfMountType(qint32 count) override { return QList<ClientDevice>(count); }
};

// The service while devices still load and operations run; only device 42 is known.
struct FakeOperationService : ipc::ServiceCallsStub, ipc::OperationCallsStub {
  std::atomic<int> cancelAll{0};
  QList<QByteArray> queued;
  ServiceStatus getServiceStatus() override { return ServiceStatus(true, 1); }
  void cancelAllOperations() override { ++cancelAll; }
  std::optional<OperationToken> startBackupForDevice(quint32 unitID) override {
    if (unitID != 42) return std::nullopt;
    queued.append("queueBackupForDevice:");
    return OperationToken(QStringLiteral("Backup-42"), 4);
  }
  std::optional<InstallDLCRequest> contentInstall;
  std::optional<OperationToken> startInstallDLCUpdate(const std::optional<InstallDLCRequest>& request) override {
    contentInstall = request;
    if (!request || request->unitID() != 42) return std::nullopt;
    return OperationToken(QStringLiteral("DLC-42"), 0x40000);
  }
};

ipc::ServiceAreas areasOf(const std::shared_ptr<FakeOperationService>& operations) {
  ipc::ServiceAreas areas;
  areas.service = operations;
  areas.operation = operations;
  return areas;
}

struct Recorder : IPCClientListener {
  std::atomic<int> failed{0};
  std::atomic<quint32> lastUnit{0};
  void deviceConnectionFailed(quint32 unitID) override {
    lastUnit = unitID;
    ++failed;
  }
};

using ipctest::onThread;

class IPCEndToEndTest : public testing::Test {
 protected:
  void SetUp() override {
    devices = std::make_shared<FakeDeviceManager>();
    operations = std::make_shared<FakeOperationService>();
    ipc::ServiceAreas areas = areasOf(operations);
    areas.device = devices;
    proxy = std::make_shared<ClientProxy>();
    proxy->setLauncher([this](const QStringList& arguments) { launches.append(arguments); });
    IPCServer::Options options;
    options.settings = settings;
    options.serviceVersion = QStringLiteral("1.0.0");
    options.terminateWaitRounds = 10;
    server = std::make_unique<IPCServer>(std::move(areas), proxy, options);
    ASSERT_TRUE(server->isRegistered());
    thread = std::make_unique<QThread>();
    thread->start();
    context = std::make_unique<QObject>();
    context->moveToThread(thread.get());
  }
  void TearDown() override {
    if (client) onThread(context.get(), [&] { client.reset(); });
    // The context belongs to the client thread: it goes once that thread has ended.
    thread->quit();
    thread->wait();
    context.reset();
  }
  // Makes the client on the client thread and connects it.
  bool connectClient(const QString& version = QStringLiteral("1.0.0")) {
    bool connected = false;
    onThread(context.get(), [&] {
      client = std::make_unique<IPCClient>(IPCClient::Options{server->socketPath(), version, IPCSettings{}});
      client->setTerminateHandler([this] { terminated = true; });
      client->setServiceLostHandler([this] { lost = true; });
      connected = client->setupConnection();
    });
    return connected;
  }

  IPCSettings settings;  // of the server; a derived fixture may change them before SetUp
  std::shared_ptr<FakeDeviceManager> devices;
  std::shared_ptr<FakeOperationService> operations;
  std::shared_ptr<ClientProxy> proxy;
  std::unique_ptr<IPCServer> server;
  std::unique_ptr<QThread> thread;
  std::unique_ptr<QObject> context;
  std::unique_ptr<IPCClient> client;
  QList<QStringList> launches;
  std::atomic<bool> terminated{false};
  std::atomic<bool> lost{false};
};

}  // namespace

TEST_F(IPCEndToEndTest, RegistrationAndSynchronousCalls) {
  EXPECT_FALSE(server->isClientConnected());
  ASSERT_TRUE(connectClient());
  EXPECT_TRUE(server->isClientConnected());
  const QFileInfo folder(QFileInfo(server->socketPath()).path());
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(folder.filePath()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ServiceStatus status;
  std::optional<OperationToken> known, unknown;
  std::optional<ClientDevice> missing;
  onThread(context.get(), [&] {
    status = client->getServiceStatus();
    known = client->startBackupForDevice(42);
    unknown = client->startBackupForDevice(7);
    missing = client->getManagedDeviceWithID(7);
  });
  EXPECT_EQ(status, ServiceStatus(true, 1));
  ASSERT_TRUE(known.has_value());
  EXPECT_EQ(known->identifier(), QStringLiteral("Backup-42"));
  EXPECT_FALSE(unknown.has_value());
  EXPECT_FALSE(missing.has_value());
  EXPECT_EQ(operations->queued, QList<QByteArray>{"queueBackupForDevice:"});
}

// A call no component serves is an error the client can tell from "no": one of an area the
// service leaves empty (the sync area here, whose calls the description marks served like every
// other) and a served call that a stand-in leaves alone. A served call after them answers as
// before, and the connection stays.
TEST_F(IPCEndToEndTest, UnservedCallsAnswerWithTheNotServedError) {
  ASSERT_TRUE(connectClient());
  for (int i = 0; i < ipc::kServiceCallCount; ++i)
    EXPECT_TRUE(ipc::serviceSelectors()[i].served) << ipc::serviceSelectors()[i].selector;
  std::optional<Error> popped = vastelError(kVastelDeviceSpaceError, QStringLiteral("stale"));
  Error unserved;
  DeviceStatus status;
  Error emptyArea;
  bool reset = true;
  Error standIn;
  ServiceStatus afterwards;
  onThread(context.get(), [&] {
    popped = client->popLastSyncErrorForDevice(42, &unserved);  // the sync area is left empty
    status = client->statusOfDevice(42, &emptyArea);            // and so is the update area
    reset = client->factoryResetDevice(42, &standIn);           // the fake device area leaves it alone
    afterwards = client->getServiceStatus();
  });
  EXPECT_FALSE(popped.has_value());
  EXPECT_TRUE(ipc::isNotServed(unserved));
  EXPECT_EQ(unserved.message(), QStringLiteral("popLastSyncErrorForDevice: is not served by this service"));
  EXPECT_TRUE(ipc::isNotServed(emptyArea)) << emptyArea.message().toStdString();
  EXPECT_EQ(status, DeviceStatus());
  EXPECT_FALSE(reset);
  EXPECT_TRUE(ipc::isNotServed(standIn));
  EXPECT_EQ(afterwards, ServiceStatus(true, 1));
  EXPECT_TRUE(server->isClientConnected());
}

TEST_F(IPCEndToEndTest, CallbacksReachEveryListenerAlsoDuringASynchronousCall) {
  ASSERT_TRUE(connectClient());
  auto first = std::make_shared<Recorder>();
  auto second = std::make_shared<Recorder>();
  auto gone = std::make_shared<Recorder>();
  onThread(context.get(), [&] {
    client->registerListener(first);
    client->registerListener(second);
    client->registerListener(second);  // once only
    client->registerListener(gone);
  });
  std::weak_ptr<Recorder> goneWeak = gone;
  gone.reset();  // destroyed without unregistering
  proxy->deviceConnectionFailed(9);
  ASSERT_TRUE(waitUntil([&] { return first->failed == 1 && second->failed == 1; }));
  EXPECT_EQ(first->lastUnit, 9u);

  // A callback sent while the client waits for an answer arrives before the answer.
  devices->duringAntHostStatus = [&] { proxy->deviceConnectionFailed(10); };
  int seenBeforeAnswer = -1;
  qint32 answer = 0;
  onThread(context.get(), [&] {
    answer = client->antHostStatus();
    seenBeforeAnswer = first->failed;
  });
  EXPECT_EQ(answer, 3);
  EXPECT_EQ(seenBeforeAnswer, 2);
  EXPECT_EQ(second->failed, 2);
  EXPECT_TRUE(goneWeak.expired());
  int count = 0;
  onThread(context.get(), [&] { count = client->listenerCount(); });
  EXPECT_EQ(count, 2);
}

// Calls and answers larger than the socket takes at once, while callbacks come from a thread of
// the service that is not the connection's: every byte arrives, and the callbacks in order.
TEST_F(IPCEndToEndTest, LargeFramesAndCallbacksFromAnotherThreadArriveWholeAndInOrder) {
  struct Sequence : IPCClientListener {
    std::vector<quint32> units;
    std::atomic<int> count{0};
    void deviceConnectionFailed(quint32 unitID) override {
      units.push_back(unitID);
      ++count;
    }
  };
  ASSERT_TRUE(connectClient());
  auto sequence = std::make_shared<Sequence>();
  onThread(context.get(), [&] { client->registerListener(sequence); });
  constexpr quint32 kCallbacks = 3000;
  std::thread sender([&] {
    for (quint32 unit = 1; unit <= kCallbacks; ++unit) proxy->deviceConnectionFailed(unit);
  });
  QStringList paths;
  qint64 expected = 0;
  for (int i = 0; i < 100000; ++i) {
    paths << QStringLiteral("/Garmin/Activities/%1.fit").arg(i);
    expected += paths.last().size();
  }
  qint64 total = 0;
  qsizetype devices = 0;
  onThread(context.get(), [&] {
    total = client->getSizeOfFiles(paths, 42, 0);
    devices = client->getManagedDevicesOfMountType(50000).size();
  });
  sender.join();
  EXPECT_EQ(total, expected);
  EXPECT_EQ(devices, 50000);
  ASSERT_TRUE(waitUntil([&] { return sequence->count.load() == int(kCallbacks); }));
  std::vector<quint32> inOrder(kCallbacks);
  std::iota(inOrder.begin(), inOrder.end(), 1u);
  EXPECT_EQ(sequence->units, inOrder);
}

// Typed records both ways: a content install request to the service, and the universal maps of
// a device to the client.
TEST_F(IPCEndToEndTest, universalmapReplyAndContentInstallCrossIntact) {
  struct Maps : IPCClientListener {
    std::optional<GetUpdatesResponse> response;
    std::atomic<quint32> unit{0};
    std::atomic<int> count{0};
    void universalMapsAvailable(const std::optional<GetUpdatesResponse>& r, quint32 unitID) override {
      response = r;
      unit = unitID;
      ++count;
    }
  };
  ASSERT_TRUE(connectClient());
  auto maps = std::make_shared<Maps>();
  onThread(context.get(), [&] { client->registerListener(maps); });
  const GetUpdatesResponse sent = GetUpdatesResponse::fromJson(QJsonDocument::fromJson(R"({"maps": [
          {"displayName": "City Navigator Europe", "isReinstall": false, "eulaUrls": ["https://static.example/eula.html"],
           "release": {"productGroupCode": "CNEU", "majorVersion": 2026, "minorVersion": 20},
           "installOptions": [{"displayName": "All", "isPreferred": true, "previewUrl": "https://p.example/a.png",
             "identifier": {"regionPartNumber": "A", "mapImagePartNumber": "MA"},
             "files": [{"partNumber": "P1", "fileName": "Map/a.img", "externalFileName": "a.img", "dataType": "Maps",
                        "locale": "en", "deliverableOptions": [{"md5": "aa", "url": "a.img", "type": 1, "sizeInBytes": 5}]}]}],
           "downloadHosts": {"foregroundPrimaryHost": "https://fg.example/"}, "mapType": "street"},
          {"displayName": "Topo Alps", "isReinstall": true, "filesToRemove": [{"fileName": "Map/old.img", "sizeInBytes": 9}]}],
        "filesToRemove": [{"fileName": "Map/gone.img"}]})")
                                                                   .object());
  ASSERT_EQ(sent.maps()->size(), 2);
  proxy->universalMapsAvailable(sent, 3902);
  ASSERT_TRUE(waitUntil([&] { return maps->count.load() == 1; }));
  EXPECT_EQ(maps->unit.load(), 3902u);
  ASSERT_TRUE(maps->response.has_value());
  EXPECT_EQ(*maps->response, sent);
  EXPECT_EQ(UniversalMap::getDisplayVersion(maps->response->maps()->first()), QStringLiteral("2026.20"));

  InstallDLCRequest request;
  request.setUnitID(42);
  request.setSafetyCamUpdate(SafetyCameraUpdate::fromJson(
      QJsonDocument::fromJson(
          R"({"PartNumber": "010-SC001-00", "RegionsUpdateDetails": [{"TokenizedDownloadUrl": "https://dl.example/EU1.bin"}]})")
          .object()));
  request.setAllowInternalInstall(true);
  std::optional<OperationToken> token;
  onThread(context.get(), [&] { token = client->startInstallDLCUpdate(request); });
  ASSERT_TRUE(token.has_value());
  EXPECT_EQ(token->identifier(), QStringLiteral("DLC-42"));
  EXPECT_EQ(operations->contentInstall, request);
}

TEST_F(IPCEndToEndTest, ClientOfAnotherVersionIsTerminatedAndItsDeathCancelsAll) {
  EXPECT_FALSE(connectClient(QStringLiteral("0.9.0")));
  EXPECT_TRUE(terminated);
  EXPECT_FALSE(lost);  // told to quit: not a lost service
  ASSERT_TRUE(waitUntil([&] { return operations->cancelAll >= 1; }));
  EXPECT_FALSE(server->isClientConnected());
}

TEST_F(IPCEndToEndTest, KilledClientProcessMakesTheServiceCancelAllOperations) {
  QProcess child;
  child.start(programPath(QStringLiteral("ipc_test_client")), {server->socketPath(), QStringLiteral("1.0.0")});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(waitUntil([&] { return child.canReadLine() || server->isClientConnected(); }));
  ASSERT_TRUE(waitUntil([&] { return server->isClientConnected(); }));
  EXPECT_EQ(operations->cancelAll, 0);
  ::kill(pid_t(child.processId()), SIGKILL);
  child.waitForFinished();
  ASSERT_TRUE(waitUntil([&] { return operations->cancelAll == 1; }));
  EXPECT_FALSE(server->isClientConnected());
  // The service goes on serving the next client.
  ASSERT_TRUE(connectClient());
}

TEST_F(IPCEndToEndTest, ClientProcessOfAnotherVersionEnds) {
  QProcess child;
  child.start(programPath(QStringLiteral("ipc_test_client")), {server->socketPath(), QStringLiteral("2.0.0")});
  ASSERT_TRUE(child.waitForStarted());
  ASSERT_TRUE(waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(20)));
  EXPECT_EQ(child.exitCode(), 3);
  ASSERT_TRUE(waitUntil([&] { return operations->cancelAll == 1; }));
}

// What the user-interface program hears of its device and its running operation.
struct SessionRecorder : IPCClientListener {
  std::atomic<int> connected{0};
  std::atomic<int> progress{0};
  void deviceConnected(const ClientDevice&) override { ++connected; }
  void updateStateChanged(const DeviceOpProgress&, quint32) override { ++progress; }
};

// Only the registered client's own connection ends its session: another connection that opens
// and closes beside it (a tool that never registers, or a client whose registration the
// interface replaced) neither takes the callbacks away nor cancels the running operations.
TEST_F(IPCEndToEndTest, AnotherConnectionClosingLeavesTheRegisteredClientItsSession) {
  struct Case {
    const char* name;
    bool beforeTheClient;  // opened before the interface registers
    QStringList arguments;
  };
  for (const Case& c : {Case{"a tool that never registers", false, {QStringLiteral("--tool")}},
                        Case{"a client replaced by the interface", true, {}}}) {
    SCOPED_TRACE(c.name);
    if (client) onThread(context.get(), [&] { client.reset(); });
    ASSERT_TRUE(waitUntil([&] { return !server->isClientConnected(); }));
    operations->cancelAll = 0;
    QProcess other;
    other.setProgram(programPath(QStringLiteral("ipc_test_client")));
    other.setArguments(QStringList{server->socketPath(), QStringLiteral("1.0.0")} + c.arguments);
    if (c.beforeTheClient) {
      other.start();
      ASSERT_TRUE(waitUntil([&] { return other.canReadLine(); }));
      EXPECT_EQ(other.readLine().trimmed(), "registered");
    }
    ASSERT_TRUE(connectClient());
    auto recorder = std::make_shared<SessionRecorder>();
    onThread(context.get(), [&] { client->registerListener(recorder); });
    const DeviceOpProgress running(OperationToken(QStringLiteral("Firmware-42"), 1));
    proxy->updateStateChanged(running, 42);
    ASSERT_TRUE(waitUntil([&] { return recorder->progress == 1; }));

    if (c.beforeTheClient) {
      ::kill(pid_t(other.processId()), SIGTERM);
    } else {
      other.start();
      ASSERT_TRUE(waitUntil([&] { return other.canReadLine(); }));
      EXPECT_EQ(other.readLine().trimmed(), "called");
    }
    // The tool may have ended already, while its answer was awaited (waitForFinished is false then).
    ASSERT_TRUE(other.state() == QProcess::NotRunning || other.waitForFinished(20000));
    // The server has seen the other connection go.
    ASSERT_TRUE(waitUntil([&] { return server->openConnectionCount() == 1; }));

    EXPECT_EQ(operations->cancelAll, 0);
    EXPECT_TRUE(server->isClientConnected());
    proxy->deviceConnected(ClientDevice());
    proxy->updateStateChanged(running, 42);
    ASSERT_TRUE(waitUntil([&] { return recorder->connected == 1 && recorder->progress == 2; }));
    EXPECT_FALSE(lost);
  }
  // The interface's own end still ends its session.
  onThread(context.get(), [&] { client.reset(); });
  ASSERT_TRUE(waitUntil([&] { return operations->cancelAll == 1; }));
  EXPECT_FALSE(server->isClientConnected());
}

TEST_F(IPCEndToEndTest, FrameWithAnotherKeyClosesOnlyThatConnection) {
  ASSERT_TRUE(connectClient());
  QLocalSocket intruder;
  intruder.connectToServer(server->socketPath());
  ASSERT_TRUE(intruder.waitForConnected());
  Coder nothing;
  intruder.write(IPCFrame{IPCFrameKind::OneWay, 1, "cancelAllOperations", nothing.data()}.encode(
      IPCAuthDelegate(QByteArray("not the key"))));
  intruder.flush();
  ASSERT_TRUE(waitUntil([&] { return intruder.state() == QLocalSocket::UnconnectedState; }));
  EXPECT_EQ(operations->cancelAll, 0);
  // Undecodable arguments with the right key close that connection as well.
  QLocalSocket garbled;
  garbled.connectToServer(server->socketPath());
  ASSERT_TRUE(garbled.waitForConnected());
  garbled.write(IPCFrame{IPCFrameKind::Call, 1, "eject:", QByteArray("\xFF\xFF", 2)}.encode(
      IPCAuthDelegate(IPCSettings::builtInKey())));
  garbled.flush();
  ASSERT_TRUE(waitUntil([&] { return garbled.state() == QLocalSocket::UnconnectedState; }));
  ServiceStatus status;
  onThread(context.get(), [&] { status = client->getServiceStatus(); });
  EXPECT_EQ(status.updateStatus(), 1);
}

TEST_F(IPCEndToEndTest, LostServiceIsReportedAndLaterCallsGiveTheEmptyValue) {
  // Every listener hears of the loss once, before the client's own handler runs.
  struct LostRecorder : IPCClientListener {
    explicit LostRecorder(const std::atomic<bool>& handlerRan) : mHandlerRan(handlerRan) {}
    void serviceConnectionLost() override {
      ++told;
      toldFirst = !mHandlerRan.load();
    }
    std::atomic<int> told{0};
    std::atomic<bool> toldFirst{false};
    const std::atomic<bool>& mHandlerRan;
  };
  auto recorder = std::make_shared<LostRecorder>(lost);
  ASSERT_TRUE(connectClient());
  onThread(context.get(), [&] { client->registerListener(recorder); });
  server.reset();
  ASSERT_TRUE(waitUntil([&] { return lost.load(); }));
  EXPECT_EQ(recorder->told.load(), 1);
  EXPECT_TRUE(recorder->toldFirst.load());
  std::optional<ClientDevice> device;
  onThread(context.get(), [&] { device = client->getManagedDeviceWithID(42); });
  EXPECT_FALSE(device.has_value());
}

TEST(IPCConnectionTest, SynchronousCallWithoutReplyTimesOut) {
  IPCSettings settings;
  settings.callTimeout = 0.2;
  IPCListener listener(settings);
  ASSERT_TRUE(listener.listen(ipc::socketPath(QStringLiteral("silent"))));
  std::unique_ptr<IPCConnection> served;
  QObject::connect(&listener, &IPCListener::newConnection, [&](IPCConnection* c) {
    served.reset(c);
    served->setIncomingHandler([](const IPCFrame&, QByteArray*, QString*) { return true; });
  });
  auto connection = IPCConnection::connectToServer(listener.path(), settings);
  ASSERT_TRUE(connection);
  // The silent side is served on this thread, which a waiting call does not let run: it can
  // answer only after the caller gave up.
  ASSERT_TRUE(waitUntil([&] { return served != nullptr; }));
  Coder none;
  EXPECT_FALSE(connection->call("getServiceStatus", none).has_value());
  served.reset();
  ASSERT_TRUE(waitUntil([&] { return !connection->isOpen(); }));
  EXPECT_FALSE(connection->call("getServiceStatus", none).has_value());
}

// The client's own limit of waiting (the quitting program's) holds for the calls that follow,
// over a connection made after it was set and over one already open; without it a call here
// would wait the settings' hour. The silent side is served on this thread, so it cannot answer
// while a call waits.
TEST(IPCConnectionTest, TheClientsCallTimeLimitHoldsOnTheNextConnectionAndTheOpenOne) {
  IPCSettings settings;
  settings.callTimeout = 3600;
  IPCListener listener(settings);
  ASSERT_TRUE(listener.listen(ipc::socketPath(QStringLiteral("silent-limit"))));
  std::vector<std::unique_ptr<IPCConnection>> served;
  QObject::connect(&listener, &IPCListener::newConnection, [&](IPCConnection* c) { served.emplace_back(c); });
  IPCClient client(IPCClient::Options{listener.path(), QString(), settings, false});
  client.setCallTimeLimit(0.2);
  ASSERT_TRUE(client.setupConnection());
  ASSERT_TRUE(client.service());
  EXPECT_EQ(client.service()->getServiceStatus().updateStatus(), 0) << "no answer within the limit";
  EXPECT_TRUE(client.isConnected()) << "a late answer is no reason to drop the connection";
  // Lifted and set again on the open connection.
  client.setCallTimeLimit(std::nullopt);
  client.setCallTimeLimit(0.1);
  EXPECT_EQ(client.service()->getServiceStatus().updateStatus(), 0);
}

TEST(IPCPeerTest, PeerOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const passwd* nobody = ::getpwnam("nobody");
  if (!nobody) GTEST_SKIP() << "no user nobody";
  const QByteArray frame =
      IPCFrame{IPCFrameKind::OneWay, 1, "cancelAllOperations", {}}.encode(IPCAuthDelegate(IPCSettings::builtInKey()));

  // Exit codes of the child: 10 could not connect, 11 connected, sent, and was closed unanswered.
  auto runAsNobody = [&](const QByteArray& path) -> int {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(1);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(10);
      // The server may already have closed the refused connection: a write must not end the
      // child with SIGPIPE.
      [[maybe_unused]] auto written = ::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL);
      char byte;
      ::_exit(::read(fd, &byte, 1) <= 0 ? 11 : 12);
    }
    int status = 0;
    waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  auto makeServer = [](std::shared_ptr<FakeOperationService> operations, const QString& path) {
    IPCServer::Options options;
    options.settings = IPCSettings{};
    options.socketPath = path;
    return std::make_unique<IPCServer>(areasOf(operations), std::make_shared<ClientProxy>(), options);
  };

  // The private socket folder keeps the other user out.
  auto operations = std::make_shared<FakeOperationService>();
  auto server = makeServer(operations, {});
  ASSERT_TRUE(server->isRegistered());
  EXPECT_EQ(runAsNobody(server->socketPath().toLocal8Bit()), 10);

  // A socket anyone may reach: the peer check still refuses the other user.
  char folder[] = "/tmp/ipc-peer-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  ASSERT_EQ(::chmod(folder, 0755), 0);
  const QString open = QString::fromLocal8Bit(folder) + QStringLiteral("/socket");
  auto openServer = makeServer(operations, open);
  ASSERT_TRUE(openServer->isRegistered());
  ASSERT_EQ(::chmod(open.toLocal8Bit().constData(), 0777), 0);
  EXPECT_EQ(runAsNobody(open.toLocal8Bit()), 11);
  EXPECT_EQ(operations->cancelAll, 0);
  openServer.reset();
  ::unlink(open.toLocal8Bit().constData());
  ::rmdir(folder);
}

namespace {

// A listener with the given settings and the connections it handed out.
struct Endpoint {
  explicit Endpoint(const IPCSettings& settings, const QString& name) : listener(settings) {
    listen = listener.listen(ipc::socketPath(name));
    QObject::connect(&listener, &IPCListener::newConnection, [this](IPCConnection* c) {
      connections.emplace_back(c);
      c->setIncomingHandler([](const IPCFrame&, QByteArray*, QString*) { return true; });
    });
  }
  IPCListener listener;
  bool listen = false;
  std::vector<std::unique_ptr<IPCConnection>> connections;
};

bool closedByPeer(QLocalSocket& socket) {
  return waitUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; });
}

// The start of a frame announcing `size` bytes, and `fill` bytes of it.
QByteArray unfinishedFrame(quint32 size, qsizetype fill) {
  QByteArray bytes(4, 0);
  qToLittleEndian(size, bytes.data());
  return bytes + QByteArray(fill, 'x');
}

}  // namespace

// Each peer process may hold the limit: this process is held at two. A third connection takes the
// place of its oldest one that has not registered (left idle, it would otherwise lock the process
// out until it timed out); once all its connections have registered, one more is closed at once.
// Another process still gets in.
TEST(IPCLimitsTest, APeerProcessHoldsTheLimitItsIdleConnectionsMakeRoomAndTheEndpointStays) {
  IPCSettings settings;
  settings.maxConnections = 2;
  Endpoint endpoint(settings, QStringLiteral("limited"));
  ASSERT_TRUE(endpoint.listen);
  QLocalSocket first, second, third, fourth, fifth;
  for (QLocalSocket* socket : {&first, &second}) {
    socket->connectToServer(endpoint.listener.path());
    ASSERT_TRUE(socket->waitForConnected());
  }
  ASSERT_TRUE(waitUntil([&] { return endpoint.listener.connectionCount() == 2; }));
  third.connectToServer(endpoint.listener.path());
  EXPECT_TRUE(closedByPeer(first));
  ASSERT_TRUE(waitUntil([&] { return endpoint.connections.size() == 3; }));
  EXPECT_EQ(second.state(), QLocalSocket::ConnectedState);
  EXPECT_EQ(third.state(), QLocalSocket::ConnectedState);

  for (const auto& connection : endpoint.connections) {
    if (connection->isOpen()) connection->markRegistered();
  }
  fourth.connectToServer(endpoint.listener.path());
  EXPECT_TRUE(closedByPeer(fourth));
  EXPECT_EQ(endpoint.connections.size(), 3u);
  EXPECT_EQ(second.state(), QLocalSocket::ConnectedState);
  EXPECT_EQ(third.state(), QLocalSocket::ConnectedState);

  // A connection that ends frees its place for the next peer.
  endpoint.connections[0].reset();
  endpoint.connections[1].reset();
  ASSERT_TRUE(waitUntil([&] { return endpoint.listener.connectionCount() == 1; }));
  fifth.connectToServer(endpoint.listener.path());
  ASSERT_TRUE(waitUntil([&] { return endpoint.connections.size() == 4; }));
  EXPECT_EQ(fifth.state(), QLocalSocket::ConnectedState);
  EXPECT_EQ(third.state(), QLocalSocket::ConnectedState);

  // The limit is this process's: a child process, this one at its limit again, still gets in. The
  // child connects and waits until the connection ends (exit 11), or fails to connect (10).
  const QByteArray path = QFile::encodeName(endpoint.listener.path());
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(10);
    char byte;
    ::_exit(::read(fd, &byte, 1) <= 0 ? 11 : 12);
  }
  ASSERT_GT(child, 0);
  ASSERT_TRUE(waitUntil([&] { return endpoint.listener.connectionCount() == 3; }));
  EXPECT_EQ(endpoint.connections.back()->peerProcessId(), qint64(child));
  endpoint.connections.clear();
  int status = 0;
  ASSERT_TRUE(waitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 11);
}

// However many connections are refused, the log gets one line at once and one line with the
// count when the interval ends (here: when the endpoint goes).
TEST(IPCLimitsTest, RefusalsAreLoggedOncePerIntervalWithTheirCount) {
  const LogCapture captured;
  const auto refusalLines = [&] {
    return QString::fromStdString(captured.text()).count(QStringLiteral("IPC: refused"));
  };
  {
    IPCSettings settings;
    settings.maxConnections = 1;
    settings.refusalLogInterval = 3600;
    Endpoint endpoint(settings, QStringLiteral("refusing"));
    ASSERT_TRUE(endpoint.listen);
    QLocalSocket kept;
    kept.connectToServer(endpoint.listener.path());
    ASSERT_TRUE(waitUntil([&] { return endpoint.listener.connectionCount() == 1; }));
    // Registered, it makes no room for the others.
    ASSERT_EQ(endpoint.connections.size(), 1u);
    endpoint.connections.front()->markRegistered();
    std::vector<std::unique_ptr<QLocalSocket>> refused;
    for (int i = 0; i < 200; ++i) {
      refused.push_back(std::make_unique<QLocalSocket>());
      refused.back()->connectToServer(endpoint.listener.path());
    }
    for (const auto& socket : refused) ASSERT_TRUE(closedByPeer(*socket));
    EXPECT_EQ(refusalLines(), 1) << captured.text();
  }
  EXPECT_EQ(refusalLines(), 2) << captured.text();
  EXPECT_NE(captured.text().find("IPC: refused 199 more connections in the last 3600 seconds"), std::string::npos)
      << captured.text();
}

TEST(IPCLimitsTest, BytesHeldByAllConnectionsAreCapped) {
  IPCSettings settings;
  settings.maxBufferedBytes = 1024 * 1024;
  Endpoint endpoint(settings, QStringLiteral("capped"));
  ASSERT_TRUE(endpoint.listen);
  const qint64 before = IPCConnection::bufferedBytesOfAllConnections();

  // Two peers each start a 10 MiB frame; the one whose bytes take the total past 1 MiB goes.
  QLocalSocket first, second;
  for (QLocalSocket* socket : {&first, &second}) {
    socket->connectToServer(endpoint.listener.path());
    ASSERT_TRUE(socket->waitForConnected());
  }
  first.write(unfinishedFrame(10 << 20, 600 * 1024));
  ASSERT_TRUE(waitUntil([&] { return IPCConnection::bufferedBytesOfAllConnections() - before == 600 * 1024 + 4; }));
  second.write(unfinishedFrame(10 << 20, 600 * 1024));
  EXPECT_TRUE(closedByPeer(second));
  EXPECT_EQ(first.state(), QLocalSocket::ConnectedState);
  EXPECT_EQ(IPCConnection::bufferedBytesOfAllConnections() - before, 600 * 1024 + 4);
  endpoint.connections.clear();
  EXPECT_EQ(IPCConnection::bufferedBytesOfAllConnections(), before);
}

// A peer that connects and never registers is closed once it has been quiet for the idle time;
// the registered client, quiet for longer, stays.
class IPCIdleTest : public IPCEndToEndTest {
 protected:
  IPCIdleTest() { settings.unregisteredIdleTimeout = 0.3; }
};

TEST_F(IPCIdleTest, APeerThatNeverRegistersIsClosedOnceQuietAndTheRegisteredClientStays) {
  ASSERT_TRUE(connectClient());
  QLocalSocket idle;
  idle.connectToServer(server->socketPath());
  ASSERT_TRUE(idle.waitForConnected());
  EXPECT_TRUE(closedByPeer(idle));
  EXPECT_TRUE(server->isClientConnected());
  ServiceStatus status;
  onThread(context.get(), [&] { status = client->getServiceStatus(); });
  EXPECT_EQ(status, ServiceStatus(true, 1));
}

// Quiet counts from the peer's last frame: one that calls once and then holds the connection
// without registering is closed as well, whatever it called.
TEST_F(IPCIdleTest, APeerThatCallsOnceAndThenFallsSilentIsClosed) {
  ASSERT_TRUE(connectClient());
  std::vector<std::unique_ptr<QLocalSocket>> peers;
  for (const char* selector : {"getServiceStatus", "noSuchCall"}) {
    auto peer = std::make_unique<QLocalSocket>();
    peer->connectToServer(server->socketPath());
    ASSERT_TRUE(peer->waitForConnected());
    peer->write(IPCFrame{IPCFrameKind::Call, 1, selector, {}}.encode(IPCAuthDelegate(settings.key)));
    ASSERT_TRUE(peer->waitForBytesWritten());
    peers.push_back(std::move(peer));
  }
  for (const auto& peer : peers) EXPECT_TRUE(closedByPeer(*peer));
  EXPECT_TRUE(server->isClientConnected());
}

TEST(IPCLimitsTest, UnfinishedFrameTimesOut) {
  IPCSettings settings;
  settings.frameTimeout = 0.3;
  Endpoint endpoint(settings, QStringLiteral("slow"));
  ASSERT_TRUE(endpoint.listen);
  // A peer that starts a frame and never finishes it is closed; a peer that started nothing stays.
  QLocalSocket stalled, idle;
  for (QLocalSocket* socket : {&stalled, &idle}) {
    socket->connectToServer(endpoint.listener.path());
    ASSERT_TRUE(socket->waitForConnected());
  }
  stalled.write(unfinishedFrame(1000, 100));
  EXPECT_TRUE(closedByPeer(stalled));
  EXPECT_EQ(idle.state(), QLocalSocket::ConnectedState);
}
