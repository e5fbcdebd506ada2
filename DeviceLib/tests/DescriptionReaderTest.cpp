// The description-file reader over fixture documents, the writer's round trip, and the reader
// factory over device folders.
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceDataTypes/TDXmlGenerator.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceDataTypes/XMLReader.h"
#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceTestSupport.h"
#include "platform/Log.h"
#include "tests/support/BlockedDeviceReads.h"
#include "tools/devices/SampleDevice.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>

namespace {

using ostrel::test::writeFile;

const char kFullDescription[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Device xmlns="http://www.dodoze.com/xmlschemas/DodozeDevice/v2"
        xmlns:dtlx="http://www.dodoze.com/xmlschemas/DataTypeLocationExtension/v1">
  <Model>
    <PartNumber>006-B1234-00</PartNumber>
    <SoftwareVersion>450</SoftwareVersion>
    <Description>Roadlark 255W</Description>
  </Model>
  <DisplayName>My Roadlark</DisplayName>
  <Id>4294967297</Id>
  <MassStorageMode>
    <DataType>
      <Name>FIT_TYPE_4</Name>
      <File>
        <Specification><Identifier>FIT</Identifier><Documentation>ignored.xsd</Documentation></Specification>
        <Location><Path>Dodoze/Activities</Path><BaseName>act</BaseName><FileExtension>.fit</FileExtension></Location>
        <TransferDirection>OutputFromUnit</TransferDirection>
      </File>
      <File>
        <Location><Path>Dodoze/NewFiles</Path><FileExtension>.</FileExtension></Location>
        <TransferDirection>InputToUnit</TransferDirection>
      </File>
      <Extensions>
        <WorkoutLimits xmlns="http://www.dodoze.com/xmlschemas/FitnessDeviceLimits/v1">
          <MaxWorkouts>50</MaxWorkouts><MaxUnscheduledWorkouts>20</MaxUnscheduledWorkouts>
        </WorkoutLimits>
        <Empty/>
      </Extensions>
    </DataType>
    <DataType>
      <Name>CustomMaps</Name>
      <File>
        <Location>
          <Path>Dodoze/CustomMaps</Path><FileExtension>kmz</FileExtension>
          <Extensions>
            <dtlx:DataTypeLocationExtension><dtlx:ExternalPath>Dodoze/CustomMaps</dtlx:ExternalPath></dtlx:DataTypeLocationExtension>
            <dtlx:SupportsBackup/>
          </Extensions>
        </Location>
        <TransferDirection>InputOutput</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>Backups</Name>
      <File>
        <Location><Path>Dodoze/Backup</Path>
          <Extensions><dtlx:SupportsBackup/><dtlx:SupportsBackup/></Extensions>
        </Location>
        <TransferDirection>Sideways</TransferDirection>
      </File>
    </DataType>
    <DataType>
      <Name>NMaps</Name>
      <File><Location><Path>Map</Path><FileExtension>img</FileExtension></Location><TransferDirection>InputToUnit</TransferDirection></File>
    </DataType>
    <DataType>
      <Name>MEDIA_TRACK</Name>
      <File><Location><Path>Music</Path></Location><TransferDirection>InputToUnit</TransferDirection></File>
    </DataType>
    <DataType>
      <Name>MEDIA_PODCAST</Name>
      <File><Location><Path>Podcasts</Path></Location><TransferDirection>OutputFromUnit</TransferDirection></File>
    </DataType>
    <DataType>
      <Name>NMaps</Name>
      <File><Location><Path>Map2</Path><FileExtension>img</FileExtension></Location><TransferDirection>InputToUnit</TransferDirection></File>
    </DataType>
    <DataType><File><Location><Path>Nameless</Path></Location></File></DataType>
    <UpdateFile>
      <PartNumber>006-B1234-00</PartNumber><Path>Dodoze/RemoteSW</Path><FileName>GUPDATE.GCD</FileName>
      <Version><Major>4</Major><Minor>50</Minor></Version><Description>Main</Description>
    </UpdateFile>
    <UpdateFile>
      <PartNumber>006-B1234-00</PartNumber><Path>Dodoze/RemoteSW</Path><FileName>GUPDATE2.GCD</FileName>
      <Version><Major>4</Major><Minor>x</Minor></Version>
    </UpdateFile>
    <UpdateFile><PartNumber>006-B9999-00</PartNumber><Version><Major>1</Major><Minor>2</Minor></Version></UpdateFile>
  </MassStorageMode>
  <Extensions>
    <DeviceExtension xmlns="http://www.dodoze.com/xmlschemas/DeviceExtension/v1">
      <ActiveItem><Name>Voice</Name><Location><BaseName></BaseName></Location></ActiveItem>
      <ActiveItem><Name>Voice</Name><Location><BaseName>Jill</BaseName></Location></ActiveItem>
      <ActiveItem><Name>Keyboard</Name><Location><BaseName>QWERTY</BaseName></Location></ActiveItem>
      <Ifix>-123456789012</Ifix>
      <EjectAfterFirmwareTransfer>Yes</EjectAfterFirmwareTransfer>
    </DeviceExtension>
    <LanguageExtension xmlns="http://www.dodoze.com/xmlschemas/Language/v1">
      <Language></Language><Language>Deutsch</Language>
    </LanguageExtension>
    <OEMDeviceExtension>
      <Volumes>
        <Volume name="Internal Card" free_space="1000" permissions="3"/>
        <Volume NAME="SD card" FREE_SPACE="2000"/>
        <Volume name="tdxml"/>
        <Volume name="other" permissions="x"/>
      </Volumes>
    </OEMDeviceExtension>
    <TrafficExtension><SupportsTraffic>  +true</SupportsTraffic></TrafficExtension>
    <LTEExtension><SupportsLTE>0</SupportsLTE><IMEI>356938035643809</IMEI></LTEExtension>
    <SupportedDeviceLanguages><Language>EN</Language><Language>Fr</Language></SupportedDeviceLanguages>
    <RegisterExtension><UnitId>3900000001</UnitId><UnitId>12abc</UnitId><QMV>A1B2</QMV></RegisterExtension>
    <ZantrioAppExt>
      <MaxApps>15</MaxApps>
      <VmVersion><VmVersion>3.1.4</VmVersion></VmVersion>
      <AppSpace>1048576</AppSpace>
      <Apps>
        <App><MediaCacheSize>100</MediaCacheSize><MediaCacheSize>999</MediaCacheSize></App>
        <App><Other>1</Other></App>
        <App><MediaCacheSize>23</MediaCacheSize></App>
      </Apps>
    </ZantrioAppExt>
    <StorageLocationsExtension>
      <Location name="Map" umsid="SD Card Reader" mtpid="0x20001" supportedformat="FAT32" minsize="1000"/>
      <Location NAME="Internal" MAXSIZE="64000000000"/>
      <Location umsid="no name"/>
    </StorageLocationsExtension>
    <SupportedToolsExtension><Tool name="DashcamPlayer" supported="true"/><Tool name="Other"/><Tool supported="1"/></SupportedToolsExtension>
    <SpaceLimits><CanDelete>TRUE</CanDelete></SpaceLimits>
    <MediaStorageDesc/>
    <ReservedSpace>5000</ReservedSpace>
    <UpdatesToInstallLocations>
      <Update><Location>SD</Location><PartNumbers><PartNumber>006-D1</PartNumber><PartNumber>006-D2</PartNumber></PartNumbers></Update>
      <Update><Location></Location><PartNumbers><PartNumber>006-D3</PartNumber></PartNumbers></Update>
      <Update><Location>Internal</Location><PartNumbers><PartNumber>006-D2</PartNumber></PartNumbers></Update>
    </UpdatesToInstallLocations>
  </Extensions>
</Device>
)";

const char kMinimalDescription[] = R"(<?xml version="1.0"?>
<Device xmlns="http://www.dodoze.com/xmlschemas/DodozeDevice/v2"
        xmlns:loc="http://www.dodoze.com/xmlschemas/DataTypeLocationExtension/v1">
  <Model><PartNumber>006-B0001-00</PartNumber><SoftwareVersion>100</SoftwareVersion><Description>Plain</Description></Model>
  <Id>7</Id>
  <MassStorageMode>
    <DataType><Name>Tracks</Name>
      <File><Location><Path>Dodoze/GPX</Path><FileExtension>gpx</FileExtension>
        <Extensions><loc:DataTypeLocationExtension><loc:ExternalPath>X</loc:ExternalPath></loc:DataTypeLocationExtension></Extensions>
      </Location></File>
    </DataType>
  </MassStorageMode>
</Device>
)";

