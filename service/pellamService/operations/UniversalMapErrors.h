#pragma once
// Errors of the universal map operations and of every map download: they decide that a map (or
// an operation at its set-up) fails and never leave the service. Also the rules the operations
// share: the one deliverable option of a map file they download, count and cache, and the
// addresses a map file may come from.

#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/WebOrigin.h"
#include "core/updates/map/MapContentRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Error.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QUrl>
#include <optional>

inline constexpr char kUniversalMapOperationErrorDomain[] = "UniversalMapOperationError";

enum UniversalMapOperationError : qint64 {
  // No usable deliverable or download address, a failed or unverified download, no cache path.
  kUniversalMapDownloadError = 1,
  // Kept for the order of the cases; deletions pass on the device's own error.
  kUniversalMapDeleteError = 2,
  // A file's copy to the device cannot be set up.
  kUniversalMapTransferError = 3,
  // The operation was cancelled or its device went away before or during a download.
  kUniversalMapCancelled = 4,
};

inline Error universalMapError(UniversalMapOperationError code, const QString& message = {}) {
  return message.isEmpty() ? Error(QLatin1String(kUniversalMapOperationErrorDomain), code)
                           : Error::errorWithDomain(QLatin1String(kUniversalMapOperationErrorDomain), code, message);
}

// The option a map file (of either kind of map) is downloaded in: the first of type 1; nothing
// when it has none.
inline std::optional<DeliverableOption> firstDownloadOption(const QList<DeliverableOption>& options) {
  for (const DeliverableOption& option : options) {
    if (option.type() == DeliverableOption::kSizedType) return option;
  }
  return std::nullopt;
}

// The option a universal map file is downloaded in; nothing (a download error) without one.
inline std::optional<DeliverableOption> getDeliverableOption(const Content& file, Error* error = nullptr) {
  auto option = firstDownloadOption(file.deliverableOptions());
  if (!option && error) {
    *error = universalMapError(kUniversalMapDownloadError, QStringLiteral("No deliverable to download"));
  }
  return option;
}

// A map file comes over https (or http from this computer) from one of the map's download hosts
// (`hostTexts`, as the service names them): the same scheme, host and port as one of them.
inline bool isAllowedMapDownload(const QUrl& url, const QStringList& hostTexts) {
  if (!url.isValid() || url.isRelative() || !ServerUtil::isHttpsOrLoopback(url)) return false;
  for (const QString& text : hostTexts) {
    if (!text.trimmed().isEmpty() && isSameOrigin(QUrl(text.trimmed()), url)) return true;
  }
  return false;
}

// The foreground, background and failover hosts of a universal map.
inline bool isAllowedMapDownload(const QUrl& url, const UniversalDownloadHosts& hosts) {
  QStringList texts{hosts.foregroundPrimaryHost(), hosts.backgroundPrimaryHost()};
  texts += hosts.failOverHosts().value_or(QStringList());
  return isAllowedMapDownload(url, texts);
}

// Codes of the service's own error domain that only the map update operations raise.
inline constexpr qint64 kMapUpdateNothingToInstallError = 300;
inline constexpr qint64 kMapUpdateNoValidContentError = 104;
inline constexpr qint64 kMapUpdateContentOverwritesMapError = 106;
// A regional-section unit without a volume path of its own.
inline constexpr qint64 kMapUpdateMassStorageOnlyError = 104;
// A regional-section unit asks for an update script but names no place for it.
inline constexpr qint64 kMapUpdateManifestDataTypeError = 608;

// A failed download of a device or computer map update as the operation reports it: HTTP 403
// and 417 (the error itself, or the one under the downloader's failure of a file) become the
// service's errors of those codes with the HTTP error underneath; every other error stays as it is.
inline Error mapUpdateDownloadError(const Error& error) {
  const auto isRefusal = [](const Error& e) {
    return e.domain() == QLatin1String(kHttpStatusCodeErrorDomain) &&
           (e.code() == kHttpStatusForbidden || e.code() == kHttpStatusExpectationFailed);
  };
  const Error* http = isRefusal(error) ? &error : nullptr;
  if (!http && error.underlyingError() && isRefusal(*error.underlyingError())) http = error.underlyingError();
  if (!http) return error;
  Error mapped(QString::fromLatin1(kVastelErrorDomain), http->code());
  mapped.setUnderlyingError(*http);
  return mapped;
}
