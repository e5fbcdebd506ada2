// The service's device records: rates and flags as read, refreshes, the map-file and Wi-Fi
// lookups of the description, and the forms the user interface and the web queries take.
#include "DeviceManagerTestSupport.h"
#include "service/pellamService/devices/WriteFileRequest.h"

namespace {

using namespace devmgrtest;

XMLDevicePtr recordOn(qint32 mountType, bool connected = true, ModelValues values = {}) {
  values.mountPoint = std::make_shared<FakeMountPoint>(mountType, connected);
  return XMLDevice::initWithDevice(makeModel(values));
}

TEST(DeviceRecord, TransferRatesReadThroughTheDefaultsOfTheMountType) {
  struct Case {
    qint32 mountType;
    double stored;
    double read;
  };
  const Case cases[] = {
      {kMountTypeMassStorage, 0, 1500}, {kMountTypeMassStorage, 1000, 1500}, {kMountTypeMassStorage, 2000, 2000},
      {kMountTypeAntFS, 0.5, 1.0},      {kMountTypeDodozeModeANT, 3, 3},     {kMountTypeDodozeModeUSB, 10, 13.5},
      {kMountTypeMTP, 1800, 1800},
  };
  for (const Case& c : cases) {
    const XMLDevicePtr record = recordOn(c.mountType);
    record->setHistoricalTransferRate(c.stored);
    EXPECT_DOUBLE_EQ(record->effectiveHistoricalTransferRate(), c.read) << c.mountType << " " << c.stored;
    // Operations see what was measured.
    EXPECT_DOUBLE_EQ(record->historicalTransferRate(), c.stored);
  }
  const XMLDevicePtr record = recordOn(kMountTypeMassStorage);
  EXPECT_DOUBLE_EQ(record->effectiveHistoricalMediaTransferRate(), 5000);
  record->setHistoricalMediaTransferRate(1200);
  EXPECT_DOUBLE_EQ(record->effectiveHistoricalMediaTransferRate(), 1200);
  EXPECT_DOUBLE_EQ(record->clientDevice().historicalTransferRate(), 1500);
  EXPECT_DOUBLE_EQ(record->clientDevice().historicalMediaTransferRate(), 1200);
}

TEST(DeviceRecord, FitnessServiceSupportFollowsTheSegmentUntilAFlagIsStored) {
  const XMLDevicePtr record = recordOn(kMountTypeMassStorage);
  EXPECT_FALSE(record->isSupportedByKinexa());  // no capabilities yet
  record->setCapabilities(Capabilities(kMarketSegmentFitness, false, kMountTypeMassStorage));
  EXPECT_TRUE(record->isSupportedByKinexa());
  EXPECT_FALSE(record->isSupportedByKinexaSet());
  record->setIsSupportedByKinexa(false);
  EXPECT_FALSE(record->isSupportedByKinexa());
  EXPECT_TRUE(record->isSupportedByKinexaSet());

  // A new device of the kid-watch segment never is, whatever was stored.
  auto info = ServiceDeviceInfo::initWithMountedDevice(
      DodozeMountedDevice(7, 1, 2, QStringLiteral("Kid"), 0, std::make_shared<FakeMountPoint>(kMountTypeMTP, true),
                          QStringLiteral("006-B1-00"), std::nullopt));
  info->setCapabilities(Capabilities(kMarketSegmentKidSmartwatch, false, kMountTypeMTP));
  info->setIsSupportedByKinexa(true);
  const ClientDeviceInfo sent = info->clientDeviceInfo();
  EXPECT_FALSE(sent.isSupportedByKinexa());
  EXPECT_TRUE(sent.isSupportedByKinexaSet());
  EXPECT_EQ(sent.mountType(), kMountTypeMTP);
  EXPECT_TRUE(sent.connected());
  EXPECT_EQ(sent.model(), QStringLiteral("Kid"));
}

TEST(DeviceRecord, RefreshesKeepTheUsersDataAndRefuseAnotherUnit) {
  ModelValues values;
  values.model = QStringLiteral("Old model");
  const XMLDevicePtr record = recordOn(kMountTypeMassStorage, true, values);
  record->setName(QStringLiteral("Mine"));
  record->setSerialNumber(QStringLiteral("S1"));

  values.model = QStringLiteral("New model");
  values.xml = QStringLiteral("<Device><New/></Device>");
  values.mountPoint = std::make_shared<FakeMountPoint>(kMountTypeMassStorage, false);
  record->update(makeModel(values));
  EXPECT_EQ(record->model(), QStringLiteral("New model"));
  EXPECT_EQ(record->dodozeDeviceXML(), values.xml);
  EXPECT_FALSE(record->isMountPointConnected());
  EXPECT_EQ(record->name(), QStringLiteral("Mine"));
  EXPECT_EQ(record->serialNumber(), QStringLiteral("S1"));

  ModelValues other = values;
  other.unitID = 99;
  other.model = QStringLiteral("Stranger");
  record->update(makeModel(other));
  EXPECT_EQ(record->unitID(), 1001u);
  EXPECT_EQ(record->model(), QStringLiteral("New model"));

  // Server information of a new device moves over; the record's own model stays.
  auto info = std::make_shared<ServiceDeviceInfo>();
  info->setModel(QStringLiteral("Server model"));
  info->setImagePath(QStringLiteral("/x/device_image.png"));
  info->setCapabilities(Capabilities(kMarketSegmentOutdoor, true, kMountTypeMassStorage));
  record->updateDownloadedData(*info);
  EXPECT_EQ(record->model(), QStringLiteral("New model"));
  EXPECT_EQ(record->imagePath(), QStringLiteral("/x/device_image.png"));
  EXPECT_TRUE(record->isSupportedByKinexaSet());
  values.model = QString();
  const XMLDevicePtr nameless = recordOn(kMountTypeMassStorage, true, values);
  nameless->setModel({});
  nameless->updateDownloadedData(*info);
  EXPECT_EQ(nameless->model(), QStringLiteral("Server model"));

  record->setDetached();
  EXPECT_FALSE(record->isMountPointConnected());
  EXPECT_EQ(record->mountType(), kMountTypeMassStorage);
  EXPECT_EQ(record->debugDescription(), QStringLiteral("XMLDevice [1001] [New model] [Connected: NO]"));
}

TEST(DeviceRecord, PreprogrammedMapFilesAndTheirDevicePaths) {
  const QString topo = QStringLiteral("010-TOPO-00");
  XMLDevice::setPavlin500TopoMapPartNumber(topo);
  ModelValues values;
  values.dataTypes = {container(kPromDataTypeName, {entry(QStringLiteral("Map"), QStringLiteral("qmapprom"),
                                                          QStringLiteral("img"), kTransferDirectionInput)})};
  values.updateFiles = {updateFile("P1", "Map", "qmapprom.img", 0, 0), updateFile("P2", "Map", "qmapprom2.img", 0, 0),
                        updateFile("P3", "Old", "old_qmapprom1.img.bak", 0, 0),
                        updateFile("P4", "Map", "QMAPPROM.IMG", 0, 0)};
  QStringList names;
  for (const UpdateFile& f : recordOn(kMountTypeMassStorage, true, values)->promFiles()) names << f.fileName();
  names.sort();
  EXPECT_EQ(names, QStringList({"old_qmapprom1.img.bak", "qmapprom.img", "qmapprom2.img"}));

  struct Case {
    const char* what;
    QList<UpdateFile> files;
    MapContentItem content;
    QString path;
  };
  const QList<Case> cases = {
      {"one prom", {updateFile("P1", "Map", "qmapprom.img", 0, 0)}, {{}, kPromDataTypeName}, "map/qmapprom.img"},
      {"part to replace, versioned wins",
       {updateFile("R", "Map", "gmap3d.img", 3, 0), updateFile("R", "Map\\Second", "Gmap3D.img", 2, 30)},
       {QStringLiteral("R"), kPromDataTypeName},
       "map/second/gmap3d.img"},
      {"no prom: the data type names the file", {}, {{}, kPromDataTypeName}, "map/qmapprom.img"},
      {"topographic beside regular",
       {updateFile("REG", "Map", "qmapprom.img", 2, 10), updateFile(topo, "Map", "qmapprom1.img", 4, 10)},
       {{}, kPromDataTypeName},
       "map/qmapprom.img"},
      {"same names: the versioned one",
       {updateFile("A", "MapA", "qmapprom.img", 3, 0), updateFile("B", "MapB", "qmapprom.img", 1, 5)},
       {{}, kPromDataTypeName},
       "mapb/qmapprom.img"},
      {"two different proms",
       {updateFile("A", "M", "qmapprom.img", 1, 1), updateFile("B", "M", "qmapprom2.img", 1, 1)},
       {{}, kPromDataTypeName},
       QString()},
  };
  for (const Case& c : cases) {
    ModelValues s = values;
    s.updateFiles = c.files;
    EXPECT_EQ(recordOn(kMountTypeMassStorage, true, s)->getPathFromContent(c.content), c.path) << c.what;
  }

  // Another content type: the input folder of that data type, as it is.
  values.dataTypes.append(container(QStringLiteral("Voices"), {entry(QStringLiteral("Dodoze\\Voice"), QString(),
                                                                     QString(), kTransferDirectionInputOutput)}));
  EXPECT_EQ(recordOn(kMountTypeMassStorage, true, values)->getPathFromContent({{}, QStringLiteral("Voices")}),
            QStringLiteral("Dodoze\\Voice"));
  EXPECT_TRUE(
      recordOn(kMountTypeMassStorage, true, values)->getPathFromContent({{}, QStringLiteral("Missing")}).isNull());
  EXPECT_EQ(XMLDevice::standardize(QStringLiteral("A\\B\\File.IMG")), QStringLiteral("a/b/file.img"));
  XMLDevice::setPavlin500TopoMapPartNumber({});
}

TEST(DeviceRecord, DataTypeLookups) {
  ModelValues values;
  values.dataTypes = {
      container(kWifiConfigType, {entry("Dodoze/Wifi", "WifiOut", "bin", kTransferDirectionOutput),
                                  entry("Dodoze/Wifi", "WifiIn", "bin", kTransferDirectionInput)}),
      container(kZantrioAppsConfigurationDataType, {entry("Apps", "Cfg", "fit", kTransferDirectionInput)}),
      container(kZantrioMusicType, {}),
      container(QStringLiteral("EphemerisT1"), {entry("Dodoze/Ephemeris", "E", "bin", kTransferDirectionInput)}),
      container(QStringLiteral("UnicodeMaps"), {entry("Out", "u", "img", kTransferDirectionOutput),
                                                entry("In", "u", "img", kTransferDirectionInputOutput)}),
  };
  const XMLDevicePtr record = recordOn(kMountTypeMassStorage, true, values);
  EXPECT_EQ(record->wifiInPath(), QStringLiteral("Dodoze/Wifi/WifiIn.bin"));
  EXPECT_EQ(record->wifiOutPath(), QStringLiteral("Dodoze/Wifi/WifiOut.bin"));
  EXPECT_TRUE(recordOn(kMountTypeAntFS, true, values)->wifiInPath().isNull());
  EXPECT_TRUE(recordOn(kMountTypeDodozeModeANT, true, values)->wifiOutPath().isNull());
  EXPECT_TRUE(record->supportsZantrioApps());
  ASSERT_TRUE(record->getZantrioConfigInPath().has_value());
  EXPECT_EQ(record->getZantrioConfigInPath()->fileBase(), QStringLiteral("Cfg"));
  EXPECT_FALSE(record->getZantrioConfigOutPath().has_value());
  EXPECT_EQ(record->ephemerisDataType()->name(), QStringLiteral("EphemerisT1"));
  EXPECT_EQ(record->getDataTypeWithName(QStringLiteral("unicodemaps"))->filePath(), QStringLiteral("In"));
  EXPECT_TRUE(record->supportsAnyDataTypes({QStringLiteral("Nope"), QStringLiteral("EphemerisT1")}));
  EXPECT_FALSE(record->supportsAnyDataTypes({}));
  EXPECT_TRUE(recordOn(kMountTypeAntFS)->isAnt());
  EXPECT_TRUE(recordOn(kMountTypeDodozeModeANT)->isDodozeMode());
  EXPECT_FALSE(recordOn(kMountTypeMTP)->isDodozeMode());
}

TEST(DeviceRecord, TheFormsSentToTheUserInterfaceAndTheWebQueries) {
  const QString volume = QDir::tempPath();
  ModelValues values;
  values.mountPoint = MassStorageMountPoint::create(QUrl::fromLocalFile(volume));
  values.dataTypes = {
      container(QStringLiteral("FITBinary"), {entry("Dodoze", "Device", "fit", kTransferDirectionOutput)})};
  values.updateFiles = {updateFile("006-B2697-00", "Dodoze", "GUPDATE.GCD", 2, 90)};
  values.fit = QByteArray("fit bytes");
  const XMLDevicePtr record = XMLDevice::initWithDevice(makeModel(values));
  record->setName(QStringLiteral("My watch"));
  record->setSerialNumber(QStringLiteral("3YX1"));
  record->setDeleteFitnessFilesAfterTransfer(true);
  record->setCapabilities(Capabilities(kMarketSegmentFitness, false, kMountTypeMassStorage));

  const ClientDevice sent = record->clientDevice();
  EXPECT_EQ(sent.unitID(), 1001u);
  EXPECT_EQ(sent.name(), QStringLiteral("My watch"));
  EXPECT_EQ(sent.model(), QStringLiteral("Forelan 245"));
  EXPECT_TRUE(sent.connected());
  EXPECT_EQ(sent.mountType(), kMountTypeMassStorage);
  EXPECT_EQ(sent.internalVolume(), QDir::cleanPath(volume));
  EXPECT_EQ(sent.deviceFIT(), QByteArray("fit bytes"));
  EXPECT_EQ(sent.deleteFitnessFilesAfterTransfer(), std::optional<bool>(true));
  EXPECT_TRUE(sent.isSupportedByKinexa());
  EXPECT_EQ(sent.nameToDataTypes().keys(), QStringList({"FITBinary"}));
  // It crosses the connection as itself.
  const auto back = decodedRecord<ClientDevice>(encodedRecord(sent));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sent);

