#include "platform/Error.h"

#include <cstring>

Error::Error(QString domain, qint64 code, QVariantMap userInfo)
    : mDomain(std::move(domain)), mCode(code), mUserInfo(std::move(userInfo)) {}

Error Error::errorWithDomain(const QString& domain, qint64 code, const QString& message) {
  return Error(domain, code, QVariantMap{{QString::fromLatin1(kLocalizedDescriptionKey), message}});
}

Error Error::posix(int err, const QString& path) {
  QVariantMap info{{QString::fromLatin1(kLocalizedDescriptionKey), QString::fromLocal8Bit(std::strerror(err))}};
  if (!path.isEmpty()) info.insert(QString::fromLatin1(kFilePathErrorKey), path);
  return Error(QString::fromLatin1(kPOSIXErrorDomain), err, info);
}

QString Error::localizedDescription() const {
  const auto it = mUserInfo.constFind(QString::fromLatin1(kLocalizedDescriptionKey));
  if (it != mUserInfo.constEnd() && !it->toString().isEmpty()) return it->toString();
  return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(mDomain).arg(mCode);
}

Error& Error::setUnderlyingError(const Error& underlying) {
  mUnderlying = std::make_shared<const Error>(underlying);
  return *this;
}
