// The watch-app and sync records: store items read by their rules, IPC round trips, the keyed
// form and the settings-file location.

#include "core/IPC/SharedRecords.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/sync/SyncRecords.h"
#include "core/tests/RoundTrip.h"
#include "core/updates/UpdateKeys.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const QString kAppId = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");

class zantrioRecords : public ::testing::Test {
 protected:
  void SetUp() override { registerSharedRecordClasses(); }
};

TEST_F(zantrioRecords, StoreItemsFollowTheirRules) {
  struct Case {
    const char* json;
    qint32 type;
    bool permissionsChanged;
    bool removable;
    const char* appId;
  };
  const Case cases[] = {
      {R"({"appId":"a1","type":"watch-app","permissions":["x"],"permissionsChanged":true})", 2, true, true, "A1"},
      {R"({"appId":"a1","type":"application"})", 2, false, true, "A1"},
      {R"({"appId":"a1","type":"Watchface","permissions":[],"permissionsChanged":true})", 0, false, true, "A1"},
      {R"({"appId":"a1","type":"datafield","permissionsChanged":true})", 1, false, true, "A1"},
      {R"({"appId":"3f2a9c4e-7b1d-4e8a-9c05-6d2b8e1f4a73","type":"audio-content-provider-app"})", 5, false, false,
       "3F2A9C4E-7B1D-4E8A-9C05-6D2B8E1F4A73"},
      {R"({"appId":null,"type":null,"size":null})", 0, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    const AppItem item = AppItem::initWithDictionary(QJsonDocument::fromJson(c.json).object());
    EXPECT_EQ(item.appType(), c.type);
    EXPECT_EQ(item.permisionsChanged(), c.permissionsChanged);
    EXPECT_EQ(item.canBeRemoved(), c.removable);
    EXPECT_EQ(item.appId(), QLatin1String(c.appId));
    EXPECT_EQ(item.updateKey().identifier(), QLatin1String(c.appId));
  }
  const AppItem made = AppItem::initWithAppId(kAppId, QStringLiteral("Trail"), 3, 99);
  EXPECT_EQ(made.displayName(), QStringLiteral("Trail"));
  EXPECT_TRUE(AppItem::isBlockedForRemoval(QStringLiteral("3f2a9c4e-7b1d-4e8a-9c05-6d2b8e1f4a73")));
}

TEST_F(zantrioRecords, KeysCompareWithinTheirClassOnly) {
  const AnyUpdateKey a{AppUpdateKey(kAppId)};
  const AnyUpdateKey b{AppUpdateKey(QString(kAppId))};
  EXPECT_TRUE(a == b);
  EXPECT_EQ(qHash(a), qHash(b));
  EXPECT_EQ(a.updateType(), 32768u);
  EXPECT_FALSE(a == AnyUpdateKey(GenericUpdateKey(kAppId, kUpdateTypeApp)));
}

TEST_F(zantrioRecords, RoundTrips) {
  AppItem item = AppItem::initWithDictionary(
      QJsonDocument::fromJson(
          R"({"appId":"a1","name":"N","developerName":"D","latestInternalVersionNumber":-3,"latestVersionName":"v",
          "permissions":["p","q"],"permissionsChanged":true,"size":5368709120,"type":"widget","hasSettings":true})")
          .object());
  item.setIconUrl(QStringLiteral("http://127.0.0.1/icon.png"));
  const StoreApp store(kAppId, QStringLiteral("Trail"), 2, true, QStringLiteral("TRAIL.PRG"), 4000000000u,
                       5368709120ull, true);
  const ZantrioApp preloaded(QStringLiteral("B0"), QStringLiteral("Clock"), QStringLiteral("CLOCK.PRG"), 4, false, 77,
                             true);
  SyncFile failed(QStringLiteral("Run.fit"), 4);
  failed.setStatus(kSyncFileStatusFailed);
  runRoundTrips({
      roundTrip<AppItem>("app item", item),
      roundTrip<StoreApp>("store app", store),
      roundTrip<ZantrioApp>("preloaded app", preloaded),
      roundTrip<ReadAppSettingsResponse>(
          "settings read",
          ReadAppSettingsResponse({store}, {preloaded}, {kAppId, QStringLiteral("B0")}, 123456789012ull, true)),
      roundTrip<WriteAppSettingsRequest>("settings write, mixed apps",
                                         WriteAppSettingsRequest({preloaded, store}, 3000000001u), true,
                                         [&](const WriteAppSettingsRequest& r) {
                                           ASSERT_EQ(r.orderedApps().size(), 2);
                                           ASSERT_TRUE(r.orderedApps()[1].storeApp());
                                           EXPECT_EQ(r.orderedApps()[1].storeApp()->version(), 4000000000u);
                                         }),
      roundTrip<SyncFile>("sync file, failed", failed),
      roundTrip<SyncFile>("sync file of a data type", SyncFile(QStringLiteral("Course"), QStringLiteral("FIT_TYPE_6"))),
  });
  EXPECT_EQ(SyncFile(QStringLiteral("Course"), QStringLiteral("T")).fitType(), 0);
  EXPECT_TRUE(SyncFile(QStringLiteral("Run"), 4).dataTypeName().isEmpty());
}

