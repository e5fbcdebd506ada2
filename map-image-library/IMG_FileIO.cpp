#include "map-image-library/IMG_FileIO.h"

#include "map-image-library/IMG_BootRecord.h"
#include "map-image-library/IMG_FileBuffer.h"
#include "map-image-library/IMG_ProgressListener.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr std::uint32_t kSectorSize = 512;
// A file from disk is summed and written this many bytes at a time, few enough to stay in the
// processor's cache between the sum and the write.
constexpr std::uint32_t kDiskCopyBytes = 1024 * 1024;
// Zeros (the directory slots without a record, the rest of a file's last block) are written this
// many bytes at a time.
constexpr std::uint32_t kZeroRunBytes = 64 * 1024;

std::string describe(const char* what, int err) { return std::string(what) + ": " + std::strerror(err); }

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);  // A failing close marks nothing worth reporting here.
  fd = -1;
}

// A file from disk is summed where the page cache holds it, through a mapping, and written into
// the image from that mapping: the bytes are copied once, by the kernel, as cat's copy_file_range
// does (a read into a buffer of our own and a write from it copies them twice; the kernel's copy
// beside a sum from the mapping measured slower than a write from the mapping on ext4).
// A file cut shorter while mapped turns a read of its lost pages into SIGBUS: the sum runs under
// a guard of its thread, which the handler below turns into a failed sum; a SIGBUS anywhere else
// goes to the handler that was there before. The write from the mapping needs no guard: the
// kernel answers a lost page with EFAULT.
thread_local sigjmp_buf* tSumGuard = nullptr;
struct sigaction gPreviousBusAction {};

void onBusError(int signal, siginfo_t* info, void* context) {
  if (sigjmp_buf* guard = tSumGuard) siglongjmp(*guard, 1);
  if ((gPreviousBusAction.sa_flags & SA_SIGINFO) != 0 && gPreviousBusAction.sa_sigaction != nullptr) {
    gPreviousBusAction.sa_sigaction(signal, info, context);
  } else if (gPreviousBusAction.sa_handler != SIG_DFL && gPreviousBusAction.sa_handler != SIG_IGN &&
             gPreviousBusAction.sa_handler != nullptr) {
    gPreviousBusAction.sa_handler(signal);
  } else {
    // The fault repeats on return and ends the program as it would have without this handler.
    ::signal(SIGBUS, SIG_DFL);
  }
}

bool installBusGuard() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    installed = ::sigaction(SIGBUS, &action, &gPreviousBusAction) == 0;
  });
  return installed;
}

// The byte sum of mapped bytes added to `sum`; false when the file lost some of them while they
// were read.
bool guardedByteSum(const std::uint8_t* bytes, std::size_t length, std::uint32_t& sum) {
  sigjmp_buf guard;
  // The jump out of the handler restores the signal mask saved here, which unblocks SIGBUS again
  // for the next sum.
  if (sigsetjmp(guard, 1) != 0) {
    tSumGuard = nullptr;
    return false;
  }
  tSumGuard = &guard;
  const std::uint32_t piece = IMG_byteSum({bytes, length});
  tSumGuard = nullptr;
  sum += piece;
  return true;
}

// A read-only mapping of a whole file; not valid when the file cannot be mapped (an empty one
// maps as valid with no bytes).
class FileMapping {
 public:
  explicit FileMapping(int fd) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || info.st_size < 0 || !installBusGuard()) return;
    m_valid = true;
    if (info.st_size == 0) return;
    void* address = ::mmap(nullptr, std::size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
      m_valid = false;
      return;
    }
    ::madvise(address, std::size_t(info.st_size), MADV_SEQUENTIAL);
    m_bytes = static_cast<const std::uint8_t*>(address);
    m_length = std::uint64_t(info.st_size);
  }
  ~FileMapping() {
    if (m_bytes) ::munmap(const_cast<std::uint8_t*>(m_bytes), m_length);
  }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  bool valid() const { return m_valid; }
  const std::uint8_t* bytes() const { return m_bytes; }
  std::uint64_t length() const { return m_length; }

 private:
  bool m_valid = false;
  const std::uint8_t* m_bytes = nullptr;
  std::uint64_t m_length = 0;
};

}  // namespace

