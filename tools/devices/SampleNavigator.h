#pragma once
// The sample navigator of the map tests and the map installs: a car navigator whose map lives
// in its "map" folder, with the preprogrammed-map, numbered-map ("NMaps"), supplementary-map,
// voice-command and software data types, the garage's vehicle and voice data types ("Vehicle"
// into "Dodoze/Vehicles", "Voices" into "Dodoze/Voices"), an SD card slot ("Map", cards up to
// 32 GB), the installed release of the simulator's North America map (part "010-D1234-90", the
// one the simulator's map update replaces) and a language-pack list. `make-sample-device --navigator <folder>`
// writes it; tools/devices/Pavlin760 is its output, kept in the repository. Its card is a second
// volume of the same USB device, made by the tests that need one.

#include <QByteArray>
#include <QString>

namespace sample_navigator {

inline constexpr quint32 kUnitId = 3923456789u;
// The demo's second navigator of the model, one that takes universal maps (its copy names its
// preloaded maps among its data types), under a unit id and a nickname of its own.
inline constexpr quint32 kMyMapsUnitId = 3923456791u;
inline const QString kMyMapsNickname = QStringLiteral("Camper Van");
inline const QString kModel = QStringLiteral("Pavlin 760");
inline const QString kPartNumber = QStringLiteral("006-B3100-00");
inline const QString kFolderName = QStringLiteral("Pavlin760");
// The installed map and its file.
inline const QString kMapPartNumber = QStringLiteral("010-D1234-90");
inline const QString kMapPath = QStringLiteral("map/gmapprom.img");
inline constexpr qint64 kMapFileSize = 6000;
// The card slot's model and largest card.
inline const QString kCardReaderModel = QStringLiteral("SD Reader");
inline constexpr qint64 kCardMaxSize = 32000000000;
// The language-pack list: primary "en", secondary "de".
inline const QString kLanguagePackList = QStringLiteral(".System/ostrel_lang_packs_v2");
// The folders of the garage's vehicles and voices.
inline const QString kVehicleFolder = QStringLiteral("Dodoze/Vehicles");
inline const QString kVoiceFolder = QStringLiteral("Dodoze/Voices");

QByteArray descriptionXml();
// Writes the description, the installed map file and the language-pack list below the folder.
bool writeDeviceFolder(const QString& folder);
// The committed sample folder of the source tree.
QString sourceFolder(const QString& sourceDir);

}  // namespace sample_navigator
