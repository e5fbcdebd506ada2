#pragma once
// Errors of the universal map operations and of every map download: they decide that a map (or
// an operation at its set-up) fails and never leave the service. Also the rules the operations
// share: the one deliverable option of a map file they download, count and cache, and the
// addresses a map file may come from.

#include "core/Shared/Query/ServerUtil.h"
#include "core/updates/map/MapContentRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"
#include "platform/Error.h"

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

// The option a map file is downloaded in: the first of type 1; nothing (a download error) when
// it has none.
inline std::optional<DeliverableOption> getDeliverableOption(const Content& file, Error* error = nullptr) {
  for (const DeliverableOption& option : file.deliverableOptions()) {
    if (option.type() == DeliverableOption::kSizedType) return option;
  }
  if (error) *error = universalMapError(kUniversalMapDownloadError, QStringLiteral("No deliverable to download"));
  return std::nullopt;
}

// A map file comes over https (or http from this computer) from one of the map's download hosts:
// the same scheme, host and port as its foreground, background or a failover host.
inline bool isAllowedMapDownload(const QUrl& url, const UniversalDownloadHosts& hosts) {
  if (!url.isValid() || url.isRelative() || !ServerUtil::isHttpsOrLoopback(url)) return false;
  auto portOf = [](const QUrl& u) {
    return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) ? 80 : 443);
  };
  QStringList texts{hosts.foregroundPrimaryHost(), hosts.backgroundPrimaryHost()};
  texts += hosts.failOverHosts().value_or(QStringList());
  for (const QString& text : texts) {
    const QUrl host(text.trimmed());
    if (text.trimmed().isEmpty() || !host.isValid()) continue;
    if (host.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
        host.scheme().compare(url.scheme(), Qt::CaseInsensitive) == 0 && portOf(host) == portOf(url)) {
      return true;
    }
  }
  return false;
}
