#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include "UtilLib/SafeMethods.h"
#include "core/updates/FirmwareUpdate.h"
#include "platform/Log.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace firmware_paths {

std::optional<QString> joinUnder(const QString& base, const QString& relative) {
  if (base.isEmpty()) return std::nullopt;
  const std::optional<QString> safe = FirmwareUpdateFactory::safeRelativePath(relative);
  if (!safe) return std::nullopt;
  const QString root = QDir::cleanPath(base);
  const QString joined = QDir::cleanPath(root + QLatin1Char('/') + *safe);
  if (!joined.startsWith(root + QLatin1Char('/'))) return std::nullopt;
  return joined;
}

std::optional<QString> safeComponent(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return std::nullopt;
  if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
    return std::nullopt;
  return name;
}

std::optional<QString> downloadFolder(const QString& cacheRoot, const FirmwareUpdate& update) {
  const auto& key = update.updateKey();
  if (!safeComponent(key.partNumber()) || !safeComponent(key.versionString())) return std::nullopt;
  return joinUnder(cacheRoot, key.identifier());
}

std::optional<QString> downloadedFile(const QString& cacheRoot, const FirmwareUpdate& update) {
  const std::optional<QString> folder = downloadFolder(cacheRoot, update);
  if (!folder) return std::nullopt;
  return joinUnder(*folder, update.relativePath());
}

QString strippedFolder(const QString& cacheRoot) {
  if (cacheRoot.isEmpty() || !safelyCreateDirectoryAtPath(cacheRoot)) return {};
  const QString folder = QDir::cleanPath(cacheRoot) + QStringLiteral("/Stripped");
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    DLOG_WARN("Could not make the folder for stripped software files {}: {}", folder, std::strerror(errno));
    return {};
  }
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    DLOG_WARN("Refusing {} for stripped software files: not a folder of this user", folder);
    return {};
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
    DLOG_WARN("Could not make {} private: {}", folder, std::strerror(errno));
    return {};
  }
  return folder;
}

}  // namespace firmware_paths
