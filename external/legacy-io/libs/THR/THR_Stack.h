#pragma once
// The byte stack on which cross-thread calls marshal their arguments, results and object
// references. Values pop in the reverse order of their pushing; all in native byte order.

#include "THR/THR_Exception.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace thr {

using Function_t = uint64_t;

class Stack_t {
 public:
  Stack_t() = default;
  Stack_t(const uint8_t* begin, const uint8_t* end) : mBytes(begin, end) {}
  explicit Stack_t(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}

  void Push(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    mBytes.insert(mBytes.end(), p, p + size);
  }
  // Copies the top `size` bytes out; fewer left throws thr::BadStackException_t.
  void Pop(void* destination, size_t size, const char* file, unsigned line) {
    if (size > mBytes.size()) ReportPopError(size, file, line);
    std::memcpy(destination, mBytes.data() + (mBytes.size() - size), size);
    mBytes.resize(mBytes.size() - size);
  }
  [[noreturn]] void ReportPopError(size_t size, const char* file, unsigned line) const;

  size_t Size() const { return mBytes.size(); }
  bool Empty() const { return mBytes.empty(); }
  void Clear() { mBytes.clear(); }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

 private:
  std::vector<uint8_t> mBytes;
};

// "0000: aa bb ... " lines of 16 bytes, as the pop error shows them.
std::string HexDump(const std::vector<uint8_t>& bytes);

template <typename T>
requires(std::is_arithmetic_v<T> || std::is_enum_v<T> || std::is_pointer_v<T>) Stack_t& operator<<(Stack_t& stack,
                                                                                                   const T& value) {
  stack.Push(&value, sizeof(T));
  return stack;
}

template <typename T>
requires((std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T> || std::is_pointer_v<T>) Stack_t&
operator>>(Stack_t& stack, T& value) {
  stack.Pop(&value, sizeof(T), __FILE__, __LINE__);
  return stack;
}

// A bool travels as one byte; any byte but 0 pops as true.
inline Stack_t& operator>>(Stack_t& stack, bool& value) {
  uint8_t byte = 0;
  stack.Pop(&byte, 1, __FILE__, __LINE__);
  value = byte != 0;
  return stack;
}

Stack_t& operator<<(Stack_t& stack, const std::string& text);
Stack_t& operator>>(Stack_t& stack, std::string& text);
Stack_t& operator<<(Stack_t& stack, const std::wstring& text);
Stack_t& operator>>(Stack_t& stack, std::wstring& text);

}  // namespace thr
