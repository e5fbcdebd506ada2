#pragma once
// The dog-training device of the sound pages' tests and harness scenes, "Rex's Wessel 20": its
// sound data type (3,000,000 bytes for 3 files), the built-in sounds of its update group (one
// without a display name) and the three sounds in its slots.

#include "core/device/ClientDevice.h"
#include "core/hunting/HuntingRecords.h"
#include "core/updates/UpdateGroup.h"

#include <QString>
#include <QUrl>

namespace sound_samples {

inline constexpr quint32 kUnit = 3987654321u;

inline ClientDevice device(bool connected = true) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.name = QStringLiteral("Rex's Wessel 20");
  f.model = QStringLiteral("Wessel 20");
  f.connected = connected;
  DataTypeContainer sounds{QString::fromLatin1(kHuntingAudioDataType)};
  sounds.setExtensions({{QStringLiteral("DataTypeExtensions"),
                         {{QStringLiteral("AllottedSpace"), QStringLiteral("3000000")},
                          {QStringLiteral("MaxFileCount"), QStringLiteral("3")}}}});
  f.nameToDataTypes = {{sounds.name(), sounds}};
  return ClientDevice(f);
}

// A built-in sound served from `base` (an address of the simulator in the tests).
inline FirmwareUpdate soundFile(const QString& part, const QString& name, const QString& base) {
  MutableFirmwareUpdate file(FirmwareUpdateKey(part, QStringLiteral("100")));
  if (!name.isNull()) file.setDisplayName(name);
  file.setDataType(QString::fromLatin1(kHuntingAudioDataType));
  file.setURL(QUrl(base + QStringLiteral("/sounds/") + part + QStringLiteral(".wav")));
  file.setSize(96044);
  return file;
}

inline UpdateGroup updateGroup(const QString& base = QStringLiteral("https://sounds.example.com")) {
  MutableUpdateGroup group;
  group.setDeviceId(kUnit);
  UpdateGroup::FirmwareByKey files;
  for (const FirmwareUpdate& file : {soundFile(QStringLiteral("006-D3101-00"), QStringLiteral("Whistle"), base),
                                     soundFile(QStringLiteral("006-D3102-00"), QStringLiteral("Hawk Screech"), base),
                                     soundFile(QStringLiteral("006-D3103-00"), QStringLiteral("Quail Call"), base),
                                     soundFile(QStringLiteral("006-D3104-00"), QStringLiteral("Beeper Tone"), base),
                                     soundFile(QStringLiteral("006-D3199-00"), QString(), base)})
    files.insert(file.updateKey(), file);
  group.setSoundFiles(files);
  return group;
}

// What the device's slots hold: the whistle, a custom sound of the user's, the default tone.
inline QList<HuntingAudioFile> slotFiles(
    const QString& customId = QStringLiteral("7C1D2E3F-4A5B-4C6D-8E9F-A0B1C2D3E4F5")) {
  const QString root = QStringLiteral("/media/WESSEL/Dodoze/Sounds/");
  return {HuntingAudioFile(QStringLiteral("006-D3101-00"), root + QStringLiteral("1.wav"), QStringLiteral("Whistle"), 1,
                           false),
          HuntingAudioFile(customId, root + QStringLiteral("2.wav"), QStringLiteral("Rex Come Here"), 2, false),
          HuntingAudioFile(QStringLiteral("TONE"), QStringLiteral("/usr/share/dodoze-ostrel/tone.wav"),
                           QStringLiteral("Tone"), 3, true)};
}

}  // namespace sound_samples
