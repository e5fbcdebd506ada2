#pragma once
// The rules for URLs that other programs and web pages open the program with. They come from
// outside, so everything here is strict:
//   - the scheme is compared exactly as written ("dodozeostrel" or "kinexaagent"), the host of
//     "dodozeostrel" in lower case ("launch", "dlcpurchase", "manifestupdate");
//   - the query is split at every "=" and "&" into key and value pairs, both percent-decoded,
//     keys lower-cased; an odd number of parts gives no parameters at all;
//   - a unit id is a decimal number that fits 32 bits, nothing else;
//   - a web address handed in (the sign-in service, the purchase service, a manifest) must be
//     https on a host of the configured web-service base URLs; a loopback address only while
//     a base URL itself points there (the overrides of a test or demo set-up);
//   - the value of "logintoken" never reaches a log line.

#include <QMap>
#include <QString>
#include <QUrl>
#include <optional>

namespace launch_requests {

inline constexpr char kOstrelScheme[] = "dodozeostrel";
inline constexpr char kKinexaScheme[] = "kinexaagent";
inline constexpr char kLaunchHost[] = "launch";
inline constexpr char kDlcPurchaseHost[] = "dlcpurchase";
inline constexpr char kManifestUpdateHost[] = "manifestupdate";

inline constexpr char kDeviceIdKey[] = "deviceid";
inline constexpr char kLoginTokenKey[] = "logintoken";
inline constexpr char kServiceKey[] = "service";
inline constexpr char kPartNumberKey[] = "partnumber";
inline constexpr char kLocaleKey[] = "locale";
inline constexpr char kOrderIdKey[] = "orderid";
inline constexpr char kManifestUrlKey[] = "manifesturl";

using QueryParameters = QMap<QString, QString>;

enum class Kind { None, Launch, DlcPurchase, ManifestUpdate, KinexaSync };

// What a URL asks for: its kind (None for a scheme or host that is not ours) and its
// parameters (none when the query does not split into pairs).
struct Request {
  Kind kind = Kind::None;
  std::optional<QueryParameters> parameters;
};

// The scheme as written, up to the first ":" (QUrl would lower-case it).
QString rawScheme(const QString& text);
Request parse(const QString& text);
// The query map of the rule above; nothing for an odd number of parts.
std::optional<QueryParameters> queryParameters(const QString& encodedQuery);
// The unit id of a "deviceid" value, or nothing when it is not a plain decimal 32-bit number.
std::optional<quint32> unitIdFromString(const QString& text);
// Texts for the log: the URL or map with the login token's value left out.
QString redactedUrl(const QString& text);
QString describe(const QueryParameters& parameters);
// Whether a web address handed in from outside may be used (rule above).
bool isTrustedServiceUrl(const QUrl& url);

}  // namespace launch_requests
