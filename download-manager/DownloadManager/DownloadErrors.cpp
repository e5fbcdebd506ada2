#include "download-manager/DownloadManager/DownloadErrors.h"

#include "download-manager/DownloadManager/Util/AkamaiToken.h"
#include "platform/URLErrors.h"

namespace DownloadErrors {

Error urlError(URLErrorCode code, const QString& description, const QUrl& url) {
  return Error(QString::fromLatin1(kURLErrorDomain), code,
               {{QString::fromLatin1(kLocalizedDescriptionKey), description},
                {QString::fromLatin1(kURLErrorFailingURLStringErrorKey), AkamaiToken::redactedUrlString(url)}});
}

Error networkError(QNetworkReply::NetworkError code, const QUrl& url) {
  // The download sets no transfer time-out of its own (its stall timer decides), so a cancel is one.
  const URLErrorCode urlCode = urlErrorCode(code, url, CancelledTransfer::Cancelled);
  if (urlCode == kURLErrorUnknown) {
    return urlError(urlCode, QStringLiteral("The download failed (network error %1).").arg(int(code)), url);
  }
  return urlError(urlCode, urlErrorDescription(urlCode), url);
}

Error tooSlowError(const platform::TransferSpeedLimit& limit, const QUrl& url) {
  Error error = platform::transferTooSlowError(limit);
  error.userInfo().insert(QString::fromLatin1(kURLErrorFailingURLStringErrorKey), AkamaiToken::redactedUrlString(url));
  return error;
}

Error httpStatusError(int status, const QUrl& url) {
  return Error(QString::fromLatin1(kHttpStatusCodeErrorDomain), status,
               {{QString::fromLatin1(kLocalizedDescriptionKey),
                 QStringLiteral("The server answered with HTTP status %1").arg(status)},
                {QString::fromLatin1(kURLErrorFailingURLStringErrorKey), AkamaiToken::redactedUrlString(url)}});
}

Error checksumError(const QString& expected, const QString& actual, const QString& filePath) {
  return Error(
      QString::fromLatin1(kDownloadManagerErrorDomain), kDownloadChecksumMismatchError,
      {{QString::fromLatin1(kExpectedMD5Key), expected.isEmpty() ? QStringLiteral("NIL EXPECTED MD5") : expected},
       {QString::fromLatin1(kActualMD5Key), actual.isEmpty() ? QStringLiteral("NIL LOCAL MD5") : actual},
       {QString::fromLatin1(kLocalizedDescriptionKey),
        QStringLiteral("MD5 did not match expected for file %1").arg(filePath)}});
}

bool isChecksumError(const Error& error) {
  return error.is(QString::fromLatin1(kDownloadManagerErrorDomain), kDownloadChecksumMismatchError);
}

bool isTransient(const Error& error) {
  if (error.domain() == QLatin1String(kURLErrorDomain)) {
    switch (error.code()) {
      case kURLErrorTimedOut:
      case kURLErrorCannotFindHost:
      case kURLErrorCannotConnectToHost:
      case kURLErrorNetworkConnectionLost:
      case kURLErrorHTTPTooManyRedirects:
      case kURLErrorBadServerResponse: return true;
      default: return false;
    }
  }
  if (error.domain() == QLatin1String(kHttpStatusCodeErrorDomain)) {
    const qint64 status = error.code();
    return status == kHttpStatusRequestTimeout || status == kHttpStatusTooManyRequests ||
           (status >= kHttpStatusFirstServerError && status <= kHttpStatusLastServerError);
  }
  return false;
}

}  // namespace DownloadErrors