IMG_FileIO::~IMG_FileIO() {
  closeFd(m_sourceFd);
  closeFd(m_targetFd);
}

void IMG_FileIO::findLeastCommonMultiple() {
  if (m_sourceBlockSize == 0 || m_targetBlockSize == 0) return;
  std::uint64_t n = 1;
  while ((std::uint64_t(m_sourceBlockSize) * n) % m_targetBlockSize != 0) ++n;
  m_sourceBlocksPerChunk = std::uint32_t(n);
  m_targetBlocksPerChunk = std::uint32_t(std::uint64_t(m_sourceBlockSize) * n / m_targetBlockSize);
}

void IMG_FileIO::openSource(const char* path, std::uint32_t blockSize, bool scrambled) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no source path");
  closeSource();
  m_sourcePath = path;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) IMG_raise(IMG_ERR_OPEN_FILE, describe(path, errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    IMG_raise(IMG_ERR_OPEN_FILE, std::string(path) + ": expected a regular file");
  }
  m_sourceFd = fd;
  m_sourcePosition = 0;
  m_sourceBlockSize = blockSize;
  m_sourceScrambled = scrambled;
  findLeastCommonMultiple();
}

void IMG_FileIO::openTarget(const char* path, std::uint32_t blockSize, bool scrambled) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no target path");
  closeTarget();
  int fd = ::open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) IMG_raise(IMG_ERR_OPEN_FILE, describe(path, errno));
  m_targetFd = fd;
  m_targetPosition = 0;
  m_targetBlockSize = blockSize;
  m_targetScrambled = scrambled;
  findLeastCommonMultiple();
}

void IMG_FileIO::createTarget(const char* path) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no target path");
  closeTarget();
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) IMG_raise(IMG_ERR_OPEN_FILE, describe(path, errno));
  m_targetFd = fd;
  m_targetPosition = 0;
  m_targetBlockSize = 0;
  m_targetScrambled = false;
}

void IMG_FileIO::closeSource() {
  closeFd(m_sourceFd);
  m_sourceScrambled = false;
  m_sourceBlockSize = 0;
  m_sourceBlocksPerChunk = 0;
}

void IMG_FileIO::closeTarget() {
  closeFd(m_targetFd);
  m_targetScrambled = false;
  m_targetBlockSize = 0;
  m_targetBlocksPerChunk = 0;
}

std::uint32_t IMG_FileIO::getSourceLength() {
  if (m_sourceFd < 0) IMG_raise(IMG_ERR_SEEK_FILE, "no source open");
  struct stat info {};
  if (::fstat(m_sourceFd, &info) != 0) IMG_raise(IMG_ERR_FILE_SIZE_UNKNOWN, describe(m_sourcePath.c_str(), errno));
  if (info.st_size < 0 || std::uint64_t(info.st_size) > 0xFFFFFFFFu)
    IMG_raise(IMG_ERR_FILE_SIZE_UNKNOWN,
              m_sourcePath + ": " + std::to_string(info.st_size) + " bytes, expected fewer than 4 GiB");
  m_sourcePosition = std::uint64_t(info.st_size);
  return std::uint32_t(info.st_size);
}

std::uint32_t IMG_FileIO::readAt(std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, IMG_Place where) {
  if (m_sourceFd < 0) IMG_raise(IMG_ERR_READ_FILE, "no source open", where);
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(m_sourceFd, bytes + done, length - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      IMG_raise(IMG_ERR_READ_FILE, describe(m_sourcePath.c_str(), errno), where);
    }
    if (n == 0) break;
    done += std::uint32_t(n);
  }
  return done;
}

