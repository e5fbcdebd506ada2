#pragma once
// Small records about devices: a light device summary, linked units, server information about
// them, unsupported devices, free and total space, the answer to a remount, named links and one
// backup of a device's files.

#include "core/device/Capabilities.h"
#include "ipc-coder/IPCCoder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

// A named link; a link made without a name shows its address as name.
class Hyperlink {
 public:
  static constexpr char kClassName[] = "Hyperlink";

  Hyperlink() = default;
  Hyperlink(const QString& name, const QString& url) : mName(name.isNull() ? url : name), mUrl(url) {}

  const QString& name() const { return mName; }
  const QString& url() const { return mUrl; }

  bool operator==(const Hyperlink&) const = default;

  void encodeWithCoder(Coder& coder) const {
    coder.encodeString(mName);
    coder.encodeString(mUrl);
  }
  static Hyperlink initWithCoder(Decoder& decoder) {
    const QString name = decoder.decodeString();
    const QString url = decoder.decodeString();
    return Hyperlink(name, url);
  }

 private:
  QString mName;
  QString mUrl;
};

// The units linked with a device, as its description file lists them.
class DeviceNetwork {
 public:
  static constexpr char kClassName[] = "DeviceNetwork";

  DeviceNetwork() = default;
  DeviceNetwork(QVariantList unitIds, QStringList qmvEncodingStrings)
      : mUnitIds(std::move(unitIds)), mQmvEncodingStrings(std::move(qmvEncodingStrings)) {}

  // Numbers.
  const QVariantList& unitIds() const { return mUnitIds; }
  const QStringList& qmvEncodingStrings() const { return mQmvEncodingStrings; }

  bool operator==(const DeviceNetwork&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeArray(s.mUnitIds);
    c.codeStringArray(s.mQmvEncodingStrings);
  }
  CODED_RECORD_FROM_FIELDS(DeviceNetwork)

 private:
  QVariantList mUnitIds;
  QStringList mQmvEncodingStrings;
};

class ClientDeviceInfo;

// Server information about a linked unit.
class NetworkDeviceInfo {
 public:
  static constexpr char kClassName[] = "NetworkDeviceInfo";

  NetworkDeviceInfo() = default;
  NetworkDeviceInfo(quint32 unitId, QString model, QByteArray imageData)
      : mUnitId(unitId), mModel(std::move(model)), mImageData(std::move(imageData)) {}
  // Unit id and model of the summary, and the bytes of the picture at its image path (none
  // when the file cannot be read).
  static NetworkDeviceInfo fromClientDeviceInfo(const ClientDeviceInfo& info);

  quint32 unitId() const { return mUnitId; }
  const QString& model() const { return mModel; }
  const QByteArray& imageData() const { return mImageData; }

  bool operator==(const NetworkDeviceInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitId);
    c.codeString(s.mModel);
    c.codeData(s.mImageData);
  }
  CODED_RECORD_FROM_FIELDS(NetworkDeviceInfo)

 private:
  quint32 mUnitId = 0;
  QString mModel;
  QByteArray mImageData;
};

class UnsupportedDevice {
 public:
  static constexpr char kClassName[] = "UnsupportedDevice";

  UnsupportedDevice() = default;
  UnsupportedDevice(QVariant deviceID, quint32 deviceType)
      : mDeviceID(std::move(deviceID)), mUnsupportedDeviceType(deviceType) {}

  // The operating system's identifier of the USB device (a number).
  const QVariant& deviceID() const { return mDeviceID; }
  quint32 unsupportedDeviceType() const { return mUnsupportedDeviceType; }

  bool operator==(const UnsupportedDevice&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeObject(s.mDeviceID);
    c.codeUnsignedInteger(s.mUnsupportedDeviceType);
  }
  CODED_RECORD_FROM_FIELDS(UnsupportedDevice)

 private:
  QVariant mDeviceID;
  quint32 mUnsupportedDeviceType = 0;
};

// Free and total bytes of internal storage, card and media area.
class DeviceStorageInfo {
 public:
  static constexpr char kClassName[] = "DeviceStorageInfo";

  DeviceStorageInfo() = default;
  DeviceStorageInfo(quint64 internalSpace, quint64 internalTotal, quint64 sdSpace, quint64 sdTotal, bool sdWritable,
                    quint64 mediaSpace = 0, quint64 mediaTotal = 0, quint64 mediaSpaceUsed = 0)
      : mInternalFreeSpace(internalSpace),
        mInternalTotalSpace(internalTotal),
        mSdFreeSpace(sdSpace),
        mSdTotalSpace(sdTotal),
        mIsSdCardWritable(sdWritable),
        mMediaFreeSpace(mediaSpace),
        mMediaTotalSpace(mediaTotal),
        mMediaSpaceUsed(mediaSpaceUsed) {}