std::shared_ptr<XMLReader> reader(const char* text, qint32 mountType = kMountTypeMassStorage) {
  Error error;
  auto xml = DeviceXmlDocument::parse(QByteArray(text), &error);
  EXPECT_TRUE(xml) << error.message().toStdString();
  return XMLReader::readerWithXML(xml, std::nullopt, mountType);
}

TEST(DescriptionReader, IdentityAndSoftwareRows) {
  auto r = reader(kFullDescription);
  quint32 unitID = 0;
  quint16 manufacturer = 9, product = 9;
  QString model, display, part, version;
  ASSERT_TRUE(r->getUnitID(&unitID, nullptr));
  EXPECT_EQ(unitID, 1u);  // 4294967297 cut to 32 bits
  EXPECT_TRUE(r->getManufacturerID(&manufacturer, nullptr));
  EXPECT_TRUE(r->getDeviceType(&product, nullptr));
  EXPECT_EQ(manufacturer, 0);  // no FIT data
  EXPECT_EQ(product, 0);
  EXPECT_TRUE(r->getModel(&model, nullptr));
  EXPECT_TRUE(r->getDisplayName(&display, nullptr));
  EXPECT_TRUE(r->getSoftwarePartNumber(&part, nullptr));
  EXPECT_TRUE(r->getSoftwareVersion(&version, nullptr));
  EXPECT_EQ(model, QStringLiteral("Roadlark 255W"));
  EXPECT_EQ(display, QStringLiteral("My Roadlark"));
  EXPECT_EQ(part, QStringLiteral("006-B1234-00"));
  EXPECT_EQ(version, QStringLiteral("450"));
  std::optional<QByteArray> fit = QByteArray("x");
  EXPECT_TRUE(r->getDeviceFIT(&fit, nullptr));
  EXPECT_FALSE(fit.has_value());
  EXPECT_FALSE(r->getDeviceFIT(nullptr, nullptr));
  QString text;
  EXPECT_TRUE(r->getDodozeDeviceXML(&text, nullptr));
  EXPECT_TRUE(text.contains(QStringLiteral("<Description>Roadlark 255W</Description>")));
  EXPECT_TRUE(text.contains(QStringLiteral("xmlns=\"http://www.dodoze.com/xmlschemas/DodozeDevice/v2\"")));
}

