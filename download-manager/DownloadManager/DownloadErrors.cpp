#include "download-manager/DownloadManager/DownloadErrors.h"

#include "download-manager/DownloadManager/Util/AkamaiToken.h"

namespace DownloadErrors {

Error urlError(qint64 code, const QString& description, const QUrl& url) {
  return Error(QString::fromLatin1(kURLErrorDomain), code,
               {{QString::fromLatin1(kLocalizedDescriptionKey), description},
                {QString::fromLatin1(kFailingURLKey), AkamaiToken::redactedUrlString(url)}});
}

Error httpStatusError(int status, const QUrl& url) {
  return Error(QString::fromLatin1(kHttpStatusCodeErrorDomain), status,
               {{QString::fromLatin1(kLocalizedDescriptionKey), QStringLiteral("The server answered with HTTP status %1").arg(status)},
                {QString::fromLatin1(kFailingURLKey), AkamaiToken::redactedUrlString(url)}});
}

Error checksumError(const QString& expected, const QString& actual, const QString& filePath) {
  return Error(QString::fromLatin1(kDownloadManagerErrorDomain), kChecksumMismatch,
               {{QString::fromLatin1(kExpectedMD5Key), expected.isEmpty() ? QStringLiteral("NIL EXPECTED MD5") : expected},
                {QString::fromLatin1(kActualMD5Key), actual.isEmpty() ? QStringLiteral("NIL LOCAL MD5") : actual},
                {QString::fromLatin1(kLocalizedDescriptionKey), QStringLiteral("MD5 did not match expected for file %1").arg(filePath)}});
}

bool isChecksumError(const Error& error) {
  return error.is(QString::fromLatin1(kDownloadManagerErrorDomain), kChecksumMismatch);
}

bool isTransient(const Error& error) {
  if (error.domain() == QLatin1String(kURLErrorDomain)) {
    switch (error.code()) {
      case kTimedOut:
      case kCannotFindHost:
      case kCannotConnectToHost:
      case kNetworkConnectionLost:
      case kBadServerResponse:
        return true;
      default:
        return false;
    }
  }
  if (error.domain() == QLatin1String(kHttpStatusCodeErrorDomain)) {
    const qint64 status = error.code();
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
  }
  return false;
}

}  // namespace DownloadErrors
