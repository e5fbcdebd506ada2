#pragma once
// Turns a mount point into the reader that tells what the device is: the description-file
// reader for volumes and MTP devices, the card reader for updatable map cards, and the reader
// the packet-protocol and ANT modules register for their kinds.

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceDataTypes/XMLReader.h"

// The description file on a device's internal volume, and the card file of a map card.
inline const QString kDeviceDescriptionFile = QStringLiteral("Dodoze/DodozeDevice.xml");
inline const QString kSdCardDescriptionFile = QStringLiteral("DodozeDevice.bin");

class DeviceReaderFactory {
 public:
  virtual ~DeviceReaderFactory() = default;
  virtual DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, Error* error) = 0;
  virtual DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                                              Error* error) = 0;
};

class StandardReaderFactory : public DeviceReaderFactory {
 public:
  using Maker = DeviceReaderPtr (*)(const MountPointPtr& mountPoint, Error* error);

  DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, Error* error) override;
  // FIT data given here replaces the device's own FIT file (mass storage and MTP).
  DeviceReaderPtr readerForMountPoint(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                                      Error* error) override;
  // Installs the reader maker of a mount type (1, 2 and 3); until then those kinds answer
  // nothing with error 3328 ("not supported").
  static void registerReaderMaker(qint32 mountType, Maker maker);

 private:
  DeviceReaderPtr massStorageReader(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData);
  DeviceReaderPtr mtpReader(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData, Error* error);
};

// The path of the device FIT file a description declares ("FITBinary": folder/base.extension).
QString deviceFitRelativePath(const DataTypesByName& dataTypes);

// The reader of an updatable map card (mount type 5, or the card of an MTP device).
class DodozeSdCardReader : public DeviceReader {
 public:
  explicit DodozeSdCardReader(MountPointPtr mountPoint) : mMountPoint(std::move(mountPoint)) {}

  bool getDodozeSdCardType(quint64* type, Error* error);
  bool getDodozeSdCardDictKey(QString* key, Error* error) override;
  // The card file's bytes (the key, presence and bytes depend on the mount point's kind).
  std::optional<QByteArray> cardBytes() const;

  bool getUnitID(quint32* v, Error*) override { return set(v, quint32(0)); }
  bool getManufacturerID(quint16* v, Error*) override { return set(v, quint16(0xFFFF)); }
  bool getDeviceType(quint16* v, Error*) override { return set(v, quint16(0xFFFF)); }
  bool getModel(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getDisplayName(QString*, Error*) override { return false; }
  bool getSoftwarePartNumber(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getSoftwareVersion(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getSupportedDataTypes(DataTypesByName*, Error*) override { return true; }
  bool getUpdateFiles(UpdateFilesByPart*, Error*) override { return true; }
  bool getActiveVoice(QString*, Error*) override { return false; }
  bool getActiveKeyboard(QString*, Error*) override { return false; }
  bool getActiveLanguage(QString*, Error*) override { return false; }
  bool getFirstFix(qint64*, Error*) override { return false; }
  std::optional<QList<AOEMVolume>> getAOEMVolumes(Error*) override { return std::nullopt; }
  bool getSupportsTraffic(Error*) override { return false; }
  bool getSupportsCellularData(Error*) override { return false; }
  QString getIMEI(Error*) override { return {}; }
  std::optional<QStringList> getSupportedLanguages(Error*) override { return std::nullopt; }
  std::optional<DeviceNetwork> getDeviceNetwork(Error*) override { return std::nullopt; }
  bool getDodozeDeviceXML(QString* v, Error*) override { return set(v, QStringLiteral("")); }
  bool getDeviceFIT(std::optional<QByteArray>*, Error*) override { return true; }
  std::optional<FitMenuGroup> getSettingsMenu(Error*) override { return std::nullopt; }
  std::optional<SupportedSettings> getSupportedSettings(Error*) override { return std::nullopt; }
  bool getRequiresExplicitFileDelete(bool* v, Error*) override { return set(v, false); }
  bool getSetupIncomplete(bool* v, Error*) override { return set(v, false); }
  bool getMaxInstallApps(quint32* v, Error*) override { return !set(v, quint32(0)); }
  QString getZantrioVersion(Error*) override { return {}; }
  bool getAppsDiskSpace(quint64* v, Error*) override { return !set(v, quint64(0)); }
  std::optional<StorageLocations> getExternalStorageLocations(Error*) override { return std::nullopt; }
  std::optional<QList<SupportedTool>> getSupportedTools() override { return std::nullopt; }
  bool getCanDeleteTDXMLOnUpdates(bool* v, Error*) override { return !set(v, false); }
  bool getBatteryStatus(qint64* v, Error*) override { return !set(v, qint64(0)); }
  bool getWifiVerificationSupported(bool* v, Error*) override { return !set(v, false); }
  bool supportsEjectAfterFirmwareTransfer(bool*, Error*) override { return false; }
  bool getMediaVolumeLabel(const QString&, Error*) override { return false; }
  bool getTrackPath(const QString&, Error*) override { return false; }
  bool getPodcastPath(const QString&, Error*) override { return false; }
  bool getAudiobookPath(const QString&, Error*) override { return false; }
  quint64 getMediaAppsCacheSize() override { return 0; }
  quint64 getReservedSpace() override { return 0; }
  std::optional<QMap<QString, QString>> getUpdatesToInstallLocations() override { return std::nullopt; }

 private:
  template <typename T>
  static bool set(T* target, T value) {
    if (target) *target = value;
    return true;
  }
  bool cardPresent() const;

  MountPointPtr mMountPoint;
};
