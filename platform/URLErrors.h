#pragma once
// Errors of URL loading. A transfer that failed before a usable answer came back is an error of
// the URL-loading domain with one of the codes below; an answer whose HTTP status is refused is
// an error of the HTTP status domain whose code is the status itself.
//
// Every part of the system that talks HTTP maps Qt's network errors through urlErrorCode(), so
// the same failure gets the same code wherever it happens.

#include "platform/Error.h"

#include <QNetworkReply>
#include <QUrl>

inline constexpr const char kURLErrorDomain[] = "NSURLErrorDomain";
inline constexpr const char kHttpStatusCodeErrorDomain[] = "HttpStatusCodeErrorDomain";

// User-info keys: the URL whose transfer failed, as a URL and as text.
inline constexpr const char kURLErrorFailingURLErrorKey[] = "NSErrorFailingURLKey";
inline constexpr const char kURLErrorFailingURLStringErrorKey[] = "NSErrorFailingURLStringKey";

enum URLErrorCode : qint64 {
  kURLErrorUnknown = -1,
  kURLErrorCancelled = -999,
  kURLErrorBadURL = -1000,
  kURLErrorTimedOut = -1001,
  kURLErrorUnsupportedURL = -1002,
  kURLErrorCannotFindHost = -1003,
  kURLErrorCannotConnectToHost = -1004,
  kURLErrorNetworkConnectionLost = -1005,  // the link went down during the transfer
  kURLErrorHTTPTooManyRedirects = -1007,
  kURLErrorNotConnectedToInternet = -1009,  // the computer is offline
  kURLErrorBadServerResponse = -1011,
  kURLErrorSecureConnectionFailed = -1200,
};

// The HTTP statuses the system acts on by name.
enum HttpStatusCode : qint64 {
  kHttpStatusBadRequest = 400,
  kHttpStatusUnauthorized = 401,
  kHttpStatusForbidden = 403,
  kHttpStatusNotFound = 404,
  kHttpStatusNotAcceptable = 406,
  kHttpStatusRequestTimeout = 408,
  kHttpStatusConflict = 409,
  kHttpStatusPreconditionFailed = 412,
  kHttpStatusPayloadTooLarge = 413,
  kHttpStatusUnsupportedMediaType = 415,
  kHttpStatusExpectationFailed = 417,
  kHttpStatusTooManyRequests = 429,
  kHttpStatusInternalServerError = 500,
  kHttpStatusServiceUnavailable = 503,
  // The server-error range, 500 to 599.
  kHttpStatusFirstServerError = 500,
  kHttpStatusLastServerError = 599,
};

// How a cancelled transfer is read. Qt reports a transfer stopped by the request's own transfer
// time-out as cancelled; a cancel of the caller's own never reaches the map (callers drop the
// reply first).
enum class CancelledTransfer { Cancelled, TimedOut };

// The code of a transfer that ended with `error`; `url` tells a bad address from an unsupported one.
URLErrorCode urlErrorCode(QNetworkReply::NetworkError error, const QUrl& url,
                          CancelledTransfer cancelled = CancelledTransfer::Cancelled);
// The same for a finished reply: a cancel counts as a time-out when its request had a transfer time-out.
URLErrorCode urlErrorCode(const QNetworkReply& reply);

// The text shown for a code: "The request timed out." and the like.
QString urlErrorDescription(URLErrorCode code);
