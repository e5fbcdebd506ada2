#pragma once
// Errors of the web-service request layer (domain "ServerRequest").

#include "platform/Error.h"

inline constexpr const char kServerRequestErrorDomain[] = "ServerRequest";

enum ServerRequestErrorCode : qint64 {
  // A successful reply whose body does not parse as the expected message ("Failed to parse ... from data").
  kServerRequestParseError = 0,
  // The query object built no request.
  kServerRequestNoRequestError = 1,
  // The request carries a header that is not sent.
  kServerRequestRefusedHeaderError = 2,
  // The reply could not be read ("Failed to parse response from server.").
  kServerRequestUnreadableResponseError = 500,
  // The server's own error message, from a reply with status 555.
  kServerRequestCustomServerError = 555,
};

// The server's status for a reply that carries its own error message.
inline constexpr int kCustomServerErrorStatus = 555;

// An error of the request layer's domain with its message as description.
inline Error serverRequestError(ServerRequestErrorCode code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kServerRequestErrorDomain), code, message);
}
