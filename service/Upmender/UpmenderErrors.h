#pragma once
// Errors of the updater program ("UpmenderErrorDomain").

#include "platform/Error.h"

inline constexpr const char kUpmenderErrorDomain[] = "UpmenderErrorDomain";

enum UpmenderErrorCode : qint64 {
  // The image is no readable gzip-compressed tar archive.
  kUpmenderBadArchiveError = 1,
  // An entry of the image would land outside the unpack folder (absolute name, "..", a link
  // pointing out) or is of a kind that is never unpacked (device, fifo, socket, hard link).
  kUpmenderUnsafeEntryError = 2,
  // Writing an unpacked entry failed.
  kUpmenderWriteError = 3,
  // Copying or renaming program folders failed.
  kUpmenderReplaceError = 4,
};

inline Error upmenderError(UpmenderErrorCode code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kUpmenderErrorDomain), code, message);
}
