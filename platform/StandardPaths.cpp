#include "platform/StandardPaths.h"

#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
QString firstWritable(QStandardPaths::StandardLocation location, const char* fallback) {
  QString p = QStandardPaths::writableLocation(location);
  if (p.isEmpty()) p = QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
  return QDir::cleanPath(p);
}

bool isPrivateFolder(const QByteArray& path) {
  struct stat st {};
  if (lstat(path.constData(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}
}  // namespace

QString applicationSupportDirectory() { return firstWritable(QStandardPaths::GenericDataLocation, ".local/share"); }
QString cachesDirectory() { return firstWritable(QStandardPaths::GenericCacheLocation, ".cache"); }
QString configDirectory() { return firstWritable(QStandardPaths::GenericConfigLocation, ".config"); }
QString temporaryDirectory() { return QDir::tempPath(); }
QString homeDirectory() { return QDir::homePath(); }

QString runtimeDirectory() {
  const QByteArray env = qgetenv("XDG_RUNTIME_DIR");
  if (!env.isEmpty() && isPrivateFolder(env)) return QDir::cleanPath(QString::fromLocal8Bit(env));
  // In the user's own cache folder no other user can create the folder first.
  const QString cache = cachesDirectory();
  QDir().mkpath(cache);
  const QByteArray own = QFile::encodeName(cache + QStringLiteral("/dodoze-runtime"));
  if (mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
    DLOG_ERROR("Cannot create the runtime folder {}: {}", own, std::strerror(errno));
    return {};
  }
  if (!isPrivateFolder(own)) {
    DLOG_ERROR("The runtime folder {} is not a private folder of this user", own);
    return {};
  }
  return QFile::decodeName(own);
}

bool shareRuntimeDirectory() {
  const QByteArray env = qgetenv("XDG_RUNTIME_DIR");
  if (!env.isEmpty() && isPrivateFolder(env)) return true;
  const QString folder = runtimeDirectory();
  if (folder.isEmpty()) return false;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
  return true;
}

QString expandTilde(const QString& path) {
  if (path == QLatin1String("~")) return QDir::homePath();
  if (path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
  return path;
}

}  // namespace platform
