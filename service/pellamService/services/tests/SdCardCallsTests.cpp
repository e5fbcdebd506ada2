// The SD-card and regional-map areas over the real IPC connection: the client reads cards from
// the SD-card manager's tables and sets a card's customer there, a registration runs against the
// simulator and its outcome reaches the client, and a regional install goes on only on a
// detected volume's root.

#include "DeviceLib/tests/DeviceTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/Shared/Query/SdCard/RegisterSdCardDelegate.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/sdcards/SdCardCallsAdapter.h"
#include "service/pellamService/services/brindle/BrindleService.h"
#include "service/pellamService/services/tests/IpcClientTest.h"

namespace {

using servicetest::Recorder;

const QString kCard = QStringLiteral("CARD-0001");
const QString kGuid = QStringLiteral("C0FFEE00-0000-0000-0000-0000000000CD");

struct Listener : IPCClientListener {
  Recorder<bool> registered;
  void updatableSdCardRegistered(bool success) override { registered.add(success); }
};

class sdcardCalls : public servicetest::IpcClientTest {
 protected:
  void SetUp() override {
    servicetest::IpcClientTest::SetUp();
    registerSharedRecordClasses();
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    manager = DodozeSdCardManager::create();
    manager->refreshSdCard(std::make_shared<UpdatableSdCardRecord>(
        DodozeUpdatableSdCard(kCard, QStringLiteral("Europe card"), QStringLiteral("KEY"), QByteArray("<card/>"),
                              QStringLiteral("/media/card"), 1),
        nullptr));
    manager->store().setParent(3000000001u, QStringLiteral("KEY"));
    BrindleService::Options options;
    options.workspace = workspace;
    options.storePath = store.path() + QStringLiteral("/completed_brindle.plist");
    brindle = BrindleService::create(std::move(options));
    ipc::ServiceAreas areas;
    areas.sdCard = std::make_shared<SdCardCallsAdapter>(manager, proxy);
    areas.brindle = brindle;
    startServer(std::move(areas), listener);
  }

  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<DodozeSdCardManager> manager;
  QTemporaryDir store;
  std::shared_ptr<BrindleService> brindle;
  std::shared_ptr<Listener> listener = std::make_shared<Listener>();
};

TEST_F(sdcardCalls, TheClientSetsTheCustomerOfTheServicesCard) {
  bool set = false;
  bool unknown = true;
  std::optional<DodozeUpdatableSdCard> fresh;
  std::optional<DodozeUpdatableSdCard> byParent;
  QList<DodozeUpdatableSdCard> all;
  onClientThread([&] {
    set = client->setUpdatableSdCardCustomer(kCard, kGuid, QStringLiteral("a@example.com"));
    unknown = client->setUpdatableSdCardCustomer(QStringLiteral("NO-SUCH-CARD"), kGuid, QString());
    fresh = client->getUpdatableSdCardWithUniqueCardId(kCard);
    byParent = client->getUpdatableSdCardWithParentId(3000000001u);
    all = client->getUpdatableSdCards();
  });
  EXPECT_TRUE(set);
  EXPECT_FALSE(unknown);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->customerGuid(), kGuid);
  EXPECT_EQ(fresh->customerEmail(), QStringLiteral("a@example.com"));
  EXPECT_EQ(fresh->mountPath(), QStringLiteral("/media/card"));
  EXPECT_EQ(fresh->sdCardBytes(), QByteArray("<card/>"));
  EXPECT_EQ(*fresh, manager->getUpdatableCardById(kCard)->card());
  ASSERT_TRUE(byParent);
  EXPECT_EQ(byParent->uniqueCardId(), kCard);
  EXPECT_EQ(all.size(), 1);
  std::optional<DodozeUpdatableSdCard> none;
  onClientThread([&] { none = client->getUpdatableSdCardWithUniqueCardId(QStringLiteral("NO-SUCH-CARD")); });
  EXPECT_FALSE(none);
}

