#pragma once
// The errors every ANT operation reports (the kDeviceErrorAnt... codes of "DeviceErrorDomain") and the virtual
// paths by which the device I/O layer names the files of an ANT-FS device.
//
// An error slot is the caller's `Error*`, which may be null. The first error recorded in a slot
// stays until the slot is cleared, so a caller sees the first failure of an attempt.

#include "DeviceLib/DeviceErrors.h"
#include "platform/Error.h"

#include <QString>
#include <optional>

namespace ant_errors {

// "ANT unspecified error", "ANT could not obtain lock", ... for the code.
QString textForCode(qint64 code);
// Empties the slot.
void clearError(Error* slot);
// Records the error only when the slot exists and holds none; the description is the code's
// text, or "<text>. Detail:<detail>" with a detail.
void setError(Error* slot, qint64 code, const QString& detail = {});
bool hasError(const Error* slot);
bool isAntSerialFailure(const Error* slot);
bool isAuthFailure(const Error* slot);

}  // namespace ant_errors

namespace ant_paths {

// "FIRMWARE_<region>" and "FIT_TYPE_<type>".
QString firmwarePathWithRegion(qint64 region);
QString fitPathForType(qint64 type);
bool isFirmwarePath(const QString& path);
// The region of a firmware path, the FIT type of a FIT path, -1 for any other path. The number is
// read as C's atoi does: leading blanks, a sign, the digits that follow; 0 without digits.
qint64 fitTypeFromPath(const QString& path);
// The file index a device path names by its last component; nothing when that component is not
// a decimal number of at most 16 bits (such a path names no file, never the directory).
std::optional<quint16> fileIndexFromPath(const QString& path);

}  // namespace ant_paths
