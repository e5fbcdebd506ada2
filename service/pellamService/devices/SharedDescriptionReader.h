#pragma once
// A device reader that hands out one shared copy of equal data-type and update-file tables.
// Devices of one model and software declare the same tables; a library of many such devices
// then keeps each table once (the tables are implicitly shared values) instead of once per
// device. Everything else is the wrapped reader's.

#include "DeviceLib/DeviceDataTypes/DeviceReader.h"

class SharedDescriptionReader : public DeviceReader {
 public:
  explicit SharedDescriptionReader(DeviceReaderPtr reader) : mReader(std::move(reader)) {}

  // The shared copy of a table equal to the given one (the given one when it is the first).
  static DataTypesByName sharedDataTypes(const DataTypesByName& dataTypes);
  static UpdateFilesByPart sharedUpdateFiles(const UpdateFilesByPart& updateFiles);

  bool getSupportedDataTypes(DataTypesByName* dataTypes, Error* error) override;
  bool getUpdateFiles(UpdateFilesByPart* updateFiles, Error* error) override;

  bool getUnitID(quint32* v, Error* e) override { return mReader->getUnitID(v, e); }
  bool getManufacturerID(quint16* v, Error* e) override { return mReader->getManufacturerID(v, e); }
  bool getDeviceType(quint16* v, Error* e) override { return mReader->getDeviceType(v, e); }
  bool getModel(QString* v, Error* e) override { return mReader->getModel(v, e); }
  bool getDisplayName(QString* v, Error* e) override { return mReader->getDisplayName(v, e); }
  bool getSoftwarePartNumber(QString* v, Error* e) override { return mReader->getSoftwarePartNumber(v, e); }
  bool getSoftwareVersion(QString* v, Error* e) override { return mReader->getSoftwareVersion(v, e); }
  bool getActiveVoice(QString* v, Error* e) override { return mReader->getActiveVoice(v, e); }
  bool getActiveKeyboard(QString* v, Error* e) override { return mReader->getActiveKeyboard(v, e); }
  bool getActiveLanguage(QString* v, Error* e) override { return mReader->getActiveLanguage(v, e); }
  bool getFirstFix(qint64* v, Error* e) override { return mReader->getFirstFix(v, e); }
  std::optional<QList<AOEMVolume>> getAOEMVolumes(Error* e) override { return mReader->getAOEMVolumes(e); }
  bool getSupportsTraffic(Error* e) override { return mReader->getSupportsTraffic(e); }
  bool getSupportsCellularData(Error* e) override { return mReader->getSupportsCellularData(e); }
  QString getIMEI(Error* e) override { return mReader->getIMEI(e); }
  std::optional<QStringList> getSupportedLanguages(Error* e) override { return mReader->getSupportedLanguages(e); }
  std::optional<DeviceNetwork> getDeviceNetwork(Error* e) override { return mReader->getDeviceNetwork(e); }
  bool getDodozeDeviceXML(QString* v, Error* e) override { return mReader->getDodozeDeviceXML(v, e); }
  bool getDeviceFIT(std::optional<QByteArray>* v, Error* e) override { return mReader->getDeviceFIT(v, e); }
  std::optional<FitMenuGroup> getSettingsMenu(Error* e) override { return mReader->getSettingsMenu(e); }
  std::optional<SupportedSettings> getSupportedSettings(Error* e) override { return mReader->getSupportedSettings(e); }
  bool getRequiresExplicitFileDelete(bool* v, Error* e) override {
    return mReader->getRequiresExplicitFileDelete(v, e);
  }
  bool getSetupIncomplete(bool* v, Error* e) override { return mReader->getSetupIncomplete(v, e); }
  bool getMaxInstallApps(quint32* v, Error* e) override { return mReader->getMaxInstallApps(v, e); }
  QString getZantrioVersion(Error* e) override { return mReader->getZantrioVersion(e); }
  bool getAppsDiskSpace(quint64* v, Error* e) override { return mReader->getAppsDiskSpace(v, e); }
  std::optional<StorageLocations> getExternalStorageLocations(Error* e) override {
    return mReader->getExternalStorageLocations(e);
  }
  std::optional<QList<SupportedTool>> getSupportedTools() override { return mReader->getSupportedTools(); }
  bool getCanDeleteTDXMLOnUpdates(bool* v, Error* e) override { return mReader->getCanDeleteTDXMLOnUpdates(v, e); }
  bool getBatteryStatus(qint64* v, Error* e) override { return mReader->getBatteryStatus(v, e); }
  bool getWifiVerificationSupported(bool* v, Error* e) override { return mReader->getWifiVerificationSupported(v, e); }
  bool supportsEjectAfterFirmwareTransfer(bool* v, Error* e) override {
    return mReader->supportsEjectAfterFirmwareTransfer(v, e);
  }
  bool getMediaVolumeLabel(const QString& v, Error* e) override { return mReader->getMediaVolumeLabel(v, e); }
  bool getTrackPath(const QString& v, Error* e) override { return mReader->getTrackPath(v, e); }
  bool getPodcastPath(const QString& v, Error* e) override { return mReader->getPodcastPath(v, e); }
  bool getAudiobookPath(const QString& v, Error* e) override { return mReader->getAudiobookPath(v, e); }
  quint64 getMediaAppsCacheSize() override { return mReader->getMediaAppsCacheSize(); }
  quint64 getReservedSpace() override { return mReader->getReservedSpace(); }
  std::optional<QMap<QString, QString>> getUpdatesToInstallLocations() override {
    return mReader->getUpdatesToInstallLocations();
  }
  bool getDodozeSdCardDictKey(QString* v, Error* e) override { return mReader->getDodozeSdCardDictKey(v, e); }

 private:
  DeviceReaderPtr mReader;
};