  const UnitDescription unit = record->unitDescription();
  EXPECT_EQ(unit.unitId, 1001u);
  EXPECT_EQ(unit.serialNumber, std::optional<QString>(QStringLiteral("3YX1")));
  ASSERT_TRUE(unit.updateFiles.has_value());
  EXPECT_EQ(unit.updateFiles->value("006-B2697-00").first().versionMinor, 90u);
}

}  // namespace

#include "service/pellamService/devices/SharedDescriptionReader.h"

namespace {

TEST(DeviceRecordTables, EqualTablesOfManyDevicesAreKeptOnce) {
  auto build = [](const QString& path) {
    DataTypesByName types;
    types.insert("FITBinary", devmgrtest::container("FITBinary", {devmgrtest::entry(path, "Device", "fit", 3)}));
    return types;
  };
  const DataTypesByName first = SharedDescriptionReader::sharedDataTypes(build("Dodoze"));
  const DataTypesByName second = SharedDescriptionReader::sharedDataTypes(build("Dodoze"));
  const DataTypesByName other = SharedDescriptionReader::sharedDataTypes(build("Other"));
  EXPECT_TRUE(first.isSharedWith(second));
  EXPECT_FALSE(first.isSharedWith(other));
  EXPECT_EQ(other.value("FITBinary").files().first().filePath(), QStringLiteral("Other"));
}

TEST(WriteFileRequest, StartsEmptyAndSharesTheRecordItIsGiven) {
  WriteFileRequest request;
  EXPECT_FALSE(request.device());
  EXPECT_EQ(request.deviceIO(), nullptr);
  EXPECT_FALSE(request.transferObject());

  const XMLDevicePtr record = XMLDevice::initWithDevice(devmgrtest::makeModel({}));
  request.setDevice(record);
  request.setDeviceIO(&DeviceIO::sharedInstance());
  request.setTransferObject(TransferObject::transferObjectWithString("x", "Dodoze/a.txt", kStorageLocationSD));
  EXPECT_EQ(request.device().get(), record.get());  // the one record, never a copy
  EXPECT_EQ(request.deviceIO(), &DeviceIO::sharedInstance());
  EXPECT_EQ(request.transferObject()->location(), kStorageLocationSD);
}

}  // namespace
