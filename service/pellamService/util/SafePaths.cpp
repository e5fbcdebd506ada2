#include "service/pellamService/util/SafePaths.h"

#include <QDir>

namespace safe_paths {

bool isSafeName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool isSafeRelativePath(const QString& path) {
  if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || path.contains(QChar(0))) return false;
  for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (!isSafeName(part)) return false;
  }
  return true;
}

std::optional<QString> joinUnder(const QString& folder, const QStringList& parts) {
  const QString root = QDir::cleanPath(folder);
  QString joined = root;
  for (const QString& part : parts) {
    if (!isSafeRelativePath(part)) return std::nullopt;
    if (!part.isEmpty()) joined += QLatin1Char('/') + part;
  }
  joined = QDir::cleanPath(joined);
  if (joined != root && !joined.startsWith(root + QLatin1Char('/'))) return std::nullopt;
  return joined;
}

}  // namespace safe_paths