  quint64 internalFreeSpace() const { return mInternalFreeSpace; }
  quint64 internalTotalSpace() const { return mInternalTotalSpace; }
  quint64 sdFreeSpace() const { return mSdFreeSpace; }
  quint64 sdTotalSpace() const { return mSdTotalSpace; }
  bool isSdCardWritable() const { return mIsSdCardWritable; }
  quint64 mediaFreeSpace() const { return mMediaFreeSpace; }
  quint64 mediaTotalSpace() const { return mMediaTotalSpace; }
  quint64 mediaSpaceUsed() const { return mMediaSpaceUsed; }
  bool hasSdCardInserted() const { return mSdTotalSpace != 0; }

  bool operator==(const DeviceStorageInfo&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUnsignedInteger(s.mInternalFreeSpace);
    c.codeUnsignedInteger(s.mInternalTotalSpace);
    c.codeUnsignedInteger(s.mSdFreeSpace);
    c.codeUnsignedInteger(s.mSdTotalSpace);
    c.codeBool(s.mIsSdCardWritable);
    c.codeUnsignedInteger(s.mMediaFreeSpace);
    c.codeUnsignedInteger(s.mMediaTotalSpace);
    c.codeUnsignedInteger(s.mMediaSpaceUsed);
  }
  CODED_RECORD_FROM_FIELDS(DeviceStorageInfo)

 private:
  quint64 mInternalFreeSpace = 0;
  quint64 mInternalTotalSpace = 0;
  quint64 mSdFreeSpace = 0;
  quint64 mSdTotalSpace = 0;
  bool mIsSdCardWritable = false;
  quint64 mMediaFreeSpace = 0;
  quint64 mMediaTotalSpace = 0;
  quint64 mMediaSpaceUsed = 0;
};

class RemountDeviceResponse {
 public:
  static constexpr char kClassName[] = "RemountDeviceResponse";

  RemountDeviceResponse() = default;
  RemountDeviceResponse(bool success, bool supportsRemount, bool attached)
      : mSuccess(success), mSupportsRemount(supportsRemount), mAttached(attached) {}

  bool success() const { return mSuccess; }
  bool supportsRemount() const { return mSupportsRemount; }
  bool attached() const { return mAttached; }

  bool operator==(const RemountDeviceResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeBool(s.mSuccess);
    c.codeBool(s.mSupportsRemount);
    c.codeBool(s.mAttached);
  }
  CODED_RECORD_FROM_FIELDS(RemountDeviceResponse)

 private:
  bool mSuccess = false;
  bool mSupportsRemount = false;
  bool mAttached = false;
};

// One backup of a device's files: when, where on the computer and which files.
class ImmutableBackup {
 public:
  static constexpr char kClassName[] = "ImmutableBackup";

  ImmutableBackup() = default;
  ImmutableBackup(QDateTime date, QString basePath, QStringList files)
      : mDate(std::move(date)), mBackupDirectory(std::move(basePath)), mFiles(std::move(files)) {}

  const QDateTime& date() const { return mDate; }
  const QString& backupDirectory() const { return mBackupDirectory; }
  const QStringList& files() const { return mFiles; }
  QString description() const;

  bool operator==(const ImmutableBackup&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeDate(s.mDate);
    c.codeString(s.mBackupDirectory);
    c.codeStringArray(s.mFiles);
  }
  CODED_RECORD_FROM_FIELDS(ImmutableBackup)

 private:
  QDateTime mDate;
  QString mBackupDirectory;
  QStringList mFiles;
};

// Keys of a chart card's additional information.
inline constexpr char kDodozeDeviceInfoMarketSegmentKey[] = "DodozeDeviceInfoMarketSegment";
inline constexpr char kDodozeDeviceInfoSerialNumberKey[] = "DodozeDeviceInfoSerialNumber";

// A light device summary for lists and for devices that are only known.
class ClientDeviceInfo {
 public:
  static constexpr char kClassName[] = "ClientDeviceInfo";

  ClientDeviceInfo() = default;

  // From any summary with the identifier and downloaded-data properties, and the mount
  // point's type and connection state.
  template <typename Summary>
  static ClientDeviceInfo fromDeviceInfo(const Summary& info, qint32 mountType, bool connected);
  // A chart card: unit id, name and picture address of the card, the market segment and serial
  // number from its additional information.
  static ClientDeviceInfo fromCardInfo(quint32 unitID, const QString& name, const QString& graphicUrl,
                                       const QVariantMap& additionalInfo);