TEST(DescriptionReader, DataTypesFollowTheFileRules) {
  auto r = reader(kFullDescription);
  DataTypesByName types;
  ASSERT_TRUE(r->getSupportedDataTypes(&types, nullptr));
  EXPECT_EQ(types.keys(),
            (QStringList{"Backups", "CustomMaps", "FIT_TYPE_4", "MEDIA_PODCAST", "MEDIA_TRACK", "NMaps"}));

  const QList<DeviceDataType> activities = types.value("FIT_TYPE_4").files();
  ASSERT_EQ(activities.size(), 2);
  EXPECT_EQ(activities[0].filePath(), QStringLiteral("Dodoze/Activities"));
  EXPECT_EQ(activities[0].fileBase(), QStringLiteral("act"));
  EXPECT_EQ(activities[0].fileExtension(), QStringLiteral("fit"));
  EXPECT_EQ(activities[0].specID(), QStringLiteral("FIT"));
  EXPECT_TRUE(activities[0].specSchema().isEmpty());
  EXPECT_EQ(activities[0].transferDirection(), kTransferDirectionOutput);
  EXPECT_EQ(activities[1].fileExtension(), QStringLiteral("."));
  EXPECT_EQ(activities[1].transferDirection(), kTransferDirectionInput);
  EXPECT_EQ(
      types.value("FIT_TYPE_4").extensions(),
      (QMap<QString, ExtensionItems>{{"WorkoutLimits", {{"MaxWorkouts", "50"}, {"MaxUnscheduledWorkouts", "20"}}}}));

  const DeviceDataType custom = types.value("CustomMaps").files().first();
  EXPECT_TRUE(custom.supportsDTLXExtension());
  EXPECT_EQ(custom.sdFilePath(), QStringLiteral("Dodoze/CustomMaps"));
  EXPECT_TRUE(custom.supportsBackup());
  EXPECT_EQ(custom.transferDirection(), kTransferDirectionInputOutput);

  const DeviceDataType backups = types.value("Backups").files().first();
  EXPECT_FALSE(backups.supportsBackup());  // present twice
  EXPECT_EQ(backups.transferDirection(), kTransferDirectionUnknown);
  EXPECT_TRUE(backups.sdFilePath().isEmpty());

  // The later NMaps wins; without an external path its SD path is its file path.
  const DeviceDataType maps = types.value("NMaps").files().first();
  EXPECT_EQ(maps.filePath(), QStringLiteral("Map2"));
  EXPECT_EQ(maps.sdFilePath(), QStringLiteral("Map2"));

  UpdateFilesByPart updates;
  ASSERT_TRUE(r->getUpdateFiles(&updates, nullptr));
  ASSERT_EQ(updates.value("006-B1234-00").size(), 2);
  const UpdateFile first = updates.value("006-B1234-00").first();
  EXPECT_EQ(first.filePath(), QStringLiteral("Dodoze/RemoteSW"));
  EXPECT_EQ(first.fileName(), QStringLiteral("GUPDATE.GCD"));
  EXPECT_EQ(first.combinedVersion(), 450u);
  EXPECT_TRUE(first.fileDescription().isEmpty());
  EXPECT_EQ(updates.value("006-B1234-00")[1].versionMinor(), 0u);  // "x" reads as 0
  EXPECT_EQ(updates.value("006-B9999-00").first().combinedVersion(), 102u);
}

