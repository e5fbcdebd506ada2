#include "core/Shared/Query/WebOrigin.h"

namespace {

int portOf(const QUrl& address) {
  const QString scheme = address.scheme().toLower();
  if (scheme == QLatin1String("https")) return address.port(443);
  if (scheme == QLatin1String("http")) return address.port(80);
  return address.port(-1);
}

}  // namespace

bool isSameOrigin(const QUrl& address, const QUrl& other) {
  return address.isValid() && other.isValid() && !address.host().isEmpty() &&
         address.scheme().compare(other.scheme(), Qt::CaseInsensitive) == 0 &&
         address.host().compare(other.host(), Qt::CaseInsensitive) == 0 && portOf(address) == portOf(other);
}
