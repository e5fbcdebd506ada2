#include "service/Upmender/ImageUnpacker.h"

#include "service/Upmender/UpmenderErrors.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace upmender {

namespace {
struct ReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};

// Stores `failure` where one is asked for; false, for the caller to return.
bool fail(const Error& failure, Error* error) {
  failure.assignTo(error);
  return false;
}

QString archiveText(archive* a) {
  const char* text = archive_error_string(a);
  return text ? QString::fromUtf8(text) : QStringLiteral("unknown archive error");
}
}  // namespace

bool isSafeLinkTarget(const QString& name, const QString& target) {
  if (target.isEmpty() || target.startsWith(QLatin1Char('/'))) return false;
  QStringList parts = name.split(QLatin1Char('/'));
  parts.removeLast();  // the link itself
  parts.append(target.split(QLatin1Char('/')));
  return platform::normalisedComponents(parts).has_value();
}

namespace {

// The target a link at `path` is written with.
std::optional<QString> linkTarget(const QByteArray& path, const struct stat& st) {
  QByteArray written(qsizetype(st.st_size) + 1, '\0');
  const ssize_t length = ::readlink(path.constData(), written.data(), size_t(written.size()));
  if (length < 0 || length >= written.size()) return std::nullopt;
  written.truncate(length);
  return QFile::decodeName(written);
}

// Where `target`, written in the folder `at` (components below the root), really leads: the
// components below the root, or nothing once it leaves the root or follows too many links.
std::optional<QStringList> resolvedBeneath(const QByteArray& root, QStringList at, const QString& target) {
  constexpr int kMostLinks = 40;  // as the kernel follows
  int links = 0;
  if (target.startsWith(QLatin1Char('/'))) return std::nullopt;
  QStringList pending = target.split(QLatin1Char('/'));
  bool onDisk = true;  // false past a name the tree does not hold
  while (!pending.isEmpty()) {
    const QString part = pending.takeFirst();
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (at.isEmpty()) return std::nullopt;
      at.removeLast();
      continue;
    }
    struct stat st {};
    const QByteArray path = root + '/' + QFile::encodeName((at + QStringList{part}).join(QLatin1Char('/')));
    if (!onDisk || ::lstat(path.constData(), &st) != 0) {
      onDisk = false;
      at.append(part);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      at.append(part);
      continue;
    }
    const auto written = linkTarget(path, st);
    if (++links > kMostLinks || !written || written->startsWith(QLatin1Char('/'))) return std::nullopt;
    pending = written->split(QLatin1Char('/')) + pending;
  }
  return at;
}

// The links beneath `relative` (components below the root), never walking through a link.
bool linksStayInsideFrom(const QByteArray& root, const QStringList& relative, int depth, Error* error) {
  if (depth > 256)
    return fail(upmenderError(kUpmenderUnsafeEntryError, QStringLiteral("Folders nested too deep")), error);
  const QByteArray folder = root + (relative.isEmpty() ? QByteArray() : '/' + QFile::encodeName(relative.join('/')));
  const QStringList names =
      QDir(QFile::decodeName(folder)).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& name : names) {
    struct stat st {};
    const QByteArray path = folder + '/' + QFile::encodeName(name);
    if (::lstat(path.constData(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (!linksStayInsideFrom(root, relative + QStringList{name}, depth + 1, error)) return false;
      continue;
    }
    if (!S_ISLNK(st.st_mode)) continue;
    const auto written = linkTarget(path, st);
    if (!written || !resolvedBeneath(root, relative, *written)) {
      const QString link = (relative + QStringList{name}).join(QLatin1Char('/'));
      return fail(upmenderError(kUpmenderUnsafeEntryError, QStringLiteral("Refused link %1 -> %2: it leads out of the "
                                                                          "program folder")
                                                               .arg(link, written.value_or(QString()))),
                  error);
    }
  }
  return true;
}

}  // namespace

bool linksStayInside(const QString& folder, Error* error) {
  return linksStayInsideFrom(QFile::encodeName(folder), {}, 0, error);
}

bool unpackImage(int fd, const QString& folder, Error* error) {
  std::unique_ptr<archive, ReadFree> in(archive_read_new());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_format_tar(in.get());
  if (archive_read_open_fd(in.get(), fd, 1 << 20) != ARCHIVE_OK)
    return fail(upmenderError(kUpmenderBadArchiveError, archiveText(in.get())), error);

  std::unique_ptr<archive, WriteFree> out(archive_write_disk_new());
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  const QByteArray root = QFile::encodeName(folder) + '/';
  archive_entry* entry = nullptr;
  for (;;) {
    const int status = archive_read_next_header(in.get(), &entry);
    if (status == ARCHIVE_EOF) break;
    if (status != ARCHIVE_OK) return fail(upmenderError(kUpmenderBadArchiveError, archiveText(in.get())), error);
    const char* rawName = archive_entry_pathname(entry);
    const QString name = rawName ? QFile::decodeName(rawName) : QString();
    if (!isSafeEntryName(name))
      return fail(upmenderError(kUpmenderUnsafeEntryError, QStringLiteral("Refused entry name %1").arg(name)), error);
    if (archive_entry_hardlink(entry))
      return fail(upmenderError(kUpmenderUnsafeEntryError, QStringLiteral("Refused hard link %1").arg(name)), error);
    const mode_t type = archive_entry_filetype(entry);
    if (type == AE_IFLNK) {
      const char* rawTarget = archive_entry_symlink(entry);
      const QString target = rawTarget ? QFile::decodeName(rawTarget) : QString();
      if (!isSafeLinkTarget(name, target))
        return fail(upmenderError(kUpmenderUnsafeEntryError, QStringLiteral("Refused link %1 -> %2").arg(name, target)),
                    error);
    } else if (type != AE_IFREG && type != AE_IFDIR) {
      return fail(upmenderError(kUpmenderUnsafeEntryError, QStringLiteral("Refused special file %1").arg(name)), error);
    }
    // Nothing of the image's owner or special mode bits is kept.
    archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
    archive_entry_set_pathname(entry, (root + QFile::encodeName(name)).constData());
    if (archive_write_header(out.get(), entry) != ARCHIVE_OK)
      return fail(upmenderError(kUpmenderWriteError, archiveText(out.get())), error);
    if (type == AE_IFREG && archive_entry_size(entry) > 0) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        const int r = archive_read_data_block(in.get(), &block, &size, &offset);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return fail(upmenderError(kUpmenderBadArchiveError, archiveText(in.get())), error);
        if (archive_write_data_block(out.get(), block, size, offset) != ARCHIVE_OK)
          return fail(upmenderError(kUpmenderWriteError, archiveText(out.get())), error);
      }
    }
    if (archive_write_finish_entry(out.get()) != ARCHIVE_OK)
      return fail(upmenderError(kUpmenderWriteError, archiveText(out.get())), error);
  }
  if (archive_write_close(out.get()) != ARCHIVE_OK)
    return fail(upmenderError(kUpmenderWriteError, archiveText(out.get())), error);
  return true;
}

}  // namespace upmender
