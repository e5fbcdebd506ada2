#include "UtilLib/SafeMethods.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& p) { return fs::path(QFile::encodeName(p).toStdString()); }

bool lexists(const QString& path) {
  struct stat st {};
  return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool fail(Error* error, int err, const QString& path) {
  Error::posix(err, path).assignTo(error);
  return false;
}

bool succeed(Error* error) {
  if (error) *error = Error();
  return true;
}

QString parentOf(const QString& path) {
  const QString clean = QDir::cleanPath(path);
  const int slash = int(clean.lastIndexOf(QLatin1Char('/')));
  if (slash < 0) return {};
  return slash == 0 ? QStringLiteral("/") : clean.left(slash);
}

// Makes the folders above the path that are missing.
bool createParentFolders(const QString& path, Error* error) {
  const QString parent = parentOf(path);
  return parent.isEmpty() || safelyCreateDirectoryAtPath(parent, true, error);
}

bool copyRecursively(const QString& source, const QString& destination, Error* error) {
  std::error_code ec;
  const fs::path src = toPath(source);
  const fs::path dst = toPath(destination);
  const auto status = fs::symlink_status(src, ec);
  if (ec) return fail(error, ec.value(), source);
  if (fs::exists(fs::symlink_status(dst, ec))) return fail(error, EEXIST, destination);
  if (fs::is_directory(status)) {
    fs::copy(src, dst, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  } else if (fs::is_symlink(status)) {
    fs::copy_symlink(src, dst, ec);
  } else {
    fs::copy_file(src, dst, ec);
  }
  if (ec) return fail(error, ec.value(), destination);
  return succeed(error);
}

bool moveOrCopy(const QString& source, const QString& destination, Error* error) {
  if (lexists(destination)) return fail(error, EEXIST, destination);
  if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0) {
    return succeed(error);
  }
  if (errno != EXDEV) return fail(error, errno, source);
  // Another volume: copy, then remove the source.
  if (!copyRecursively(source, destination, error)) return false;
  return safelyRemoveItemAtPath(source, error);
}

int modeOf(const QString& path) {
  struct stat st {};
  return lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// True when `source` is a regular file and `destination` is one too, or nothing.
bool replacesFileWithFile(const QString& source, const QString& destination) {
  struct stat src {};
  struct stat dst {};
  if (lstat(QFile::encodeName(source).constData(), &src) != 0 || !S_ISREG(src.st_mode)) return false;
  if (lstat(QFile::encodeName(destination).constData(), &dst) != 0) return errno == ENOENT;
  return S_ISREG(dst.st_mode);
}

}  // namespace

bool safelyRemoveItemAtPath(const QString& path, Error* error) {
  if (!lexists(path)) return succeed(error);
  std::error_code ec;
  fs::remove_all(toPath(path), ec);
  if (!ec || ec.value() == ENOENT || !lexists(path)) return succeed(error);
  return fail(error, ec.value(), path);
}

bool safelyCreateDirectoryAtPath(const QString& path, bool withIntermediateDirectories, Error* error) {
  const QByteArray target = QFile::encodeName(QDir::cleanPath(path));
  if (::mkdir(target.constData(), 0755) == 0 || errno == EEXIST) return succeed(error);
  if (errno != ENOENT || !withIntermediateDirectories) return fail(error, errno, path);
  // Make each missing parent in turn.
  for (qsizetype i = 1; i < target.size(); ++i) {
    if (target.at(i) != '/') continue;
    const QByteArray part = target.left(i);
    if (::mkdir(part.constData(), 0755) != 0 && errno != EEXIST) return fail(error, errno, path);
  }
  if (::mkdir(target.constData(), 0755) == 0 || errno == EEXIST) return succeed(error);
  return fail(error, errno, path);
}

bool copyItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error) {
  // A file over a file: the old one stays until the copy is whole.
  if (overwrite && replacesFileWithFile(source, destination))
    return platform::WholeFile::copy(source, destination, error, modeOf(source)) && succeed(error);
  if (overwrite && !safelyRemoveItemAtPath(destination, error)) return false;
  return copyRecursively(source, destination, error);
}

bool moveItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error) {
  if (overwrite && replacesFileWithFile(source, destination)) {
    // One rename replaces the old file; across volumes a whole copy does, then the source goes.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
      return succeed(error);
    if (errno != EXDEV) return fail(error, errno, source);
    if (!platform::WholeFile::copy(source, destination, error, modeOf(source))) return false;
    return safelyRemoveItemAtPath(source, error);
  }
  if (overwrite && !safelyRemoveItemAtPath(destination, error)) return false;
  return moveOrCopy(source, destination, error);
}

bool safelyCopyItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error) {
  if (!createParentFolders(destination, error)) return false;
  return copyItemAtPath(source, destination, overwrite, error);
}

bool safelyMoveItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error) {
  if (!createParentFolders(destination, error)) return false;
  return moveItemAtPath(source, destination, overwrite, error);
}

quint64 sizeOfItemAtPath(const QString& path) {
  struct stat st {};
  const QByteArray p = QFile::encodeName(path);
  if (lstat(p.constData(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) DLOG_WARN("Error getting size of {}: {}", path, std::strerror(errno));
    return 0;
  }
  if (!S_ISDIR(st.st_mode)) return S_ISREG(st.st_mode) ? quint64(st.st_size) : 0;
  quint64 total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(toPath(path), fs::directory_options::skip_permission_denied, ec), end;
       it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    if (it->is_regular_file(sec) && !it->is_symlink(sec)) total += it->file_size(sec);
  }
  if (ec) DLOG_WARN("Error getting size of {}: {}", path, QString::fromStdString(ec.message()));
  return total;
}

quint64 freeSpaceOnVolumeContainingPath(const QString& path, Error* error) {
  QString existing = QDir::cleanPath(path);
  while (!existing.isEmpty() && !lexists(existing)) {
    const QString parent = parentOf(existing);
    existing = parent == existing ? QString() : parent;
  }
  struct statvfs vfs {};
  if (existing.isEmpty() || statvfs(QFile::encodeName(existing).constData(), &vfs) != 0) {
    const Error e = Error::posix(existing.isEmpty() ? ENOENT : errno, path);
    DLOG_WARN("Error getting free space of volume containg {}: {}", path, e.localizedDescription());
    e.assignTo(error);
    return 0;
  }
  return quint64(vfs.f_bavail) * quint64(vfs.f_frsize);
}

bool directoryExistsAtPath(const QString& path) {
  struct stat st {};
  return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileExistsAtPath(const QString& path) {
  struct stat st {};
  return stat(QFile::encodeName(path).constData(), &st) == 0;
}

bool safelyWriteToFile(const QByteArray& data, const QString& path, bool /*atomically*/, Error* error) {
  if (!createParentFolders(path, error)) return false;
  if (!platform::WholeFile::write(path, data, error)) return false;
  return succeed(error);
}

bool safelyWriteToFile(const QVariantMap& dictionary, const QString& path, bool atomically, Error* error) {
  const QByteArray data = platform::PropertyList::toData(dictionary, error);
  if (data.isEmpty()) return false;
  return safelyWriteToFile(data, path, atomically, error);
}

bool safelyWriteToFile(const QString& text, const QString& path, bool atomically, QStringConverter::Encoding encoding,
                       Error* error) {
  QStringEncoder encoder(encoding);
  const QByteArray bytes = encoder(text);
  return safelyWriteToFile(bytes, path, atomically, error);
}
