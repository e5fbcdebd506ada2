#pragma once
// Memory for the kernel to copy file data into (read, pread) and out of, aligned to a cache line.
// The allocator hands large blocks out 16 bytes past a page boundary; the kernel's copy from the
// page cache into such a block runs at a third of its speed on some processors (every load of a
// page is taken for an alias of the stores just made a few bytes before it in the other page),
// and a buffer that starts on a cache line has none of that.

#include <cstddef>
#include <memory>
#include <new>

namespace platform {

inline constexpr std::size_t kIoBufferAlignment = 64;

struct IoBufferFree {
  void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t(kIoBufferAlignment)); }
};

using IoBuffer = std::unique_ptr<char[], IoBufferFree>;

// `size` bytes, left as they are (not set to zero).
inline IoBuffer makeIoBuffer(std::size_t size) {
  return IoBuffer(static_cast<char*>(::operator new[](size, std::align_val_t(kIoBufferAlignment))));
}

}  // namespace platform
