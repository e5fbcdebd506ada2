#include "core/device/Capabilities.h"
#include "core/device/ClientDevice.h"
#include "core/device/SoftwareVersion.h"
#include "core/tests/RecordFixtures.h"

#include <gtest/gtest.h>

using namespace fixtures;

namespace {

// Segment × mount-type rules: each row names a capability and the cases that must hold.
TEST(Capabilities, SegmentAndMountRules) {
  struct Case {
    const char* rule;
    qint32 segment;
    qint32 mount;
    bool expected;
    bool (Capabilities::*test)() const;
  };
  const QList<Case> cases{
      {"leftover files: mass storage automotive", 2, kMountTypeMassStorage, false,
       &Capabilities::hasLeftoverUpdateFiles},
      {"leftover files: mass storage worldwide", 24, kMountTypeMassStorage, false,
       &Capabilities::hasLeftoverUpdateFiles},
      {"leftover files: mass storage fitness", 4, kMountTypeMassStorage, true, &Capabilities::hasLeftoverUpdateFiles},
      {"leftover files: packet protocol", 4, kMountTypeDodozeModeUSB, false, &Capabilities::hasLeftoverUpdateFiles},
      {"AOEM 27 is AOEM", 27, 0, true, &Capabilities::isAoem},
      {"AOEM 27 no auto OEM updates", 27, 0, false, &Capabilities::supportsAutoOemUpdates},
      {"AOEM 27 firmware only", 27, 0, true, &Capabilities::supportsFirmwareOnlyUpdates},
      {"segment 9 auto OEM updates", 9, 0, true, &Capabilities::supportsAutoOemUpdates},
      {"segment 9 optional updates", 9, 0, true, &Capabilities::supportsOptionalUpdates},
      {"segment 14 auto OEM updates", 14, 0, true, &Capabilities::supportsAutoOemUpdates},
      {"segment 14 no optional updates", 14, 0, false, &Capabilities::supportsOptionalUpdates},
      {"segment 17 no updates", 17, 0, false, &Capabilities::supportsUpdates},
      {"segment 17 no optional updates", 17, 0, false, &Capabilities::supportsOptionalUpdates},
      {"fitness over ANT-FS: no firmware on first sync", 4, kMountTypeAntFS, false,
       &Capabilities::supportsFirmwareOnFirstSync},
      {"fitness over mass storage: firmware on first sync", 4, kMountTypeMassStorage, true,
       &Capabilities::supportsFirmwareOnFirstSync},
      {"wellness over ANT: activity tracker", 8, kMountTypeDodozeModeANT, true, &Capabilities::isAntActivityTracker},
      {"wellness over ANT: no proxy folder", 8, kMountTypeDodozeModeANT, false, &Capabilities::supportsProxyFolder},
      {"fitness over ANT: proxy folder", 4, kMountTypeAntFS, true, &Capabilities::supportsProxyFolder},
      {"fitness over USB: no proxy folder", 4, kMountTypeMassStorage, false, &Capabilities::supportsProxyFolder},
      {"legacy: packet protocol outdoor", 5, kMountTypeDodozeModeUSB, true, &Capabilities::isLegacyDevice},
      {"legacy: packet protocol fitness", 4, kMountTypeDodozeModeUSB, false, &Capabilities::isLegacyDevice},
      {"transfer calculation: MTP outdoor", 5, kMountTypeMTP, true, &Capabilities::supportsTransferCalculation},
      {"transfer calculation: ANT outdoor", 5, kMountTypeAntFS, false, &Capabilities::supportsTransferCalculation},
      {"transfer calculation: smartband", 12, kMountTypeMTP, false, &Capabilities::supportsTransferCalculation},
      {"packet protocol over ANT", 0, kMountTypeDodozeModeANT, true, &Capabilities::isDodozeMode},
      {"marketing mails not for AOEM", 32, 0, false, &Capabilities::supportsMarketingEmails},
      {"kid watch: no registration", 33, 0, false, &Capabilities::isRegistrationSupported},
      {"kid watch: no content purchases", 33, 0, false, &Capabilities::supportsDlcPurchases},
      {"fitness service optional outdoors", 5, 0, true, &Capabilities::isKinexaOptional},
      {"fitness service needed for wellness", 8, 0, false, &Capabilities::isKinexaOptional},
      {"restart hint except bike accessories", 16, 0, false, &Capabilities::hasRestartHint},
  };
  for (const Case& c : cases) {
    const Capabilities caps(c.segment, false, c.mount);
    EXPECT_EQ((caps.*c.test)(), c.expected) << c.rule;
  }
}

TEST(Capabilities, RulesThatReadTheDevice) {
  ClientDevice::Fields f;
  f.capabilities = Capabilities(kMarketSegmentGolf, false, kMountTypeMassStorage);
  const Capabilities golf = *f.capabilities;
  EXPECT_TRUE(golf.supportsGolfScorecards(ClientDevice(f)));

  // The first "DashcamPlayer" tool decides over the data type.
  f.nameToDataTypes = dataTypes({container(QStringLiteral("DashCamVideos"))});
  f.supportedTools = {SupportedTool(QStringLiteral("DashcamPlayer"), false),
                      SupportedTool(QStringLiteral("DashcamPlayer"), true)};
  EXPECT_FALSE(golf.supportsDashVideo(ClientDevice(f)));
  f.supportedTools = {SupportedTool(QStringLiteral("Other"), false)};
  EXPECT_TRUE(golf.supportsDashVideo(ClientDevice(f)));
  EXPECT_TRUE(golf.isStandaloneDashCam(ClientDevice(f)));

  struct Glance {
    const char* version;
    bool expected;
  };
  for (const Glance& g : {Glance{"4.0.1", true}, Glance{"3.2.0", false}, Glance{"10.0.0", false}, Glance{"", false},
                          Glance{"x9", false}}) {
    f.zantrioVersion = QString::fromLatin1(g.version);
    EXPECT_EQ(golf.supportsZantrioGlances(ClientDevice(f)), g.expected) << g.version;
  }

  f.supportsCellularData = true;
  f.IMEI = QString();
  EXPECT_FALSE(golf.supportsCellularDataSetup(ClientDevice(f)));
  f.IMEI = QStringLiteral("1");
  EXPECT_TRUE(golf.supportsCellularDataSetup(ClientDevice(f)));

  // XML repair: automotive OEM or worldwide devices that are neither ANT nor packet protocol.
  EXPECT_TRUE(Capabilities(9, false, kMountTypeMassStorage).supportsXmlRepair(ClientDevice(f)));
  EXPECT_FALSE(Capabilities(9, false, kMountTypeDodozeModeUSB).supportsXmlRepair(ClientDevice(f)));
  EXPECT_FALSE(Capabilities(4, false, kMountTypeMassStorage).supportsXmlRepair(ClientDevice(f)));

  EXPECT_FALSE(Capabilities(4, false, 0).supportsBackupAndTransfer(ClientDevice(f)));
  f.nameToDataTypes = dataTypes({container(QStringLiteral("FIT_TYPE_4"), {dataType(QStringLiteral("fit"), 3, true)})});
  EXPECT_TRUE(Capabilities(4, false, 0).supportsBackupAndTransfer(ClientDevice(f)));
}

TEST(Capabilities, EnumerationNames) {
  EXPECT_EQ(stringFromMarketSegment(27), QStringLiteral("AOEM-CTP"));
  EXPECT_EQ(stringFromMarketSegment(32), QStringLiteral("AOEM-VITO"));
  for (qint32 bad : {11, 30, 31, 33, -1, 34})
    EXPECT_EQ(stringFromMarketSegment(bad), QStringLiteral("Error: bad MarketSegment"));
  EXPECT_EQ(stringFromExternalMediaType(3), QStringLiteral("MicroSD"));
  EXPECT_EQ(stringFromExternalMediaType(4), QStringLiteral("Error: bad ExternalMediaType"));
  EXPECT_EQ(stringFromMapStorageLocation(3), QStringLiteral("RemovableMedia"));
  EXPECT_EQ(stringFromMapStorageLocation(9), QStringLiteral("Error: bad MapStorageLocation"));
}

ClientDevice deviceWith(qint32 segment, std::initializer_list<const char*> types,
                        qint32 mount = kMountTypeMassStorage) {
  ClientDevice::Fields f;
  f.capabilities = Capabilities(segment, false, mount);
  f.mountType = mount;
  for (const char* name : types)
    f.nameToDataTypes.insert(QString::fromLatin1(name), container(QString::fromLatin1(name)));
  return ClientDevice(f);
}

TEST(ClientDevice, DerivedRules) {
  struct Version {
    QString text;
    const char* formatted;
  };
  for (const Version& v : {Version{QStringLiteral("1234"), "12.34"}, Version{QStringLiteral("370"), "3.70"},
                           Version{QStringLiteral("37"), "37"}, Version{QString(), "0.0"}}) {
    ClientDevice::Fields f;
    f.softwareVersion = v.text;
    EXPECT_EQ(ClientDevice(f).formattedSoftwareVersion(), QString::fromLatin1(v.formatted));
  }
  // Counted as the update files count them, whichever way the version is written.
  for (const auto& [text, hundredths] :
       {std::pair{"300", 300.0}, {"1234", 1234.0}, {"3.00", 300.0}, {"4.20", 420.0}, {"3.999", 400.0}, {"37", 3700.0}})
    EXPECT_EQ(software_version::hundredths(QString::fromLatin1(text)), hundredths) << text;

  EXPECT_FALSE(deviceWith(33, {"WiFiConfiguration", "ZantrioWatchApps"}).isWifiDevice());
  EXPECT_FALSE(deviceWith(33, {"WiFiConfiguration", "ZantrioWatchApps"}).supportsZantrioApps());
  EXPECT_TRUE(deviceWith(4, {"WiFiConfiguration", "ZantrioWidgets"}).isWifiDevice());
  EXPECT_TRUE(deviceWith(4, {"ZantrioWidgets"}).supportsZantrioApps());

  EXPECT_EQ(deviceWith(2, {"Voices", "Safety_Cameras_PROM_Provider_1"}).supportedDLCCategories(), 3);
  EXPECT_EQ(deviceWith(4, {"Safety_Cameras_PROM_Provider_1"}).supportedDLCCategories(), 2);
  EXPECT_EQ(deviceWith(6, {}).supportedDLCCategories(), 0);
  EXPECT_EQ(deviceWith(6, {"Vehicle"}).supportedDLCCategories(), 1);

  const QList<std::pair<qint32, bool>> restart{{kMountTypeMassStorage, true},
                                               {kMountTypeMTP, true},
                                               {kMountTypeDodozeModeUSB, false},
                                               {kMountTypeDodozeModeANT, false},
                                               {kMountTypeAntFS, false}};
  for (const auto& [mount, expected] : restart) EXPECT_EQ(deviceWith(4, {}, mount).canRestart(), expected) << mount;

  QStringList asr = deviceWith(2, {"ASR2", "Voices", "OSPOI_ASR"}).asrDataTypes();
  asr.sort();
  EXPECT_EQ(asr, (QStringList{"ASR2", "OSPOI_ASR"}));
}

TEST(ClientDevice, MediaFileTypesAndBackup) {
  ClientDevice::Fields f;
  f.capabilities = Capabilities(kMarketSegmentFitness, false, kMountTypeMTP);
  f.nameToDataTypes = dataTypes({container(QStringLiteral("MEDIA_TRACK"),
                                           {dataType(QStringLiteral("mp3"), 2), dataType(QStringLiteral("m4a"), 2)}),
                                 container(QStringLiteral("MEDIA_PODCAST"), {dataType(QStringLiteral("mp3"), 2)})});
  auto types = ClientDevice(f).supportedMediaFileTypes();
  ASSERT_TRUE(types.has_value());
  types->sort();
  EXPECT_EQ(*types, (QStringList{"m4a", "mp3"}));
  f.nameToDataTypes.remove(QStringLiteral("MEDIA_TRACK"));
  EXPECT_FALSE(ClientDevice(f).supportedMediaFileTypes().has_value());

  f.capabilities = Capabilities(kMarketSegmentAutomotive, false, 0);
  f.softwarePartNumber = QStringLiteral("006-B0001-00");
  EXPECT_TRUE(ClientDevice(f).isBackupFeatureAvailable());
  ClientDevice::setBackupExcludedPartNumbers({QStringLiteral("006-B0001-00")});
  EXPECT_FALSE(ClientDevice(f).isBackupFeatureAvailable());
  ClientDevice::setBackupExcludedPartNumbers({});
}

TEST(ClientDevice, OemValuesFromTheDescriptionFile) {
  ClientDevice::Fields f;
  f.dodozeDeviceXML = QStringLiteral(
      R"(<Device xmlns="http://www.dodoze.example/xmlschemas/DeviceV2"><Model/><Extensions>)"
      R"(<OEMDeviceExtension xmlns="http://oem.example"><VinNumber>WVWZZZ1JZXW000001</VinNumber>)"
      R"(<CreationTimeUTC>2024-01-02T03:04:05Z</CreationTimeUTC></OEMDeviceExtension></Extensions></Device>)");
  EXPECT_EQ(ClientDevice(f).getVinNumber(), QStringLiteral("WVWZZZ1JZXW000001"));
  EXPECT_EQ(ClientDevice(f).getXMLCreationTime(), QStringLiteral("2024-01-02T03:04:05Z"));
  EXPECT_TRUE(ClientDevice(f).getNode(QStringLiteral("Missing")).isNull());
  f.dodozeDeviceXML = QStringLiteral("<Device><Extensions/></Device>");
  EXPECT_TRUE(ClientDevice(f).getVinNumber().isNull());
  f.dodozeDeviceXML = QStringLiteral("not xml");
  EXPECT_TRUE(ClientDevice(f).getVinNumber().isNull());
}

TEST(ClientDevice, BuiltFromADeviceRecord) {
  // A service-side record: the coded properties plus some a ClientDevice does not carry.
  struct ServiceRecord : ClientDevice {
    using ClientDevice::ClientDevice;
    QString activeVoice() const { return QStringLiteral("Anna"); }
  };
  const ServiceRecord record(fullDeviceFields());
  const ClientDevice device = ClientDevice::fromDevice(record, kMountTypeDodozeModeANT, false, QString());
  ClientDevice::Fields expected = fullDeviceFields();
  expected.mountType = kMountTypeDodozeModeANT;
  expected.connected = false;
  expected.internalVolume = QString();
  EXPECT_EQ(device.fields(), expected);
  EXPECT_TRUE(device.activeVoice().isEmpty());
  EXPECT_EQ(device.debugDescription(), QStringLiteral("ClientDevice [3456789012] [Trailrunner 945] [Connected: NO]"));
}

TEST(DeviceRecords, SummariesAndStorage) {
  EXPECT_FALSE(DeviceStorageInfo(50, 100, 100, 0, true).hasSdCardInserted());
  EXPECT_TRUE(DeviceStorageInfo(50, 100, 0, 8, false).hasSdCardInserted());

  const ClientDeviceInfo card =
      ClientDeviceInfo::fromCardInfo(12, QStringLiteral("Chart card"), QStringLiteral("https://img.example/c.png"),
                                     {{QString::fromLatin1(kDodozeDeviceInfoSerialNumberKey), QStringLiteral("SN")}});
  ASSERT_TRUE(card.capabilities().has_value());
  EXPECT_EQ(card.capabilities()->marketSegment(), kMarketSegmentUnspecified);
  EXPECT_EQ(card.capabilities()->mountType(), kMountTypeMassStorage);
  EXPECT_EQ(card.serialNumber(), QStringLiteral("SN"));
  EXPECT_EQ(card.model(), QStringLiteral("Chart card"));

  ClientDevice::Fields f;
  f.unitID = 3;
  f.model = QStringLiteral("Plotter");
  f.imagePath = QStringLiteral("/nonexistent/picture.png");
  const NetworkDeviceInfo missing =
      NetworkDeviceInfo::fromClientDeviceInfo(ClientDeviceInfo::fromDeviceInfo(ClientDevice(f), 0, true));
  EXPECT_EQ(missing.unitId(), 3u);
  EXPECT_TRUE(missing.imageData().isNull());
}

}  // namespace
