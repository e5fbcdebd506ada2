#pragma once
// Paths of firmware work on the computer. A path that comes from outside (an update's path on
// the device, its part number and version) is joined to a folder only when it cannot lead out of
// it: empty, absolute, "." and ".." parts are refused before joining, and the joined path must
// still lie below the folder.

#include <QString>
#include <optional>

class FirmwareUpdate;

namespace firmware_paths {

// `relative` below `base` ("\" counts as "/"); nothing for a refused path.
std::optional<QString> joinUnder(const QString& base, const QString& relative);
// One folder or file name: nothing when empty, ".", "..", or holding "/", "\" or NUL.
std::optional<QString> safeComponent(const QString& name);

// The update's download folder in the cache: "<cacheRoot>/FW-<part>-v<version>"; nothing when
// the part number or the version cannot be a file name.
std::optional<QString> downloadFolder(const QString& cacheRoot, const FirmwareUpdate& update);
// The downloaded file: the download folder joined with the update's path on the device.
std::optional<QString> downloadedFile(const QString& cacheRoot, const FirmwareUpdate& update);

// The private folder (mode 0700) for header-stripped copies, "<cacheRoot>/Stripped", made when
// missing; a link or file in its place is refused. Empty when it cannot be had.
QString strippedFolder(const QString& cacheRoot);

}  // namespace firmware_paths