TEST_F(sdcardCalls, RegistrationReachesTheSimulatorAndAnswersTheClient) {
  bool started = false;
  onClientThread([&] { started = client->registerUpdatableSdCard(kCard, kGuid); });
  EXPECT_TRUE(started);
  ASSERT_TRUE(listener->registered.waitFor(1));
  EXPECT_TRUE(listener->registered.values().at(0));
  const auto sent = lastRequest();
  EXPECT_EQ(sent.method, QStringLiteral("POST"));
  EXPECT_EQ(sent.path, QStringLiteral("/api/maps/sdcard/register"));
  EXPECT_EQ(sent.json(), (QJsonObject{{"sdCardGuid", kCard}, {"customerGuid", kGuid}}));

  script("POST", "/api/maps/sdcard/register", 500);
  onClientThread([&] { client->registerUpdatableSdCard(kCard, kGuid); });
  ASSERT_TRUE(listener->registered.waitFor(2));
  EXPECT_FALSE(listener->registered.values().at(1));

  // No server to answer: the connection fails and the card is not registered.
  simulator.reset();
  onClientThread([&] { client->registerUpdatableSdCard(kCard, kGuid); });
  ASSERT_TRUE(listener->registered.waitFor(3));
  EXPECT_FALSE(listener->registered.values().at(2));
}

// The registration query alone: what it sends and what each status gives.
TEST_F(sdcardCalls, RegisterQueryStatuses) {
  struct Case {
    const char* name;
    int status;  // 0: the simulator's own answer (200)
    bool success;
  };
  const Case cases[] = {
      {"ok", 0, true}, {"no content", 204, true}, {"server error", 500, false}, {"not found", 404, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.status) script("POST", "/api/maps/sdcard/register", c.status);
    const auto outcome = run(std::make_shared<RegisterSdCardDelegate>(kCard, kGuid));
    EXPECT_EQ(!outcome.error, c.success);
    if (c.success) {
      EXPECT_EQ(outcome.as<int>(), c.status ? c.status : 200);
    } else {
      EXPECT_EQ(outcome.error->domain(), QString::fromLatin1(kHttpStatusCodeErrorDomain));
      EXPECT_EQ(outcome.error->code(), c.status);
    }
    const auto sent = lastRequest();
    EXPECT_EQ(sent.headers.value("accept"), QStringLiteral("application/json"));
    EXPECT_EQ(sent.headers.value("content-type"), QStringLiteral("application/json"));
  }
}

// A waiting regional install goes on only on a detected removable volume's root.
TEST_F(sdcardCalls, brindleContinueNeedsADetectedVolumeRoot) {
  const QString card = volumes.makeVolume(QStringLiteral("MAPS"));
  volumes.mount(card);
  const OperationToken token(QStringLiteral("BrindleMapUpdate-1"), 1);
  EXPECT_FALSE(brindle->checkVolumeRoot(BrindleContinueInstallRequest(1, token, QStringLiteral("/tmp"))));
  EXPECT_FALSE(brindle->checkVolumeRoot(BrindleContinueInstallRequest(1, token, card + QStringLiteral("/sub"))));
  EXPECT_TRUE(brindle->checkVolumeRoot(BrindleContinueInstallRequest(1, token, card)));
  Error refused;
  EXPECT_FALSE(brindle->checkVolumeRoot(BrindleContinueInstallRequest(1, token, QStringLiteral("/tmp")), &refused));
  EXPECT_EQ(refused.domain(), QString::fromLatin1(kVastelErrorDomain));
  EXPECT_EQ(refused.code(), kVastelRequestRefusedError);
  // Over the connection the call is taken and refused without harm.
  onClientThread(
      [&] { client->continueBrindleMapUpdate(BrindleContinueInstallRequest(1, token, QStringLiteral("/tmp"))); });
}

}  // namespace
