#pragma once
// What the fitness-service query objects share: the OAuth 1.0 signed requests relative to the
// fitness service (with the common client headers, or bare), the truthy-text rule of its plain
// answers and compact JSON bodies.

#include "core/Shared/Query/URLRequest.h"
#include "core/oauth/OAuthInfo.h"
#include "platform/Error.h"

#include <QJsonObject>
#include <optional>

namespace kinexa {

// A request for the path relative to the fitness service, signed by the shared consumer and
// the token, with the common client headers and "Content-Type" set; the caller sets body and
// extra headers and then calls prepare(). Nothing with `error` set when `oauth` holds no token.
std::optional<URLRequest> signedRequest(const QString& path, const QByteArray& method, const OAuthInfo& oauth,
                                        const char* className, Error* error,
                                        const QString& contentType = QStringLiteral("application/json"));

// The same request without the client headers (the signer's own request, default time-out).
std::optional<URLRequest> bareSignedRequest(const QString& path, const QByteArray& method, const OAuthInfo& oauth,
                                            const char* className, Error* error);

// True when the text, after leading white space, begins with Y, y, T, t or a digit 1 to 9.
bool isTruthyText(const QByteArray& body);

QByteArray compactJson(const QJsonObject& object);

}  // namespace kinexa