TEST(DescriptionReader, AntFsPathsAreTheTypeNames) {
  auto r = reader(kFullDescription, kMountTypeAntFS);
  DataTypesByName types;
  r->getSupportedDataTypes(&types, nullptr);
  for (const auto& container : types) {
    for (const auto& file : container.files()) {
      EXPECT_EQ(file.filePath(), container.name());
      EXPECT_TRUE(file.fileExtension().isEmpty());
    }
  }
}

TEST(DescriptionReader, FeatureExtensionRows) {
  auto r = reader(kFullDescription);
  QString voice, keyboard, language;
  EXPECT_TRUE(r->getActiveVoice(&voice, nullptr));
  EXPECT_EQ(voice, QStringLiteral("Jill"));
  EXPECT_TRUE(r->getActiveKeyboard(&keyboard, nullptr));
  EXPECT_EQ(keyboard, QStringLiteral("QWERTY"));
  EXPECT_TRUE(r->getActiveLanguage(&language, nullptr));  // an extension in a namespace of its own
  EXPECT_EQ(language, QStringLiteral("Deutsch"));
  qint64 fix = 0;
  EXPECT_TRUE(r->getFirstFix(&fix, nullptr));
  EXPECT_EQ(fix, -123456789012);

  const auto volumes = r->getAOEMVolumes(nullptr);
  ASSERT_TRUE(volumes.has_value());
  EXPECT_EQ(*volumes, (QList<AOEMVolume>{AOEMVolume(1000, 3, 1), AOEMVolume(2000, 0, 2), AOEMVolume(0, 0, 3),
                                         AOEMVolume(0, 0, 0)}));
  EXPECT_TRUE(r->getSupportsTraffic(nullptr));
  EXPECT_FALSE(r->getSupportsCellularData(nullptr));
  EXPECT_EQ(r->getIMEI(nullptr), QStringLiteral("356938035643809"));
  EXPECT_EQ(r->getSupportedLanguages(nullptr), QStringList({"en", "fr"}));
  const auto network = r->getDeviceNetwork(nullptr);
  ASSERT_TRUE(network.has_value());
  EXPECT_EQ(network->unitIds(), (QList<qint64>{3900000001, 12}));
  EXPECT_EQ(network->qmvEncodingStrings(), QStringList{"A1B2"});

  quint32 maxApps = 0;
  quint64 appSpace = 0;
  EXPECT_TRUE(r->getMaxInstallApps(&maxApps, nullptr));
  EXPECT_EQ(maxApps, 15u);
  EXPECT_EQ(r->getZantrioVersion(nullptr), QStringLiteral("3.1.4"));
  EXPECT_TRUE(r->getAppsDiskSpace(&appSpace, nullptr));
  EXPECT_EQ(appSpace, 1048576u);
  EXPECT_EQ(r->getMediaAppsCacheSize(), 123u);

  const auto storageSlots = r->getExternalStorageLocations(nullptr);
  ASSERT_TRUE(storageSlots.has_value());
  EXPECT_EQ(storageSlots->keys(), (QStringList{"Internal", "Map"}));
  EXPECT_EQ(storageSlots->value("Map"),
            ExternalStorageLocation("Map", "SD Card Reader", "0x20001", "FAT32", 1000, 32000000000));
  EXPECT_EQ(storageSlots->value("Internal").maxSize(), 64000000000);

  EXPECT_EQ(r->getSupportedTools(),
            (QList<SupportedTool>{SupportedTool("DashcamPlayer", true), SupportedTool("Other", false)}));
  bool canDelete = false, eject = false, wifi = true;
  EXPECT_TRUE(r->getCanDeleteTDXMLOnUpdates(&canDelete, nullptr));
  EXPECT_TRUE(canDelete);
  EXPECT_TRUE(r->supportsEjectAfterFirmwareTransfer(&eject, nullptr));
  EXPECT_TRUE(eject);
  EXPECT_TRUE(r->getWifiVerificationSupported(&wifi, nullptr));
  EXPECT_FALSE(wifi);
  qint64 battery = 9;
  EXPECT_FALSE(r->getBatteryStatus(&battery, nullptr));
  EXPECT_EQ(battery, 0);

  const QString untouched = QStringLiteral("keep");
  EXPECT_TRUE(r->getMediaVolumeLabel(untouched, nullptr));
  EXPECT_TRUE(r->getTrackPath(untouched, nullptr));
  EXPECT_FALSE(r->getPodcastPath(untouched, nullptr));  // output only
  EXPECT_FALSE(r->getAudiobookPath(untouched, nullptr));
  EXPECT_EQ(r->getReservedSpace(), 5000u);
  EXPECT_EQ(r->getUpdatesToInstallLocations(), (QMap<QString, QString>{{"006-D1", "SD"}, {"006-D2", "Internal"}}));
}

