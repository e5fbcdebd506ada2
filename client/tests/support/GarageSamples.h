#pragma once
// The garage of the tests and the harness: the car navigator "Pavlin 760" (tools/devices'
// sample navigator) with its vehicle and voice folders, and a catalogue of two vehicles, two voices, a bundle of one of
// each and a map pack the navigator does not take, with pictures and voice previews of our own drawing.

#include "core/device/ClientDevice.h"
#include "core/updates/Garage.h"
#include "tools/devices/SampleNavigator.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariant>

namespace garage_samples {

inline constexpr quint32 kUnitId = sample_navigator::kUnitId;
inline const QString kModel = sample_navigator::kModel;
inline const QString kVehicleFolder = sample_navigator::kVehicleFolder;
inline const QString kVoiceFolder = sample_navigator::kVoiceFolder;

// The catalogue's identifiers.
inline const QString kCamperVan = QStringLiteral("veh-camper-van");
inline const QString kRoadster = QStringLiteral("veh-retro-roadster");
inline const QString kCaptain = QStringLiteral("voice-captain-brine");
inline const QString kRobot = QStringLiteral("voice-robot-navigator");
inline const QString kRoadTrip = QStringLiteral("col-road-trip");
inline const QString kMapPack = QStringLiteral("map-coastal-pack");

// The navigator, connected; without the voice data type when `voices` is false.
ClientDevice device(bool voices = true);
// A data type that takes files into `folder`.
DataTypeContainer location(const QString& name, const QString& folder);

// One catalogue entry as the web service writes it; `downloadUrl` empty: none.
QString itemXml(const QString& id, const QString& name, const QString& type, const QString& downloadUrl,
                const QString& imageUrl = {}, const QStringList& previews = {}, const QString& description = {});
// The catalogue document with every address below `base` (ending in "/").
QByteArray catalogueXml(const QString& base);
GarageItem::ItemsByKey catalogue(const QString& base);

// The picture of an item (a vehicle, a voice, a bundle), drawn here.
QImage picture(const QString& identifier);
QByteArray png(const QImage& image);
// A short tone as a 16-bit mono WAV file.
QByteArray toneWav(int hertz, int milliseconds = 400);

}  // namespace garage_samples
