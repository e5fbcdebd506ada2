#pragma once
// The writer of a device's settings FIT files: one file per settings data type the device
// declares ("FIT_TYPE_<n>"), built anew from a list of settings, at the data type's input
// location. Each file (FIT protocol 1.0, little-endian records, local message type 0 for every
// message) holds a file_id (serial_number, manufacturer, product, type, in that order) and then
// those of the messages 179, 180 and 181 for which the list holds a setting, each with only the
// fields of the settings listed (the first of a type wins), one-byte enums of 1 or 0.
//
// Settings not in the list, and other fields and messages of the device's old files, are not
// carried over: the caller merges the user's changes into what it read first.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/FitMenu.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

// What the writer needs of a device.
struct SettingsFilesDevice {
  quint32 unitID = 0;
  quint16 manufacturerID = 0;
  quint16 product = 0;
  SupportedSettings supportedSettings;
  DataTypesByName dataTypes;
};

namespace fit_settings {

// The device path (relative to the storage root) of a settings file location: its folder, a
// slash and the file base, with "." and the extension appended unless the base ends in them.
QString settingsFilePath(const DeviceDataType& location);
// The FIT file type of a data-type name: the number after "FIT_TYPE_" (255 when 256 or more, or
// when the name lacks "FIT_TYPE_").
quint8 fitTypeFromString(const QString& name);

}  // namespace fit_settings

class FitSettingsGenerator {
 public:
  explicit FitSettingsGenerator(SettingsFilesDevice device) : mDevice(std::move(device)) {}

  // The device path of each file and its bytes; nothing when a settings data type has no input
  // location or file base (no error then) or a setting is no boolean ("VastelErrorDomain" 104).
  std::optional<QMap<QString, QByteArray>> generateFitSettingsFiles(const QList<FitSetting>& settings,
                                                                    Error* error) const;

 private:
  const SettingsFilesDevice mDevice;
};
