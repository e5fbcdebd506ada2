// The device folders on the computer and the library of known devices.
#include "DeviceManagerTestSupport.h"
#include "platform/PropertyList.h"
#include "service/pellamService/devices/DeviceLibrary.h"
#include "service/pellamService/devices/DeviceUtilities.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <thread>

namespace {

using namespace devmgrtest;

class DeviceStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("7.1.2"),
                              QStringLiteral("7120"));
  }
  XMLDevicePtr record(quint32 unitID, bool connected = true, const QString& xml = QStringLiteral("<Device/>")) {
    ModelValues values;
    values.unitID = unitID;
    values.xml = xml;
    values.fit = QByteArray("FIT");
    values.mountPoint = std::make_shared<FakeMountPoint>(kMountTypeMassStorage, connected);
    return XMLDevice::initWithDevice(makeModel(values));
  }
  QVariantMap stored(quint32 unitID) {
    return platform::PropertyList::readDictionaryOrEmpty(DeviceUtilities::pathToAdditionalInfo(unitID));
  }
};

TEST_F(DeviceStorage, FriendlyNamesAreUniqueAmongManagedDevices) {
  DeviceLibrary library;
  auto add = [&](quint32 unitID, const QString& name) {
    const XMLDevicePtr device = record(unitID);
    device->setName(name);
    library.addManagedDevice(device);
    return device;
  };
  const XMLDevicePtr first = add(1, QStringLiteral("Forelan 245"));
  const XMLDevicePtr me = record(9);
  EXPECT_EQ(DeviceUtilities::findUnusedFriendlyName(QStringLiteral("Edge"), me.get(), library), QStringLiteral("Edge"));
  // Its own name is no clash.
  EXPECT_EQ(DeviceUtilities::findUnusedFriendlyName(QStringLiteral("Forelan 245"), first.get(), library),
            QStringLiteral("Forelan 245"));
  EXPECT_EQ(DeviceUtilities::findUnusedFriendlyName(QStringLiteral("Forelan 245"), me.get(), library),
            QStringLiteral("Forelan 245 - 1"));
  const XMLDevicePtr second = add(2, QStringLiteral("Forelan 245 - 1"));
  EXPECT_EQ(DeviceUtilities::findUnusedFriendlyName(QStringLiteral("Forelan 245"), me.get(), library),
            QStringLiteral("Forelan 245 - 2"));
  add(3, QStringLiteral("Forelan 245 - 2"));
  second->setName(QStringLiteral("Running"));
  EXPECT_EQ(DeviceUtilities::findUnusedFriendlyName(QStringLiteral("Forelan 245"), me.get(), library),
            QStringLiteral("Forelan 245 - 1"));
  // A numbered proposal that clashes takes the smallest free number, not the next one.
  add(4, QStringLiteral("Forelan 245 - 7"));
  EXPECT_EQ(DeviceUtilities::findUnusedFriendlyName(QStringLiteral("Forelan 245 - 7"), me.get(), library),
            QStringLiteral("Forelan 245 - 1"));
  // Regular-expression characters in the name are taken literally.
  add(5, QStringLiteral("fenix 7.x [pro]+"));
  add(6, QStringLiteral("fenix 7.x [pro]+ - 1"));
  add(7, QStringLiteral("fenix 7yx [pro]+ - 2"));
  EXPECT_EQ(DeviceUtilities::findUnusedFriendlyName(QStringLiteral("fenix 7.x [pro]+"), me.get(), library),
            QStringLiteral("fenix 7.x [pro]+ - 2"));
}

