#pragma once
// What kind of device a device is: its market segment, its mount type and the regional-map
// family flag, and every feature rule over them. Rules that also look at a device take any
// device value with the properties they name (ClientDevice in the user-interface program, the
// device record in the service).

#include "ipc-coder/IPCCoder.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Market segments (see stringFromMarketSegment for the names).
enum MarketSegment : qint32 {
  kMarketSegmentUnspecified = 0,
  kMarketSegmentUnknown = 1,
  kMarketSegmentAutomotive = 2,
  kMarketSegmentGolf = 3,
  kMarketSegmentFitness = 4,
  kMarketSegmentOutdoor = 5,
  kMarketSegmentAviation = 6,
  kMarketSegmentMarine = 7,
  kMarketSegmentWellness = 8,
  kMarketSegmentKenwood = 9,
  kMarketSegmentOutdoorWithKinexa = 10,
  kMarketSegmentSmartband = 12,
  kMarketSegmentActionCamera = 13,
  kMarketSegmentHondaBeans = 14,
  kMarketSegmentGolfAccessory = 15,
  kMarketSegmentBikeAccessory = 16,
  kMarketSegmentWiFiScale = 17,
  kMarketSegmentToyota = 18,
  kMarketSegmentBrisco = 19,
  kMarketSegmentAviationFitness = 20,
  kMarketSegmentSmartCollar = 21,
  kMarketSegmentMirthelRV = 22,
  kMarketSegmentTrunnelmove = 23,
  kMarketSegmentAutomotiveWorldWide = 24,
  kMarketSegmentCarmax = 25,
  kMarketSegmentHomdaBrindle = 26,
  kMarketSegmentAoemCtp = 27,
  kMarketSegmentAoemRhb = 28,
  kMarketSegmentDuzora = 29,
  kMarketSegmentBaseballSensor = 30,
  kMarketSegmentWebUpdater = 31,
  kMarketSegmentAoemVito = 32,
  kMarketSegmentKidSmartwatch = 33,
};

// How a device is attached.
enum MountType : qint32 {
  kMountTypeMassStorage = 0,
  kMountTypeDodozeModeUSB = 1,
  kMountTypeDodozeModeANT = 2,
  kMountTypeAntFS = 3,
  kMountTypeMTP = 4,
  kMountTypeSDCard = 5,
};

// Card slot kinds and map storage locations of a device.
enum ExternalMediaType : qint32 {
  kExternalMediaUnknown = 0,
  kExternalMediaNone = 1,
  kExternalMediaSD = 2,
  kExternalMediaMicroSD = 3
};
enum MapStorageLocation : qint32 {
  kMapStorageUnspecified = 0,
  kMapStorageUnknown = 1,
  kMapStorageInternal = 2,
  kMapStorageRemovableMedia = 3,
};

// The names of the enumerations, or "Error: bad <Enumeration>".
QString stringFromMarketSegment(qint32 segment);
QString stringFromExternalMediaType(qint32 type);
QString stringFromMapStorageLocation(qint32 location);

class Capabilities {
 public:
  static constexpr char kClassName[] = "Capabilities";

  Capabilities() = default;
  Capabilities(qint32 marketSegment, bool isBrindle, qint32 mountType)
      : mMarketSegment(marketSegment), mMountType(mountType), mIsBrindle(isBrindle) {}

  qint32 marketSegment() const { return mMarketSegment; }
  qint32 mountType() const { return mMountType; }
  bool isBrindle() const { return mIsBrindle; }

  // Rules over the three fields.
  bool canDeleteFilesForUpdates() const { return seg({3}); }
  bool consumesSoftwareUpdates() const { return seg({4, 20}); }
  bool hasLeftoverUpdateFiles() const { return mMountType == kMountTypeMassStorage && !seg({2, 24}); }
  bool hasSlowerTransferEstimations() const { return seg({4, 20, 3, 15}); }
  bool hasRestartHint() const { return !seg({16}); }
  bool isAnt() const { return mount({2, 3}); }
  bool isKinexaOptional() const { return !seg({4, 20, 12, 8, 23, 15, 17}); }
  bool isDodozeMode() const { return mount({1, 2}); }
  bool isMarine() const { return seg({7}); }
  bool isUnspecified() const { return seg({0}); }
  bool isUnknown() const { return seg({1}); }
  bool isLegacyDevice() const { return mountType() == kMountTypeDodozeModeUSB && !seg({4, 20}); }
  bool isTrunnelfit() const { return seg({8}); }
  bool isAntActivityTracker() const { return isAnt() && seg({8, 23}); }
  bool isTrunnelsmart() const { return seg({12}); }
  bool isWifiScale() const { return seg({17}); }
  bool isVozaruvoAOEM() const { return seg({27, 28}); }
  bool requiresRestartOnSoftwareUpdate() const { return seg({3, 4, 20}); }
  bool requiresUserAttention() const { return seg({2, 3, 15, 16, 24}); }
  bool supportsAutoOemUpdates() const { return seg({9, 14, 18, 22, 25, 26, 29, 32}); }
  bool supportsAviationDatabaseUpdates() const { return seg({20, 6}); }
  bool supportsKinexa() const { return seg({4, 20, 8, 23, 12, 10, 17}); }
  bool supportsKinexaProfile() const { return seg({12, 8, 23, 15, 17}); }
  bool supportsFennickUpdates() const { return seg({3}); }
  bool supportsFirmwareOnFirstSync() const { return seg({8, 23, 12, 17}) || (seg({4, 20}) && !isAnt()); }
  bool supportsHandedness() const { return seg({15}); }
  bool supportsMarketingEmails() const { return !isAoem(); }
  bool supportsProxyFolder() const { return isAnt() && !seg({8, 23}); }
  bool supportsTransferCalculation() const { return !mount({1, 2, 3}) && !seg({12, 8, 23}); }
  bool supportsUserSettings() const { return !seg({15}); }
  bool supportsUpdates() const { return !seg({17}); }
  bool supportsOptionalUpdates() const { return supportsUpdates() && !seg({14, 18, 22, 25, 26, 27, 28, 29, 32}); }
  bool supportsWorldWideCoverage() const { return seg({24}); }
  bool supportsFirmwareOnlyUpdates() const { return isVozaruvoAOEM() || seg({33}); }
  bool supportsMapUpdateEmailNotifications() const { return seg({14, 26, 32}); }
  bool isAoem() const { return seg({9, 14, 18, 22, 25, 26, 27, 28, 29, 32}); }
  bool isAutomotivePND() const { return seg({2, 24}); }
  bool usesWebUpdater() const { return seg({31}); }
  bool isRegistrationSupported() const { return !seg({33}); }
  bool supportsDlcPurchases() const { return !seg({33}); }

