#pragma once
// Joining device-relative paths to a volume root. Paths come from description files, from the
// web services and from the other program, so a path is joined only when it is relative, has
// no ".." segment, and its canonical form (symbolic links resolved) stays under the root.

#include "DeviceLib/DeviceErrors.h"
#include "platform/Error.h"

#include <QString>
#include <optional>

// The text rules of a device path, for every kind of device (those without a file system too):
// relative, with no ".." segment and no NUL character. False with kFileWriteInvalidFileNameError of
// "DeviceErrorDomain" for a refused path (logged).
bool checkDevicePath(const QString& relative, Error* error);

// The absolute path of `relative` under `root`; an empty or "." path is the root itself.
// Nothing, with kFileWriteInvalidFileNameError of "DeviceErrorDomain", for a refused path.
std::optional<QString> resolveVolumePath(const QString& root, const QString& relative, Error* error = nullptr);
// The same, taking each existing component whose name matches without regard to case, as on
// the FAT volumes of devices ("Dodoze/DodozeDevice.XML" finds "dodoze/DodozeDevice.xml").
std::optional<QString> resolveVolumePathCaseInsensitive(const QString& root, const QString& relative,
                                                        Error* error = nullptr);
