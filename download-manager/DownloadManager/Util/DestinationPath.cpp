#include "download-manager/DownloadManager/Util/DestinationPath.h"

#include <QDir>

bool isSafeRelativePath(const QString& relative) {
  if (relative.isEmpty() || relative.startsWith(QLatin1Char('/'))) return false;
  const auto parts = relative.split(QLatin1Char('/'));
  for (const QString& part : parts) {
    if (part == QLatin1String("..")) return false;
  }
  return true;
}

std::optional<QString> safeDestinationPath(const QString& base, const QString& relative) {
  if (base.isEmpty() || !isSafeRelativePath(relative)) return std::nullopt;
  const QString root = QDir::cleanPath(base);
  const QString joined = QDir::cleanPath(root + QLatin1Char('/') + relative);
  const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
  if (!joined.startsWith(prefix) || joined.size() <= prefix.size()) return std::nullopt;
  return joined;
}