  // Rules that also look at a device.
  template <typename Device>
  static bool listsDataType(const Device& device, const QString& name) {
    return device.nameToDataTypes().contains(name);
  }
  template <typename Device>
  bool supportsMusicManagement(const Device& d) const {
    return listsDataType(d, QStringLiteral("MEDIA_TRACK"));
  }
  template <typename Device>
  bool supportsGolfScorecards(const Device& d) const {
    return listsDataType(d, QStringLiteral("GOLF_SCORECARD")) || seg({3});
  }
  template <typename Device>
  bool supportsActivityTracking(const Device& d) const {
    return listsDataType(d, QStringLiteral("FIT_TYPE_32"));
  }
  template <typename Device>
  bool supportsDriveLogs(const Device& d) const {
    return listsDataType(d, QStringLiteral("DriveLog"));
  }
  // The first "DashcamPlayer" tool decides; without one, the "DashCamVideos" data type.
  template <typename Device>
  bool supportsDashVideo(const Device& d) const {
    for (const auto& tool : d.supportedTools()) {
      if (tool.name() == QLatin1String("DashcamPlayer")) return tool.isSupported();
    }
    return listsDataType(d, QStringLiteral("DashCamVideos"));
  }
  template <typename Device>
  bool supportsSafetyCamera(const Device& d) const {
    return listsDataType(d, QStringLiteral("Safety_Cameras_PROM_Provider_1"));
  }
  template <typename Device>
  bool supportsWellnessProfile(const Device& d) const {
    return (supportsActivityTracking(d) && !seg({4, 20})) || seg({15});
  }
  template <typename Device>
  bool isStandaloneDashCam(const Device& d) const {
    return supportsDashVideo(d) && (d.supportedDLCCategories() & 1) == 0;
  }
  template <typename Device>
  bool hasIntegratedDashCam(const Device& d) const {
    return supportsDashVideo(d) && (d.supportedDLCCategories() & 1) != 0;
  }
  template <typename Device>
  bool supportsTrueUp(const Device& d) const {
    return listsDataType(d, QStringLiteral("FIT_TYPE_39"));
  }
  template <typename Device>
  bool supportsBackupAndTransfer(const Device& d) const {
    if (seg({2, 24, 6})) return true;
    for (const auto& container : d.nameToDataTypes()) {
      if (container.anySupportBackup()) return true;
    }
    return false;
  }
  template <typename Device>
  bool supportsXmlRepair(const Device& d) const {
    if (isAnt() || isDodozeMode()) return false;
    if (isAoem() || seg({24})) return true;
    const auto& files = d.partToUpdateFiles();
    for (const QString& partNumber : xmlRepairPartNumbers()) {
      auto it = files.constFind(partNumber);
      if (it != files.constEnd() && !it->isEmpty()) return true;
    }
    return false;
  }
  template <typename Device>
  bool supportsMtkEphemeris(const Device& d) const {
    return listsDataType(d, QStringLiteral("EphemerisT1"));
  }
  template <typename Device>
  bool supportsSonyEphemeris(const Device& d) const {
    return listsDataType(d, QStringLiteral("EphemerisSony"));
  }
  template <typename Device>
  bool supportsCellularDataSetup(const Device& d) const {
    return d.supportsCellularData() && !d.IMEI().isEmpty();
  }
  template <typename Device>
  bool supportsOptionalMaps(const Device& d) const {
    return listsDataType(d, QStringLiteral("PreProgrammedNamedMaps"));
  }
  template <typename Device>
  bool supportsZantrioGlances(const Device& d) const {
    return zantrioVersionSupportsGlances(d.zantrioVersion());
  }
  static bool zantrioVersionSupportsGlances(const QString& version);

  // The software part numbers of the devices whose description file may be repaired (a
  // configuration of the maker's devices; empty unless set).
  static QSet<QString> xmlRepairPartNumbers();
  static void setXmlRepairPartNumbers(const QSet<QString>& partNumbers);

  bool operator==(const Capabilities&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInt(s.mMarketSegment);
    c.codeInt(s.mMountType);
    c.codeBool(s.mIsBrindle);
  }
  CODED_RECORD_FROM_FIELDS(Capabilities)

 private:
  bool seg(std::initializer_list<qint32> segments) const {
    for (qint32 s : segments) {
      if (s == mMarketSegment) return true;
    }
    return false;
  }
  bool mount(std::initializer_list<qint32> types) const {
    for (qint32 t : types) {
      if (t == mMountType) return true;
    }
    return false;
  }

  qint32 mMarketSegment = kMarketSegmentUnspecified;
  qint32 mMountType = kMountTypeMassStorage;
  bool mIsBrindle = false;
};
