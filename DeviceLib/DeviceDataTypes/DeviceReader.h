#pragma once
// The one interface through which the service learns what a connected device is. Every way of
// reaching a device has a reader; the device model calls the getters once, in a fixed order.
//
// Three shapes: a getter that fills a value answers true when the value was found and written
// (false leaves the target as the caller set it, unless a reader writes a default); a getter
// that fills a dictionary adds entries; the others return the value. Error out-parameters may
// be null and are written only when the underlying query itself failed.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "DeviceFoundation/UpdateFile.h"
#include "core/device/DeviceRecords.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

using StorageLocations = QMap<QString, ExternalStorageLocation>;

class DeviceReader {
 public:
  virtual ~DeviceReader();

  virtual bool getUnitID(quint32* unitID, Error* error) = 0;
  virtual bool getManufacturerID(quint16* manufacturerID, Error* error) = 0;
  virtual bool getDeviceType(quint16* deviceType, Error* error) = 0;
  virtual bool getModel(QString* model, Error* error) = 0;
  virtual bool getDisplayName(QString* displayName, Error* error) = 0;
  virtual bool getSoftwarePartNumber(QString* partNumber, Error* error) = 0;
  virtual bool getSoftwareVersion(QString* version, Error* error) = 0;
  virtual bool getSupportedDataTypes(DataTypesByName* dataTypes, Error* error) = 0;
  virtual bool getUpdateFiles(UpdateFilesByPart* updateFiles, Error* error) = 0;
  virtual bool getActiveVoice(QString* voice, Error* error) = 0;
  virtual bool getActiveKeyboard(QString* keyboard, Error* error) = 0;
  virtual bool getActiveLanguage(QString* language, Error* error) = 0;
  virtual bool getFirstFix(qint64* firstFix, Error* error) = 0;
  virtual std::optional<QList<AOEMVolume>> getAOEMVolumes(Error* error) = 0;
  virtual bool getSupportsTraffic(Error* error) = 0;
  virtual bool getSupportsCellularData(Error* error) = 0;
  virtual QString getIMEI(Error* error) = 0;  // null: none
  virtual std::optional<QStringList> getSupportedLanguages(Error* error) = 0;
  virtual std::optional<DeviceNetwork> getDeviceNetwork(Error* error) = 0;
  virtual bool getDodozeDeviceXML(QString* xml, Error* error) = 0;
  // The device FIT file as read (nothing when there is none).
  virtual bool getDeviceFIT(std::optional<QByteArray>* fit, Error* error) = 0;
  virtual std::optional<FitMenuGroup> getSettingsMenu(Error* error) = 0;
  virtual std::optional<SupportedSettings> getSupportedSettings(Error* error) = 0;
  virtual bool getRequiresExplicitFileDelete(bool* value, Error* error) = 0;
  virtual bool getSetupIncomplete(bool* value, Error* error) = 0;
  virtual bool getMaxInstallApps(quint32* value, Error* error) = 0;
  virtual QString getZantrioVersion(Error* error) = 0;
  virtual bool getAppsDiskSpace(quint64* value, Error* error) = 0;
  virtual std::optional<StorageLocations> getExternalStorageLocations(Error* error) = 0;
  virtual std::optional<QList<SupportedTool>> getSupportedTools() = 0;
  virtual bool getCanDeleteTDXMLOnUpdates(bool* value, Error* error) = 0;
  virtual bool getBatteryStatus(qint64* value, Error* error) = 0;
  virtual bool getWifiVerificationSupported(bool* value, Error* error) = 0;
  virtual bool supportsEjectAfterFirmwareTransfer(bool* value, Error* error) = 0;
  // Presence only; the argument is not written.
  virtual bool getMediaVolumeLabel(const QString& label, Error* error) = 0;
  virtual bool getTrackPath(const QString& path, Error* error) = 0;
  virtual bool getPodcastPath(const QString& path, Error* error) = 0;
  virtual bool getAudiobookPath(const QString& path, Error* error) = 0;
  virtual quint64 getMediaAppsCacheSize() = 0;
  virtual quint64 getReservedSpace() = 0;
  virtual std::optional<QMap<QString, QString>> getUpdatesToInstallLocations() = 0;
  // Answered only by the reader of updatable map cards.
  virtual bool getDodozeSdCardDictKey(QString* key, Error* error) {
    (void)key;
    (void)error;
    return false;
  }
};

using DeviceReaderPtr = std::shared_ptr<DeviceReader>;
