#pragma once
// The errors a download ends with, and which of them are worth another attempt.
//
// Network failures use the URL-loading codes of the system ("NSURLErrorDomain"); an answer
// whose HTTP status is not acceptable is "HttpStatusCodeErrorDomain" with the status as code;
// an MD5 mismatch is kDownloadChecksumMismatchError. Descriptions never carry the URL's
// query, which holds the CDN token.

#include "platform/Error.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"

#include <QUrl>

inline constexpr char kDownloadManagerErrorDomain[] = "DownloadManagerErrorDomain";

enum DownloadManagerErrorCode : qint64 {
  // The downloaded file's MD5 is not the expected one.
  kDownloadChecksumMismatchError = 2,
};

namespace DownloadErrors {

inline constexpr char kExpectedMD5Key[] = "ExpectedMD5";
inline constexpr char kActualMD5Key[] = "ActualMD5";

Error urlError(URLErrorCode code, const QString& description, const QUrl& url);
// The error of a transfer that Qt ended with `code`.
Error networkError(QNetworkReply::NetworkError code, const QUrl& url);
// The error of a transfer that kept below the lowest pace (a time-out, so it is tried again).
Error tooSlowError(const platform::TransferSpeedLimit& limit, const QUrl& url);
Error httpStatusError(int status, const QUrl& url);
Error checksumError(const QString& expected, const QString& actual, const QString& filePath);

// Time-outs, lost or refused connections, unreadable answers or redirects, 408, 429 and 5xx. Not: other
// 4xx, bad or unsupported URLs, no network at all, local file errors, checksum errors (those
// have their own rule).
bool isTransient(const Error& error);
bool isChecksumError(const Error& error);

}  // namespace DownloadErrors
