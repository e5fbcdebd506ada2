#pragma once
// The one interface through which the service learns what a connected device is: the
// "describe" part of a device kind (DeviceKind.h). Every way of reaching a device has a reader;
// the device model calls the getters once, in a fixed order.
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

  // ---- What every kind of device must tell: who it is and its description document. A model
  // is made only when each of these is answered.
  virtual bool getUnitID(quint32* unitID, Error* error) = 0;
  virtual bool getManufacturerID(quint16* manufacturerID, Error* error) = 0;
  virtual bool getDeviceType(quint16* deviceType, Error* error) = 0;
  virtual bool getModel(QString* model, Error* error) = 0;
  virtual bool getSoftwarePartNumber(QString* partNumber, Error* error) = 0;
  virtual bool getSoftwareVersion(QString* version, Error* error) = 0;
  virtual bool getDodozeDeviceXML(QString* xml, Error* error) = 0;

  // ---- The rest has shared defaults: a device that says nothing of it. The tables are empty
  // (answered, nothing added), the flags of the model's required pair are NO, the device has no
  // FIT file and every optional value is missing (false, nothing, empty or 0).
  virtual bool getDisplayName(QString* displayName, Error* error);
  virtual bool getSupportedDataTypes(DataTypesByName* dataTypes, Error* error);
  virtual bool getUpdateFiles(UpdateFilesByPart* updateFiles, Error* error);
  virtual bool getActiveVoice(QString* voice, Error* error);
  virtual bool getActiveKeyboard(QString* keyboard, Error* error);
  virtual bool getActiveLanguage(QString* language, Error* error);
  virtual bool getFirstFix(qint64* firstFix, Error* error);
  virtual std::optional<QList<AOEMVolume>> getAOEMVolumes(Error* error);
  virtual bool getSupportsTraffic(Error* error);
  virtual bool getSupportsCellularData(Error* error);
  virtual QString getIMEI(Error* error);  // null: none
  virtual std::optional<QStringList> getSupportedLanguages(Error* error);
  virtual std::optional<DeviceNetwork> getDeviceNetwork(Error* error);
  // The device FIT file as read (nothing when there is none).
  virtual bool getDeviceFIT(std::optional<QByteArray>* fit, Error* error);
  virtual std::optional<FitMenuGroup> getSettingsMenu(Error* error);
  virtual std::optional<SupportedSettings> getSupportedSettings(Error* error);
  virtual bool getRequiresExplicitFileDelete(bool* value, Error* error);
  virtual bool getSetupIncomplete(bool* value, Error* error);
  virtual bool getMaxInstallApps(quint32* value, Error* error);
  virtual QString getZantrioVersion(Error* error);
  virtual bool getAppsDiskSpace(quint64* value, Error* error);
  virtual std::optional<StorageLocations> getExternalStorageLocations(Error* error);
  virtual std::optional<QList<SupportedTool>> getSupportedTools();
  virtual bool getCanDeleteTDXMLOnUpdates(bool* value, Error* error);
  virtual bool getBatteryStatus(qint64* value, Error* error);
  virtual bool getWifiVerificationSupported(bool* value, Error* error);
  virtual bool supportsEjectAfterFirmwareTransfer(bool* value, Error* error);
  // Presence only; the argument is not written.
  virtual bool getMediaVolumeLabel(const QString& label, Error* error);
  virtual bool getTrackPath(const QString& path, Error* error);
  virtual bool getPodcastPath(const QString& path, Error* error);
  virtual bool getAudiobookPath(const QString& path, Error* error);
  virtual quint64 getMediaAppsCacheSize();
  virtual quint64 getReservedSpace();
  virtual std::optional<QMap<QString, QString>> getUpdatesToInstallLocations();
  // Answered only by the reader of updatable map cards.
  virtual bool getDodozeSdCardDictKey(QString* key, Error* error);

 protected:
  // Writes the value where there is a target; always true.
  template <typename T>
  static bool set(T* target, T value) {
    if (target) *target = std::move(value);
    return true;
  }
};

using DeviceReaderPtr = std::shared_ptr<DeviceReader>;
