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

// The failure as the file system gave it (the device agent hands it on under its own domain,
// once or more).
const Error& causeOf(const Error& error) {
  const Error* cause = &error;
  while (cause->underlyingError()) cause = cause->underlyingError();
  return *cause;
}

// The path a file-system error names.
QString namedPath(const Error& error) {
  return QDir::cleanPath(error.userInfo().value(QString::fromLatin1(kFilePathErrorKey)).toString());
}

bool leadsOffTheDevice(const Error& error) {
  return error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorInvalidPath);
}

}  // namespace

namespace copy_faults {

bool changedSinceMeasured(const Error& error) {
  for (const Error* e = &error; e; e = e->underlyingError()) {
    if (e->is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorChangedSinceMeasured)) return true;
  }
  return false;
}

bool isDeviceFileFault(const TransferObject& object, const Error& error) {
  if (leadsOffTheDevice(error) || changedSinceMeasured(error)) return true;
  const Error& cause = causeOf(error);
  // A FIFO, socket or device node where a file was listed.
  if (cause.is(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError)) return true;
  if (cause.domain() != QLatin1String(kPOSIXErrorDomain) || !isFileErrno(cause.code())) return false;
  // The device file is named under its volume's folder; the copy on the computer, which ends in
  // the same relative path, by its own full path.
  const QString named = namedPath(cause);
  return named.endsWith(QLatin1Char('/') + QDir::cleanPath(object.sourcePath())) &&
         named != QDir::cleanPath(object.destinationPath());
}

bool isComputerFileFault(const TransferObject& object, const Error& error) {
  if (leadsOffTheDevice(error)) return true;
  const Error& cause = causeOf(error);
  if (cause.domain() != QLatin1String(kPOSIXErrorDomain) || !isFileErrno(cause.code())) return false;
  return namedPath(cause) == QDir::cleanPath(object.sourcePath());
}

}  // namespace copy_faults