TEST_F(DeviceStorage, AdditionalInformationRoundTripKeepsForeignKeys) {
  const quint32 unit = 4242;
  DeviceUtilities::cacheDirectoryForDevice(unit);
  ASSERT_TRUE(platform::PropertyList::write(DeviceUtilities::pathToAdditionalInfo(unit),
                                            QVariantMap{{"sync_pending_uploads", 3}, {"device_serial_number", "OLD"}}));
  const XMLDevicePtr device = record(unit);
  device->setName(QStringLiteral("Trail"));
  device->setRegistrationEmail(QStringLiteral("me@example.com"));
  device->setAutoBackupEnabled(true);
  device->setLastKinexaSyncDate(1700000000.5);
  device->setManuals({Hyperlink(QStringLiteral("Manual"), QStringLiteral("https://m/1.pdf"))});
  device->setCapabilities(Capabilities(kMarketSegmentOutdoor, true, kMountTypeMassStorage));
  device->setMapStorageLocation(kMapStorageInternal);
  device->setNeedsUpdateTxt(true);
  device->setIsSupportedByKinexa(false);
  device->setLastMapUpdateCheck(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
  device->setHistoricalTransferRate(2500);
  device->setAllowMapAutocheck(false);
  device->setMapCheckInterval(3600);
  DeviceUtilities::saveAdditionalInfo(*device);

  QVariantMap info = stored(unit);
  EXPECT_EQ(info.value("sync_pending_uploads").toInt(), 3);
  EXPECT_FALSE(info.contains(kDeviceSerialNumber));  // none removes the key
  EXPECT_EQ(info.value(kDeviceNeedsUpdateTxt).toInt(), 1);
  EXPECT_EQ(info.value(kDeviceHistoricalMediaTransferRate).toDouble(), 5000.0);  // as read
  EXPECT_FALSE(info.contains(kDeviceDeleteFitnessFiles));

  const XMLDevicePtr loaded = record(unit);
  DeviceUtilities::loadAdditionalInfo(*loaded);
  EXPECT_EQ(loaded->name(), QStringLiteral("Trail"));
  EXPECT_EQ(loaded->registrationEmail(), QStringLiteral("me@example.com"));
  EXPECT_TRUE(loaded->autoBackupEnabled());
  EXPECT_DOUBLE_EQ(loaded->lastKinexaSyncDate(), 1700000000.5);
  EXPECT_EQ(loaded->manuals(), device->manuals());
  EXPECT_EQ(loaded->capabilities(), device->capabilities());
  EXPECT_EQ(loaded->mapStorageLocation(), kMapStorageInternal);
  EXPECT_TRUE(loaded->needsUpdateTxt());
  EXPECT_TRUE(loaded->isSupportedByKinexaSet());
  EXPECT_FALSE(loaded->isSupportedByKinexa());
  EXPECT_EQ(loaded->lastMapUpdateCheck(), device->lastMapUpdateCheck());
  EXPECT_DOUBLE_EQ(loaded->historicalTransferRate(), 2500);
  EXPECT_FALSE(loaded->allowMapAutocheck());
  EXPECT_DOUBLE_EQ(loaded->mapCheckInterval(), 3600);
  EXPECT_FALSE(loaded->deleteFitnessFilesAfterTransfer().has_value());

  // A new device writes only what the servers said.
  auto newDevice = ServiceDeviceInfo::initWithMountedDevice(
      DodozeMountedDevice(4343, 1, 2, QStringLiteral("X"), 0, std::make_shared<FakeMountPoint>(kMountTypeMTP, true),
                          QStringLiteral("006-B1-00"), std::nullopt));
  newDevice->setSerialNumber(QStringLiteral("NEW"));
  DeviceUtilities::saveAdditionalInfo(*newDevice);
  info = stored(4343);
  EXPECT_EQ(info.value(kDeviceSerialNumber).toString(), QStringLiteral("NEW"));
  EXPECT_FALSE(info.contains(kDeviceFriendlyNameKey));
  EXPECT_FALSE(info.contains(kDeviceMapCheckInterval));
}

TEST_F(DeviceStorage, CorruptAdditionalInformationIsKeptAsideBeforeItIsRewritten) {
  const quint32 unit = 4243;
  DeviceUtilities::cacheDirectoryForDevice(unit);
  const QString path = DeviceUtilities::pathToAdditionalInfo(unit);
  const QByteArray corrupt("<plist><dict><key>device_friendly_name</key><string>Tra");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(corrupt);
  file.close();
  const XMLDevicePtr device = record(unit);
  device->setName(QStringLiteral("Trail"));
  DeviceUtilities::saveAdditionalInfo(*device);
  EXPECT_EQ(stored(unit).value(kDeviceFriendlyNameKey).toString(), QStringLiteral("Trail"));
  QFile aside(path + QStringLiteral(".corrupt"));
  ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
  EXPECT_EQ(aside.readAll(), corrupt);
  QDir(QFileInfo(path).absolutePath()).removeRecursively();
}

TEST_F(DeviceStorage, MissingKeysLoadTheirDefaults) {
  const quint32 unit = 77;
  DeviceUtilities::cacheDirectoryForDevice(unit);
  ASSERT_TRUE(platform::PropertyList::write(DeviceUtilities::pathToAdditionalInfo(unit), QVariantMap{}));
  const XMLDevicePtr device = record(unit);
  device->setCapabilities(Capabilities(kMarketSegmentMarine, false, kMountTypeMassStorage));
  DeviceUtilities::loadAdditionalInfo(*device);
  EXPECT_TRUE(device->allowMapAutocheck());
  EXPECT_DOUBLE_EQ(device->mapCheckInterval(), kDefaultMapCheckInterval);
  EXPECT_EQ(device->capabilities()->marketSegment(), kMarketSegmentMarine);  // kept without "market_segment"

  // A file written for a new record holds NO and 0 and loads as such.
  const XMLDevicePtr fresh = record(unit);
  DeviceUtilities::saveAdditionalInfo(*fresh);
  const XMLDevicePtr again = record(unit);
  DeviceUtilities::loadAdditionalInfo(*again);
  EXPECT_FALSE(again->allowMapAutocheck());
  EXPECT_DOUBLE_EQ(again->mapCheckInterval(), 0);

  // A picture left in the folder becomes the image path.
  ostrel::test::writeFile(NonVol::deviceCachePath(unit) + "/device_image.jpg", "jpg");
  const XMLDevicePtr pictured = record(unit);
  DeviceUtilities::loadAdditionalInfo(*pictured);
  EXPECT_EQ(pictured->imagePath(), NonVol::deviceCachePath(unit) + "/device_image.jpg");

  // A folder standing where the file belongs is removed.
  const quint32 odd = 78;
  QDir().mkpath(DeviceUtilities::pathToAdditionalInfo(odd));
  const XMLDevicePtr oddRecord = record(odd);
  DeviceUtilities::loadAdditionalInfo(*oddRecord);
  EXPECT_FALSE(QFileInfo::exists(DeviceUtilities::pathToAdditionalInfo(odd)));
  QDir().mkpath(DeviceUtilities::pathToAdditionalInfo(odd));
  DeviceUtilities::archiveMountPoint(*oddRecord);
  EXPECT_TRUE(QFileInfo(DeviceUtilities::pathToAdditionalInfo(odd)).isFile());
}

TEST_F(DeviceStorage, DescriptionCopiesAndDeviceFolders) {
  const quint32 unit = 500;
  // Other cases of this program may have left device folders of their own: the listing is
  // checked for what this case adds, from a start without its own unit's folder.
  QDir(NonVol::deviceCachePath(unit)).removeRecursively();
  auto listedKeys = [] {
    QList<QVariant> keys;
    for (const auto& directory : DeviceUtilities::deviceDirectories()) keys.append(directory.key);
    return keys;
  };
  const QList<QVariant> keysBefore = listedKeys();
  const XMLDevicePtr away = record(unit, false);
  EXPECT_FALSE(DeviceUtilities::copyDeviceXML(*away));
  EXPECT_FALSE(QFileInfo::exists(DeviceUtilities::pathToDeviceXML(unit)));
  Error error;
  EXPECT_FALSE(DeviceUtilities::copyData("x", NonVol::deviceCachePath(unit) + "/x", *away, &error));

  const XMLDevicePtr device = record(unit, true, QStringLiteral("<Device>1</Device>"));
  EXPECT_TRUE(DeviceUtilities::copyDeviceXML(*device));
  EXPECT_FALSE(DeviceUtilities::copyDeviceXML(*device));  // unchanged
  EXPECT_TRUE(DeviceUtilities::copyDeviceXML(*device, true));
  DeviceUtilities::copyDeviceFIT(*device);
  EXPECT_EQ(ostrel::test::readFile(NonVol::deviceCachePath(unit) + "/Device.FIT"), QByteArray("FIT"));
  // No temporary file is left behind.
  EXPECT_EQ(QDir(NonVol::deviceCachePath(unit)).entryList(QDir::Files | QDir::Hidden).size(), 2);

  const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
  QDir().mkpath(NonVol::deviceCachePath() + "/" + uuid);
  QDir().mkpath(NonVol::deviceCachePath() + "/not-a-device");
  ostrel::test::writeFile(NonVol::deviceCachePath() + "/123", "a file, not a folder");
  QList<QVariant> keys = listedKeys();
  for (const QVariant& key : keysBefore) keys.removeOne(key);
  EXPECT_TRUE(keys.contains(QVariant(quint64(unit))));
  EXPECT_TRUE(keys.contains(QVariant(uuid.toUpper())));
  EXPECT_EQ(keys.size(), 2);
}

TEST_F(DeviceStorage, EphemeralServerInformationIsForgottenEverywhere) {
  for (const quint32 unit : {61u, 62u}) {
    const XMLDevicePtr device = record(unit);
    device->setName(QStringLiteral("Kept %1").arg(unit));
    device->setSerialNumber(QStringLiteral("S%1").arg(unit));
    device->setFaqUrl(QStringLiteral("https://faq"));
    device->setManuals({Hyperlink(QStringLiteral("M"), QStringLiteral("https://m"))});
    device->setUnitDisplayInfoExpiration(QDateTime::currentDateTimeUtc());
    DeviceUtilities::saveAdditionalInfo(*device);
    ostrel::test::writeFile(NonVol::deviceCachePath(unit) + "/device_image.png", "png");
  }
  DeviceUtilities::clearEphemeralDeviceData();
  for (const quint32 unit : {61u, 62u}) {
    const QVariantMap info = stored(unit);
    EXPECT_EQ(info.value(kDeviceFriendlyNameKey).toString(), QStringLiteral("Kept %1").arg(unit));
    for (const QString& key : {kDeviceSerialNumber, kDeviceFaqUrl, kDeviceManuals, kUnitDisplayInfoExpiration}) {
      EXPECT_FALSE(info.contains(key)) << key.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(NonVol::deviceCachePath(unit) + "/device_image.png"));
  }
}

TEST_F(DeviceStorage, DefaultImagesBySegment) {
  const QList<QPair<qint32, QString>> table = {
      {2, "Auto"},     {24, "Auto"},   {3, "Golf"},     {4, "Fitness"},      {6, "Aviation"}, {20, "Aviation"},
      {7, "Marine"},   {14, "OEM"},    {32, "OEM"},     {21, "SmartCollar"}, {30, "Impact"},  {19, "Unknown"},
      {31, "Unknown"}, {0, "Unknown"}, {-4, "Unknown"}, {40, "Unknown"},
  };
  for (const auto& [segment, name] : table) {
    EXPECT_EQ(DeviceUtilities::defaultImageNameForMarketSegment(segment), "DefaultGraphics_" + name) << segment;
  }
  const QString path = DeviceUtilities::getDefaultImagePathForMarketSegment(kMarketSegmentFitness);
  EXPECT_TRUE(path.endsWith("DeviceImages/DefaultGraphics_Fitness.png")) << path.toStdString();
  EXPECT_TRUE(QFileInfo::exists(path));
}

TEST_F(DeviceStorage, ConcurrentWritersOfOneDeviceKeepEachOthersKeys) {
  const quint32 unit = 31;
  const XMLDevicePtr device = record(unit);
  DeviceUtilities::saveAdditionalInfo(*device);
  constexpr int kRounds = 60;
  std::thread settings([&] {
    for (int i = 0; i < kRounds; ++i) {
      const auto lock = DeviceUtilities::lockDevice(unit);
      device->setRegistrationEmail(QStringLiteral("user%1@example.com").arg(i));
      DeviceUtilities::saveAdditionalInfo(*device);
    }
  });
  std::thread mountPoints([&] {
    for (int i = 0; i < kRounds; ++i) DeviceUtilities::archiveMountPoint(*device);
  });
  settings.join();
  mountPoints.join();
  const QVariantMap info = stored(unit);
  EXPECT_EQ(info.value(kDeviceRegistrationEmail).toString(), QStringLiteral("user%1@example.com").arg(kRounds - 1));
  EXPECT_TRUE(info.contains(kDeviceMountPoint));
}

// ---- The library.

TEST_F(DeviceStorage, LibraryKeepsEachUnitInOneCollection) {
  const auto ignoredFile = DeviceLibrary::ignoredDevicesFilePath();
  ASSERT_TRUE(platform::PropertyList::write(ignoredFile, QVariantList{qint64(5), qint64(6)}));
  DeviceLibrary library;
  EXPECT_TRUE(library.ignored(5));

  const XMLDevicePtr managed = record(5);
  library.addManagedDevice(managed);  // lifts the ignore
  EXPECT_FALSE(library.ignored(5));
  EXPECT_EQ(platform::PropertyList::read(ignoredFile).toList(), (QVariantList{qint64(6)}));
  EXPECT_EQ(library.managedDeviceForMountPoint(managed->mountPoint()), managed);
  EXPECT_EQ(library.allManagedDevices().size(), 1);

  auto newDevice = ServiceDeviceInfo::initWithMountedDevice(
      DodozeMountedDevice(5, 1, 2, QStringLiteral("X"), 0, std::make_shared<FakeMountPoint>(kMountTypeMTP, true),
                          QStringLiteral("006-B1-00"), std::nullopt));
  library.addUnmanagedDevice(newDevice);
  EXPECT_EQ(library.managedDeviceForUnitID(5), nullptr);
  EXPECT_EQ(library.anyDeviceForUnitID(5), newDevice);
  library.addManagedDevice(managed);
  EXPECT_EQ(library.unmanagedDeviceForUnitID(5), nullptr);

  library.dissociateManagedDevice(managed->mountPoint());
  EXPECT_EQ(library.managedDeviceForUnitID(5), managed);
  EXPECT_EQ(library.managedDeviceForMountPoint(managed->mountPoint()), nullptr);
  EXPECT_EQ(library.allManagedDevices().size(), 1);

  // A device without a mount point leaves no entry at all.
  ModelValues values;
  values.unitID = 5;
  const XMLDevicePtr mountless = XMLDevice::initWithDevice(makeModel(values));
  mountless->setMountPoint(nullptr);
  library.addManagedDevice(mountless);
  EXPECT_EQ(library.anyDeviceForUnitID(5), nullptr);

  // Ignoring twice writes once; clearing a unit that is not ignored does not write.
  library.ignoreDevice(8);
  const QDateTime written = QFileInfo(ignoredFile).lastModified();
  QFile::remove(ignoredFile);
  library.ignoreDevice(8);
  library.clear(42);
  EXPECT_FALSE(QFileInfo::exists(ignoredFile));
  EXPECT_TRUE(written.isValid());
  library.clearIgnoredDevices();
  EXPECT_EQ(platform::PropertyList::read(ignoredFile).toList(), QVariantList());
  DeviceLibrary reread;
  EXPECT_TRUE(reread.ignoredDevices().isEmpty());
}

}  // namespace
