#pragma once
// The one error value of the system: a domain, an integer code, a message shown to users and
// written to logs, and further information under string keys.
//
// A synchronous call that can fail takes `Error* error` as its last parameter and sets it only
// when it fails; it returns bool, or its value with the type's empty value on failure. A
// completion callback gets `const std::optional<Error>&`, empty on success
// (docs/adding-a-module.md, "Errors").

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// Each domain has one header with the closed list of its codes, and call sites name the codes:
// VastelErrors.h, FileErrors.h, URLErrors.h (URL loading and HTTP statuses),
// DeviceLib/DeviceErrors.h, DownloadErrors.h, OperationErrors.h, ServerRequestErrors.h,
// Keychain.h, PropertyList.h. The POSIX domain's codes are the errno values.
inline constexpr const char kPOSIXErrorDomain[] = "NSPOSIXErrorDomain";
// The POSIX-domain code the readers of device files (FIT, settings) report a file they cannot
// open or parse with.
inline constexpr qint64 kPOSIXDeviceFileError = 4;

// Well-known user-info keys.
inline constexpr const char kLocalizedDescriptionKey[] = "NSLocalizedDescription";
inline constexpr const char kFilePathErrorKey[] = "NSFilePath";

class Error {
 public:
  Error() = default;
  Error(QString domain, qint64 code, QVariantMap userInfo = {});

  // An error whose information holds only the message, so the message is its description.
  static Error errorWithDomain(const QString& domain, qint64 code, const QString& message);
  // An error of the POSIX domain for errno value `err`, naming the path it concerns.
  static Error posix(int err, const QString& path = {});

  const QString& domain() const { return mDomain; }
  qint64 code() const { return mCode; }
  const QVariantMap& userInfo() const { return mUserInfo; }
  QVariantMap& userInfo() { return mUserInfo; }

  // The message: the localized description from the user info, else a text made of domain and code.
  QString localizedDescription() const;
  QString message() const { return localizedDescription(); }

  const Error* underlyingError() const { return mUnderlying.get(); }
  Error& setUnderlyingError(const Error& underlying);

  bool is(const QString& domain, qint64 code) const { return mCode == code && mDomain == domain; }

  // Stores this error into the out-parameter when one is given.
  void assignTo(Error* out) const {
    if (out) *out = *this;
  }

  // Domain and code identify an error; the message and information do not take part.
  friend bool operator==(const Error& a, const Error& b) { return a.mCode == b.mCode && a.mDomain == b.mDomain; }

 private:
  QString mDomain;
  qint64 mCode = 0;
  QVariantMap mUserInfo;
  std::shared_ptr<const Error> mUnderlying;
};
