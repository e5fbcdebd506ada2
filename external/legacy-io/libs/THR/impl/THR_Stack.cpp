#include "THR/THR_Stack.h"

#include <cstdint>
#include <cstdio>

namespace thr {

std::string HexDump(const std::vector<uint8_t>& bytes) {
  std::string out;
  char cell[24];
  for (size_t line = 0; line < bytes.size(); line += 16) {
    std::snprintf(cell, sizeof(cell), "%04zx: ", line);
    out += cell;
    for (size_t i = line; i < line + 16; ++i) {
      if (i < bytes.size()) {
        std::snprintf(cell, sizeof(cell), "%02x ", bytes[i]);
        out += cell;
      } else {
        out += "   ";
      }
    }
    out += "  \n";
  }
  return out;
}

void Stack_t::ReportPopError(size_t size, const char* file, unsigned line) const {
  BadStackException_t error(file, uint16_t(line));
  const std::string text = "Requested Data Size: " + std::to_string(size) +
                           "\nStack Size: " + std::to_string(mBytes.size()) + "\nStack Contents:\n" + HexDump(mBytes);
  error.AppendToWhat(std::wstring(text.begin(), text.end()));
  throw error;
}

Stack_t& operator<<(Stack_t& stack, const std::string& text) {
  stack.Push(text.data(), text.size());
  return stack << uint64_t(text.size());
}

Stack_t& operator>>(Stack_t& stack, std::string& text) {
  uint64_t count = 0;
  stack.Pop(&count, sizeof(count), __FILE__, __LINE__);
  std::string out;
  if (count != 0) {
    if (count > stack.Size()) stack.ReportPopError(size_t(count), __FILE__, __LINE__);
    out.resize(size_t(count));
    stack.Pop(out.data(), size_t(count), __FILE__, __LINE__);
  }
  text = std::move(out);
  return stack;
}

Stack_t& operator<<(Stack_t& stack, const std::wstring& text) {
  for (wchar_t c : text) {
    const uint32_t unit = uint32_t(c);
    stack.Push(&unit, 4);
  }
  return stack << uint64_t(text.size());
}

Stack_t& operator>>(Stack_t& stack, std::wstring& text) {
  uint64_t count = 0;
  stack.Pop(&count, sizeof(count), __FILE__, __LINE__);
  std::wstring out;
  if (count != 0) {
    if (count > stack.Size() / 4)
      stack.ReportPopError(count > SIZE_MAX / 4 ? SIZE_MAX : size_t(count * 4), __FILE__, __LINE__);
    std::vector<uint32_t> units(static_cast<size_t>(count));
    stack.Pop(units.data(), size_t(count) * 4, __FILE__, __LINE__);
    out.assign(units.begin(), units.end());
  }
  text = std::move(out);
  return stack;
}

}  // namespace thr
