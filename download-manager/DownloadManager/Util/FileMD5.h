#pragma once
// The MD5 of a file on disk, read in chunks (files are never loaded whole), and the MD5 of a file
// being written, worked out beside the writer while the file grows.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// 32 lowercase hexadecimal characters, or nothing when the file cannot be opened or read.
std::optional<QString> md5ForFileAtPath(const QString& path);

// The MD5 of a file that grows by appends, worked out beside the writer on a worker thread that
// every such digest alive shares: it hashes the digests with bytes waiting side by side on one core.
// The writer either says how far the file is written (`written`), and the worker reads those
// bytes back from the file (from the page cache, where they were just written), or hands over
// each block as it writes it (`append`), and the worker hashes the block from memory. While the
// digest keeps up (`behind` says no), the first costs the writer nothing beyond its own writes,
// and the worker has time to spare for the read; once the worker falls behind, it bounds the
// transfer, and the blocks spare it that read. A writer faster than the hashing waits while
// `hasRoomFor` says no and goes on when `whenRoom` calls it, so the worker only hashes; one that
// appends all the same past `queueLimit` bytes waiting has those blocks let go and their bytes
// read back from the file instead, so memory stays bounded either way.
class GrowingFileMd5 {
 public:
  static constexpr qint64 kDefaultQueueLimit = 16 << 20;
  // Bytes written and not hashed yet wait until there are this many before a worker is started
  // for them (finish starts it at once).
  static constexpr qint64 kWakeBytes = 256 << 10;

  // Hashes `path` from its first byte.
  explicit GrowingFileMd5(const QString& path, qint64 queueLimit = kDefaultQueueLimit);
  ~GrowingFileMd5();
  GrowingFileMd5(const GrowingFileMd5&) = delete;
  GrowingFileMd5& operator=(const GrowingFileMd5&) = delete;

  // The file now holds at least `size` bytes, to be read from it (blocks handed over and not
  // hashed yet are let go: their bytes are read from the file too).
  void written(qint64 size);
  // Whether more than a quarter of `queueLimit` written bytes are not hashed yet: the writer
  // then hands its blocks over rather than saying how far it has written.
  bool behind() const;
  // The `size` bytes at `data` were just written at the file's end.
  void append(const char* data, qint64 size);
  // The block was just written at the file's end; it is kept as it is, not copied.
  void append(QByteArray block);
  // A block of `size` bytes to read the next bytes into and hand over: one already hashed, by
  // this digest or another one, when one is there to give back (at most kSpareBlocks are kept
  // for each digest alive, none once the last one is gone), so that a download, or a queue of
  // many small ones, does not take every block from the heap, and its pages from the kernel, anew.
  QByteArray block(qint64 size);
  static constexpr int kSpareBlocks = 4;
  // Whether `size` more bytes fit in the blocks waiting to be hashed (always when those hold at
  // most half of `queueLimit`).
  bool hasRoomFor(qint64 size) const;
  // Calls `resume` once the blocks waiting hold at most half of `queueLimit` (at once, on this
  // thread, when they do now; else on the worker thread), or when hashing failed. A newer call
  // replaces a waiting one; none is made once this object is gone.
  void whenRoom(std::function<void()> resume);
  // Calls `done` on a worker thread with the digest of the first `size` bytes, once they are
  // hashed, or with nothing when they could not be read or the file holds fewer bytes than were
  // written. Called at most once; the digest is handed over even when this object is gone by then.
  void finish(qint64 size, std::function<void(std::optional<QString>)> done);

 private:
  struct State;
  struct Worker;
  std::shared_ptr<State> d;
};
