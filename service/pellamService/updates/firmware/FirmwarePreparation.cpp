#include "service/pellamService/updates/firmware/FirmwarePreparation.h"

#include "UtilLib/FirmwareUpdateHelper.h"
#include "UtilLib/SafeMethods.h"
#include "platform/IoBuffer.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace firmware_preparation {
namespace {

class Fd {
 public:
  explicit Fd(int fd) : mFd(fd) {}
  ~Fd() {
    if (mFd >= 0) ::close(mFd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return mFd; }
  int release() { return std::exchange(mFd, -1); }

 private:
  int mFd;
};

// Copies `in` from `offset` to its end into `out`: copy_file_range, else sendfile, else a small
// buffer. Returns 0 or the errno.
int copyFrom(int in, off_t offset, off_t end, int out) {
  constexpr size_t kChunk = 64 * 1024 * 1024;
  bool useCopyRange = true;
  bool useSendfile = true;
  platform::IoBuffer buffer;
  while (offset < end) {
    const size_t want = size_t(std::min<off_t>(off_t(kChunk), end - offset));
    ssize_t n = -1;
    if (useCopyRange) {
      n = ::copy_file_range(in, &offset, out, nullptr, want, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) {
        useCopyRange = false;
        continue;
      }
      if (n > 0) continue;  // the kernel moved the offset
    } else if (useSendfile) {
      n = ::sendfile(out, in, &offset, want);
      if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
        useSendfile = false;
        continue;
      }
      if (n > 0) continue;
    } else {
      constexpr size_t kPiece = 1024 * 1024;
      if (!buffer) buffer = platform::makeIoBuffer(kPiece);
      n = ::pread(in, buffer.get(), std::min(want, kPiece), offset);
      for (ssize_t written = 0; n > 0 && written < n;) {
        const ssize_t w = ::write(out, buffer.get() + written, size_t(n - written));
        if (w < 0 && errno != EINTR) return errno;
        if (w > 0) written += w;
      }
      if (n > 0) {
        offset += n;
        continue;
      }
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    return EIO;  // the source ended before its size
  }
  return 0;
}

StrippedCopy copyFailure(const QString& detail) { return {StrippedCopy::Failure::Copy, 0, detail}; }

}  // namespace

StrippedCopy copyStripped(const QString& source, const QString& destination, bool isAntDevice) {
  const std::optional<FirmwareUpdateHelper::RegionStart> start = FirmwareUpdateHelper::findRegion(source, isAntDevice);
  if (!start) return {StrippedCopy::Failure::Header, -1, QStringLiteral("no valid software header")};

  Fd in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (in.get() < 0 || ::fstat(in.get(), &st) != 0) return copyFailure(QString::fromLocal8Bit(std::strerror(errno)));
  if (!safelyCreateDirectoryAtPath(QFileInfo(destination).absolutePath()))
    return copyFailure(QStringLiteral("no folder"));
  const QByteArray finalName = QFile::encodeName(destination);
  const QByteArray temporary = finalName + ".part";
  ::unlink(temporary.constData());
  Fd out(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) return copyFailure(QString::fromLocal8Bit(std::strerror(errno)));
  int err = copyFrom(in.get(), off_t(start->offset), st.st_size, out.get());
  // Renamed only once the copy is on the disk.
  if (err == 0 && ::fsync(out.get()) != 0 && errno != EINVAL) err = errno;
  if (::close(out.release()) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(temporary.constData(), finalName.constData()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temporary.constData());
    return copyFailure(QString::fromLocal8Bit(std::strerror(err)));
  }
  return {StrippedCopy::Failure::None, start->region, {}, quint64(start->offset)};
}

StrippedCopy locatePayload(const QString& source, bool isAntDevice) {
  const std::optional<FirmwareUpdateHelper::RegionStart> start = FirmwareUpdateHelper::findRegion(source, isAntDevice);
  if (!start) return {StrippedCopy::Failure::Header, -1, QStringLiteral("no valid software header")};
  return {StrippedCopy::Failure::None, start->region, {}, quint64(start->offset)};
}

}  // namespace firmware_preparation
