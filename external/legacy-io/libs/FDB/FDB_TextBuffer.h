#pragma once
// Document text made in memory a piece at a time, for the writers that turn many small values
// into text (the track points of a history file): a piece is copied in place, without a call and
// without a terminator after it; the buffer grows as it must and keeps its memory when cleared.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace fdb {

class TextBuffer_t {
 public:
  TextBuffer_t() { Grow(0); }
  TextBuffer_t(const TextBuffer_t&) = delete;
  TextBuffer_t& operator=(const TextBuffer_t&) = delete;

  void Append(const char* text, size_t count) {
    std::memcpy(Room(count), text, count);
    mSize += count;
  }
  void Append(std::string_view text) { Append(text.data(), text.size()); }
  void Append(char c) {
    *Room(1) = c;
    ++mSize;
  }
  // A literal's characters (not its terminator), copied with a size known where it is written.
  template <size_t N>
  void Literal(const char (&text)[N]) {
    Append(text, N - 1);
  }
  // Where `count` more bytes can be written; Wrote(end) keeps what was written there up to `end`.
  char* Room(size_t count) {
    if (mCapacity - mSize < count) Grow(count);
    return mData.get() + mSize;
  }
  void Wrote(const char* end) { mSize = size_t(end - mData.get()); }

  const char* Data() const { return mData.get(); }
  size_t Size() const { return mSize; }
  std::string_view View() const { return {mData.get(), mSize}; }
  void Clear() { mSize = 0; }

 private:
  void Grow(size_t count) {
    const size_t capacity = std::max(2 * mCapacity, mSize + count + 4096);
    std::unique_ptr<char[]> data(new char[capacity]);
    if (mSize > 0) std::memcpy(data.get(), mData.get(), mSize);
    mData = std::move(data);
    mCapacity = capacity;
  }

  std::unique_ptr<char[]> mData;
  size_t mSize = 0;
  size_t mCapacity = 0;
};

}  // namespace fdb