void IMG_FileIO::writeAt(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, IMG_Place where) {
  if (m_targetFd < 0) IMG_raise(IMG_ERR_WRITE_FILE, "no target open", where);
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(m_targetFd, bytes + done, length - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      IMG_raise(IMG_ERR_WRITE_FILE, describe("write", errno), where);
    }
    if (n == 0) IMG_raise(IMG_ERR_WRITE_FILE, "nothing written", where);
    done += std::uint32_t(n);
  }
}

void IMG_FileIO::readAtLeast(std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, std::uint32_t needed,
                             IMG_Place where) {
  const std::uint32_t n = readAt(bytes, length, offset, where);
  m_sourcePosition = offset + n;
  // An image cut short (after its directory, say) must not read as zeros where its data was.
  if (n < needed)
    IMG_raise(IMG_ERR_READ_PAST_END,
              m_sourcePath + ": " + std::to_string(needed) + " bytes at " + std::to_string(offset) +
                  ", the image ends at " + std::to_string(offset + n),
              where);
}

void IMG_FileIO::sourceStreamReadAtOffset(std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset,
                                          IMG_Place where) {
  readAtLeast(bytes, length, offset, length, where);
}

std::uint32_t IMG_FileIO::sourceStreamReadAtCurrent(std::uint8_t* bytes, std::uint32_t length, IMG_Place where) {
  const std::uint32_t n = readAt(bytes, length, m_sourcePosition, where);
  m_sourcePosition += n;
  return n;
}

void IMG_FileIO::targetStreamWriteAtOffset(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset,
                                           IMG_Place where) {
  writeAt(bytes, length, offset, where);
  m_targetPosition = offset + length;
}

void IMG_FileIO::targetStreamWriteAtCurrent(const std::uint8_t* bytes, std::uint32_t length, IMG_Place where) {
  writeAt(bytes, length, m_targetPosition, where);
  m_targetPosition += length;
}

std::uint32_t IMG_FileIO::read(IMG_FileBuffer& buffer, std::uint64_t offset) {
  const std::lock_guard lock(m_readLock);
  buffer.clear();
  const std::uint32_t n = readAt(buffer.getBuffer(), buffer.getSize(), offset, IMG_Place{__FILE__, __LINE__});
  m_sourcePosition = offset + n;
  if (m_sourceScrambled) IMG_scramble(buffer.bytes().first(n));
  return n;
}

void IMG_FileIO::readFile(IMG_FileBuffer& buffer) {
  const std::lock_guard lock(m_readLock);
  buffer.clear();
  std::uint32_t done = 0;
  m_sourcePosition = 0;
  while (done < buffer.getSize()) {
    const std::uint32_t n =
        sourceStreamReadAtCurrent(buffer.getBuffer() + done, std::min<std::uint32_t>(1024, buffer.getSize() - done));
    if (n == 0) break;
    done += n;
  }
  if (m_sourceScrambled) IMG_scramble(buffer.bytes().first(done));
}

