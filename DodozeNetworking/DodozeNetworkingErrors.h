#pragma once
// The errors of the networking library.
//
// A rejection is an Error of the domain "DodozeNetworking.DodozeNetworkingError" whose code is
// the case number below. Its underlying error is what the case carries: for requestFailed the
// transport's own error (NSURLErrorDomain with the system's code, platform/URLErrors.h), for every
// other case the library's error object (domain "DodozeNetworkingErrorDomain", GeneralError or an
// HTTP status, and the single user-info entry "message"). The forms for callers through
// the bridged operations carry the case number only.

#include "platform/Error.h"

#include <optional>

namespace dodozenetworking {

inline constexpr char kDodozeNetworkingErrorTypeDomain[] = "DodozeNetworking.DodozeNetworkingError";
inline constexpr char kDodozeNetworkingErrorDomainKey[] = "DodozeNetworkingErrorDomain";
inline constexpr char kMessageKey[] = "message";

// The cases of DodozeNetworkingError, numbered by their position.
enum class DodozeNetworkingErrorCase : qint64 {
  requestFailed = 0,   // the transport failed
  badResponse = 1,     // the answer is not an HTTP answer
  httpError = 2,       // status outside 200...299
  noData = 3,          // an upload answered without a body, a downloaded file unreadable
  downloadFailed = 4,  // a download or data answer above the body limit
  uploadFailed = 5,    // an upload's answer above the body limit
  md5Mismatch = 6,     // downloaded content differs from the expected MD5
  value = 7,           // another error of this type (never made here)
};

// The code of the library's own error objects that have no HTTP status to report.
enum class DodozeNetworkingErrorCode : qint64 {
  GeneralError = 100,
};
// The code for an integer, or nothing for any other number.
inline std::optional<DodozeNetworkingErrorCode> dodozeNetworkingErrorCode(qint64 raw) {
  if (raw == qint64(DodozeNetworkingErrorCode::GeneralError)) return DodozeNetworkingErrorCode::GeneralError;
  return std::nullopt;
}

// The statuses that count as success.
struct HTTPSuccessRange {
  int lower = 200;
  int upper = 299;
  constexpr bool contains(int status) const { return status >= lower && status <= upper; }
};
inline constexpr HTTPSuccessRange kHTTPSuccessRange{};

namespace DodozeNetworkingError {

// The library's error object: its domain, the code and the message under "message".
Error errorObject(qint64 code, const QString& message);
// A rejection of the given case carrying `carried`.
Error make(DodozeNetworkingErrorCase errorCase, const Error& carried);
// A rejection carrying a new error object.
Error make(DodozeNetworkingErrorCase errorCase, qint64 code, const QString& message);
// The case of a rejection, or nothing for an error of another domain.
std::optional<DodozeNetworkingErrorCase> caseOf(const Error& error);
// What a rejection carries (its underlying error), or null.
const Error* carried(const Error& error);
// The message of the carried error object ("" when there is none).
QString message(const Error& error);
// The form a bridged caller gets: the type's domain and the case number, nothing more.
Error bridged(const Error& error);

}  // namespace DodozeNetworkingError

}  // namespace dodozenetworking
