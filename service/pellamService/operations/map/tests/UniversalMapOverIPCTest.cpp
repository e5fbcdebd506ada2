// A universal map update asked for over the real IPC connection: the device library holds the
// sample device, the operation service queues the update, and the client on a thread of its
// own gets the token and then the operation's state and progress callbacks up to its end.

#include "core/updates/universalmap/UniversalMapRecords.h"
#include "service/pellamService/devices/tests/OperationsOverIPC.h"
#include "service/pellamService/operations/map/tests/UniversalMapTestSupport.h"

#include <QCryptographicHash>
#include <QJsonArray>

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

using UniversalMapOverIPC = devmgrtest::OperationsOverIPC;

TEST_F(UniversalMapOverIPC, StartReturnsATokenAndTheClientHearsTheOperation) {
  startManager();
  const XMLDevicePtr device = mountAndAdd();
  ASSERT_TRUE(device);

  auto heard = std::make_shared<OperationCallbacks>();
  ASSERT_TRUE(serveAndConnect(heard));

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