TEST(DescriptionReader, MissingValuesAnswerTheirDefaults) {
  auto r = reader(kMinimalDescription);
  DataTypesByName types;
  r->getSupportedDataTypes(&types, nullptr);
  // "dtlx" bound to another prefix: the location extension is not seen.
  EXPECT_FALSE(types.value("Tracks").files().first().supportsDTLXExtension());
  EXPECT_TRUE(types.value("Tracks").files().first().sdFilePath().isEmpty());

  UpdateFilesByPart updates;
  EXPECT_FALSE(r->getUpdateFiles(&updates, nullptr));
  quint32 maxApps = 9;
  quint64 appSpace = 9;
  EXPECT_FALSE(r->getMaxInstallApps(&maxApps, nullptr));
  EXPECT_EQ(maxApps, 0u);
  EXPECT_FALSE(r->getAppsDiskSpace(&appSpace, nullptr));
  EXPECT_EQ(appSpace, 0u);
  EXPECT_EQ(r->getZantrioVersion(nullptr), QStringLiteral(""));
  EXPECT_FALSE(r->getZantrioVersion(nullptr).isNull());
  bool canDelete = true, eject = true;
  EXPECT_FALSE(r->getCanDeleteTDXMLOnUpdates(&canDelete, nullptr));
  EXPECT_TRUE(canDelete);  // untouched
  EXPECT_TRUE(r->supportsEjectAfterFirmwareTransfer(&eject, nullptr));
  EXPECT_FALSE(eject);
  QString text;
  EXPECT_FALSE(r->getActiveLanguage(&text, nullptr));
  EXPECT_FALSE(r->getDisplayName(&text, nullptr));
  EXPECT_FALSE(r->getAOEMVolumes(nullptr).has_value());
  EXPECT_FALSE(r->getDeviceNetwork(nullptr).has_value());
  EXPECT_FALSE(r->getSupportedTools().has_value());
  EXPECT_FALSE(r->getUpdatesToInstallLocations().has_value());
  EXPECT_EQ(r->getMediaAppsCacheSize(), 0u);
  EXPECT_EQ(r->getReservedSpace(), 0u);
  EXPECT_TRUE(r->getIMEI(nullptr).isNull());
}

