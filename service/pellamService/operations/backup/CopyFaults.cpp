#include "service/pellamService/operations/backup/CopyFaults.h"

#include "DeviceLib/DeviceErrors.h"

#include <QDir>
#include <cerrno>

namespace {

// The errors of one file that cannot be opened or read.
bool isFileErrno(qint64 code) {
  switch (code) {
    case ENOENT:
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTDIR:
    case ELOOP:
    case EXDEV:
    case ENXIO:
    case ENAMETOOLONG:
    case EILSEQ: return true;
    default: return false;
  }
}

// The failure as the file system gave it (the device agent hands it on under its own domain).
const Error& causeOf(const Error& error) { return error.underlyingError() ? *error.underlyingError() : error; }

// The path a file-system error names.
QString namedPath(const Error& error) {
  return QDir::cleanPath(error.userInfo().value(QString::fromLatin1(kFilePathErrorKey)).toString());
}

bool leadsOffTheDevice(const Error& error) {
  return error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorInvalidPath);
}

}  // namespace

namespace copy_faults {

bool isDeviceFileFault(const TransferObject& object, const Error& error, const QString& volumeRoot) {
  if (leadsOffTheDevice(error)) return true;
  const Error& cause = causeOf(error);
  // A FIFO, socket or device node where a file was listed.
  if (cause.is(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError)) return true;
  if (cause.domain() != QLatin1String(kPOSIXErrorDomain) || !isFileErrno(cause.code())) return false;
  return !volumeRoot.isEmpty() &&
         namedPath(cause) == QDir::cleanPath(volumeRoot + QLatin1Char('/') + object.sourcePath());
}

bool isComputerFileFault(const TransferObject& object, const Error& error) {
  if (leadsOffTheDevice(error)) return true;
  const Error& cause = causeOf(error);
  if (cause.domain() != QLatin1String(kPOSIXErrorDomain) || !isFileErrno(cause.code())) return false;
  return namedPath(cause) == QDir::cleanPath(object.sourcePath());
}

}  // namespace copy_faults
