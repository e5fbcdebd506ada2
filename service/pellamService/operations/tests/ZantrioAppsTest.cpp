// The watch-app configuration of a watch: the input file's bytes, the output file's parse rules,
// the app-type tables, the read's preference for the input file and the app-info list, the
// write's disabled rule for store watch faces, and the delete's path rules; on a folder device.

#include "Smart.pb.h"
#include "core/Zantrio/ZantrioAppInfo.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/store/ZantrioAppOperations.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"

#include <QFile>
#include <QUuid>

using namespace devicefiles;

namespace {

const QString kIn = QStringLiteral("Dodoze/Apps/AppsIn.bin");
const QString kOut = QStringLiteral("Dodoze/Apps/AppsOut.bin");
const QString kStoreFace = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
const QString kStoreApp = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
const QString kPreloaded = QStringLiteral("C0FFEE15-600D-4000-8000-000000000001");

QByteArray uuidBytes(const QString& id) { return QUuid::fromString(id).toRfc4122(); }

// One input-file entry as the layout gives it: 26 bytes.
QByteArray entryBytes(const QString& id, quint8 wireType, bool disabled, bool favorite) {
  return QByteArray::fromHex("0a180a10") + uuidBytes(id) + QByteArray::fromHex("10") + char(wireType) +
         QByteArray::fromHex("18") + char(disabled) + QByteArray::fromHex("20") + char(favorite);
}

QByteArray varint(quint32 v) {
  QByteArray out;
  while (v >= 0x80) {
    out.append(char((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.append(char(v));
  return out;
}

QByteArray envelope(const QByteArray& entries) {
  const QByteArray service = QByteArray::fromHex("2a") + varint(quint32(entries.size())) + entries;
  return QByteArray::fromHex("1a") + varint(quint32(service.size())) + service;
}

StoreApp store(const QString& id, qint32 type, bool disabled = false, bool favorite = false) {
  return StoreApp(id, QStringLiteral("App ") + id.left(4), type, disabled, id.left(8), 3, 4096, favorite);
}

using OutEntry = ZKP::Proto::ZantrioInstalledApps::GetInstalledAppsResponse_InstalledApp;

OutEntry outEntry(const QString& id, qint32 wireType, const char* name, bool disabled) {
  OutEntry e;
  e.set_store_app_id(uuidBytes(id).toStdString());
  e.set_app_type(ZKP::Proto::ZantrioInstalledApps::AppType(wireType));
  e.set_name(name);
  e.set_disabled(disabled);
  return e;
}

QByteArray outputFile(const QList<OutEntry>& entries, bool partial = false) {
  ZKP::Proto::Smart::Smart smart;
  auto* response = smart.mutable_zantrio_installed_apps_service()->mutable_get_installed_apps_response();
  response->set_available_space(1 << 20);
  response->set_available_slots(12);
  for (const OutEntry& e : entries) *response->add_installed_app() = e;
  return QByteArray::fromStdString(partial ? smart.SerializePartialAsString() : smart.SerializeAsString());
}

class ZantrioAppsTest : public DeviceFilesTest {
 protected:
  void SetUp() override {
    DeviceFilesTest::SetUp();
    QFile::remove(listPath());
  }
  static QString listPath() { return zantrio_app_info::pathForDevice(kUnitID); }
  XMLDevicePtr watch(bool withInput = true) {
    QList<DeviceDataType> config{
        fileType(QStringLiteral("Dodoze/Apps"), QStringLiteral("AppsOut"), QStringLiteral("bin"), 3)};
    if (withInput)
      config.append(fileType(QStringLiteral("Dodoze/Apps"), QStringLiteral("AppsIn"), QStringLiteral("bin"), 2));
    return folderDevice({dataType(kZantrioAppsConfigurationDataType, config),
                         dataType(QStringLiteral("ZantrioWatchFaces"),
                                  {fileType(QStringLiteral("Dodoze/Apps/Faces"), {}, QStringLiteral("PRG"), 1)})});
  }
  std::optional<ReadAppSettingsResponse> read(const XMLDevicePtr& device, Error* error = nullptr) {
    const auto op = std::make_shared<ReadAppSettingsOperation>(device, services);
    EXPECT_TRUE(run(op));
    if (error) *error = errorOf(*op);
    return responseAs<ReadAppSettingsResponse>(*op);
  }
  std::shared_ptr<WriteAppSettingsOperation> write(const XMLDevicePtr& device, const QVariantList& apps) {
    auto op = std::make_shared<WriteAppSettingsOperation>(
        device, services, WriteAppSettingsRequest(OrderedApp::fromVariants(apps), kUnitID));
    EXPECT_TRUE(run(op));
    return op;
  }
};

}  // namespace

TEST(ZantrioAppsFileTest, TheInputFileFollowsTheLayout) {
  EXPECT_EQ(zantrio_apps::inputFile({}).toHex(), QByteArray("1a022a00"));
  const QList<std::pair<QVariant, bool>> one{{QVariant::fromValue(store(kStoreFace, kZantrioAppTypeWatchFace)), true}};
  const QByteArray single = zantrio_apps::inputFile(one);
  EXPECT_EQ(single.size(), 30);
  EXPECT_EQ(single.toHex(), envelope(entryBytes(kStoreFace, 3, true, false)).toHex());
  QList<std::pair<QVariant, bool>> five;
  QByteArray entries;
  const qint32 types[] = {1, 2, 3, 4, 5};
  const quint8 wire[] = {4, 1, 2, 3, 7};
  for (int i = 0; i < 5; ++i) {
    const QString id = QStringLiteral("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F%1").arg(i);
    five.append({QVariant::fromValue(store(id, types[i], false, i % 2 == 1)), i == 4});
    entries += entryBytes(id, wire[i], i == 4, i % 2 == 1);
  }
  const QByteArray many = zantrio_apps::inputFile(five);
  EXPECT_EQ(many.size(), 136);
  EXPECT_TRUE(many.startsWith(QByteArray::fromHex("1a85012a8201")));
  EXPECT_EQ(many.toHex(), envelope(entries).toHex());
  // A record of app type 0 is written with app type 0; an id that is no UUID with 16 zeros.
  const QByteArray unknown = zantrio_apps::inputFile(
      {{QVariant::fromValue(ZantrioApp(QStringLiteral("not-a-uuid"), QStringLiteral("X"), 0, false, 0, false)),
        false}});
  EXPECT_EQ(unknown.toHex(), envelope(entryBytes(QUuid().toString(), 0, false, false)).toHex());
}

TEST(ZantrioAppsFileTest, AppTypesBothWays) {
  const std::pair<qint32, qint32> table[] = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 0}, {6, 0}, {7, 5}, {0, 0}, {9, 0}};
  for (const auto& [wire, type] : table) EXPECT_EQ(zantrio_apps::protoAppTypeToZantrioAppType(wire), type) << wire;
  const std::pair<qint32, qint32> back[] = {{1, 4}, {2, 1}, {3, 2}, {4, 3}, {5, 7}, {0, 0}, {6, 0}};
  for (const auto& [type, wire] : back) EXPECT_EQ(zantrio_apps::zantrioAppTypeToProtoAppType(type), wire) << type;
  EXPECT_EQ(zantrio_apps::dataTypeNameForAppType(4), QStringLiteral("ZantrioWatchFaces"));
  EXPECT_EQ(zantrio_apps::dataTypeNameForAppType(0), QStringLiteral("Undefined"));
}

TEST_F(ZantrioAppsTest, TheOutputFileGivesTheAppsAndRewritesTheList) {
  const XMLDevicePtr device = watch();
  OutEntry preloaded = outEntry(kPreloaded, 1, "Clock", false);
  preloaded.set_native_app_id(17);
  OutEntry face = outEntry(kStoreFace, 3, "Face", true);
  face.set_favorite(false);
  face.set_version(9);
  face.set_filename("FACE1");
  // An id holding the prefix further on names a store app; an id of 15 bytes is passed by.
  const QString inner = QStringLiteral("12345678-C0FF-EE15-600D-000000000002");
  OutEntry shortId = outEntry(kStoreApp, 1, "Short", false);
  shortId.set_store_app_id(std::string(15, '\x01'));
  facade->put(kOut, outputFile({preloaded, face, outEntry(inner, 6, "Inner", false), shortId}));
  const auto response = read(device);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->orderedAppIds(), (QStringList{kPreloaded, kStoreFace, inner}));
  ASSERT_EQ(response->preloadedApps().size(), 1);
  EXPECT_EQ(response->preloadedApps()[0].nativeAppId(), 17u);
  EXPECT_EQ(response->preloadedApps()[0].appType(), kZantrioAppTypeApplication);
  ASSERT_EQ(response->storeApps().size(), 2);
  EXPECT_EQ(response->storeApps()[0].appType(), kZantrioAppTypeWatchFace);
  EXPECT_TRUE(response->storeApps()[0].isDisabled());
  EXPECT_EQ(response->storeApps()[0].version(), 9u);
  EXPECT_EQ(response->storeApps()[1].appType(), kZantrioAppTypeUnknown);
  EXPECT_TRUE(response->supportsFavorites());
  EXPECT_GT(response->deviceFreeSpace(), 0u);
  const auto list = zantrio_app_info::load(listPath());
  ASSERT_TRUE(list);
  // The type-0 record does not read back: two records.
  EXPECT_EQ(list->keys(), (QStringList{kStoreFace, kPreloaded}));
}

TEST_F(ZantrioAppsTest, OutputFilesThatDoNotParseFailTheRead) {
  const XMLDevicePtr device = watch();
  OutEntry noDisabled = outEntry(kStoreFace, 3, "Face", false);
  noDisabled.clear_disabled();
  // app_type 9: entry 0a 10 <16 id> 10 09 1a 01 'F' 20 00
  const QByteArray entry9 = QByteArray::fromHex("0a10") + uuidBytes(kStoreApp) + QByteArray::fromHex("10091a01462000");
  const QByteArray response9 = QByteArray::fromHex("0800100c1a") + varint(quint32(entry9.size())) + entry9;
  const QByteArray service9 = QByteArray::fromHex("12") + varint(quint32(response9.size())) + response9;
  const QByteArray file9 = QByteArray::fromHex("1a") + varint(quint32(service9.size())) + service9;
  QByteArray file5 = file9;
  file5[file5.indexOf(QByteArray::fromHex("1009")) + 1] = 5;
  for (const QByteArray& broken :
       {outputFile({outEntry(kStoreApp, 1, "A", false), noDisabled}, true), file9, QByteArray("\xff\xff\xff", 3)}) {
    facade->put(kOut, broken);
    Error error;
    EXPECT_FALSE(read(device, &error));
    EXPECT_EQ(error.code(), 201);
    EXPECT_EQ(error.message(), QStringLiteral("Failed to parse OUT.BIN proto file."));
  }
  facade->put(kOut, file5);
  const auto five = read(device);
  ASSERT_TRUE(five);
  EXPECT_EQ(five->orderedAppIds(), QStringList{kStoreApp});
  facade->put(kOut, QByteArray());
  const auto empty = read(device);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->orderedAppIds().isEmpty());
}