TEST(DescriptionReader, RefusesDocumentsWithEntitiesAndNoDocument) {
  const QByteArray withEntity = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x \"y\">]><Device><Id>&x;</Id></Device>";
  EXPECT_FALSE(DeviceXmlDocument::parse(withEntity));
  EXPECT_EQ(XMLReader::readerWithXML(nullptr, std::nullopt, 0), nullptr);
}

TEST(DescriptionWriter, RoundTripThroughTheReader) {
  const auto xml = DeviceXmlDocument::parse(sample_device::descriptionXml());
  ASSERT_TRUE(xml);
  auto r = XMLReader::readerWithXML(xml, std::nullopt, kMountTypeMassStorage);
  quint32 unitID = 0;
  QString model, version, part;
  r->getUnitID(&unitID, nullptr);
  r->getModel(&model, nullptr);
  r->getSoftwareVersion(&version, nullptr);
  r->getSoftwarePartNumber(&part, nullptr);
  EXPECT_EQ(unitID, sample_device::kUnitId);
  EXPECT_EQ(model, sample_device::kModel);
  EXPECT_EQ(version, sample_device::kSoftwareVersion);
  EXPECT_EQ(part, sample_device::kPartNumber);
  DataTypesByName types;
  r->getSupportedDataTypes(&types, nullptr);
  EXPECT_EQ(types, sample_device::dataTypes());
  UpdateFilesByPart updates;
  ASSERT_TRUE(r->getUpdateFiles(&updates, nullptr));
  ASSERT_EQ(updates.keys(), sample_device::updateFiles().keys());
  for (const QString& key : updates.keys()) {
    const UpdateFile read = updates.value(key).first();  // a copy: value() hands back a temporary list
    EXPECT_EQ(read.combinedVersion(), sample_device::updateFiles().value(key).first().combinedVersion());
    EXPECT_TRUE(read.filePath().isEmpty());
    EXPECT_TRUE(read.fileName().isEmpty());
  }
}

TEST(DescriptionWriter, WritesOnlyWhatIsThereAndNothingWithoutUpdates) {
  ValueDeviceReader r;
  r.unitID = 5;
  r.model = QStringLiteral("M & M");
  r.softwarePartNumber = QStringLiteral("P");
  r.softwareVersion = QStringLiteral("100");
  DataTypeContainer empty(QStringLiteral("Empty"));
  DataTypeContainer blank(QStringLiteral("Blank"));
  blank.setFiles({DeviceDataType()});
  r.dataTypes = DataTypesByName{{"Empty", empty}, {"Blank", blank}};
  EXPECT_TRUE(TDXmlGenerator::generateXmlFromDeviceReader(r).isNull());  // no update files

  UpdateFile a, b;
  a.setPartNumber("P");
  a.setFilePath("x");
  a.setVersionMajor(1);
  b.setPartNumber("P");
  b.setVersionMajor(9);
  r.updateFiles = UpdateFilesByPart{{"P", {a, b}}};
  DodozeModeInventory inventory;
  DodozeModeMemoryRegion region;
  region.regionId = 14;
  region.setCombinedVersion(250);
  region.isRemovable = true;
  inventory.memoryRegions = {region};
  const QString text = TDXmlGenerator::generateXmlFromDeviceReader(r, &inventory, true);
  EXPECT_TRUE(text.contains("<Description>M &amp; M</Description>"));
  EXPECT_TRUE(text.contains("<DataType><Name>Blank</Name></DataType>"));  // a file with nothing in it is left out
  EXPECT_TRUE(text.contains(
      "<UpdateFile><PartNumber>P</PartNumber><Version><Major>1</Major><Minor>0</Minor></Version></UpdateFile>"));
  EXPECT_EQ(text.count("<UpdateFile>"), 1);
  EXPECT_TRUE(
      text.contains("<MemoryRegion><Id>14</Id><Version><Major>2</Major><Minor>50</Minor></Version><IsRemovable>true</"
                    "IsRemovable></MemoryRegion>"));
  EXPECT_LT(text.indexOf("<DodozeMode>"), text.indexOf("<TrunnelExt"));
  EXPECT_TRUE(text.contains("<HR>T</HR>"));
  EXPECT_TRUE(TDXmlGenerator::generateXmlFromDeviceReader(r, &inventory).indexOf("<DodozeMode>") > 0);
  DodozeModeInventory none;
  EXPECT_FALSE(TDXmlGenerator::generateXmlFromDeviceReader(r, &none).contains("DodozeMode"));
}

