#pragma once
// The error kinds of the marine operations, each a domain of its own with the case as its code,
// and the line the card and bulk updates print when they succeed.

#include "platform/Error.h"

#include <cstdio>

// A chart-subscription update or its space planning.
inline constexpr const char kChartSubscriptionUpdateErrorDomain[] = "ChartSubscriptionUpdateError";
enum ChartSubscriptionUpdateErrorCode : qint64 {
  // A web query, a download, a space check or a place that failed.
  kChartSubscriptionDownloadError = 0,
  // A package that could not be extracted onto the card.
  kChartSubscriptionTransferError = 1,
  kChartSubscriptionCancelled = 2,
};

// The bulk marine software update.
inline constexpr const char kMarineBulkSoftwareErrorDomain[] = "MarineBulkSoftwareError";
enum MarineBulkSoftwareErrorCode : qint64 {
  // No update, or an archive that could not be downloaded, checked, moved or extracted.
  kMarineBulkSoftwareDownloadError = 0,
  // A download address that is no URL (or not one the service fetches from).
  kMarineBulkSoftwareTransferError = 1,
};

// Reading and extracting a zip archive.
inline constexpr const char kChartArchiveErrorDomain[] = "ChartArchive";
enum ChartArchiveErrorCode : qint64 {
  kChartArchiveUnreadableError = 1,
  kChartArchiveUnsafeEntryError = 2,
  kChartArchiveExtractError = 3,
};

inline Error chartSubscriptionError(ChartSubscriptionUpdateErrorCode code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kChartSubscriptionUpdateErrorDomain), code, message);
}
inline Error marineBulkSoftwareError(MarineBulkSoftwareErrorCode code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kMarineBulkSoftwareErrorDomain), code, message);
}
inline Error chartArchiveError(ChartArchiveErrorCode code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kChartArchiveErrorDomain), code, message);
}

// "success" as one line on standard output (not in the log): what a script that runs the service
// for a card or bulk update waits for.
inline void printMarineSuccess() {
  std::fputs("success\n", stdout);
  std::fflush(stdout);
}