TEST_F(ZantrioAppsTest, TheReadPrefersTheInputFileWithTheList) {
  const XMLDevicePtr device = watch();
  facade->put(kOut, outputFile({outEntry(kStoreApp, 1, "From the watch", false)}));
  const QVariantList apps{QVariant::fromValue(store(kStoreApp, 2, false, true)),
                          QVariant::fromValue(ZantrioApp(kPreloaded, QStringLiteral("Clock"), 2, true, 5, false))};
  // Without the list the output file serves, and the list is written from it.
  facade->put(kIn, zantrio_apps::inputFile({{apps[1], true}, {apps[0], false}}));
  auto response = read(device);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->storeApps().value(0).appName(), QStringLiteral("From the watch"));
  ASSERT_TRUE(zantrio_app_info::save(listPath(), apps));
  response = read(device);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->orderedAppIds(), (QStringList{kPreloaded, kStoreApp}));
  EXPECT_EQ(response->storeApps().value(0).appName(), QStringLiteral("App 0A1B"));
  EXPECT_EQ(response->preloadedApps().value(0).nativeAppId(), 5u);
  EXPECT_TRUE(response->supportsFavorites());  // the writer always gives the favourite flag
  facade->put(kIn, zantrio_apps::inputFile({}));
  response = read(device);
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->orderedAppIds().isEmpty());
  EXPECT_FALSE(response->supportsFavorites());
}

