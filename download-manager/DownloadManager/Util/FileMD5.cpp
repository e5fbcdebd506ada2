#include "download-manager/DownloadManager/Util/FileMD5.h"

#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/IoBuffer.h"

#include <QFile>
#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

std::optional<QString> md5ForFileAtPath(const QString& path) {
  const QByteArray digest = platform::md5OfFile(path);
  if (digest.isEmpty()) return std::nullopt;
  return platform::toHex(digest);
}

namespace {

// Blocks hashed, to be filled again: shared by every digest alive, so that a queue of many small
// downloads fills the blocks of the downloads before it instead of taking each block from the
// heap, and its pages from the kernel, anew. At most kSpareBlocks are kept for each digest
// alive; none once the last one is gone.
struct SpareBlocks {
  std::mutex mutex;
  std::vector<QByteArray> blocks;
  size_t digests = 0;
};

SpareBlocks& spareBlocks() {
  // Never destroyed: a worker may give a block back while the program ends.
  static auto* spare = new SpareBlocks;
  return *spare;
}

}  // namespace

struct GrowingFileMd5::State {
  State(const QString& p, qint64 limit) : path(p), queueLimit(limit) {
    SpareBlocks& spare = spareBlocks();
    std::lock_guard lock(spare.mutex);
    ++spare.digests;
  }
  ~State() {
    if (fd >= 0) ::close(fd);
    std::vector<QByteArray> freed;  // after the lock is let go
    SpareBlocks& spare = spareBlocks();
    std::lock_guard lock(spare.mutex);
    --spare.digests;
    const size_t keep = spare.digests * size_t(kSpareBlocks);
    while (spare.blocks.size() > keep) {
      freed.push_back(std::move(spare.blocks.back()));
      spare.blocks.pop_back();
    }
  }

  // Hashes whatever is written and not hashed yet, until nothing is left; then hands the digest
  // over if the end is known and reached. Only one runs at a time (`running`).
  static void run(const std::shared_ptr<State>& self) {
    for (;;) {
      qint64 from = 0, to = 0;
      QByteArray block;
      std::function<void(std::optional<QString>)> done;
      std::function<void()> resume;
      std::optional<QString> result;
      {
        std::lock_guard lock(self->mutex);
        if (self->resume && (self->failed || self->queued <= self->queueLimit / 2)) resume = std::move(self->resume);
        if (self->failed || self->covered >= self->target) {
          self->running = false;
          if (!self->done || (!self->failed && self->covered != self->finalSize)) return;
          done = std::move(self->done);
          self->done = nullptr;
          if (!self->failed) result = platform::toHex(self->digest.finish());
        } else if (self->readUpTo > self->covered) {
          from = self->covered;
          to = self->readUpTo;
        } else {
          block = std::move(self->queue.front());
          self->queue.pop_front();
          self->queued -= block.size();
        }
      }
      // The writer goes on while this block is hashed.
      if (resume) resume();
      if (done) {
        done(result);
        return;
      }
      bool ok = true;
      qint64 hashed = block.size();
      if (to > from) {
        ok = self->hash(from, to);
        hashed = to - from;
      } else {
        self->digest.update(block.constData(), block.size());
      }
      {
        std::lock_guard lock(self->mutex);
        if (ok) {
          self->covered += hashed;
        } else {
          self->failed = true;
        }
      }
      if (!block.isEmpty()) giveBack(std::move(block));
    }
  }

  // A block hashed goes to the spare blocks unless they are full.
  static void giveBack(QByteArray block) {
    SpareBlocks& spare = spareBlocks();
    std::lock_guard lock(spare.mutex);
    if (spare.blocks.size() < spare.digests * size_t(kSpareBlocks)) spare.blocks.push_back(std::move(block));
  }

  // Outside the lock: only the one running job touches the descriptor and the digest. The bytes
  // are read in pieces that stay in the worker's cache, into a buffer each worker thread keeps
  // (a download reads back every few blocks: a buffer taken, and its pages faulted in, each
  // time would cost more than the read).
  bool hash(qint64 from, qint64 to) {
    static constexpr size_t kPiece = 256 << 10;
    thread_local const platform::IoBuffer buffer = platform::makeIoBuffer(kPiece);
    if (fd < 0) fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    while (from < to) {
      const ssize_t n = ::pread(fd, buffer.get(), std::min<size_t>(kPiece, size_t(to - from)), off_t(from));
      if (n <= 0) return false;
      digest.update(buffer.get(), n);
      from += n;
    }
    return true;
  }

