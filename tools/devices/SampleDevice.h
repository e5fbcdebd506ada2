#pragma once
// The sample device of the demo and the tests: a fitness watch whose description file is
// written by the description writer and whose device FIT file is written by the FIT encoder.
// `make-sample-device <folder>` writes both into a device folder; tools/devices/Forelan245 is
// its output, kept in the repository.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/UpdateFile.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <vector>

namespace fit {
class Mesg;
}

namespace sample_device {

inline constexpr quint32 kUnitId = 3912345678u;
inline constexpr quint16 kProduct = 2697;
inline const QString kModel = QStringLiteral("Forelan 245");
inline const QString kPartNumber = QStringLiteral("006-B2697-00");
inline const QString kSoftwareVersion = QStringLiteral("290");
inline const QString kFolderName = QStringLiteral("Forelan245");

// The messages of the device FIT file, and the file.
std::vector<fit::Mesg> deviceFitMessages();
QByteArray encodeFit(const std::vector<fit::Mesg>& messages);
QByteArray deviceFit();
// The data types and update files the description declares.
DataTypesByName dataTypes();
UpdateFilesByPart updateFiles();
// The description file as the writer produces it.
QByteArray descriptionXml();
// The same description grown with more data types to at least `minimumBytes` (a real device's
// runs to about 20 KB), naming `unitId` as the device's unit id.
QByteArray paddedDescriptionXml(qsizetype minimumBytes, quint32 unitId = kUnitId);
// Writes "Dodoze/DodozeDevice.xml", "Dodoze/Device.fit" and the activities below the folder.
bool writeDeviceFolder(const QString& folder);
// The watch's activities as it keeps them in "Dodoze/Activity": the file name (from the start
// time, "yyyy-MM-dd-HH-mm-ss.fit") to the FIT file.
QList<QPair<QString, QByteArray>> activityFiles();
inline const QString kActivityFolder = QStringLiteral("Dodoze/Activity");

// The second sample device: a watch of another model, part number and unit id that the user has
// not added yet (its server information names it a kid's watch, which the fitness service does
// not sync and which is not registered, so adding it asks for its nickname alone). Its folder
// (tools/devices/ForelanJunior) is `make-sample-device --second <folder>`'s output.
inline constexpr quint32 kSecondUnitId = 3912345679u;
inline const QString kSecondModel = QStringLiteral("Forelan Junior");
inline const QString kSecondPartNumber = QStringLiteral("006-B3450-00");
inline const QString kSecondFolderName = QStringLiteral("ForelanJunior");
QByteArray secondDescriptionXml();
bool writeSecondDeviceFolder(const QString& folder);

// The mass-storage music watch: the sample watch's files under another model, part number and
// unit id, its description declaring the four media data types (tracks, m3u8 playlists,
// podcasts, audiobooks). Its folder (tools/devices/Forelan245Music) is
// `make-sample-device --music <folder>`'s output.
inline constexpr quint32 kMusicUnitId = 3912345690u;
inline const QString kMusicModel = QStringLiteral("Forelan 245 Music");
inline const QString kMusicPartNumber = QStringLiteral("006-B2698-00");
inline const QString kMusicFolderName = QStringLiteral("Forelan245Music");
QByteArray musicDescriptionXml();
bool writeMusicDeviceFolder(const QString& folder);
QString musicSourceFolder(const QString& sourceDir);

// The bike light: a device without activities whose settings live in a settings FIT file (FIT
// file type 2): the device FIT file declares the two auto settings and the five button modes
// (with a settings menu of two levels), "Dodoze/Settings/Settings.fit" holds what the light
// keeps, and the computer writes "Dodoze/NewFiles/Settings.fit". Its folder
// (tools/devices/Halden300) is `make-sample-device --bikelight <folder>`'s output.
inline constexpr quint32 kBikeLightUnitId = 3912345691u;
inline constexpr quint16 kBikeLightProduct = 3170;
inline const QString kBikeLightModel = QStringLiteral("Halden 300");
inline const QString kBikeLightPartNumber = QStringLiteral("006-B3170-00");
inline const QString kBikeLightFolderName = QStringLiteral("Halden300");
std::vector<fit::Mesg> bikeLightFitMessages();
// The settings file the light keeps.
QByteArray bikeLightSettingsFit();
QByteArray bikeLightDescriptionXml();
bool writeBikeLightFolder(const QString& folder);

// The Wi-Fi watch: the sample watch's files under another model, part number and unit id, its
// description declaring the Wi-Fi set-up files ("WiFiConfiguration"), the sign-in files
// ("KinexaConfig") and the watch-app configuration ("ZantrioAppsConfiguration", with folders for
// watch faces and apps). It holds what such a watch writes: the enciphered Wi-Fi answer file
// with two stored networks and three it sees, and the app configuration output file with a
// preloaded app, a store watch face and a store app, and a settings file declared for backups.
// Its folder (tools/devices/Forelan965) is
// `make-sample-device --wifi <folder>`'s output.
inline constexpr quint32 kWifiUnitId = 3912345692u;
inline const QString kWifiModel = QStringLiteral("Forelan 965");
inline const QString kWifiPartNumber = QStringLiteral("006-B2699-00");
inline const QString kWifiFolderName = QStringLiteral("Forelan965");
inline const QString kWifiOutPath = QStringLiteral("Dodoze/WiFi/WifiOut.bin");
inline const QString kWifiInPath = QStringLiteral("Dodoze/WiFi/WifiIn.bin");
inline const QString kAppsOutPath = QStringLiteral("Dodoze/Apps/AppsOut.bin");
inline const QString kAppsInPath = QStringLiteral("Dodoze/Apps/AppsIn.bin");
// The watch's settings file, which its description declares for backups.
inline const QString kWifiSettingsPath = QStringLiteral("Dodoze/Settings/Settings.fit");
inline const QByteArray kWifiSettings = QByteArrayLiteral("Forelan 965 settings: zones 118/136/158\n");
// The apps of the output file: a preloaded app, a store watch face (switched on), a store app.
inline const QString kWifiPreloadedAppId = QStringLiteral("C0FFEE15-600D-4C1A-9E55-00000000A001");
inline const QString kWifiStoreFaceId = QStringLiteral("5B2C8E41-7D3A-4F0B-9C6E-2A1D4B7E8F90");
inline const QString kWifiStoreAppId = QStringLiteral("9E7D6C5B-4A39-4281-8F7E-6D5C4B3A2910");
// Where the watch keeps its store apps' settings files, and the tide app's file there: the
// harbour it shows and its units, as the app's settings windows edit them.
inline const QString kWifiAppSettingsFolder = QStringLiteral("Dodoze/Apps/Settings");
inline const QString kWifiTidesSettingsPath = QStringLiteral("Dodoze/Apps/Settings/TIDES.SET");
QByteArray tidesSettingsFile();
QByteArray wifiDescriptionXml();
// The watch's Wi-Fi answer file and its app configuration output file.
QByteArray wifiAnswerFile();
QByteArray appsOutputFile();
// An app as the app configuration output file lists it: its id, type on the wire (1 watch app,
// 3 watch face, 7 music app...), name, file name (empty for a preloaded app) and the preloaded
// app's own number (0 for a store app).
struct InstalledApp {
  QString id;
  quint8 type = 1;
  QByteArray name;
  QByteArray file;
  quint32 nativeId = 0;
  // The installed size the watch reports for a store app (none for a built-in one).
  quint64 size = 48213;
};
// The output file of a watch that lists these apps, with this much app space and this many app slots.
QByteArray appsOutputFile(const QList<InstalledApp>& apps, quint64 space, quint32 slotCount);
bool writeWifiDeviceFolder(const QString& folder);

// The apps of the MTP music watch (tools/devices/ForelanMtp, whose description declares the app
// files and room for 20 apps in 24 MB): a store music app on it, a store watch app on it that
// its music apps tab leaves out, and a second store music app the store offers it (the
// simulator's fixtures web/zantrio/apps-<its unit id>.json list all three). Its internal
// storage's Dodoze/Apps files are `make-sample-device --mtp-apps <storage folder>`'s output.
inline const QString kMtpRadioAppId = QStringLiteral("7D3E2A10-5B64-4C8F-9A21-3E6F0B8C4D51");
inline const QString kMtpMoorlandAppId = QStringLiteral("7D3E2A10-5B64-4C8F-9A21-3E6F0B8C4D52");
inline const QString kMtpTimerAppId = QStringLiteral("7D3E2A10-5B64-4C8F-9A21-3E6F0B8C4D53");
inline const QString kMtpRadioPath = QStringLiteral("Dodoze/Apps/RADIO.PRG");
inline const QString kMtpTimerPath = QStringLiteral("Dodoze/Apps/TIMER.PRG");
QByteArray mtpAppsOutputFile();
bool writeMtpWatchApps(const QString& storageFolder);

// An activity FIT file (file type 4): `records` one-second records from `startTime` (seconds
// since 1989-12-31 UTC).
QByteArray activityFit(quint32 startTime, int records);
// The watch of the simulated ANT stick as a folder: "Device.fit" (its description, the ANT-FS
// entry of sub type 1) and "Activities/ACT_<n>.fit" (sub type 4); `antsim --device <folder>`.
inline const QString kAntFolderName = QStringLiteral("ForelanAnt");
inline constexpr quint32 kAntUnitId = 3900123456u;
bool writeAntDeviceFolder(const QString& folder);
// The ANT watch's Wi-Fi answers as `antsim --wifi <folder>` takes them: "WifiOut.bin" (what a
// read gets: two stored networks, three it sees, no credentials asked for) and "WifiVerified.bin"
// (what a verification gets: both stored networks connect). Its folder
// (tools/devices/ForelanAntWifi) is `make-sample-device --ant-wifi <folder>`'s output.
inline const QString kAntWifiFolderName = QStringLiteral("ForelanAntWifi");
bool writeAntWifiFolder(const QString& folder);
// The committed sample folder of the source tree.
QString sourceFolder(const QString& sourceDir);

}  // namespace sample_device