TEST_F(ZantrioAppsTest, StoreWatchFacesKeepTheStateTheWatchGivesThem) {
  const XMLDevicePtr device = watch();
  // The watch shows the store face switched on; the request says off. The child read finds no
  // input file and takes the watch's output file.
  facade->put(kOut, outputFile({outEntry(kStoreFace, 3, "Face", false)}));
  const QString missingFace = QStringLiteral("11111111-2222-3333-4444-555555555555");
  const QVariantList apps{QVariant::fromValue(store(kStoreFace, 4, true)),
                          QVariant::fromValue(store(missingFace, 4, false)),
                          QVariant::fromValue(ZantrioApp(kPreloaded, QStringLiteral("Face"), 4, true, 1, false)),
                          QVariant::fromValue(store(kStoreApp, 0, true))};
  const auto op = write(device, apps);
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(facade->contents(kIn).toHex(),
            envelope(entryBytes(kStoreFace, 3, false, false) + entryBytes(missingFace, 3, true, false) +
                     entryBytes(kPreloaded, 3, true, false) + entryBytes(kStoreApp, 0, true, false))
                .toHex());
  // Given current settings are used as they are, without a read.
  const auto given = std::make_shared<WriteAppSettingsOperation>(
      device, services, WriteAppSettingsRequest({store(kStoreFace, 4, false)}, kUnitID));
  given->setCurrentZantrioAppSettings(ReadAppSettingsResponse({store(kStoreFace, 4, true)}, {}, {}, 0, false));
  ASSERT_TRUE(run(given));
  EXPECT_EQ(facade->contents(kIn).toHex(), envelope(entryBytes(kStoreFace, 3, true, false)).toHex());
}

