#include "DeviceLib/DeviceDataTypes/DeviceReader.h"

DeviceReader::~DeviceReader() = default;

bool DeviceReader::getDisplayName(QString*, Error*) { return false; }
bool DeviceReader::getSupportedDataTypes(DataTypesByName*, Error*) { return true; }
bool DeviceReader::getUpdateFiles(UpdateFilesByPart*, Error*) { return true; }
bool DeviceReader::getActiveVoice(QString*, Error*) { return false; }
bool DeviceReader::getActiveKeyboard(QString*, Error*) { return false; }
bool DeviceReader::getActiveLanguage(QString*, Error*) { return false; }
bool DeviceReader::getFirstFix(qint64*, Error*) { return false; }
std::optional<QList<AOEMVolume>> DeviceReader::getAOEMVolumes(Error*) { return std::nullopt; }
bool DeviceReader::getSupportsTraffic(Error*) { return false; }
bool DeviceReader::getSupportsCellularData(Error*) { return false; }
QString DeviceReader::getIMEI(Error*) { return {}; }
std::optional<QStringList> DeviceReader::getSupportedLanguages(Error*) { return std::nullopt; }
std::optional<DeviceNetwork> DeviceReader::getDeviceNetwork(Error*) { return std::nullopt; }
bool DeviceReader::getDeviceFIT(std::optional<QByteArray>* fit, Error*) {
  return set(fit, std::optional<QByteArray>());
}
std::optional<FitMenuGroup> DeviceReader::getSettingsMenu(Error*) { return std::nullopt; }
std::optional<SupportedSettings> DeviceReader::getSupportedSettings(Error*) { return std::nullopt; }
bool DeviceReader::getRequiresExplicitFileDelete(bool* value, Error*) { return set(value, false); }
bool DeviceReader::getSetupIncomplete(bool* value, Error*) { return set(value, false); }
bool DeviceReader::getMaxInstallApps(quint32*, Error*) { return false; }
QString DeviceReader::getZantrioVersion(Error*) { return {}; }
bool DeviceReader::getAppsDiskSpace(quint64*, Error*) { return false; }
std::optional<StorageLocations> DeviceReader::getExternalStorageLocations(Error*) { return std::nullopt; }
std::optional<QList<SupportedTool>> DeviceReader::getSupportedTools() { return std::nullopt; }
bool DeviceReader::getCanDeleteTDXMLOnUpdates(bool*, Error*) { return false; }
bool DeviceReader::getBatteryStatus(qint64*, Error*) { return false; }
bool DeviceReader::getWifiVerificationSupported(bool*, Error*) { return false; }
bool DeviceReader::supportsEjectAfterFirmwareTransfer(bool*, Error*) { return false; }
bool DeviceReader::getMediaVolumeLabel(const QString&, Error*) { return false; }
bool DeviceReader::getTrackPath(const QString&, Error*) { return false; }
bool DeviceReader::getPodcastPath(const QString&, Error*) { return false; }
bool DeviceReader::getAudiobookPath(const QString&, Error*) { return false; }
quint64 DeviceReader::getMediaAppsCacheSize() { return 0; }
quint64 DeviceReader::getReservedSpace() { return 0; }
std::optional<QMap<QString, QString>> DeviceReader::getUpdatesToInstallLocations() { return std::nullopt; }
bool DeviceReader::getDodozeSdCardDictKey(QString*, Error*) { return false; }
