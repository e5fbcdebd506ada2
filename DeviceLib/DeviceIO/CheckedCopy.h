#pragma once
// A file copy that checks itself without reading its source twice or waiting for the copy to end
// before the copy is read back:
// - the calling thread reads the source into a ring of buffers and writes them to the copy,
//   dropping the source's pages it has read from the page cache (the source is to go once its
//   copy is safe, and its removal then has no pages left to free);
// - a second thread hashes the buffers as they were read from the source;
// - a third thread reads the copy back from its file (pread, behind the writer) and compares what
//   it reads byte for byte with the buffer that was written there, up to the end of the file;
// - a fourth starts the copy's write-back to the disk as the copy grows (so a flush after it
//   finds little left), apart from the copier, which must not wait on the disk's queue.
// A buffer is filled again only once the digest and the comparison are done with it; the source is hashed once, and the
// copy is compared instead of hashed a second time (the same bytes have the same digest; a
// comparison finds any byte that differs, at a fraction of a digest's work). At most
// kCheckedCopyBuffers buffers of kCheckedCopyChunk bytes are held, whatever the size of the file.
// A file of one buffer at most is copied, hashed and read back on the calling thread alone, one
// step after the other.

#include "DeviceLib/DeviceIO/TransferObject.h"

#include <cstddef>
#include <functional>

inline constexpr size_t kCheckedCopyChunk = 1 << 20;
inline constexpr size_t kCheckedCopyBuffers = 8;

// Copies `size` bytes of `in` from its position on to `out` (a new file, open for reading and
// writing) and fills `check` (done, sizes and digests: the copy's digest is the source's when the
// copy read back byte for byte as written, empty when it did not); `progress` sees the bytes copied so far,
// on the calling thread. False with `*err` set when a read or write fails or the source ends
// before `size` bytes (EIO); `check` is then left as it was.
bool copyAndCheck(int in, int out, quint64 size, const std::function<void(quint64)>& progress, TransferCheck* check,
                  int* err);