void IMG_FileIO::deleteFile(const char* path) {
  if (path == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no path to delete");
  if (::unlink(path) != 0 && errno != ENOENT) IMG_raise(IMG_ERR_DELETE_FILE, describe(path, errno));
}

void IMG_FileIO::moveFile(const char* oldPath, const char* newPath) {
  if (oldPath == nullptr || newPath == nullptr) IMG_raise(IMG_ERR_NULL_POINTER, "no path to rename");
  if (std::rename(oldPath, newPath) != 0)
    IMG_raise(IMG_ERR_RENAME_FILE, describe((std::string(oldPath) + " to " + newPath).c_str(), errno));
}

void IMG_FileIO::checkDataInSource(const IMG_FileDescriptor& file) {
  // A sub-file whose size reaches past the end of the image is not read: a crafted directory
  // could otherwise ask for gigabytes from a small file.
  const std::uint32_t length = getSourceLength();
  if (file.getFileSize() > length)
    IMG_raise(IMG_ERR_READ_PAST_END, file.getFullName() + ": " + std::to_string(file.getFileSize()) +
                                         " bytes in an image of " + std::to_string(length));
  // Nor one whose blocks lie past its end, as in an image cut after its directory.
  const std::uint64_t blockSize = file.getBlockSize();
  std::uint64_t left = file.getFileSize();
  for (const std::uint32_t block : file.blocks()) {
    if (left == 0) break;
    const std::uint64_t piece = std::min(blockSize, left);
    if (std::uint64_t(block) * blockSize + piece > length)
      IMG_raise(IMG_ERR_READ_PAST_END, file.getFullName() + ": block " + std::to_string(block) +
                                           " lies past the end of an image of " + std::to_string(length) + " bytes");
    left -= piece;
  }
}

void IMG_FileIO::readFile(const IMG_FileDescriptor& file, IMG_FileBuffer& buffer) {
  checkDataInSource(file);
  const std::lock_guard lock(m_readLock);
  buffer.clear();
  const std::uint32_t blockSize = file.getBlockSize();
  std::uint32_t done = 0;
  for (const std::uint32_t block : file.blocks()) {
    if (done >= buffer.getSize()) break;
    const std::uint32_t piece = std::min(blockSize, buffer.getSize() - done);
    sourceStreamReadAtOffset(buffer.getBuffer() + done, piece, std::uint64_t(block) * blockSize);
    done += piece;
  }
  if (m_sourceScrambled) IMG_scramble(buffer.bytes().first(done));
}

std::uint32_t IMG_FileIO::copyData(const IMG_FileDescriptorPtr& source, const IMG_FileDescriptorPtr& target,
                                   IMG_ProgressListener* listener) {
  if (!source || !target) IMG_raise(IMG_ERR_NULL_POINTER, "copy without a source or target");
  if (target->getFileType() != IMG_FILE_IN_IMAGE) return 0;
  if (source->getFileType() == IMG_FILE_IN_IMAGE) return copyImageToImage(*source, *target, listener);
  if (source->getFileType() == IMG_FILE_ON_DISK) return copyDiskFileToImage(*target, listener);
  return 0;
}

std::uint32_t IMG_FileIO::copyImageToImage(const IMG_FileDescriptor& source, const IMG_FileDescriptor& target,
                                           IMG_ProgressListener* listener) {
  if (m_sourceBlockSize == 0 || m_targetBlockSize == 0)
    IMG_raise(IMG_ERR_ASSERTION, "an image-to-image copy needs both block sizes, found " +
                                     std::to_string(m_sourceBlockSize) + " and " + std::to_string(m_targetBlockSize));
  const std::vector<std::uint32_t> from = source.blocks();
  const std::vector<std::uint32_t> to = target.blocks();
  IMG_FileBuffer buffer(m_targetBlocksPerChunk * m_targetBlockSize);
  std::uint32_t sum = 0;
  std::size_t i = 0, j = 0;
  // Every byte of the file's data must be in the source; the rest of its last block may be cut.
  std::uint64_t dataLeft = source.getFileSize();
  while (i < from.size() && j < to.size()) {
    buffer.clear();
    for (std::uint32_t k = 0; k < m_sourceBlocksPerChunk && i < from.size(); ++k, ++i) {
      const std::uint32_t needed = std::uint32_t(std::min<std::uint64_t>(m_sourceBlockSize, dataLeft));
      dataLeft -= needed;
      readAtLeast(buffer.getBuffer() + std::size_t(k) * m_sourceBlockSize, m_sourceBlockSize,
                  std::uint64_t(from[i]) * m_sourceBlockSize, needed, IMG_Place{__FILE__, __LINE__});
    }
    if (m_targetScrambled != m_sourceScrambled) buffer.encrypt();
    for (std::uint32_t k = 0; k < m_targetBlocksPerChunk && j < to.size(); ++k, ++j) {
      const std::uint8_t* block = buffer.getBuffer() + std::size_t(k) * m_targetBlockSize;
      targetStreamWriteAtOffset(block, m_targetBlockSize, std::uint64_t(to[j]) * m_targetBlockSize);
      sum += IMG_byteSum({block, m_targetBlockSize});
      if (listener) listener->incrementProgress(1);
    }
  }
  return sum;
}

std::uint32_t IMG_FileIO::copyDiskFileToImage(const IMG_FileDescriptor& target, IMG_ProgressListener* listener) {
  const std::uint32_t blockSize = m_targetBlockSize;
  if (blockSize == 0) IMG_raise(IMG_ERR_ASSERTION, "a copy into an image needs its block size");
  const std::vector<std::uint32_t> to = target.blocks();
  // The file is read once, front to back; target blocks with consecutive numbers go through one
  // buffer together, and a block larger than the buffer goes in pieces. The rest of the last
  // block is zeros.
  const std::uint32_t perRun = std::max<std::uint32_t>(1, kDiskCopyBytes / blockSize);
  std::vector<DiskPiece> pieces;
  for (std::size_t j = 0; j < to.size();) {
    std::uint32_t run = 1;
    while (run < perRun && j + run < to.size() && to[j + run] == to[j] + run) ++run;
    const std::uint64_t bytes = std::uint64_t(run) * blockSize;
    const std::uint64_t targetOffset = std::uint64_t(to[j]) * blockSize;
    for (std::uint64_t done = 0; done < bytes;) {
      const std::uint32_t piece = std::uint32_t(std::min<std::uint64_t>(kDiskCopyBytes, bytes - done));
      done += piece;
      pieces.push_back({targetOffset + done - piece, piece, done == bytes ? run : 0});
    }
    j += run;
  }
  if (!m_targetScrambled) {
    const FileMapping mapping(m_sourceFd);
    if (mapping.valid()) return copyMappedPieces(pieces, mapping.bytes(), mapping.length(), listener);
  }
  return pieces.size() <= 2 ? copyPieces(pieces, listener) : copyPiecesOnTwoThreads(pieces, listener);
}

// One thread sums the mapped bytes a few pieces ahead of this one, which writes them into the
// image from the mapping: the sum (with the faults that map the pages) and the kernel's copy run
// side by side on two cores, and the pieces summed but not yet written stay in the processor's
// cache for the copy. Progress is reported from this thread.
std::uint32_t IMG_FileIO::copyMappedPieces(const std::vector<DiskPiece>& pieces, const std::uint8_t* bytes,
                                           std::uint64_t length, IMG_ProgressListener* listener) {
  // Where each piece's bytes start in the source, and how many of them the source holds.
  std::vector<std::uint64_t> from(pieces.size());
  std::vector<std::uint32_t> held(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    from[i] = m_sourcePosition;
    held[i] = std::uint32_t(
        m_sourcePosition < length ? std::min<std::uint64_t>(pieces[i].length, length - m_sourcePosition) : 0);
    m_sourcePosition += held[i];
  }
  const auto cutShorter = [this] {
    IMG_raise(IMG_ERR_READ_FILE, m_sourcePath + ": the file was cut shorter while it was read");
  };
  const auto writePiece = [&](std::size_t i) {
    const DiskPiece& piece = pieces[i];
    if (held[i] > 0) writeMapped(bytes + from[i], held[i], piece.targetOffset);
    if (held[i] < piece.length) writeZeros(piece.length - held[i], piece.targetOffset + held[i]);
    m_targetPosition = piece.targetOffset + piece.length;
    if (listener)
      for (std::uint32_t k = 0; k < piece.endsRun; ++k) listener->incrementProgress(1);
  };
  // The summer goes at most kAhead pieces ahead; there it sleeps until the writes are one piece
  // behind it, so that it wakes once for every few pieces, not for each.
  constexpr std::size_t kAhead = 8;
  // The pages of the pieces summed and written are dropped from the mapping every kAhead pieces
  // (the page cache keeps them), so that it never holds more than a few pieces of a large file.
  const std::uint64_t pageMask = std::uint64_t(::sysconf(_SC_PAGESIZE)) - 1;
  std::uint64_t dropped = 0;
  const auto dropWritten = [&](std::size_t count) {
    const std::uint64_t end = (count < pieces.size() ? from[count] : length) & ~pageMask;
    if (end <= dropped) return;
    // A failure only leaves the pages mapped until the end of the copy.
    ::madvise(const_cast<std::uint8_t*>(bytes) + dropped, end - dropped, MADV_DONTNEED);
    dropped = end;
  };
  std::uint32_t sum = 0;
  // This thread sums each piece before it writes it.
  const auto copyOnOneThread = [&] {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (held[i] > 0 && !guardedByteSum(bytes + from[i], held[i], sum)) cutShorter();
      writePiece(i);
      if ((i + 1) % kAhead == 0) dropWritten(i + 1);
    }
    return sum;
  };
  if (pieces.size() <= 2) return copyOnOneThread();
  constexpr std::size_t kStopped = ~std::size_t(0);
  // The pieces written so far; kStopped when the writes failed.
  std::atomic<std::size_t> written{0};
  std::atomic<std::size_t> wakeAt{0};
  std::atomic<bool> sleeping{false};
  std::mutex mutex;
  std::condition_variable wake;
  bool lost = false;
  const auto sumAll = [&] {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::size_t w = written.load();
      if (w == kStopped) return;
      // Only the pieces both summed and written are dropped.
      if (i % kAhead == 0) dropWritten(std::min(w, i));
      if (w + kAhead <= i) {
        dropWritten(w);
        std::unique_lock lock(mutex);
        wakeAt.store(i - 1);
        sleeping.store(true);
        wake.wait(lock, [&] {
          const std::size_t now = written.load();
          return now == kStopped || now + 1 >= i;
        });
        sleeping.store(false);
        if (written.load() == kStopped) return;
      }
      if (held[i] > 0 && !guardedByteSum(bytes + from[i], held[i], sum)) {
        lost = true;
        return;
      }
    }
  };
  const auto setWritten = [&](std::size_t count) {
    written.store(count);
    if (sleeping.load() && (count == kStopped || count >= wakeAt.load())) {
      const std::lock_guard lock(mutex);
      wake.notify_one();
    }
  };
  std::thread summer;
  try {
    summer = std::thread(sumAll);
  } catch (const std::system_error&) {
    return copyOnOneThread();  // No thread to sum on.
  }
  try {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      writePiece(i);
      setWritten(i + 1);
    }
  } catch (...) {
    setWritten(kStopped);
    summer.join();
    throw;
  }
  summer.join();
  if (lost) cutShorter();
  return sum;
}

