#pragma once
// Everything the user-interface program knows about one device. The service builds it from its
// own device record (fromDevice) whenever a device crosses the IPC connection; it is never
// changed afterwards.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "DeviceFoundation/UpdateFile.h"
#include "core/device/Capabilities.h"
#include "core/device/DeviceRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QSet>
#include <QVariantMap>
#include <optional>

// The 60 coded fields in coding order: type, name, coder kind.
#define CLIENT_DEVICE_FIELDS(X)                                               \
  X(quint32, unitID, UInt32)                                                  \
  X(quint16, deviceType, UInt16)                                              \
  X(quint16, manufacturerID, UInt16)                                          \
  X(QString, name, String)                                                    \
  X(QString, model, String)                                                   \
  X(QString, serialNumber, String)                                            \
  X(QString, softwareVersion, String)                                         \
  X(QString, softwarePartNumber, String)                                      \
  X(std::optional<DeviceNetwork>, deviceNetwork, OptionalRecord)              \
  X(QString, imagePath, String)                                               \
  X(QString, activeLanguage, String)                                          \
  X(qint32, externalMediaType, Int)                                           \
  X(QString, registrationEmail, String)                                       \
  X(qint32, mapStorageLocation, Int)                                          \
  X(bool, supportsTraffic, Bool)                                              \
  X(bool, supportsCellularData, Bool)                                         \
  X(QString, IMEI, String)                                                    \
  X(bool, supportsLargeMaps, Bool)                                            \
  X(bool, requiresExplicitFileDelete, Bool)                                   \
  X(bool, setupIncomplete, Bool)                                              \
  X(DataTypesByName, nameToDataTypes, Map)                                    \
  X(QList<Hyperlink>, manuals, RecordArray)                                   \
  X(QString, faqUrl, String)                                                  \
  X(bool, connected, Bool)                                                    \
  X(qint32, mountType, Int)                                                   \
  X(QString, internalVolume, String)                                          \
  X(bool, hasIgnoredWifiNoKinexaAccountPrompt, Bool)                          \
  X(bool, hasIgnoredOAuthNoKinexaAccountPrompt, Bool)                         \
  X(bool, hasSeenActivityTrackerError, Bool)                                  \
  X(bool, isDualFitnessWellness, Bool)                                        \
  X(bool, needsAntAuthentication, Bool)                                       \
  X(bool, isSupportedByKinexa, Bool)                                          \
  X(bool, isSupportedByKinexaSet, Bool)                                       \
  X(double, historicalTransferRate, Double)                                   \
  X(double, historicalMediaTransferRate, Double)                              \
  X(bool, autoBackupEnabled, Bool)                                            \
  X(std::optional<bool>, deleteFitnessFilesAfterTransfer, OptionalBoolNumber) \
  X(double, lastKinexaSyncDate, Double)                                       \
  X(QString, pendingWlcOrderId, String)                                       \
  X(bool, needsUpdateTxt, Bool)                                               \
  X(QString, dodozeDeviceXML, String)                                         \
  X(QByteArray, deviceFIT, Data)                                              \
  X(QStringList, supportedLanguages, StringArray)                             \
  X(qint32, pairingStatus, Int)                                               \
  X(quint32, maxInstallApps, UInt32)                                          \
  X(quint64, appsDiskSpace, UnsignedInteger)                                  \
  X(std::optional<FitMenuGroup>, settingsMenu, OptionalRecord)                \
  X(SupportedSettings, supportedSettings, Map)                                \
  X(bool, canDeleteTDXMLOnUpdates, Bool)                                      \
  X(qint64, batteryStatus, Int64)                                             \
  X(bool, hasSeenLowBatteryAlert, Bool)                                       \
  X(bool, wifiVerificationSupported, Bool)                                    \
  X(bool, supportsEjectAfterFirmwareTransfer, Bool)                           \
  X(std::optional<Capabilities>, capabilities, OptionalRecord)                \
  X(std::optional<ExternalStorageLocation>, sdCardInfo, OptionalRecord)       \
  X(QList<SupportedTool>, supportedTools, RecordArray)                        \
  X(quint64, mediaAppsCacheSize, UnsignedInteger)                             \
  X(quint64, reservedSpace, UnsignedInteger)                                  \
  X(QVariantMap, updatesToInstallLocations, Dictionary)                       \
  X(QString, zantrioVersion, String)