  // The bytes up to `size` are read from the file; the blocks waiting (all below it) go.
  // Called with the lock held.
  void readFromFileUpTo(qint64 size) {
    queue.clear();
    queued = 0;
    readUpTo = target = size;
  }

  // Starts a job unless one runs; called with the lock held.
  void kick(const std::shared_ptr<State>& self) {
    if (running) return;
    running = true;
    platform::dispatchGlobal([self] { run(self); });
  }

  const QString path;
  const qint64 queueLimit;
  int fd = -1;
  platform::Digest digest{platform::Digest::Algorithm::MD5};

  std::mutex mutex;
  // Bytes [covered, readUpTo) are read from the file; the blocks of `queue` follow them, one
  // after the other, up to `target`.
  std::deque<QByteArray> queue;
  qint64 queued = 0;    // bytes in `queue`
  qint64 readUpTo = 0;  // bytes to read from the file
  qint64 target = 0;    // bytes known to be written
  qint64 covered = 0;   // bytes hashed
  qint64 finalSize = -1;
  bool running = false;
  bool failed = false;
  std::function<void(std::optional<QString>)> done;
  std::function<void()> resume;  // the writer waiting for room
};

GrowingFileMd5::GrowingFileMd5(const QString& path, qint64 queueLimit) : d(std::make_shared<State>(path, queueLimit)) {}

GrowingFileMd5::~GrowingFileMd5() {
  // A digest asked for is still handed over; otherwise a job still running stops after its block.
  std::lock_guard lock(d->mutex);
  d->resume = nullptr;
  if (d->done) return;
  d->queue.clear();
  d->queued = 0;
  d->readUpTo = d->target = d->covered;
}

void GrowingFileMd5::written(qint64 size) {
  std::lock_guard lock(d->mutex);
  if (size <= d->target) return;
  d->readFromFileUpTo(size);
  // A few bytes wait for more, as small blocks do; a running worker takes them all the same.
  if (size - d->covered < kWakeBytes) return;
  d->kick(d);
}

bool GrowingFileMd5::behind() const {
  std::lock_guard lock(d->mutex);
  return d->target - d->covered > d->queueLimit / 4;
}

void GrowingFileMd5::append(const char* data, qint64 size) {
  if (size <= 0) return;
  {
    std::lock_guard lock(d->mutex);
    if (d->queued + size > d->queueLimit) {
      d->readFromFileUpTo(d->target + size);
      d->kick(d);
      return;
    }
  }
  append(QByteArray(data, size));
}

void GrowingFileMd5::append(QByteArray block) {
  const qint64 size = block.size();
  if (size <= 0) return;
  std::lock_guard lock(d->mutex);
  if (d->queued + size > d->queueLimit) {
    d->readFromFileUpTo(d->target + size);
  } else {
    d->queue.push_back(std::move(block));
    d->queued += size;
    d->target += size;
    // Small blocks wait for a few more: a worker woken for each would cost more than it hashes.
    if (d->queued < std::min(kWakeBytes, d->queueLimit / 2)) return;
  }
  d->kick(d);
}

QByteArray GrowingFileMd5::block(qint64 size) {
  QByteArray block;
  {
    SpareBlocks& spare = spareBlocks();
    std::lock_guard lock(spare.mutex);
    if (!spare.blocks.empty()) {
      block = std::move(spare.blocks.back());
      spare.blocks.pop_back();
    }
  }
  // Within its capacity a block of its own is resized in place.
  block.resize(size);
  return block;
}

bool GrowingFileMd5::hasRoomFor(qint64 size) const {
  std::lock_guard lock(d->mutex);
  // At most half full counts as room whatever the size, as whenRoom calls then.
  return d->queued + size <= d->queueLimit || d->queued <= d->queueLimit / 2;
}

void GrowingFileMd5::whenRoom(std::function<void()> resume) {
  {
    std::lock_guard lock(d->mutex);
    if (!d->failed && d->queued > d->queueLimit / 2) {
      d->resume = std::move(resume);
      return;
    }
    d->resume = nullptr;
  }
  resume();
}

void GrowingFileMd5::finish(qint64 size, std::function<void(std::optional<QString>)> done) {
  std::lock_guard lock(d->mutex);
  d->finalSize = size;
  d->done = std::move(done);
  if (size > d->target) d->readFromFileUpTo(size);
  // The file is shorter than what was written or hashed.
  if (size < d->target) d->failed = true;
  d->kick(d);
}