void IMG_FileIO::writeMapped(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset) {
  if (m_targetFd < 0) IMG_raise(IMG_ERR_WRITE_FILE, "no target open");
  std::uint32_t done = 0;
  while (done < length) {
    const ssize_t n = ::pwrite(m_targetFd, bytes + done, length - done, off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // The mapped source lost the pages the write was to copy.
      if (errno == EFAULT) IMG_raise(IMG_ERR_READ_FILE, m_sourcePath + ": the file was cut shorter while it was read");
      IMG_raise(IMG_ERR_WRITE_FILE, describe("write", errno));
    }
    if (n == 0) IMG_raise(IMG_ERR_WRITE_FILE, "nothing written");
    done += std::uint32_t(n);
  }
}

void IMG_FileIO::writeZeros(std::uint32_t length, std::uint64_t offset) {
  static const std::uint8_t zeros[kZeroRunBytes] = {};
  while (length > 0) {
    const std::uint32_t piece = std::min(length, kZeroRunBytes);
    writeAt(zeros, piece, offset, IMG_Place{__FILE__, __LINE__});
    offset += piece;
    length -= piece;
  }
}

void IMG_FileIO::readPiece(const DiskPiece& piece, std::uint8_t* into, std::uint32_t& sum) {
  const std::uint32_t read = sourceStreamReadAtCurrent(into, piece.length);
  if (read < piece.length) std::memset(into + read, 0, piece.length - read);
  const std::span<std::uint8_t> data(into, piece.length);
  if (m_targetScrambled) IMG_scramble(data);
  sum += IMG_byteSum(data);
}

