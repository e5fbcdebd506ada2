#include "GLO/GLO_HexDump.h"

#include "GLO/GLO_String.h"
#include "WIN/WIN_Encoding.h"

#include <cstdio>

namespace {

// One dump, both forms: `printable` judges a byte for the column, `closeFull` pads and closes a
// last line that is full (none left over).
template <typename Out, typename Printable>
void dump(const uint8_t* begin, const uint8_t* end, Out&& out, bool characters, Printable printable, bool closeFull) {
  const size_t count = size_t(end - begin);
  std::string column;
  char cell[8];
  size_t i = 0;
  for (; i < count; ++i) {
    if (i % 16 == 0) {
      std::snprintf(cell, sizeof cell, "%04zx: ", i & 0xFFFF);
      out(cell);
    }
    std::snprintf(cell, sizeof cell, "%02x ", begin[i]);
    out(cell);
    if (characters) column += printable(char(begin[i])) ? char(begin[i]) : '.';
    if (i % 16 == 15) {
      out("  ");
      out(column.c_str());
      out("\n");
      column.clear();
    }
  }
  const size_t used = i % 16;
  if (used != 0 || closeFull) {
    // After a full line (or none) the closing line is just the two blanks and the empty column.
    if (used != 0) out(std::string(3 * (16 - used), ' ').c_str());
    out("  ");
    out(column.c_str());
    out("\n");
  }
}

}  // namespace

namespace glo {

void HexValueDump(const uint8_t* begin, const uint8_t* end, std::wostream& out, bool characters) {
  dump(
      begin, end, [&](const char* text) { out << glo::wstring(text, win::AsciiEncoding()); }, characters,
      [](char c) { return IsPrintable(c, win::AsciiEncoding()); }, characters);
}

}  // namespace glo

namespace utl {

std::string HexDump(const uint8_t* data, size_t count) {
  std::string out;
  const win::Encoding_t system = win::SystemEncoding();
  dump(
      data, data + count, [&](const char* text) { out += text; }, true,
      [system](char c) { return glo::IsPrintable(c, system); }, false);
  return out;
}

}  // namespace utl
