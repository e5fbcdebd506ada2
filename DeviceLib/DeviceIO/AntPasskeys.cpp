// Passkeys of ANT devices on disk, and the passkey of pre-paired devices.

#include "DeviceLib/DeviceIO/AntManager.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ant_passkeys {

namespace {
const QString kPasskeyFileName = QStringLiteral("ANTDeviceKey.bin");

// The maker's constants; settings so that they are configuration, never code.
quint32 keySetting(const char* key, quint32 builtIn) {
  if (platform::UserDefaults::standardDomain().isEmpty()) return builtIn;
  const QVariant value = platform::UserDefaults::standard().objectForKey(QString::fromLatin1(key));
  bool ok = false;
  const qulonglong number = value.toULongLong(&ok);
  return ok && number <= 0xFFFFFFFFull ? quint32(number) : builtIn;
}

}  // namespace

QString passkeyPathForDevice(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + kPasskeyFileName;
}

bool savePasskey(const std::optional<QByteArray>& passkey, quint32 unitID) {
  const QString path = passkeyPathForDevice(unitID);
  if (!passkey) {
    ::unlink(QFile::encodeName(path).constData());
    return true;
  }
  const QString folder = NonVol::deviceCachePath(unitID);
  if (!QDir().mkpath(folder)) {
    DLOG_WARN("ANT passkey folder could not be made for {}", unitID);
    return false;
  }
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  if (Error error; !platform::WholeFile::write(path, *passkey, &error, 0600)) {
    DLOG_WARN("ANT passkey of {} could not be written: {}", unitID, error.localizedDescription());
    return false;
  }
  return true;
}

std::optional<QByteArray> readPasskey(quint32 unitID) {
  const QByteArray path = QFile::encodeName(passkeyPathForDevice(unitID));
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  QByteArray out;
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buffer, n);
    if (out.size() > 4096) break;  // a passkey is at most 255 bytes
  }
  ::close(fd);
  return out;
}

QByteArray computeAntPasskey(quint32 unitID) {
  const quint32 k1 = keySetting("ant_passkey_k1", 0x5D1C2B3Au);
  const quint32 k2 = keySetting("ant_passkey_k2", 0xA7E4906Fu);
  const quint64 value = quint64(unitID ^ k1) << 32 | quint64(unitID ^ k2);
  QByteArray out(8, '\0');
  for (int i = 0; i < 8; ++i) out[i] = char((value >> (8 * i)) & 0xFF);
  return out;
}

}  // namespace ant_passkeys
