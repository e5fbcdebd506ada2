#include "DeviceLib/DeviceIO/CheckedCopy.h"

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/Crypto.h"
#include "platform/IoBuffer.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Reads up to `want` bytes (fewer only at the end of the file); false with `*err` on an error.
bool readUpTo(int fd, char* buffer, size_t want, size_t* got, int* err) {
  *got = 0;
  while (*got < want) {
    const ssize_t n = ::read(fd, buffer + *got, want - *got);
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (n == 0) break;
    *got += size_t(n);
  }
  return true;
}

// The `length` bytes of the source read at `from` past the copy's `start` leave the page cache:
// a checked copy is made so that its source can go, and the source's pages are freed here, by the
// copying thread while the digest is taken on another, instead of inside the removal that follows
// (which would wait for them). Pages not yet written stay (their writing starts).
void dropRead(int in, off_t start, quint64 from, size_t length) {
  if (start >= 0 && length > 0) ::posix_fadvise(in, start + off_t(from), off_t(length), POSIX_FADV_DONTNEED);
}

// The state the copier shares with the two hashing threads.
struct Pipeline {
  std::mutex mutex;
  std::condition_variable changed;
  quint64 filled = 0;    // buffers filled (and written to the copy) so far
  quint64 hashed = 0;    // buffers the source's digest took so far
  quint64 compared = 0;  // buffers the copy was read back and compared with so far
  quint64 written = 0;   // bytes written to the copy so far
  bool copierDone = false;
  bool failed = false;  // any side failed: the others stop
  int readBackError = 0;
};

// The copy is read back a piece at a time into one small buffer, used again for every piece: the
// kernel's copy into a buffer that stays in the processor's cache costs a fraction of its copy
// into a large one.
constexpr size_t kReadBackPiece = 64 * 1024;

// Reads the copy back from `at` on and compares it with `expected`: `want` bytes of it, or, with
// no `expected`, whatever the file holds from `at` to its end (a copy holds nothing past what was
// written to it). Counts the bytes read into `*count`; `*same` is cleared by other bytes, fewer
// bytes or any byte at all past the end. False with `*err` on a read error.
bool readBack(int out, quint64 at, const char* expected, size_t want, char* buffer, size_t capacity, quint64* count,
              bool* same, int* err) {
  for (size_t done = 0;;) {
    const size_t ask = expected ? std::min(capacity, want - done) : capacity;
    if (ask == 0) return true;
    const ssize_t n = ::pread(out, buffer, ask, off_t(at + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      *err = errno;
      return false;
    }
    if (n == 0) {
      if (expected) *same = false;  // the copy ends early: it was cut
      return true;
    }
    if (!expected || std::memcmp(buffer, expected + done, size_t(n)) != 0) *same = false;
    done += size_t(n);
    *count += quint64(n);
  }
}

// The source's size from where the copy started, for the check.
bool sourceSizeFrom(int in, off_t start, quint64* size, int* err) {
  struct stat source {};
  if (::fstat(in, &source) != 0) {
    *err = errno;
    return false;
  }
  *size = quint64(source.st_size) - std::min<quint64>(quint64(source.st_size), quint64(std::max<off_t>(start, 0)));
  return true;
}

// copyAndCheck for a file of one buffer at most, all on the calling thread: two threads started
// for its digests would cost more than the digests do.
bool copyAndCheckOneBuffer(int in, int out, quint64 size, off_t start, const std::function<void(quint64)>& progress,
                           TransferCheck* check, int* err) {
  // One piece of memory for the bytes copied and those read back: freed and taken again for
  // each small file, it stays with the allocator instead of going back to the system each time.
  const size_t capacity = size_t(std::clamp<quint64>(size, 1, kCheckedCopyChunk));
  const size_t backCapacity = std::min(capacity, kReadBackPiece);
  const platform::IoBuffer memory = platform::makeIoBuffer(capacity + backCapacity);
  char* const buffer = memory.get();
  char* const back = buffer + capacity;
  size_t got = 0;
  if (!readUpTo(in, buffer, size_t(size), &got, err)) return false;
  if (got < size) {
    *err = EIO;  // the source got shorter while copying
    return false;
  }
  dropRead(in, start, 0, got);
  if (!writeAll(out, buffer, got, err)) return false;
  if (got > 0) {
    ::sync_file_range(out, 0, off_t(got), SYNC_FILE_RANGE_WRITE);
    if (progress) progress(got);
  }
  platform::Digest digest(platform::Digest::Algorithm::MD5);
  digest.update(buffer, qsizetype(got));
  const QString sourceMd5 = platform::toHex(digest.finish());
  quint64 copySize = 0;
  bool same = true;
  quint64 sourceSize = 0;
  if (!readBack(out, 0, buffer, got, back, backCapacity, &copySize, &same, err) ||
      !readBack(out, got, nullptr, 0, back, backCapacity, &copySize, &same, err) ||
      !sourceSizeFrom(in, start, &sourceSize, err))
    return false;
  check->done = true;
  check->sourceSize = sourceSize;
  check->sourceMd5 = sourceMd5;
  check->copySize = copySize;
  check->copyMd5 = same ? sourceMd5 : QString();
  return true;
}

}  // namespace