TEST_F(ZantrioAppsTest, TheListKeysAppsUpperCaseSoTheReadFindsThem) {
  const XMLDevicePtr device = watch();
  const auto op = write(device, {QVariant::fromValue(store(kStoreApp.toLower(), 2, false, true))});
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded);
  const auto response = read(device);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->orderedAppIds(), QStringList{kStoreApp});
  ASSERT_EQ(response->storeApps().size(), 1);
  EXPECT_TRUE(response->storeApps()[0].isFavorite());
  EXPECT_TRUE(response->supportsFavorites());
}

TEST_F(ZantrioAppsTest, AWriteWithoutAnInputLocationFails) {
  const auto op = write(watch(false), {});
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*op).code(), 201);
  EXPECT_EQ(errorOf(*op).message(), QStringLiteral("Failed to find ZantrioAppsConfiguration data type."));
}

TEST_F(ZantrioAppsTest, TheDeleteRemovesTheFileThenRewritesTheConfiguration) {
  const XMLDevicePtr device = watch();
  const WriteAppSettingsRequest rest({store(kStoreApp, 2)}, kUnitID);
  struct Case {
    QString fileName;
    QString deleted;
  };
  const Case cases[] = {{QStringLiteral("FACE1"), QStringLiteral("Dodoze/Apps/Faces/FACE1.PRG")},
                        {QStringLiteral("FACE1.PRG"), QStringLiteral("Dodoze/Apps/Faces/FACE1.PRG")},
                        {QStringLiteral("FACE1.prg"), QStringLiteral("Dodoze/Apps/Faces/FACE1.prg.PRG")}};
  for (const Case& c : cases) {
    facade->put(c.deleted, "app");
    facade->put(kIn, "old");
    const auto op = std::make_shared<DeleteZantrioAppOperation>(
        device, services, ZantrioApp(kStoreFace, QStringLiteral("Face"), c.fileName, 4, false, 0, false), rest);
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseSucceeded) << c.fileName.toStdString();
    EXPECT_FALSE(facade->exists(c.deleted));
    EXPECT_EQ(facade->contents(kIn).toHex(), envelope(entryBytes(kStoreApp, 1, false, false)).toHex());
  }
  // App type 0: nothing to delete, the configuration is rewritten all the same.
  facade->put(kIn, "old");
  const auto untyped = std::make_shared<DeleteZantrioAppOperation>(
      device, services, ZantrioApp(kStoreFace, QStringLiteral("Face"), QStringLiteral("X"), 0, false, 0, false), rest);
  ASSERT_TRUE(run(untyped));
  EXPECT_EQ(untyped->progress().phase(), kPhaseSucceeded);
  EXPECT_NE(facade->contents(kIn), QByteArray("old"));
}

TEST_F(ZantrioAppsTest, AFailedDeleteLeavesTheConfigurationAlone) {
  const XMLDevicePtr device = watch();
  facade->put(kIn, "old");
  facade->put(QStringLiteral("Dodoze/Apps/Faces/FACE1.PRG"), "app");
  facade->fail(QStringLiteral("deleteFile"), Error(QLatin1String(kDeviceErrorDomain), kDeviceErrorNotConnected));
  const auto op = std::make_shared<DeleteZantrioAppOperation>(
      device, services, ZantrioApp(kStoreFace, QStringLiteral("Face"), QStringLiteral("FACE1"), 4, false, 0, false),
      WriteAppSettingsRequest({}, kUnitID));
  ASSERT_TRUE(run(op));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
  EXPECT_EQ(facade->contents(kIn), QByteArray("old"));
}
