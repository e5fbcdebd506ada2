#pragma once
// A reader that answers from values given to it: what a device told over its link, before a
// description document exists (the description writer turns it into one). Values left unset
// answer as missing (the reader's shared defaults).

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
  bool getSoftwarePartNumber(QString* v, Error*) override { return fill(v, softwarePartNumber); }
  bool getSoftwareVersion(QString* v, Error*) override { return fill(v, softwareVersion); }
  bool getDodozeDeviceXML(QString* v, Error*) override { return fill(v, descriptionXml); }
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
  bool getDeviceFIT(std::optional<QByteArray>* v, Error*) override {
    if (!v) return false;
    *v = deviceFit;
    return true;
  }
  QString getZantrioVersion(Error*) override { return QStringLiteral(""); }
  bool getCanDeleteTDXMLOnUpdates(bool* v, Error*) override { return fill(v, canDeleteTDXMLOnUpdates); }
  bool supportsEjectAfterFirmwareTransfer(bool* v, Error*) override { return fill(v, ejectAfterFirmwareTransfer); }
  std::optional<QMap<QString, QString>> getUpdatesToInstallLocations() override { return updatesToInstallLocations; }

 private:
  template <typename T>
  static bool fill(T* target, const std::optional<T>& value) {
    if (!value) return false;
    if (target) *target = *value;
    return true;
  }
};