std::uint32_t IMG_FileIO::copyPieces(const std::vector<DiskPiece>& pieces, IMG_ProgressListener* listener) {
  IMG_FileBuffer buffer(kDiskCopyBytes);
  std::uint32_t sum = 0;
  for (const DiskPiece& piece : pieces) {
    readPiece(piece, buffer.getBuffer(), sum);
    targetStreamWriteAtOffset(buffer.getBuffer(), piece.length, piece.targetOffset);
    if (listener)
      for (std::uint32_t k = 0; k < piece.endsRun; ++k) listener->incrementProgress(1);
  }
  return sum;
}

// A thread of its own reads the source and sums it into a ring of buffers while this thread
// writes them into the image: reading (with the sum) and writing each take about half the time
// of the copy, and run side by side on two cores. Progress is reported from this thread.
std::uint32_t IMG_FileIO::copyPiecesOnTwoThreads(const std::vector<DiskPiece>& pieces, IMG_ProgressListener* listener) {
  constexpr std::size_t kSlots = 4;
  std::vector<std::uint8_t> ring(kSlots * kDiskCopyBytes);
  std::uint32_t sums[kSlots] = {};
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t filled = 0, written = 0;
  bool stop = false;
  std::exception_ptr readError;
  const auto readAll = [&] {
    try {
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        {
          std::unique_lock lock(mutex);
          changed.wait(lock, [&] { return i - written < kSlots || stop; });
          if (stop) return;
        }
        std::uint32_t sum = 0;
        readPiece(pieces[i], ring.data() + (i % kSlots) * kDiskCopyBytes, sum);
        {
          std::lock_guard lock(mutex);
          sums[i % kSlots] = sum;
          filled = i + 1;
        }
        changed.notify_all();
      }
    } catch (...) {
      std::lock_guard lock(mutex);
      readError = std::current_exception();
      changed.notify_all();
    }
  };
  std::thread reader;
  try {
    reader = std::thread(readAll);
  } catch (const std::system_error&) {
    // No thread to read on: the copy reads and writes on this one.
    return copyPieces(pieces, listener);
  }
  std::uint32_t sum = 0;
  try {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return filled > i || readError; });
        if (filled <= i) break;
        sum += sums[i % kSlots];
      }
      targetStreamWriteAtOffset(ring.data() + (i % kSlots) * kDiskCopyBytes, pieces[i].length, pieces[i].targetOffset);
      {
        std::lock_guard lock(mutex);
        written = i + 1;
      }
      changed.notify_all();
      if (listener)
        for (std::uint32_t k = 0; k < pieces[i].endsRun; ++k) listener->incrementProgress(1);
    }
  } catch (...) {
    {
      std::lock_guard lock(mutex);
      stop = true;
    }
    changed.notify_all();
    reader.join();
    throw;
  }
  reader.join();
  if (readError) std::rethrow_exception(readError);
  return sum;
}