TEST_F(zantrioRecords, KeyedFormRefusesIncompleteApps) {
  const StoreApp store(kAppId, QStringLiteral("Trail"), 2, QStringLiteral("TRAIL.PRG"), 9, 1000, true);
  const auto back = StoreApp::fromPropertyList(store.toPropertyList());
  ASSERT_TRUE(back);
  EXPECT_TRUE(*back == store);
  EXPECT_FALSE(back->isPreloaded());
  const ZantrioApp preloaded(QStringLiteral("B0"), QStringLiteral("Clock"), 4, false, 77, false);
  EXPECT_TRUE(ZantrioApp::fromPropertyList(preloaded.toPropertyList()) == preloaded);

  QVariantMap typeless = preloaded.toPropertyList();
  typeless.insert(QStringLiteral("appType"), 0);
  EXPECT_FALSE(ZantrioApp::fromPropertyList(typeless));
  QVariantMap nameless = store.toPropertyList();
  nameless.remove(QStringLiteral("appName"));
  EXPECT_FALSE(StoreApp::fromPropertyList(nameless));
}

TEST_F(zantrioRecords, SettingsFileLocation) {
  DeviceDataType output;
  output.setFilePath(QStringLiteral("Out"));
  output.setTransferDirection(kTransferDirectionOutput);
  DeviceDataType input;
  input.setFilePath(QStringLiteral("Apps/Settings"));
  input.setFileExtension(QStringLiteral("SET"));
  input.setTransferDirection(kTransferDirectionInput);
  DataTypeContainer settings{QString::fromLatin1(kZantrioAppsSettingsFileDataType)};
  settings.setFiles({output, input});
  const DataTypesByName withSettings{{settings.name(), settings}};
  EXPECT_TRUE(StoreAppHelper::supportsAppSettingsForDevice(withSettings));
  EXPECT_EQ(StoreAppHelper::getSettingsFilePathForApp(QStringLiteral("ABCD1234.PRG"), withSettings),
            QStringLiteral("Apps/Settings/ABCD1234.SET"));
  // A name that is not a plain file name gives no path.
  for (const QString& name : {QStringLiteral("../ABCD1234.PRG"), QStringLiteral("Apps/ABCD1234.PRG"),
                              QStringLiteral("..\\ABCD1234.PRG"), QStringLiteral(".."), QStringLiteral("."), QString(),
                              QStringLiteral("AB") + QChar(0) + QStringLiteral("CD.PRG"), QStringLiteral(".PRG")})
    EXPECT_FALSE(StoreAppHelper::getSettingsFilePathForApp(name, withSettings)) << name.toStdString();
  const DataTypesByName without{{QStringLiteral("ZantrioApps"), DataTypeContainer(QStringLiteral("ZantrioApps"))}};
  EXPECT_FALSE(StoreAppHelper::supportsAppSettingsForDevice(without));
  EXPECT_FALSE(StoreAppHelper::getSettingsFilePathForApp(QStringLiteral("ABCD1234.PRG"), without));
}

}  // namespace
