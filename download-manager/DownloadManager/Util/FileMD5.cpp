#include "download-manager/DownloadManager/Util/FileMD5.h"

#include "platform/Crypto.h"
#include "platform/Dispatch.h"
#include "platform/IoBuffer.h"
#include "platform/Md5.h"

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

// Bytes read back from a file and hashed for one digest in one round: up to kMaxPiece when it is
// the only one with bytes to hash, less when several share the round (each at least kMinPiece),
// so that a round, which the digest of a download at its end may wait for, stays short.
constexpr qint64 kMaxPiece = 256 << 10;
constexpr qint64 kMinPiece = 16 << 10;
constexpr qint64 kRoundCap = 128 << 10;
// The digests hashed side by side in one round, at most.
constexpr size_t kDigestsAtOnce = 8;

}  // namespace

// Every digest alive shares one worker, which hashes the digests waiting side by side, their
// whole blocks in the lanes of one core (platform::md5Together), where a worker for each would
// hash each alone and take a core of its own for it. One lock guards every digest's state and
// the worker's lists.
struct GrowingFileMd5::Worker {
  std::mutex mutex;
  // The digests with bytes to hash or a digest to hand over, in the order they came.
  std::deque<std::shared_ptr<State>> waiting;
  bool running = false;
  size_t digests = 0;
  // Blocks hashed, to be filled again: shared by every digest alive, so that a queue of many
  // small downloads fills the blocks of the downloads before it instead of taking each block from
  // the heap, and its pages from the kernel, anew. At most kSpareBlocks are kept for each digest
  // alive; none once the last one is gone.
  std::vector<QByteArray> spareBlocks;
  // The running worker's own, one for each digest of a round that reads its bytes back (kept
  // while digests are alive: a buffer taken, and its pages faulted in, for each round would cost
  // more than the read).
  std::vector<platform::IoBuffer> buffers;

  static Worker& instance() {
    // Never destroyed: a worker may still run while the program ends.
    static auto* worker = new Worker;
    return *worker;
  }
  static void run();
};

struct GrowingFileMd5::State {
  State(const QString& p, qint64 limit) : path(p), queueLimit(limit) {
    Worker& worker = Worker::instance();
    std::lock_guard lock(worker.mutex);
    ++worker.digests;
  }
  ~State() {
    if (fd >= 0) ::close(fd);
    std::vector<QByteArray> freed;  // after the lock is let go
    Worker& worker = Worker::instance();
    std::lock_guard lock(worker.mutex);
    --worker.digests;
    const size_t keep = worker.digests * size_t(kSpareBlocks);
    while (worker.spareBlocks.size() > keep) {
      freed.push_back(std::move(worker.spareBlocks.back()));
      worker.spareBlocks.pop_back();
    }
  }

  // Bytes written and not hashed yet.
  qint64 unhashed() const { return target - covered; }

