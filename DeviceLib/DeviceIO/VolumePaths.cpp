#include "DeviceLib/DeviceIO/VolumePaths.h"

#include "DeviceLib/DeviceErrors.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <sys/stat.h>

namespace {

// A refused path: logged, the reason into `error`, and nothing joined.
std::nullopt_t refuse(const QString& relative, const QString& why, Error* error) {
  DLOG_WARN("Refused device path [{}]: {}", relative, why);
  Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorInvalidPath,
                         QStringLiteral("The path \"%1\" is not allowed on the device: %2").arg(relative, why))
      .assignTo(error);
  return std::nullopt;
}

bool isUnder(const QString& path, const QString& canonicalRoot) {
  if (canonicalRoot == QLatin1String("/")) return true;
  return path == canonicalRoot || path.startsWith(canonicalRoot + QLatin1Char('/'));
}

// A component name in `directory` that equals `name` without regard to case.
QString matchingEntry(const QString& directory, const QString& name) {
  const QStringList entries =
      QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries) {
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return entry;
  }
  return {};
}

// The components of an allowed device path ("." left out).
std::optional<QStringList> devicePathComponents(const QString& relative, Error* error) {
  if (relative.startsWith(QLatin1Char('/'))) return refuse(relative, QStringLiteral("absolute path"), error);
  QStringList components;
  for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) return refuse(relative, QStringLiteral("\"..\" segment"), error);
    if (part.contains(QChar(0))) return refuse(relative, QStringLiteral("NUL character"), error);
    components.append(part);
  }
  return components;
}

std::optional<QString> resolve(const QString& root, const QString& relative, bool ignoreCase, Error* error) {
  const auto allowed = devicePathComponents(relative, error);
  if (!allowed) return std::nullopt;
  const QStringList& components = *allowed;
  QString cleanRoot = QDir::cleanPath(root);
  const QString canonicalRoot = QFileInfo(cleanRoot).canonicalFilePath();
  QString path = cleanRoot;
  bool existing = !canonicalRoot.isEmpty();
  for (const QString& component : components) {
    const QString base = path == QLatin1String("/") ? QString() : path;
    QString name = component;
    if (existing && ignoreCase) {
      struct stat st {};
      if (::lstat(QFile::encodeName(base + QLatin1Char('/') + name).constData(), &st) != 0) {
        const QString match = matchingEntry(path, name);
        if (!match.isEmpty()) name = match;
      }
    }
    path = base + QLatin1Char('/') + name;
    if (!existing) continue;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
      existing = false;  // nothing below a missing component can be a link
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      const QString target = QFileInfo(path).canonicalFilePath();
      if (target.isEmpty() || !isUnder(target, canonicalRoot)) {
        return refuse(relative, QStringLiteral("a link that leads outside the volume"), error);
      }
    }
  }
  return path;
}

}  // namespace

bool checkDevicePath(const QString& relative, Error* error) {
  return devicePathComponents(relative, error).has_value();
}

std::optional<QString> resolveVolumePath(const QString& root, const QString& relative, Error* error) {
  return resolve(root, relative, false, error);
}

std::optional<QString> resolveVolumePathCaseInsensitive(const QString& root, const QString& relative, Error* error) {
  return resolve(root, relative, true, error);
}
