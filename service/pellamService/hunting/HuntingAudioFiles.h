#pragma once
// Where the sounds of a dog-training device live and how their configuration reads. The device
// declares a data type "HuntingAudio" whose first file to the device gives the sounds' folder
// (its path; the storage's root when it has none) and their extension. Each of the three slots
// holds one file named by the slot number ("2.wav"; the number alone without an extension);
// the configuration "ostrel-audio-config.json" beside them is a JSON array of one object per
// slot: {"Identifier": text or null, "FriendlyName": text or null, "SlotNumber": number}.
//
// The listing and the write build every slot path with slotFilePath, so both name the same file.

#include "DeviceFoundation/DataTypeContainer.h"
#include "core/hunting/HuntingRecords.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

class XMLDevice;

inline const QString kHuntingAudioType = QStringLiteral("HuntingAudio");
inline const QString kHuntingAudioConfigFile = QStringLiteral("ostrel-audio-config.json");
inline const QString kHuntingAudioToneIdentifier = QStringLiteral("TONE");
inline constexpr qint32 kHuntingAudioSlots = 3;

// One object of the configuration file.
struct HuntingAudioEntry {
  QString identifier;    // null: none
  QString friendlyName;  // null: none
  qint32 slotNumber = 0;

  // A missing or null key gives no value; "SlotNumber" reads as an integer (0 when missing).
  static HuntingAudioEntry fromJson(const QJsonObject& object);
  // A missing identifier or name is written as null.
  QJsonObject dictionaryWithProperties() const;
};

namespace hunting_audio {

// The "HuntingAudio" data type's first file to the device; nothing when the device has none.
std::optional<DeviceDataType> audioDataType(const XMLDevice& device);
// The sounds' folder ("" for the storage's root).
QString audioDirectory(const DeviceDataType& type);
// The slot's file on the device: the folder, the slot number and, with an extension, ".<ext>".
QString slotFilePath(const DeviceDataType& type, qint32 slot);
// The configuration file on the device.
QString configPath(const DeviceDataType& type);
// The largest sound of the device in bytes: "AllottedSpace" / "MaxFileCount"; 0 (no limit)
// without a file count.
qint64 maxFileSize(const XMLDevice& device);
// The path a device file has on the computer: below the volume of a mass-storage device;
// empty for every other kind.
QString absolutePath(const XMLDevice& device, const QString& devicePath);
// The configuration's entries; nothing, with the reason, when it is not a JSON array of objects.
std::optional<QList<HuntingAudioEntry>> parseConfig(const QByteArray& json, Error* error);
// The entries as the configuration file holds them (compact JSON).
QByteArray serializeConfig(const QList<HuntingAudioEntry>& entries);
// The built-in tone's file on the computer and its name.
QString defaultTonePath();
QString toneFriendlyName();

}  // namespace hunting_audio