bool copyAndCheck(int in, int out, quint64 size, const std::function<void(quint64)>& progress, TransferCheck* check,
                  int* err) {
  const off_t start = ::lseek(in, 0, SEEK_CUR);
  if (size <= kCheckedCopyChunk) return copyAndCheckOneBuffer(in, out, size, start, progress, check, err);
  const size_t chunk = size_t(std::clamp<quint64>(size, 1, kCheckedCopyChunk));
  const size_t buffers = size_t(std::clamp<quint64>((size + chunk - 1) / chunk, 1, kCheckedCopyBuffers));
  const platform::IoBuffer ring = platform::makeIoBuffer(chunk * buffers);
  reserveBlocks(out, size);
  std::vector<size_t> lengths(buffers, 0);
  std::vector<quint64> offsets(buffers, 0);
  Pipeline p;

  QString sourceMd5;
  const auto hashSource = [&] {
    platform::Digest digest(platform::Digest::Algorithm::MD5);
    for (quint64 k = 0;; ++k) {
      {
        std::unique_lock lock(p.mutex);
        p.changed.wait(lock, [&] { return p.filled > k || p.copierDone || p.failed; });
        if (p.failed || p.filled <= k) break;
      }
      digest.update(ring.get() + (k % buffers) * chunk, qsizetype(lengths[k % buffers]));
      {
        std::lock_guard lock(p.mutex);
        p.hashed = k + 1;
      }
      p.changed.notify_all();
    }
    sourceMd5 = platform::toHex(digest.finish());
  };

  quint64 copySize = 0;
  bool same = true;
  const auto compareReadBack = [&] {
    const size_t piece = std::min(chunk, kReadBackPiece);
    const platform::IoBuffer buffer = platform::makeIoBuffer(piece);
    int failure = 0;
    for (quint64 k = 0;; ++k) {
      {
        std::unique_lock lock(p.mutex);
        p.changed.wait(lock, [&] { return p.filled > k || p.copierDone || p.failed; });
        if (p.failed) return;
        if (p.filled <= k) break;
      }
      // Behind the writer: the buffer it wrote last, read back from the copy.
      const size_t slot = size_t(k % buffers);
      if (!readBack(out, offsets[slot], ring.get() + slot * chunk, lengths[slot], buffer.get(), piece, &copySize, &same,
                    &failure))
        break;
      {
        std::lock_guard lock(p.mutex);
        p.compared = k + 1;
      }
      p.changed.notify_all();
    }
    // Once the writer is done: nothing past what it wrote.
    if (failure == 0) {
      quint64 end = 0;
      {
        std::lock_guard lock(p.mutex);
        end = p.written;
      }
      readBack(out, end, nullptr, 0, buffer.get(), piece, &copySize, &same, &failure);
    }
    if (failure != 0) {
      std::lock_guard lock(p.mutex);
      p.readBackError = failure;
      p.failed = true;
      p.changed.notify_all();
    }
  };
  // The copy's write-back is started on a thread of its own, for everything written since its
  // last start: starting it waits whenever the disk's queue is full, and the copier, waiting
  // there, would leave the source's digest without bytes to hash.
  const auto startWriteBack = [&] {
    for (quint64 started = 0;;) {
      quint64 written = 0;
      {
        std::unique_lock lock(p.mutex);
        p.changed.wait(lock, [&] { return p.written > started || p.copierDone || p.failed; });
        if (p.failed || p.written <= started) return;
        written = p.written;
      }
      ::sync_file_range(out, off_t(started), off_t(written - started), SYNC_FILE_RANGE_WRITE);
      started = written;
    }
  };
  std::thread sourceHasher;
  std::thread readBackChecker;
  std::thread writeBack;
  try {
    sourceHasher = std::thread(hashSource);
    readBackChecker = std::thread(compareReadBack);
    writeBack = std::thread(startWriteBack);
  } catch (const std::system_error& e) {
    {
      std::lock_guard lock(p.mutex);
      p.failed = true;
    }
    p.changed.notify_all();
    if (sourceHasher.joinable()) sourceHasher.join();
    if (readBackChecker.joinable()) readBackChecker.join();
    *err = e.code().value() != 0 ? e.code().value() : EAGAIN;
    return false;
  }

  quint64 copied = 0;
  int copyError = 0;
  for (quint64 k = 0; copied < size; ++k) {
    {
      std::unique_lock lock(p.mutex);
      p.changed.wait(lock, [&] { return k - std::min(p.hashed, p.compared) < buffers || p.failed; });
      if (p.failed) break;
    }
    char* buffer = ring.get() + (k % buffers) * chunk;
    size_t got = 0;
    if (!readUpTo(in, buffer, size_t(std::min<quint64>(chunk, size - copied)), &got, &copyError)) break;
    if (got == 0) break;  // the source got shorter while copying
    dropRead(in, start, copied, got);
    if (!writeAll(out, buffer, got, &copyError)) break;
    copied += got;
    {
      std::lock_guard lock(p.mutex);
      lengths[k % buffers] = got;
      offsets[k % buffers] = copied - got;
      p.filled = k + 1;
      p.written = copied;
    }
    p.changed.notify_all();
    if (progress) progress(copied);
  }
  {
    std::lock_guard lock(p.mutex);
    p.copierDone = true;
    if (copyError != 0 || copied < size) p.failed = true;
  }
  p.changed.notify_all();
  sourceHasher.join();
  readBackChecker.join();
  writeBack.join();

  if (copyError != 0 || p.readBackError != 0 || copied < size) {
    // A copy shorter than its source was is not the file: it must never take the file's place.
    *err = copyError != 0 ? copyError : p.readBackError != 0 ? p.readBackError : EIO;
    return false;
  }
  quint64 sourceSize = 0;
  if (!sourceSizeFrom(in, start, &sourceSize, err)) return false;
  check->done = true;
  check->sourceSize = sourceSize;
  check->sourceMd5 = sourceMd5;
  check->copySize = copySize;
  check->copyMd5 = same ? sourceMd5 : QString();
  return true;
}
