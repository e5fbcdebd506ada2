// A universal map update asked for over the real IPC connection: the device library holds the
// sample device, the operation service queues the update, and the client on a thread of its
// own gets the token and then the operation's state and progress callbacks up to its end.

#include "client/IPC/IPCClient.h"
#include "platform/HappensBefore.h"
#include "service/pellamService/app/ServiceAdapters.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/ipc/ClientProxy.h"
#include "service/pellamService/ipc/IPCServer.h"
#include "service/pellamService/operations/OperationCallsAdapter.h"
#include "service/pellamService/operations/OperationService.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QThread>
#include <QThreadPool>

namespace {

struct OperationCallbacks : IPCClientListener {
  std::mutex mutex;
  QList<qint32> phases;
  int progressReports = 0;
  void updateStateChanged(const DeviceOpProgress& progress, quint32) override {
    std::lock_guard lock(mutex);
    phases.append(progress.phase());
  }
  void updateProgress(const DeviceOpProgress&, quint32) override {
    std::lock_guard lock(mutex);
    ++progressReports;
  }
};

class UniversalMapOverIPC : public devmgrtest::ManagerFixture {
 protected:
  void TearDown() override {
    if (client) {
      std::atomic<bool> done{false};
      platform::hb::invokeQueued(context.get(), [&] {
        client.reset();
        done = true;
      });
      ostrel::test::waitUntil([&] { return done.load(); });
    }
    if (thread) {
      thread->quit();
      thread->wait();
    }
    context.reset();
    server.reset();
    platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
    ManagerFixture::TearDown();
  }
  template <typename Work>
  void onClientThread(Work work) {
    std::atomic<bool> done{false};
    platform::hb::invokeQueued(context.get(), [&] {
      work();
      done = true;
    });
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return done.load(); }, std::chrono::seconds(30)));
  }

  std::shared_ptr<ClientProxy> proxy = std::make_shared<ClientProxy>();
  std::unique_ptr<IPCServer> server;
  std::unique_ptr<QThread> thread;
  std::unique_ptr<QObject> context;
  std::unique_ptr<IPCClient> client;
};

TEST_F(UniversalMapOverIPC, StartReturnsATokenAndTheClientHearsTheOperation) {
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_TRUE(device);

  auto progress = std::make_shared<ClientProxyProgress>(proxy);
  auto operations = std::make_shared<OperationService>(progress, &DeviceIO::sharedInstance(), nullptr, nullptr);
  ipc::ServiceAreas areas;
  areas.operation = std::make_shared<OperationCallsAdapter>(operations, manager);
  IPCServer::Options options;
  options.serviceVersion = QStringLiteral("1.0.0");
  server = std::make_unique<IPCServer>(std::move(areas), proxy, options);
  ASSERT_TRUE(server->isRegistered());
  thread = std::make_unique<QThread>();
  thread->start();
  context = std::make_unique<QObject>();
  context->moveToThread(thread.get());
  auto heard = std::make_shared<OperationCallbacks>();
  bool connected = false;
  onClientThread([&] {
    client =
        std::make_unique<IPCClient>(IPCClient::Options{server->socketPath(), QStringLiteral("1.0.0"), IPCSettings{}});
    connected = client->setupConnection();
    client->registerListener(heard);
  });
  ASSERT_TRUE(connected);

  const QByteArray body = maptest::generated(200'000, 61);
  const QString host = simulator->baseUrl().toString() + QLatin1Char('/');
  const UniversalMap map = UniversalMap::fromJson(QJsonObject{
      {"displayName", "Europe"},
      {"installationState", 1},
      {"release", QJsonObject{{"productGroupCode", "CNEU"}, {"majorVersion", 2026}, {"minorVersion", 20}}},
      {"downloadHosts", QJsonObject{{"foregroundPrimaryHost", host}}},
      {"installOptions",
       QJsonArray{QJsonObject{
           {"isPreferred", true},
           {"files", QJsonArray{QJsonObject{
                         {"fileName", "Dodoze/Maps/cneu.img"},
                         {"deliverableOptions",
                          QJsonArray{QJsonObject{{"type", 1},
                                                 {"url", "downloads/-/200000/61/cneu.img"},
                                                 {"md5", QString::fromLatin1(maptest::md5Of(body).toBase64())},
                                                 {"sizeInBytes", 200'000}}}}}}}}}}});
  UniversalMapUpdate entry;
  entry.setMap(map);
  entry.setOption(map.installOptions().first());
  entry.setStorageLocation(1);
  UniversalMapUpdateRequest request;
  request.setUnitID(device->unitID());
  request.setSelectedMaps({entry});
  std::optional<OperationToken> token;
  std::optional<OperationToken> unknown;
  onClientThread([&] {
    token = client->startUniversalMapUpdate(request);
    UniversalMapUpdateRequest stranger = request;
    stranger.setUnitID(device->unitID() + 1);
    unknown = client->startUniversalMapUpdate(stranger);
  });
  ASSERT_TRUE(token.has_value());
  EXPECT_TRUE(token->identifier().startsWith(QStringLiteral("UniversalMapUpdateOperation-%1-").arg(device->unitID())));
  EXPECT_EQ(token->operationType(), kOperationTypeUniversalMapUpdate);
  EXPECT_FALSE(unknown.has_value());

  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] {
        std::lock_guard lock(heard->mutex);
        return heard->phases.contains(kPhaseSucceeded);
      },
      std::chrono::seconds(30)));
  {
    std::lock_guard lock(heard->mutex);
    EXPECT_EQ(heard->phases.first(), kPhasePreparing);
    EXPECT_GE(heard->progressReports, 1);
  }
  EXPECT_EQ(ostrel::test::readFile(volume + QStringLiteral("/Dodoze/Maps/cneu.img")), body);
}

}  // namespace
