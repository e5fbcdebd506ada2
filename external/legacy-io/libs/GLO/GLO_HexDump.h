#pragma once
// Hex dumps of byte ranges for the debug logs: sixteen bytes a line, each line the offset of its
// first byte (four lower-case hexadecimal digits), ": ", each byte as two digits and a blank, then
// two blanks and the column of the bytes as characters ("." for one that does not print).

#include <cstdint>
#include <ostream>
#include <string>

namespace glo {

// The dump of the link layer: printable means printable in ASCII. With the column off the lines
// end in two blanks. The last line is padded (three blanks a missing byte) when it is partial or
// when the column is on, so with the column on a dump whose length is a multiple of sixteen (none
// included) ends with a line of just two blanks.
void HexValueDump(const uint8_t* begin, const uint8_t* end, std::wostream& out, bool characters);

}  // namespace glo

namespace utl {

// The narrow dump of the USB transport: the column is always there, printable means printable in
// the system's encoding, and the last line is closed only when it is partial.
std::string HexDump(const uint8_t* data, size_t count);

}  // namespace utl
