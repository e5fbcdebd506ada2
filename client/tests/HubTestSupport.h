#pragma once
// What the hub and dashboard tests share: devices by segment and data types, a service whose
// per-unit answers are scripted (the fake answers one reply per call name; this picks it by the
// unit asked for), and the shared active item bound to a client that lives as long as the
// test program.

#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/UpdateKeys.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "tests/support/TestEnv.h"

#include <QHash>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

namespace hubtest {

inline FakeIpcClient& sharedItemsClient() {
  static FakeIpcClient* client = [] {
    auto* c = new FakeIpcClient;
    ServiceClient::setShared(c);
    return c;
  }();
  return *client;
}

struct DeviceTraits {
  quint32 unit = 1;
  QString name = QStringLiteral("Device");
  qint32 segment = 4;
  qint32 mountType = 0;
  bool connected = true;
  QStringList dataTypes{};
  bool kinexa = false;
  bool brindle = false;
  bool traffic = false;
};

// Lets queued work run.
inline void settle() { ostrel::test::runQueuedWork(); }
// Hands a callback to the listeners, then lets the work it queued run.
inline void fire(FakeIpcClient& fake, const std::function<void(IPCClientListener&)>& callback) {
  fake.fire(callback);
  settle();
}

inline ClientDevice device(const DeviceTraits& traits) {
  ClientDevice::Fields f;
  f.unitID = traits.unit;
  f.name = traits.name;
  f.model = QStringLiteral("Forelan 245");
  f.mountType = traits.mountType;
  f.connected = traits.connected;
  f.isSupportedByKinexa = traits.kinexa;
  f.supportsTraffic = traits.traffic;
  for (const QString& type : traits.dataTypes) f.nameToDataTypes.insert(type, DataTypeContainer(type));
  f.capabilities = Capabilities(traits.segment, traits.brindle, traits.mountType);
  return ClientDevice(f);
}

inline ClientDevicePtr devicePtr(const DeviceTraits& traits) {
  return std::make_shared<const ClientDevice>(device(traits));
}

inline AnyUpdateKey key(const QString& id, quint64 type = 2) { return GenericUpdateKey(id, type); }

// A group for `unit` with `maps` map updates, `rejected` rejected maps, `universal` universal maps.
inline UpdateGroup group(quint32 unit, int maps, int rejected = 0, int universal = 0,
                         QList<PurchasableMap> forSale = {}) {
  MutableUpdateGroup g;
  g.setDeviceId(unit);
  UpdateGroup::ObjectsByKey m, r;
  for (int i = 0; i < maps; ++i) m.insert(key(QStringLiteral("map%1").arg(i)), QVariant(i));
  for (int i = 0; i < rejected; ++i) r.insert(key(QStringLiteral("rejected%1").arg(i)), QVariant(i));
  g.setMapUpdates(m);
  g.setRejectedMaps(r);
  QList<UniversalMap> u;
  for (int i = 0; i < universal; ++i) u << UniversalMap();
  g.setUniversalMapUpdates(u);
  g.setMapsForSale(forSale);
  return g.copy();
}

// Answers the per-unit calls from tables.
class ScriptedService {
 public:
  explicit ScriptedService(FakeIpcClient& fake) : mFake(fake) {
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (call.selector == "getManagedDeviceWithID:") {
        Decoder d(call.arguments);
        const quint32 unit = d.decodeUInt32();
        std::optional<ClientDevice> found;
        for (const ClientDevice& dev : devices)
          if (dev.unitID() == unit) found = dev;
        mFake.replyOptional("getManagedDeviceWithID:", found);
      } else if (call.selector == "updatesForDevice:") {
        Decoder d(call.arguments);
        const quint32 unit = d.decodeUInt32();
        mFake.replyOptional("updatesForDevice:",
                            groups.contains(unit) ? std::optional<UpdateGroup>(groups.value(unit)) : std::nullopt);
      }
    });
  }
  ~ScriptedService() { mFake.setOnCall({}); }

  void setDevices(const QList<ClientDevice>& list) {
    devices = list;
    mFake.replyList("getDevices", list);
  }
  void setCards(const QList<DodozeUpdatableSdCard>& cards) { mFake.replyList("getUpdatableSdCards", cards); }

  QList<ClientDevice> devices;
  QHash<quint32, UpdateGroup> groups;

 private:
  FakeIpcClient& mFake;
};

inline DodozeUpdatableSdCard card(const QString& id, const QString& name) {
  return DodozeUpdatableSdCard(id, name, {}, {}, {}, 0);
}

// The fixture of the hub and dashboard tests: the fake service with per-unit answers, a page
// stack, a banner bar, the shared active item, and a token store of the test's own.
class Fixture : public ::testing::Test {
 public:
  explicit Fixture(QRect frame) : stack(frame) {
    sharedItemsClient();
    env.useStrings({});  // texts are their keys
    fake.setListening(true);
    fake.setupConnection();
    OAuthUtil::sharedInstance().setKeychain(keychain);
  }
  ~Fixture() override {
    stack.setViewControllers({});
    settle();
    active.reset();
    active.setUpdatableSdCard(nullptr);
  }
  void fire(const std::function<void(IPCClientListener&)>& callback) { hubtest::fire(fake, callback); }
  void storeToken(quint32 unit) {
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
        OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")), unit, nullptr));
  }
  void storeToken(const QString& guid) {
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
        OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")), guid, nullptr));
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ScriptedService service{fake};
  NavigationController stack;
  ostrel::uitest::ProgramBannerBar banners;
  ActiveItem& active = ActiveItem::sharedInstance();
  std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
};

}  // namespace hubtest