void IMG_FileIO::writeImageHeader(const IMG_BootRecord& bootRecord, std::uint32_t dirRecords,
                                  const std::vector<IMG_FileDescriptorPtr>& files) {
  std::uint64_t records = 0;
  for (const IMG_FileDescriptorPtr& file : files) records += file->getDirRecordCnt();
  if (records > dirRecords)
    IMG_raise(IMG_ERR_MORE_DIRECTORY_BLOCKS,
              std::to_string(records) + " directory records, room for " + std::to_string(dirRecords));
  // The directory first, the boot sectors last, so that an image saved in place takes its new
  // header values only once its directory is there: the records in one write, then zero bytes in
  // the slots without one, written in runs.
  std::vector<std::uint8_t> directory(std::size_t(records) * kSectorSize);
  std::size_t at = 0;
  for (const IMG_FileDescriptorPtr& file : files) {
    for (const IMG_DirRecordPtr& record : file->records()) {
      std::copy(record->bytes().begin(), record->bytes().end(), directory.begin() + std::ptrdiff_t(at));
      at += kSectorSize;
    }
  }
  if (m_targetScrambled) IMG_scramble(directory);
  targetStreamWriteAtOffset(directory.data(), std::uint32_t(directory.size()),
                            std::uint64_t(bootRecord.getNumBootRecords()) << bootRecord.getSecSizePower());
  IMG_FileBuffer zeros(kZeroRunBytes);
  if (m_targetScrambled) zeros.encrypt();
  for (std::uint64_t left = (dirRecords - records) * kSectorSize; left > 0;) {
    const std::uint32_t piece = std::uint32_t(std::min<std::uint64_t>(left, kZeroRunBytes));
    targetStreamWriteAtCurrent(zeros.getBuffer(), piece);
    left -= piece;
  }
  // The boot record's own sector is written even where the record counts no boot sectors.
  std::vector<std::uint8_t> boot(std::max<std::size_t>(1, bootRecord.getNumBootRecords()) * kSectorSize);
  IMG_FileBuffer first(boot.data(), kSectorSize);
  bootRecord.copyToBuffer(first);
  if (m_targetScrambled) IMG_scramble(boot);
  targetStreamWriteAtOffset(boot.data(), std::uint32_t(boot.size()), 0);
}