TEST(SampleDevice, CommittedFolderIsWhatTheWritersProduce) {
  const QString folder = sample_device::sourceFolder(ostrel::test::sourceDir());
  EXPECT_EQ(ostrel::test::readFile(folder + "/Dodoze/DodozeDevice.xml"), sample_device::descriptionXml());
  EXPECT_EQ(ostrel::test::readFile(folder + "/Dodoze/Device.fit"), sample_device::deviceFit());
  const QString second =
      ostrel::test::sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kSecondFolderName;
  EXPECT_EQ(ostrel::test::readFile(second + "/Dodoze/DodozeDevice.xml"), sample_device::secondDescriptionXml());
  EXPECT_EQ(ostrel::test::readFile(second + "/Dodoze/Device.fit"), sample_device::deviceFit());
  const QString music = sample_device::musicSourceFolder(ostrel::test::sourceDir());
  EXPECT_EQ(ostrel::test::readFile(music + "/Dodoze/DodozeDevice.xml"), sample_device::musicDescriptionXml());
  EXPECT_EQ(ostrel::test::readFile(music + "/Dodoze/Device.fit"), sample_device::deviceFit());
  const QString wifi = ostrel::test::sourceDir() + QStringLiteral("/tools/devices/") + sample_device::kWifiFolderName;
  EXPECT_EQ(ostrel::test::readFile(wifi + "/Dodoze/DodozeDevice.xml"), sample_device::wifiDescriptionXml());
}

class ReaderFactoryTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString volume() const { return dir.path() + "/VOL"; }
  MountPointPtr mountPoint() const { return MassStorageMountPoint::create(QUrl::fromLocalFile(volume())); }
};

TEST_F(ReaderFactoryTest, FindsTheDescriptionWithoutRegardToCaseAndReadsTheFitFile) {
  writeFile(volume() + "/DODOZE/dodozedevice.XML", sample_device::descriptionXml());
  writeFile(volume() + "/DODOZE/DEVICE.FIT", sample_device::deviceFit());
  StandardReaderFactory factory;
  auto r = factory.readerForMountPoint(mountPoint(), nullptr);
  ASSERT_NE(r, nullptr);
  std::optional<QByteArray> fit;
  r->getDeviceFIT(&fit, nullptr);
  EXPECT_EQ(fit, sample_device::deviceFit());
  quint16 product = 0;
  r->getDeviceType(&product, nullptr);
  EXPECT_EQ(product, sample_device::kProduct);

  // FIT data given by the caller replaces the device's own.
  auto given = factory.readerForMountPoint(mountPoint(), QByteArray("not fit"), nullptr);
  given->getDeviceFIT(&fit, nullptr);
  EXPECT_EQ(fit, QByteArray("not fit"));
}

TEST_F(ReaderFactoryTest, ADescriptionPathOutsideTheVolumeIsRefused) {
  QByteArray xml = sample_device::descriptionXml();
  xml.replace("<Path>Dodoze</Path><BaseName>Device</BaseName>", "<Path>../outside</Path><BaseName>Device</BaseName>");
  writeFile(volume() + "/Dodoze/DodozeDevice.xml", xml);
  writeFile(dir.path() + "/outside/Device.fit", sample_device::deviceFit());
  auto r = StandardReaderFactory().readerForMountPoint(mountPoint(), nullptr);
  ASSERT_NE(r, nullptr);
  std::optional<QByteArray> fit = QByteArray("x");
  r->getDeviceFIT(&fit, nullptr);
  EXPECT_FALSE(fit.has_value());
}