  quint32 unitID() const { return mUnitID; }
  quint16 deviceType() const { return mDeviceType; }
  quint16 manufacturerID() const { return mManufacturerID; }
  const QString& model() const { return mModel; }
  qint32 mountType() const { return mMountType; }
  bool connected() const { return mConnected; }
  const QString& serialNumber() const { return mSerialNumber; }
  const QString& imagePath() const { return mImagePath; }
  qint32 externalMediaType() const { return mExternalMediaType; }
  qint32 mapStorageLocation() const { return mMapStorageLocation; }
  const QList<Hyperlink>& manuals() const { return mManuals; }
  const QString& faqUrl() const { return mFaqUrl; }
  bool isSupportedByKinexa() const { return mIsSupportedByKinexa; }
  bool isSupportedByKinexaSet() const { return mIsSupportedByKinexaSet; }
  bool needsUpdateTxt() const { return mNeedsUpdateTxt; }
  qint32 pairingStatus() const { return mPairingStatus; }
  const QString& softwarePartNumber() const { return mSoftwarePartNumber; }
  const std::optional<DeviceNetwork>& deviceNetwork() const { return mDeviceNetwork; }
  const std::optional<Capabilities>& capabilities() const { return mCapabilities; }
  // Not coded.
  const QString& imageUrl() const { return mImageUrl; }
  bool isDualFitnessWellness() const { return mIsDualFitnessWellness; }
  const QDateTime& unitDisplayInfoExpiration() const { return mUnitDisplayInfoExpiration; }

  // Equality over the coded fields.
  friend bool operator==(const ClientDeviceInfo& a, const ClientDeviceInfo& b) {
    return encodedRecord(a) == encodedRecord(b);
  }

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.mUnitID);
    c.codeUInt16(s.mDeviceType);
    c.codeUInt16(s.mManufacturerID);
    c.codeString(s.mModel);
    c.codeInt(s.mMountType);
    c.codeBool(s.mConnected);
    c.codeString(s.mSerialNumber);
    c.codeString(s.mImagePath);
    c.codeInt(s.mExternalMediaType);
    c.codeInt(s.mMapStorageLocation);
    c.codeRecordArray(s.mManuals);
    c.codeString(s.mFaqUrl);
    c.codeBool(s.mIsSupportedByKinexa);
    c.codeBool(s.mIsSupportedByKinexaSet);
    c.codeBool(s.mNeedsUpdateTxt);
    c.codeInt(s.mPairingStatus);
    c.codeString(s.mSoftwarePartNumber);
    c.codeOptionalRecord(s.mDeviceNetwork);
    c.codeOptionalRecord(s.mCapabilities);
  }
  CODED_RECORD_FROM_FIELDS(ClientDeviceInfo)

 private:
  quint32 mUnitID = 0;
  quint16 mDeviceType = 0;
  quint16 mManufacturerID = 0;
  QString mModel;
  qint32 mMountType = kMountTypeMassStorage;
  bool mConnected = false;
  QString mSerialNumber;
  QString mImagePath;
  qint32 mExternalMediaType = kExternalMediaUnknown;
  qint32 mMapStorageLocation = kMapStorageUnspecified;
  QList<Hyperlink> mManuals;
  QString mFaqUrl;
  bool mIsSupportedByKinexa = false;
  bool mIsSupportedByKinexaSet = false;
  bool mNeedsUpdateTxt = false;
  qint32 mPairingStatus = 0;
  QString mSoftwarePartNumber;
  std::optional<DeviceNetwork> mDeviceNetwork;
  std::optional<Capabilities> mCapabilities;
  QString mImageUrl;
  bool mIsDualFitnessWellness = false;
  QDateTime mUnitDisplayInfoExpiration;
};

template <typename Summary>
ClientDeviceInfo ClientDeviceInfo::fromDeviceInfo(const Summary& info, qint32 mountType, bool connected) {
  ClientDeviceInfo out;
  out.mUnitID = info.unitID();
  out.mDeviceType = info.deviceType();
  out.mManufacturerID = info.manufacturerID();
  out.mModel = info.model();
  out.mMountType = mountType;
  out.mConnected = connected;
  out.mSerialNumber = info.serialNumber();
  out.mImagePath = info.imagePath();
  out.mExternalMediaType = info.externalMediaType();
  out.mMapStorageLocation = info.mapStorageLocation();
  out.mManuals = info.manuals();
  out.mFaqUrl = info.faqUrl();
  out.mIsSupportedByKinexa = info.isSupportedByKinexa();
  out.mIsSupportedByKinexaSet = info.isSupportedByKinexaSet();
  out.mNeedsUpdateTxt = info.needsUpdateTxt();
  out.mPairingStatus = info.pairingStatus();
  out.mSoftwarePartNumber = info.softwarePartNumber();
  out.mDeviceNetwork = info.deviceNetwork();
  out.mCapabilities = info.capabilities();
  return out;
}