class ClientDevice {
 public:
  static constexpr char kClassName[] = "ClientDevice";

  // Bits of supportedDLCCategories.
  static constexpr int kDLCVoiceAndVehicle = 1;
  static constexpr int kDLCSafetyCameras = 2;

  // The coded fields as plain values, for building a record.
  struct Fields {
#define CLIENT_DEVICE_MEMBER(Type, name, Kind) Type name{};
    CLIENT_DEVICE_FIELDS(CLIENT_DEVICE_MEMBER)
#undef CLIENT_DEVICE_MEMBER
    bool operator==(const Fields&) const = default;
  };

  ClientDevice() = default;
  explicit ClientDevice(Fields fields) : mFields(std::move(fields)) {}
  // Every coded field from the same-named property of a device record; connection state,
  // mount type and internal volume come from its mount point. Uncoded properties stay empty.
  template <typename Device>
  static ClientDevice fromDevice(const Device& device, qint32 mountType, bool connected, const QString& internalVolume);

#define CLIENT_DEVICE_GETTER(Type, name, Kind) \
  const Type& name() const { return mFields.name; }
  CLIENT_DEVICE_FIELDS(CLIENT_DEVICE_GETTER)
#undef CLIENT_DEVICE_GETTER
  const Fields& fields() const { return mFields; }

  // Properties of the device groups that a ClientDevice does not carry: always empty.
  QString activeVoice() const { return {}; }
  qint64 firstFix() const { return 0; }
  QList<AOEMVolume> volumesForAOEM() const { return {}; }
  const UpdateFilesByPart& partToUpdateFiles() const;
  QDateTime unitDisplayInfoExpiration() const { return {}; }

  // "3.70" for "370"; one or two characters unchanged; "0.0" without a version.
  QString formattedSoftwareVersion() const;
  bool isWifiDevice() const;
  // Orders by name with plain string comparison.
  int compare(const ClientDevice& other) const;
  QString debugDescription() const;

  // Behaviour rules.
  bool isBackupFeatureAvailable() const;
  bool supportsZantrioApps() const;
  bool canRestart() const;
  QStringList asrDataTypes() const;
  int supportedDLCCategories() const;
  bool supportsSafetyCamera() const;
  // Nothing unless the device supports music management; else the extensions of its media
  // data types, each once.
  std::optional<QStringList> supportedMediaFileTypes() const;

  // Values of the description file's first OEM device extension; null when absent.
  QString getNode(const QString& name) const;
  QString getVinNumber() const { return getNode(QStringLiteral("VinNumber")); }
  QString getXMLCreationTime() const { return getNode(QStringLiteral("CreationTimeUTC")); }

  // The software part numbers excluded from backups (a configuration of the maker's devices;
  // empty unless set).
  static QSet<QString> backupExcludedPartNumbers();
  static void setBackupExcludedPartNumbers(const QSet<QString>& partNumbers);

  bool operator==(const ClientDevice&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
#define CLIENT_DEVICE_CODE(Type, name, Kind) c.code##Kind(s.mFields.name);
    CLIENT_DEVICE_FIELDS(CLIENT_DEVICE_CODE)
#undef CLIENT_DEVICE_CODE
  }
  CODED_RECORD_FROM_FIELDS(ClientDevice)

 private:
  qint32 marketSegment() const { return mFields.capabilities ? mFields.capabilities->marketSegment() : 0; }
  bool listsDataType(const char* name) const { return mFields.nameToDataTypes.contains(QLatin1String(name)); }

  Fields mFields;
};

// A unit id as a number object, and the unit id of any device as one.
inline QVariant numberWithUnitID(quint32 unitID) { return QVariant(unitID); }
template <typename Device>
QVariant numberFromDevice(const Device& device) {
  return numberWithUnitID(device.unitID());
}

template <typename Device>
ClientDevice ClientDevice::fromDevice(const Device& device, qint32 mountType, bool connected,
                                      const QString& internalVolume) {
  Fields f;
#define CLIENT_DEVICE_COPY(Type, name, Kind) \
  if constexpr (requires { device.name(); }) f.name = device.name();
  CLIENT_DEVICE_FIELDS(CLIENT_DEVICE_COPY)
#undef CLIENT_DEVICE_COPY
  f.connected = connected;
  f.mountType = mountType;
  f.internalVolume = internalVolume;
  return ClientDevice(std::move(f));
}