TEST_F(ReaderFactoryTest, NoReaderWithoutDescriptionOrVolumeOrKnownKind) {
  StandardReaderFactory factory;
  EXPECT_EQ(factory.readerForMountPoint(mountPoint(), nullptr), nullptr);
  EXPECT_EQ(factory.readerForMountPoint(std::make_shared<MassStorageMountPoint>(), nullptr), nullptr);
  Error error;
  EXPECT_EQ(factory.readerForMountPoint(std::make_shared<USBDodozeModeMountPoint>(), &error), nullptr);
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorNotSupported));
}

TEST_F(ReaderFactoryTest, AMalformedDescriptionIsReportedAsMalformedNotMissing) {
  QByteArray xml = sample_device::descriptionXml();
  xml.replace("<Path>Dodoze</Path>", "<Path>Dod&#0;oze</Path>");
  writeFile(volume() + "/Dodoze/DodozeDevice.xml", xml);
  std::ostringstream captured;
  auto previous = dlog::logger();
  dlog::setLogger(
      std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
  EXPECT_EQ(StandardReaderFactory().readerForMountPoint(mountPoint(), nullptr), nullptr);
  dlog::setLogger(previous);
  EXPECT_NE(captured.str().find("is malformed"), std::string::npos) << captured.str();
  EXPECT_EQ(captured.str().find("Could not find"), std::string::npos) << captured.str();
}

TEST_F(ReaderFactoryTest, TheFilesOfAVolumeThatStoppedAnsweringEndAtTheTimeLimit) {
  writeFile(volume() + "/Dodoze/DodozeDevice.xml", sample_device::descriptionXml());
  writeFile(volume() + "/Dodoze/Device.fit", sample_device::deviceFit());
  writeFile(volume() + "/DodozeDevice.bin", "card bytes");
  StandardReaderFactory factory;
  {
    // The FIT file does not answer: the device is described without it.
    ostrel::test::BlockedDeviceReads stuck([](const QString& path) { return path.endsWith("/Device.fit"); });
    auto r = factory.readerForMountPoint(mountPoint(), nullptr);
    ASSERT_NE(r, nullptr);
    std::optional<QByteArray> fit = QByteArray("x");
    r->getDeviceFIT(&fit, nullptr);
    EXPECT_FALSE(fit.has_value());
    EXPECT_EQ(stuck.held(), 1);
  }
  // Neither the description nor a card's file answers: no reader, no card bytes.
  ostrel::test::BlockedDeviceReads stuck([](const QString&) { return true; });
  EXPECT_EQ(factory.readerForMountPoint(mountPoint(), nullptr), nullptr);
  EXPECT_EQ(DodozeSdCardReader(std::make_shared<DodozeSdMountPoint>(QUrl::fromLocalFile(volume()))).cardBytes(),
            std::nullopt);
  EXPECT_EQ(stuck.held(), 2);
}

TEST_F(ReaderFactoryTest, MapCardReaderNeedsACardFile) {
  QDir().mkpath(volume());
  auto mountPoint = std::make_shared<DodozeSdMountPoint>(QUrl::fromLocalFile(volume()));
  DodozeSdCardReader card(mountPoint);
  quint64 type = 0;
  QString key;
  QDir().mkpath(volume() + "/DodozeDevice.bin");  // a folder is no card file
  EXPECT_FALSE(card.getDodozeSdCardType(&type, nullptr));
  EXPECT_FALSE(DodozeMountedSdCard::initWithReader(card, mountPoint).has_value());
  QDir(volume() + "/DodozeDevice.bin").removeRecursively();
  writeFile(volume() + "/DodozeDevice.bin", "card bytes");
  ASSERT_TRUE(card.getDodozeSdCardDictKey(&key, nullptr));
  EXPECT_EQ(key, volume() + "/DodozeDevice.bin");
  const auto identity = DodozeMountedSdCard::initWithReader(card, mountPoint);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(identity->sdCardType(), 1u);
  EXPECT_EQ(identity->getUpdatableSdCardBytes(), QByteArray("card bytes"));
  quint16 manufacturer = 0;
  EXPECT_TRUE(card.getManufacturerID(&manufacturer, nullptr));
  EXPECT_EQ(manufacturer, 0xFFFF);
}

}  // namespace