  // Reads the bytes [from, to) of the file into `into` (at most kMaxPiece); outside the lock, by
  // the running worker, the only one to touch the descriptor and the digest.
  bool read(qint64 from, qint64 to, char* into) {
    if (fd < 0) fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    for (qint64 at = from; at < to;) {
      const ssize_t n = ::pread(fd, into + (at - from), size_t(to - at), off_t(at));
      if (n <= 0) return false;
      at += n;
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

  // Puts this digest among the ones the worker serves, and starts the worker unless it runs (or
  // `start` is false: a running worker takes it all the same). Called with the lock held.
  void kick(const std::shared_ptr<State>& self, bool start = true) {
    Worker& worker = Worker::instance();
    if (!listed) {
      listed = true;
      worker.waiting.push_back(self);
    }
    if (!start || worker.running) return;
    worker.running = true;
    platform::dispatchGlobal([] { Worker::run(); });
  }

  const QString path;
  const qint64 queueLimit;
  int fd = -1;
  platform::Md5 digest;

  // Bytes [covered, readUpTo) are read from the file; the blocks of `queue` follow them, one
  // after the other, up to `target`.
  std::deque<QByteArray> queue;
  qint64 queued = 0;    // bytes in `queue`
  qint64 readUpTo = 0;  // bytes to read from the file
  qint64 target = 0;    // bytes known to be written
  qint64 covered = 0;   // bytes hashed
  qint64 finalSize = -1;
  bool listed = false;  // among the worker's waiting digests
  bool failed = false;
  std::function<void(std::optional<QString>)> done;
  std::function<void()> resume;  // the writer waiting for room
};

// Rounds, until no digest waiting has enough to hash: each takes a piece of every digest waiting
// (the ones whose end is asked for alone first, so that a download's end waits only for its own
// bytes), hashes them side by side, and hands over the digests whose end is reached.
void GrowingFileMd5::Worker::run() {
  Worker& worker = instance();
  struct Piece {
    std::shared_ptr<State> state;
    qint64 from = 0, to = 0;  // bytes to read back, or
    QByteArray block;         // a block handed over
    bool ok = true;
  };
  std::vector<Piece> round;
  std::vector<std::function<void()>> calls;
  std::vector<platform::IoBuffer> freed;
  // Digests that leave the list, let go after the lock (the last one's end takes the lock).
  std::vector<std::shared_ptr<State>> leaving;
  for (;;) {
    round.clear();
    calls.clear();
    leaving.clear();
    {
      std::lock_guard lock(worker.mutex);
      // The digests that share the round read back pieces of one length (the fewest bytes any of
      // them has, within kMinPiece and kRoundCap), so that their lanes run full to the end of the
      // round instead of the longest going on alone; what is left waits for the next round.
      size_t sharing = 0;
      qint64 even = kRoundCap;
      for (const auto& s : worker.waiting) {
        if (s->unhashed() < kMinPiece && !s->done) continue;
        ++sharing;
        if (s->readUpTo > s->covered)
          even = std::min(even, std::max(kMinPiece, (s->readUpTo - s->covered) & ~qint64(63)));
      }
      for (size_t n = worker.waiting.size(); n > 0; --n) {
        std::shared_ptr<State> s = std::move(worker.waiting.front());
        worker.waiting.pop_front();
        if (s->resume && (s->failed || s->queued <= s->queueLimit / 2)) {
          calls.push_back(std::move(s->resume));
          s->resume = nullptr;
        }
        if (s->failed || s->covered >= s->target) {
          // Nothing to hash: the digest leaves, handed over if its end is reached.
          s->listed = false;
          if (s->done && (s->failed || s->covered == s->finalSize)) {
            std::optional<QString> result;
            if (!s->failed) result = platform::toHex(s->digest.finish());
            calls.push_back([done = std::move(s->done), result] { done(result); });
            s->done = nullptr;
          }
          leaving.push_back(std::move(s));
          continue;
        }
        // Too few bytes to be worth a round of their own wait for more; the writer puts the
        // digest back once there are.
        if (!s->done && s->unhashed() < kMinPiece) {
          s->listed = false;
          leaving.push_back(std::move(s));
          continue;
        }
        worker.waiting.push_back(s);
        if (round.size() == kDigestsAtOnce) continue;
        const qint64 piece = sharing <= 1 ? kMaxPiece : even;
        Piece& p = round.emplace_back();
        p.state = s;
        if (s->readUpTo > s->covered) {
          p.from = s->covered;
          p.to = std::min(s->readUpTo, s->covered + piece);
        } else {
          p.block = std::move(s->queue.front());
          s->queue.pop_front();
          s->queued -= p.block.size();
        }
      }
      if (round.empty()) {
        worker.running = false;
        if (worker.digests == 0) freed = std::move(worker.buffers);
      } else {
        while (worker.buffers.size() < round.size()) worker.buffers.push_back(platform::makeIoBuffer(kMaxPiece));
      }
    }
    // The writers go on, and the digests go to whoever waits for them, while the round is hashed.
    for (auto& call : calls) call();
    if (round.empty()) return;
    leaving.clear();
    platform::Md5Piece pieces[kDigestsAtOnce];
    size_t count = 0;
    for (size_t i = 0; i < round.size(); ++i) {
      Piece& p = round[i];
      if (p.to > p.from) {
        p.ok = p.state->read(p.from, p.to, worker.buffers[i].get());
        if (p.ok) pieces[count++] = {&p.state->digest, worker.buffers[i].get(), size_t(p.to - p.from)};
      } else {
        pieces[count++] = {&p.state->digest, p.block.constData(), size_t(p.block.size())};
      }
    }
    platform::md5Together(pieces, count);
    {
      std::lock_guard lock(worker.mutex);
      for (Piece& p : round) {
        if (!p.ok) p.state->failed = true;
        else p.state->covered += p.to > p.from ? p.to - p.from : p.block.size();
        // A block hashed goes to the spare blocks unless they are full.
        if (!p.block.isEmpty() && worker.spareBlocks.size() < worker.digests * size_t(kSpareBlocks))
          worker.spareBlocks.push_back(std::move(p.block));
      }
    }
  }
}

GrowingFileMd5::GrowingFileMd5(const QString& path, qint64 queueLimit) : d(std::make_shared<State>(path, queueLimit)) {}

GrowingFileMd5::~GrowingFileMd5() {
  // A digest asked for is still handed over; otherwise a job still running stops after its block.
  std::lock_guard lock(Worker::instance().mutex);
  d->resume = nullptr;
  if (d->done) return;
  d->queue.clear();
  d->queued = 0;
  d->readUpTo = d->target = d->covered;
}

void GrowingFileMd5::written(qint64 size) {
  std::lock_guard lock(Worker::instance().mutex);
  if (size <= d->target) return;
  d->readFromFileUpTo(size);
  // A few bytes wait for more, as small blocks do; a running worker takes them all the same.
  const qint64 unhashed = d->unhashed();
  if (unhashed >= kMinPiece) d->kick(d, unhashed >= kWakeBytes);
}

bool GrowingFileMd5::behind() const {
  std::lock_guard lock(Worker::instance().mutex);
  return d->target - d->covered > d->queueLimit / 4;
}

void GrowingFileMd5::append(const char* data, qint64 size) {
  if (size <= 0) return;
  {
    std::lock_guard lock(Worker::instance().mutex);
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
  std::lock_guard lock(Worker::instance().mutex);
  if (d->queued + size > d->queueLimit) {
    d->readFromFileUpTo(d->target + size);
  } else {
    d->queue.push_back(std::move(block));
    d->queued += size;
    d->target += size;
    // Small blocks wait for a few more: a worker woken for each would cost more than it hashes.
    // A running worker takes them all the same.
    if (d->queued < std::min(kWakeBytes, d->queueLimit / 2)) {
      if (d->queued >= std::min(kMinPiece, d->queueLimit / 2)) d->kick(d, false);
      return;
    }
  }
  d->kick(d);
}

QByteArray GrowingFileMd5::block(qint64 size) {
  QByteArray block;
  {
    Worker& worker = Worker::instance();
    std::lock_guard lock(worker.mutex);
    if (!worker.spareBlocks.empty()) {
      block = std::move(worker.spareBlocks.back());
      worker.spareBlocks.pop_back();
    }
  }
  // Within its capacity a block of its own is resized in place.
  block.resize(size);
  return block;
}

bool GrowingFileMd5::hasRoomFor(qint64 size) const {
  std::lock_guard lock(Worker::instance().mutex);
  // At most half full counts as room whatever the size, as whenRoom calls then.
  return d->queued + size <= d->queueLimit || d->queued <= d->queueLimit / 2;
}

void GrowingFileMd5::whenRoom(std::function<void()> resume) {
  {
    std::lock_guard lock(Worker::instance().mutex);
    if (!d->failed && d->queued > d->queueLimit / 2) {
      d->resume = std::move(resume);
      return;
    }
    d->resume = nullptr;
  }
  resume();
}

void GrowingFileMd5::finish(qint64 size, std::function<void(std::optional<QString>)> done) {
  std::lock_guard lock(Worker::instance().mutex);
  d->finalSize = size;
  d->done = std::move(done);
  if (size > d->target) d->readFromFileUpTo(size);
  // The file is shorter than what was written or hashed.
  if (size < d->target) d->failed = true;
  d->kick(d);
}
