#pragma once
// The MD5 of a file on disk, read in chunks (files are never loaded whole), and the MD5 of a file
// being written, worked out beside the writer while the file grows.

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// 32 lowercase hexadecimal characters, or nothing when the file cannot be opened or read.
std::optional<QString> md5ForFileAtPath(const QString& path);

// The MD5 of a file that grows by appends, hashed on a worker thread a little behind the writer:
// the writer says how far the file is written after each block, the worker reads those bytes
// back while they are still in the page cache and hashes them. A checked download thus costs no
// second pass over the file at its end, and the hashing runs beside the network transfer rather
// than on its thread. Continuing a partial file hashes its kept bytes the same way.
class GrowingFileMd5 {
 public:
  // Hashes `path` from its first byte.
  explicit GrowingFileMd5(const QString& path);
  ~GrowingFileMd5();
  GrowingFileMd5(const GrowingFileMd5&) = delete;
  GrowingFileMd5& operator=(const GrowingFileMd5&) = delete;

  // The file now holds at least `size` bytes.
  void written(qint64 size);
  // Calls `done` on a worker thread with the digest of the first `size` bytes, once they are
  // hashed, or with nothing when they could not be read. Called at most once; the digest is
  // handed over even when this object is gone by then.
  void finish(qint64 size, std::function<void(std::optional<QString>)> done);

 private:
  struct State;
  std::shared_ptr<State> d;
};
