// Feeds outside bytes to the legacy layer's byte readers: binary memory streams (typed reads,
// strings, records, seeks), byte-stack pops, narrow-to-wide conversion in every encoding and
// the bitmap reader. Only the layer's own exceptions may come out, and no read may allocate
// more than the input could hold.
#include "BIN/BIN_Stream.h"
#include "GEO/GEO_Geometry.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "THR/THR_Object.h"
#include "THR/THR_Stack.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Misc.h"

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

size_t gSink = 0;

// The first bytes choose the reads; the rest is the stream.
void streamReads(const uint8_t* data, size_t size) {
  const size_t opCount = size < 16 ? size / 2 : 8;
  bin::stringstream s(data + opCount, size - opCount);
  s.encodingg(win::gcUtf8Encoding);
  for (size_t i = 0; i < opCount; ++i) {
    switch (data[i] % 14) {
      case 0: {
        int32_t v = 0;
        s >> v;
        gSink += uint32_t(v);
        break;
      }
      case 1: {
        long v = 0;
        s >> v;
        gSink += size_t(v);
        break;
      }
      case 2: {
        double v = 0;
        s >> v;
        gSink += v == v ? 1 : 0;
        break;
      }
      case 3: {
        std::string v;
        s >> v;
        gSink += v.size();
        break;
      }
      case 4: {
        std::wstring v;
        s >> v;
        gSink += v.size();
        break;
      }
      case 5: {
        bin::record_t r;
        s >> r;
        uint16_t v = 0;
        r >> v;
        gSink += r.Buffer().size() + v;
        break;
      }
      case 6: s.ignore(data[i]); break;
      case 7: s.ignore_string(); break;
      case 8: gSink += size_t(s.peek() + 1); break;
      case 9: s.seekg(data[i] / 3); break;
      case 10: {
        uint8_t buffer[64];
        s.read(buffer, data[i] % 64);
        gSink += s.gcount();
        break;
      }
      case 11: {
        geo::PositionWithAlt_t p;
        s >> p;
        gSink += size_t(p.Position().Lat());
        break;
      }
      case 12: {
        geo::Box_t b;
        s >> b;
        gSink += b.IsEmpty();
        break;
      }
      case 13: {
        geo::Polyline_t line;
        geo::ReadDocument(s, data[i], line);
        gSink += line.size();
        break;
      }
    }
  }
  bin::stringstream copy;
  bin::record_t record(data[0]);
  record.write(data, size);
  copy << record;
  bin::record_t back;
  copy >> back;
  if (back.Buffer().size() != size) __builtin_trap();
}

void stackPops(const uint8_t* data, size_t size) {
  thr::Stack_t stack(data, data + size);
  for (int round = 0; round < 6 && !stack.Empty(); ++round) {
    try {
      switch ((size + round) % 5) {
        case 0: {
          std::string v;
          stack >> v;
          gSink += v.size();
          break;
        }
        case 1: {
          std::wstring v;
          stack >> v;
          gSink += v.size();
          break;
        }
        case 2: {
          thr::ObjectId_t id(stack);
          gSink += id.Text().size();
          break;
        }
        case 3: {
          geo::Position_t p;
          stack >> p;
          gSink += size_t(p.Lon());
          break;
        }
        case 4: {
          geo::Box_t b;
          stack >> b;
          gSink += b.IsEmpty();
          break;
        }
      }
    } catch (const thr::BadStackException_t&) {
      return;
    } catch (const glo::OutOfRange_t&) {
      return;
    }
  }
}

void conversions(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const win::Encoding_t encoding : {win::gcUtf8Encoding, win::gcAsciiEncoding, win::gcWindows1252Encoding,
                                         win::gcLatin1Encoding, win::gcMacRomanEncoding}) {
    const std::wstring wide = glo::wstring(bytes, encoding);
    gSink += glo::string(wide, encoding).size() + glo::toupperstr(wide).size();
    gSink += glo::StrTokenize(wide, L" ,").size();
  }
}

void bitmap(const uint8_t* data, size_t size) {
  const win::SmartTempFile_t file(L"fuzz-bmp");
  const std::string path = glo::string(file.Path(), win::gcUtf8Encoding);
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return;
  const bool written = ::write(fd, data, size) == ssize_t(size);
  ::close(fd);
  if (!written) return;
  std::vector<uint8_t> header, pixels;
  try {
    win::OpenBitmap(file.Path(), header, pixels);
    if (header.size() + pixels.size() > size) __builtin_trap();
  } catch (const glo::FileError_t&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 65536) return 0;
  streamReads(data, size);
  stackPops(data, size);
  conversions(data, size);
  bitmap(data, size);
  return 0;
}
