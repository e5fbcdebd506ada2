#pragma once
// The edge-authorisation token of the content-delivery network that serves update files, and
// moving a URL's path and query to another host (failover hosts receive the same token).
//
// The token key is a setting ("CdnTokenKey" in the service's user defaults) whose default is
// the key agreed with the CDN. Tokens are never logged: log URLs with redactedUrlString().

#include <QString>
#include <QUrl>
#include <optional>

namespace AkamaiToken {

inline constexpr char kTokenKeySetting[] = "CdnTokenKey";
inline constexpr char kDefaultTokenKey[] = "Dz4vQ8mT2kR7x";
inline constexpr char kTokenParameterName[] = "dodozedlm";
inline constexpr qint64 kTokenWindowSeconds = 86400;

// The key from the settings, or the built-in one when none is set.
QString tokenKey();

// "<param>=<expiry>_<hex digest>" for the URL's path and query, valid `window` seconds from
// `time` (now when 0 or less). Nothing for a negative window, an empty path and query, an
// empty key, or a parameter name of fewer than 5 or more than 12 characters ("__gda__" when
// empty).
std::optional<QString> authTokenWithWindow(const QUrl& url, qint64 window, const QString& salt, const QString& extract,
                                           qint64 time, const QString& param);

// The URL with the token appended as a query item ("?" or "&"), or the URL itself when no
// token can be made.
QUrl urlByAppendingAkamaiToken(const QUrl& url);

// This URL's path and query resolved against another base URL.
QUrl urlByReplacingHost(const QUrl& url, const QUrl& base);

// The path and query as one string, decoded and percent-escaped again (UTF-8).
QString pathAndQuery(const QUrl& url);

// The URL as text with the value of every token query item replaced, for logs.
QString redactedUrlString(const QUrl& url);

}  // namespace AkamaiToken
