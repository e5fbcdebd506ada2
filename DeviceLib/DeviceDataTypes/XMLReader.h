#pragma once
// The reader over a device's description file and its device FIT file: mass-storage and MTP
// devices, and every device whose description the service keeps on the computer.

#include "DeviceLib/DeviceDataTypes/DeviceReader.h"
#include "DeviceLib/DeviceDataTypes/DeviceXmlDocument.h"

class XMLReader : public DeviceReader {
 public:
  // Nothing without a document. With FIT data the device FIT parser runs over it.
  static std::shared_ptr<XMLReader> readerWithXML(const DeviceXmlDocumentPtr& xml,
                                                  const std::optional<QByteArray>& deviceFit, qint32 mountType);
  XMLReader(DeviceXmlDocumentPtr xml, std::optional<QByteArray> deviceFit, qint32 mountType);

  // The data types the document declares, for a mount type (ANT-FS paths are the type names).
  static DataTypesByName getSupportedDataTypesFromtXml(const DeviceXmlDocument& xml, qint32 mountType, Error* error);
  // Whether the data type has an input file with a path.
  static bool getMediaPathForKey(const QString& key, const DeviceXmlDocument& xml, qint32 mountType, Error* error);

  // The text (or its boolean reading) of the first `nodeKey` element below the first
  // extension element of that local name; null (false) without the extension.
  QString getExtensionsStringValueForExtension(const QString& extension, const QString& nodeKey, Error* error) const;
  bool getExtensionsBoolValueForExtension(const QString& extension, const QString& nodeKey, Error* error) const;

  void updateSettingsInfoWithMenu(const std::optional<FitMenuGroup>& menu,
                                  const std::optional<SupportedSettings>& settings);

  const DeviceXmlDocumentPtr& xml() const { return mXML; }
  qint32 mountType() const { return mMountType; }

  bool getUnitID(quint32* unitID, Error* error) override;
  bool getManufacturerID(quint16* manufacturerID, Error* error) override;
  bool getDeviceType(quint16* deviceType, Error* error) override;
  bool getModel(QString* model, Error* error) override;
  bool getDisplayName(QString* displayName, Error* error) override;
  bool getSoftwarePartNumber(QString* partNumber, Error* error) override;
  bool getSoftwareVersion(QString* version, Error* error) override;
  bool getSupportedDataTypes(DataTypesByName* dataTypes, Error* error) override;
  bool getUpdateFiles(UpdateFilesByPart* updateFiles, Error* error) override;
  bool getActiveVoice(QString* voice, Error* error) override;
  bool getActiveKeyboard(QString* keyboard, Error* error) override;
  bool getActiveLanguage(QString* language, Error* error) override;
  bool getFirstFix(qint64* firstFix, Error* error) override;
  std::optional<QList<AOEMVolume>> getAOEMVolumes(Error* error) override;
  bool getSupportsTraffic(Error* error) override;
  bool getSupportsCellularData(Error* error) override;
  QString getIMEI(Error* error) override;
  std::optional<QStringList> getSupportedLanguages(Error* error) override;
  std::optional<DeviceNetwork> getDeviceNetwork(Error* error) override;
  bool getDodozeDeviceXML(QString* xml, Error* error) override;
  bool getDeviceFIT(std::optional<QByteArray>* fit, Error* error) override;
  std::optional<FitMenuGroup> getSettingsMenu(Error* error) override;
  std::optional<SupportedSettings> getSupportedSettings(Error* error) override;
  bool getRequiresExplicitFileDelete(bool* value, Error* error) override;
  bool getSetupIncomplete(bool* value, Error* error) override;
  bool getMaxInstallApps(quint32* value, Error* error) override;
  QString getZantrioVersion(Error* error) override;
  bool getAppsDiskSpace(quint64* value, Error* error) override;
  std::optional<StorageLocations> getExternalStorageLocations(Error* error) override;
  std::optional<QList<SupportedTool>> getSupportedTools() override;
  bool getCanDeleteTDXMLOnUpdates(bool* value, Error* error) override;
  bool getBatteryStatus(qint64* value, Error* error) override;
  bool getWifiVerificationSupported(bool* value, Error* error) override;
  bool supportsEjectAfterFirmwareTransfer(bool* value, Error* error) override;
  bool getMediaVolumeLabel(const QString& label, Error* error) override;
  bool getTrackPath(const QString& path, Error* error) override;
  bool getPodcastPath(const QString& path, Error* error) override;
  bool getAudiobookPath(const QString& path, Error* error) override;
  quint64 getMediaAppsCacheSize() override;
  quint64 getReservedSpace() override;
  std::optional<QMap<QString, QString>> getUpdatesToInstallLocations() override;

 private:
  // The first extension element of this local name, or null.
  xmlNode* extension(const QString& name, Error* error) const;
  bool fillText(const QString& query, QString* target, Error* error) const;
  // The first non-empty text the query finds below the extension.
  bool firstNonEmptyText(const QString& extensionName, const QString& query, QString* target, Error* error) const;

  DeviceXmlDocumentPtr mXML;
  std::optional<QByteArray> mDeviceFIT;
  qint32 mMountType = 0;
  quint16 mManufacturerID = 0;
  quint16 mDeviceType = 0;
  bool mWifiVerificationSupported = false;
  std::optional<SupportedSettings> mSupportedSettings;
  std::optional<FitMenuGroup> mSettingsMenu;
};