std::uint32_t IMG_FileIO::calculateCheckSum(std::uint32_t blockSize, IMG_ProgressListener* listener) {
  if (blockSize == 0) IMG_raise(IMG_ERR_ASSERTION, "a checksum needs a block size");
  const std::uint32_t length = getSourceLength();
  const std::uint32_t pieces = std::uint32_t((std::uint64_t(length) + blockSize - 1) / blockSize);
  if (listener) {
    if (pieces > 0) listener->setProgressRange(0, std::int32_t(pieces));
    listener->setProgress(0);
  }
  IMG_FileBuffer buffer(blockSize);
  std::uint32_t sum = 0;
  for (std::uint64_t offset = 0; offset < length; offset += blockSize) {
    read(buffer, offset);
    const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(blockSize, length - offset));
    sum += IMG_byteSum(buffer.bytes().first(n));
    // The header's checksum byte and its image checksum are left out.
    for (const std::uint64_t skipped : {15u, 36u, 37u, 38u, 39u})
      if (skipped >= offset && skipped < offset + n) sum -= buffer.getBuffer()[skipped - offset];
    if (listener) listener->incrementProgress(1);
  }
  return sum;
}

void IMG_FileIO::fillUnusedBlocks(const std::vector<std::uint32_t>& blocks) {
  IMG_FileBuffer zeros(m_targetBlockSize);
  if (m_targetScrambled) zeros.encrypt();
  for (const std::uint32_t block : blocks)
    targetStreamWriteAtOffset(zeros.getBuffer(), m_targetBlockSize, std::uint64_t(block) * m_targetBlockSize);
}

void IMG_FileIO::writeFile(const IMG_FileDescriptor& file) {
  checkDataInSource(file);
  const std::uint32_t blockSize = file.getBlockSize();
  std::uint32_t left = file.getFileSize();
  // Only the bytes that reach the file are read: a small file in large blocks needs no more.
  IMG_FileBuffer buffer(std::min(blockSize, left));
  for (const std::uint32_t block : file.blocks()) {
    if (left == 0) break;
    const std::uint32_t piece = std::min(blockSize, left);
    const std::span<std::uint8_t> bytes = buffer.bytes().first(piece);
    std::fill(bytes.begin(), bytes.end(), 0);
    sourceStreamReadAtOffset(bytes.data(), piece, std::uint64_t(block) * blockSize);
    if (m_sourceScrambled) IMG_scramble(bytes);
    targetStreamWriteAtCurrent(bytes.data(), piece);
    left -= piece;
  }
}

void IMG_FileIO::writeEmptyFile(const IMG_FileDescriptor& file, IMG_ProgressListener* listener) {
  IMG_FileBuffer zeros(m_targetBlockSize);
  if (m_targetScrambled) zeros.encrypt();
  for (const std::uint32_t block : file.blocks()) {
    targetStreamWriteAtOffset(zeros.getBuffer(), m_targetBlockSize, std::uint64_t(block) * m_targetBlockSize);
    if (listener) listener->incrementProgress(1);
  }
}
