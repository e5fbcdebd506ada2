#pragma once
// A reader that answers from values given to it: what a device told over its link, before a
// description document exists (the description writer turns it into one). Values left unset
// answer as missing.

#include "DeviceLib/DeviceDataTypes/DeviceReader.h"

class ValueDeviceReader : public DeviceReader {
 public:
  std::optional<quint32> unitID;
  quint16 manufacturerID = 0;
  quint16 deviceType = 0;
  std::optional<QString> model;
  std::optional<QString> softwarePartNumber;
  std::optional<QString> softwareVersion;
  std::optional<DataTypesByName> dataTypes;
  std::optional<UpdateFilesByPart> updateFiles;
  std::optional<QString> descriptionXml;
  std::optional<QByteArray> deviceFit;
  std::optional<bool> canDeleteTDXMLOnUpdates;
  std::optional<bool> ejectAfterFirmwareTransfer;
  std::optional<QString> activeVoice;
  std::optional<QMap<QString, QString>> updatesToInstallLocations;

  bool getUnitID(quint32* v, Error*) override { return fill(v, unitID); }
  bool getManufacturerID(quint16* v, Error*) override { return fill(v, std::optional<quint16>(manufacturerID)); }
  bool getDeviceType(quint16* v, Error*) override { return fill(v, std::optional<quint16>(deviceType)); }
  bool getModel(QString* v, Error*) override { return fill(v, model); }
  bool getDisplayName(QString*, Error*) override { return false; }
  bool getSoftwarePartNumber(QString* v, Error*) override { return fill(v, softwarePartNumber); }
  bool getSoftwareVersion(QString* v, Error*) override { return fill(v, softwareVersion); }
  bool getSupportedDataTypes(DataTypesByName* v, Error*) override {
    if (!dataTypes) return false;
    if (v) v->insert(*dataTypes);
    return true;
  }
  bool getUpdateFiles(UpdateFilesByPart* v, Error*) override {
    if (!updateFiles) return false;
    if (v) v->insert(*updateFiles);
    return true;
  }
  bool getActiveVoice(QString* v, Error*) override { return fill(v, activeVoice); }
  bool getActiveKeyboard(QString*, Error*) override { return false; }
  bool getActiveLanguage(QString*, Error*) override { return false; }
  bool getFirstFix(qint64*, Error*) override { return false; }
  std::optional<QList<AOEMVolume>> getAOEMVolumes(Error*) override { return std::nullopt; }
  bool getSupportsTraffic(Error*) override { return false; }
  bool getSupportsCellularData(Error*) override { return false; }
  QString getIMEI(Error*) override { return {}; }
  std::optional<QStringList> getSupportedLanguages(Error*) override { return std::nullopt; }
  std::optional<DeviceNetwork> getDeviceNetwork(Error*) override { return std::nullopt; }
  bool getDodozeDeviceXML(QString* v, Error*) override { return fill(v, descriptionXml); }
  bool getDeviceFIT(std::optional<QByteArray>* v, Error*) override {
    if (!v) return false;
    *v = deviceFit;
    return true;
  }
  std::optional<FitMenuGroup> getSettingsMenu(Error*) override { return std::nullopt; }
  std::optional<SupportedSettings> getSupportedSettings(Error*) override { return std::nullopt; }
  bool getRequiresExplicitFileDelete(bool* v, Error*) override { return fill(v, std::optional<bool>(false)); }
  bool getSetupIncomplete(bool* v, Error*) override { return fill(v, std::optional<bool>(false)); }
  bool getMaxInstallApps(quint32*, Error*) override { return false; }
  QString getZantrioVersion(Error*) override { return QStringLiteral(""); }
  bool getAppsDiskSpace(quint64*, Error*) override { return false; }
  std::optional<StorageLocations> getExternalStorageLocations(Error*) override { return std::nullopt; }
  std::optional<QList<SupportedTool>> getSupportedTools() override { return std::nullopt; }
  bool getCanDeleteTDXMLOnUpdates(bool* v, Error*) override { return fill(v, canDeleteTDXMLOnUpdates); }
  bool getBatteryStatus(qint64*, Error*) override { return false; }
  bool getWifiVerificationSupported(bool*, Error*) override { return false; }
  bool supportsEjectAfterFirmwareTransfer(bool* v, Error*) override { return fill(v, ejectAfterFirmwareTransfer); }
  bool getMediaVolumeLabel(const QString&, Error*) override { return false; }
  bool getTrackPath(const QString&, Error*) override { return false; }
  bool getPodcastPath(const QString&, Error*) override { return false; }
  bool getAudiobookPath(const QString&, Error*) override { return false; }
  quint64 getMediaAppsCacheSize() override { return 0; }
  quint64 getReservedSpace() override { return 0; }
  std::optional<QMap<QString, QString>> getUpdatesToInstallLocations() override { return updatesToInstallLocations; }

 private:
  template <typename T>
  static bool fill(T* target, const std::optional<T>& value) {
    if (!value) return false;
    if (target) *target = *value;
    return true;
  }
};
