#pragma once
// The sample updatable map card of the tests and the demo: its card file "DodozeDevice.bin" (the
// bytes the simulator's map web service knows, answering the card id and name below) and an old
// map file that the simulator's update replaces. `make-sample-device --sdcard <folder>` writes it.

#include <QByteArray>
#include <QString>

namespace sample_sdcard {

inline const QString kUniqueCardId = QStringLiteral("SIMCARD-CNEU-0001");
inline const QString kDisplayName = QStringLiteral("City Navigator Europe SD");
inline const QString kCardFileName = QStringLiteral("DodozeDevice.bin");
inline const QString kOldMapPath = QStringLiteral("Dodoze/gmapsupp.img");
inline constexpr qint64 kOldMapSize = 3000;

// The card file's bytes.
QByteArray cardBytes();
// The bytes of a card the simulator does not know.
QByteArray unknownCardBytes();
// Writes the card file and the old map file below the folder.
bool writeCardFolder(const QString& folder, const QByteArray& bytes = cardBytes());

}  // namespace sample_sdcard
