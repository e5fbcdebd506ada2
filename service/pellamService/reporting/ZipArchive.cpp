#include "service/pellamService/reporting/ZipArchive.h"

#include "UtilLib/StringAdditions.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <minizip/zip.h>
#include <unistd.h>

namespace {

// minizip reads and writes through these on the FILE* handed in as the "file name".
voidpf ZCALLBACK openStream(voidpf, const void* stream, int) { return const_cast<void*>(stream); }
uLong ZCALLBACK readStream(voidpf, voidpf stream, void* buf, uLong size) {
  return uLong(std::fread(buf, 1, size, static_cast<FILE*>(stream)));
}
uLong ZCALLBACK writeStream(voidpf, voidpf stream, const void* buf, uLong size) {
  return uLong(std::fwrite(buf, 1, size, static_cast<FILE*>(stream)));
}
ZPOS64_T ZCALLBACK tellStream(voidpf, voidpf stream) { return ZPOS64_T(ftello(static_cast<FILE*>(stream))); }
long ZCALLBACK seekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR   ? SEEK_CUR
                     : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END
                                                        : SEEK_SET;
  return fseeko(static_cast<FILE*>(stream), off_t(offset), whence) == 0 ? 0 : -1;
}
int ZCALLBACK closeStream(voidpf, voidpf) { return 0; }  // the writer closes the FILE* itself
int ZCALLBACK errorStream(voidpf, voidpf stream) { return std::ferror(static_cast<FILE*>(stream)); }

Error zipError(const QString& what, const QString& path) {
  Error error = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileWriteUnknownError, what);
  error.userInfo().insert(QString::fromLatin1(kFilePathErrorKey), path);
  return error;
}

// Stores `failure` where one is asked for; false, for the caller to return.
bool fail(const Error& failure, Error* error) {
  failure.assignTo(error);
  return false;
}

zip_fileinfo infoFor(const QDateTime& when) {
  zip_fileinfo info{};
  const QDateTime local = when.isValid() ? when.toLocalTime() : QDateTime::currentDateTime();
  const QDate d = local.date();
  const QTime t = local.time();
  info.tmz_date.tm_sec = uInt(t.second());
  info.tmz_date.tm_min = uInt(t.minute());
  info.tmz_date.tm_hour = uInt(t.hour());
  info.tmz_date.tm_mday = uInt(d.day());
  info.tmz_date.tm_mon = uInt(d.month() - 1);
  info.tmz_date.tm_year = uInt(d.year());
  return info;
}

}  // namespace

std::optional<OpenedFile> createTemporaryFile(const QString& nameTemplate, Error* error) {
  const QString folder = platform::temporaryDirectory();
  if (folder.isEmpty()) {
    Error::posix(ENOENT, folder).assignTo(error);
    return std::nullopt;
  }
  QByteArray path = QFile::encodeName(stringByAppendingPath(folder, nameTemplate));
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    Error::posix(errno, QFile::decodeName(path)).assignTo(error);
    return std::nullopt;
  }
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return OpenedFile{fd, QFile::decodeName(path)};
}

std::optional<OpenedFile> createFileExclusively(const QString& path, Error* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    Error::posix(errno, path).assignTo(error);
    return std::nullopt;
  }
  return OpenedFile{fd, path};
}

std::unique_ptr<ZipWriter> openTemporaryArchive(const QString& nameTemplate, const char* createFailure,
                                                const char* openFailure) {
  auto file = createTemporaryFile(nameTemplate);
  if (!file) {
    DLOG_WARN(fmt::runtime(createFailure), stringByAppendingPath(platform::temporaryDirectory(), nameTemplate));
    return nullptr;
  }
  const QString path = file->path;
  auto zip = ZipWriter::open(*file);
  if (!zip) {
    DLOG_WARN(fmt::runtime(openFailure), path);
    QFile::remove(path);
    return nullptr;
  }
  return zip;
}

std::unique_ptr<ZipWriter> ZipWriter::open(OpenedFile file, Error* error) {
  FILE* stream = ::fdopen(file.fd, "w+b");
  if (!stream) {
    Error::posix(errno, file.path).assignTo(error);
    ::close(file.fd);
    return nullptr;
  }
  zlib_filefunc64_def functions{openStream, readStream,  writeStream, tellStream,
                                seekStream, closeStream, errorStream, nullptr};
  zipFile zip = zipOpen2_64(stream, APPEND_STATUS_CREATE, nullptr, &functions);
  if (!zip) {
    std::fclose(stream);
    zipError(QStringLiteral("The zip archive could not be begun."), file.path).assignTo(error);
    return nullptr;
  }
  return std::unique_ptr<ZipWriter>(new ZipWriter(zip, stream, file.path));
}

ZipWriter::~ZipWriter() { close(); }

bool ZipWriter::addData(const QByteArray& data, const QString& entryName, const QDateTime& time, Error* error) {
  if (!mZip) return fail(zipError(QStringLiteral("The zip archive is closed."), mPath), error);
  const zip_fileinfo info = infoFor(time);
  const QByteArray name = entryName.toUtf8();
  // Bit 11: the entry name is UTF-8.
  int status = zipOpenNewFileInZip4_64(mZip, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr,
                                       0, 0, 0x800, data.size() >= 0xffffffffLL ? 1 : 0);
  if (status == ZIP_OK) {
    qsizetype offset = 0;
    while (status == ZIP_OK && offset < data.size()) {
      const unsigned chunk = unsigned(std::min<qsizetype>(data.size() - offset, 1 << 20));
      status = zipWriteInFileInZip(mZip, data.constData() + offset, chunk);
      offset += chunk;
    }
    const int closed = zipCloseFileInZip(mZip);
    if (status == ZIP_OK) status = closed;
  }
  if (status != ZIP_OK) {
    return fail(zipError(QStringLiteral("The entry %1 could not be added (%2).").arg(entryName).arg(status), mPath),
                error);
  }
  return true;
}

bool ZipWriter::addFile(const QString& filePath, const QString& entryName, Error* error) {
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return fail(Error::posix(ENOENT, filePath), error);
  return addData(file.readAll(), entryName, QFileInfo(filePath).lastModified(), error);
}

bool ZipWriter::close(Error* error) {
  if (!mZip) return true;
  const int status = zipClose(mZip, nullptr);
  mZip = nullptr;
  FILE* stream = static_cast<FILE*>(std::exchange(mStream, nullptr));
  const bool flushed = std::fflush(stream) == 0 && std::ferror(stream) == 0;
  const bool closed = std::fclose(stream) == 0;
  if (status != ZIP_OK || !flushed || !closed)
    return fail(zipError(QStringLiteral("The zip archive could not be finished."), mPath), error);
  return true;
}
