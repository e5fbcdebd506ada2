#include "core/IPC/IPCSettings.h"

#include "core/util/OstrelConstants.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <limits>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

const QByteArray& IPCSettings::builtInKey() {
  static const QByteArray key("ktm.ocwenhesab.vdivvt.hlliXfqtDkyc");
  return key;
}

IPCSettings IPCSettings::fromUserDefaults() {
  IPCSettings settings;
  auto& defaults = platform::UserDefaults::forDomain(kVastelApplicationClientBundleId);
  const QString key = defaults.stringForKey(QStringLiteral("ipc_authentication_key"));
  if (!key.isEmpty()) settings.key = key.toUtf8();
  if (const qint64 size = defaults.integerForKey(QStringLiteral("ipc_max_frame_size")); size > 0)
    settings.maxFrameSize = size;
  if (const double timeout = defaults.doubleForKey(QStringLiteral("ipc_call_timeout")); timeout > 0)
    settings.callTimeout = timeout;
  if (const qint64 count = defaults.integerForKey(QStringLiteral("ipc_max_connections")); count > 0)
    settings.maxConnections = int(qMin<qint64>(count, std::numeric_limits<int>::max()));
  if (const qint64 bytes = defaults.integerForKey(QStringLiteral("ipc_max_buffered_bytes")); bytes > 0)
    settings.maxBufferedBytes = bytes;
  if (const double timeout = defaults.doubleForKey(QStringLiteral("ipc_frame_timeout")); timeout > 0)
    settings.frameTimeout = timeout;
  if (const double timeout = defaults.doubleForKey(QStringLiteral("ipc_unregistered_idle_timeout")); timeout > 0)
    settings.unregisteredIdleTimeout = timeout;
  if (const qint64 bytes = defaults.integerForKey(QStringLiteral("ipc_max_queued_bytes")); bytes > 0)
    settings.maxQueuedBytes = bytes;
  if (const double timeout = defaults.doubleForKey(QStringLiteral("ipc_queued_timeout")); timeout > 0)
    settings.queuedTimeout = timeout;
  return settings;
}

namespace ipc {

namespace {

// The private folder at `folder`, made when missing; false (after logging) when it is not one.
bool privateFolder(const QString& folder) {
  const QByteArray path = folder.toLocal8Bit();
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
    DLOG_ERROR("IPC: cannot create the socket folder {}: {}", folder, std::strerror(errno));
    return {};
  }
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    DLOG_ERROR("IPC: the socket folder {} is not a folder of this user", folder);
    return {};
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
    DLOG_ERROR("IPC: cannot make the socket folder {} private: {}", folder, std::strerror(errno));
    return {};
  }
  return true;
}

bool fitsASocketAddress(const QString& path) {
  return size_t(QFile::encodeName(path).size()) < sizeof(sockaddr_un::sun_path);
}

}  // namespace

QString socketFolder() {
  const QString runtime = platform::runtimeDirectory();
  if (runtime.isEmpty()) return {};
  const QString folder = runtime + QStringLiteral("/dodoze-ipc");
  return privateFolder(folder) ? folder : QString();
}

QString socketPath(const QString& name) {
  const QString folder = socketFolder();
  if (folder.isEmpty()) return {};
  const QString path = folder + QLatin1Char('/') + name;
  if (fitsASocketAddress(path)) return path;
  const QString shortFolder =
      QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/dodoze-ipc-") + QString::number(::geteuid());
  const QString shortPath = shortFolder + QLatin1Char('/') + name;
  if (!fitsASocketAddress(shortPath)) {
    DLOG_ERROR("IPC: no socket path short enough: {} and {} are too long", path, shortPath);
    return {};
  }
  if (!privateFolder(shortFolder)) return {};
  return shortPath;
}

}  // namespace ipc
