#pragma once
// What a device operation's progress tells beside its phase and numbers: the error of a failed
// operation, the result of one that succeeded, and the values a kind publishes while it runs
// (the media lists, the install options it waits for, the maps that failed, the files of a sync
// upload...). Each value has its own field; a field a kind never sets stays empty.
//
// On the wire the info is the dictionary of the values it holds, one key each ("progress_error",
// "progress_response", "progress_media_items"...), every value as the record or number it is.
// Reading refuses a key it does not know and a value of another type than its field's.

#include "DeviceFoundation/FitMenu.h"
#include "DeviceFoundation/MediaItems.h"
#include "core/DLC/DLCInstallRequests.h"
#include "core/Media/MediaItem.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/device/DeviceRecords.h"
#include "core/hunting/HuntingRecords.h"
#include "core/operation/oauth/OauthSettings.h"
#include "core/operation/wifi/WifiSettings.h"
#include "core/sync/SyncRecords.h"
#include "core/updates/Garage.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/map/MapInstallRequests.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <variant>

class Coder;
class Decoder;

// The result of an operation that succeeded, one of the families' results: the name of the app
// file a store install put on the device, the bytes a file read gave, a device's settings, a
// backup's or restore's counts, and the families' response records.
using ProgressResponse =
    std::variant<QString, QByteArray, QList<FitSetting>, BackupResult, RemountDeviceResponse, PrepareGarageResponse,
                 ReadWifiSettingsResponse, ReadOauthSettingsResponse, ReadAppSettingsResponse,
                 WriteHuntingAudioResponse, EnumerateHuntingAudioResponse>;

// One file a sync upload set aside because the fitness service refused it: its name, the
// service's reason, and whether this sync's upload was the one refused.
struct SetAsideUpload {
  QString name;
  QString reason;
  bool isNew = false;
  friend bool operator==(const SetAsideUpload&, const SetAsideUpload&) = default;
};

struct ProgressInfo {
  std::optional<Error> error = std::nullopt;
  std::optional<ProgressResponse> response = std::nullopt;
  // With an app's install, the size in bytes of the file it put on the device.
  std::optional<quint64> appFileSize = std::nullopt;
  // A media read: the device's media items and playlists.
  std::optional<QList<DFMediaItem>> mediaItems = std::nullopt;
  std::optional<QList<DFPlaylistMediaItem>> playlistMediaItems = std::nullopt;
  // A media write: the transfers started so far and each item's outcome.
  std::optional<quint64> completedTransfers = std::nullopt;
  std::optional<QList<TransferableMediaItem>> transferableMediaItems = std::nullopt;
  // What a waiting install offers to choose from (barrier 16).
  std::optional<QList<ImmutableInstallOption>> installOptions = std::nullopt;
  // Why a device software update waits (a ContinueRequiredSoftwareRequest status).
  std::optional<quint64> requiredSoftwareStatus = std::nullopt;
  // A device software update's end: whether updates are still to install after the restart.
  std::optional<bool> hasPendingSoftwareUpdates = std::nullopt;
  // The decisions a waiting map or content install asks for.
  std::optional<QList<Prerequisite>> mapPrerequisites = std::nullopt;
  std::optional<InstallDLCResponse> dlcPrerequisites = std::nullopt;
  // A universal map update: every map, those that failed, and the maps that arrived.
  std::optional<QList<UniversalMapUpdate>> allMaps = std::nullopt;
  std::optional<QList<UniversalMapUpdate>> failedMaps = std::nullopt;
  std::optional<QList<UniversalMap>> successfulMaps = std::nullopt;
  // The map an SD card's map update failed on.
  std::optional<SdCardMap> failedMap = std::nullopt;
  // A sync upload: its files with their states, how many went as new, and the files set aside.
  std::optional<QList<SyncFile>> syncUploadFiles = std::nullopt;
  std::optional<qint32> syncUploadSent = std::nullopt;
  std::optional<QList<SetAsideUpload>> syncUploadSetAside = std::nullopt;
  // A sync download's file: its FIT file type and whether it came from this computer.
  std::optional<qint32> syncFileType = std::nullopt;
  std::optional<bool> syncIsLocalFile = std::nullopt;

  // The response when it is a T, else null.
  template <typename T>
  const T* responseAs() const {
    return response ? std::get_if<T>(&*response) : nullptr;
  }
  bool isEmpty() const;

  friend bool operator==(const ProgressInfo&, const ProgressInfo&) = default;
  void encodeWithCoder(Coder& coder) const;
  static ProgressInfo decode(Decoder& decoder);
};
