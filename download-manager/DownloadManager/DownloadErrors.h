#pragma once
// The errors a download ends with, and which of them are worth another attempt.
//
// Network failures use the URL-loading codes of the system ("NSURLErrorDomain"); an answer
// whose HTTP status is not acceptable is "HttpStatusCodeErrorDomain" with the status as code;
// an MD5 mismatch is "DownloadManagerErrorDomain" code 2. Descriptions never carry the URL's
// query, which holds the CDN token.

#include "platform/Error.h"

#include <QUrl>

namespace DownloadErrors {

inline constexpr char kURLErrorDomain[] = "NSURLErrorDomain";
inline constexpr char kFailingURLKey[] = "NSErrorFailingURLStringKey";
inline constexpr char kExpectedMD5Key[] = "ExpectedMD5";
inline constexpr char kActualMD5Key[] = "ActualMD5";
inline constexpr qint64 kChecksumMismatch = 2;

// URL-loading codes used here.
inline constexpr qint64 kUnknown = -1;
inline constexpr qint64 kCancelled = -999;
inline constexpr qint64 kBadURL = -1000;
inline constexpr qint64 kTimedOut = -1001;
inline constexpr qint64 kUnsupportedURL = -1002;
inline constexpr qint64 kCannotFindHost = -1003;
inline constexpr qint64 kCannotConnectToHost = -1004;
inline constexpr qint64 kNetworkConnectionLost = -1005;
inline constexpr qint64 kNotConnectedToInternet = -1009;
inline constexpr qint64 kBadServerResponse = -1011;
inline constexpr qint64 kSecureConnectionFailed = -1200;

Error urlError(qint64 code, const QString& description, const QUrl& url);
Error httpStatusError(int status, const QUrl& url);
Error checksumError(const QString& expected, const QString& actual, const QString& filePath);

// Time-outs, lost or refused connections, unreadable answers, 408, 429 and 5xx. Not: other
// 4xx, bad or unsupported URLs, no network at all, local file errors, checksum errors (those
// have their own rule).
bool isTransient(const Error& error);
bool isChecksumError(const Error& error);

}  // namespace DownloadErrors
