#pragma once
// Shared pieces of the fitness data model's tests: the process runs with TZ=UTC and
// LC_ALL=C.UTF-8; records are written to and read from memory documents; byte tables are built
// from little-endian pieces.

#include "BIN/BIN_Stream.h"
#include "FDB/FDB_DocStreams.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace fdbtest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kCurrentFormat = 102;
inline constexpr uint16_t kOldFormat = 101;
inline constexpr uint16_t kCurrentData = 114;

// Little-endian pieces of a byte table.
Bytes u8(uint8_t v);
Bytes u16(uint16_t v);
Bytes u32(uint32_t v);
Bytes i32(int32_t v);
Bytes u64(uint64_t v);
Bytes f32(float v);
Bytes f64(double v);
Bytes count(uint32_t v);
// The UTF-8 bytes and a 0 byte.
Bytes str(const std::string& utf8);
Bytes cat(std::initializer_list<Bytes> pieces);

// What a writer puts into a document of that format version.
Bytes Written(const std::function<void(doc::Output_t&)>& write, uint16_t formatVersion = kCurrentFormat);

// A memory document to read from, with its versions and kind.
class Reader {
 public:
  explicit Reader(const Bytes& bytes, uint16_t dataVersion = kCurrentData, uint16_t formatVersion = kCurrentFormat,
                  uint32_t kind = 0);
  doc::Input_t& in() { return mInput; }
  bool atEnd() { return mStream.RemainingSize() == 0; }

 private:
  bin::stringstream mStream;
  doc::Input_t mInput;
};

// Writes the record and reads it back into `read` from a document of the current versions;
// expects the whole document consumed.
template <typename T>
void RoundTrip(const T& written, T& read, uint16_t formatVersion = kCurrentFormat) {
  const Bytes bytes = Written([&](doc::Output_t& out) { written.Write(out); }, formatVersion);
  Reader reader(bytes, kCurrentData, formatVersion);
  read.Read(reader.in());
}

// The same for a history node, whose reader starts after the tag its writer puts first.
template <typename T>
void RoundTripNode(const T& written, T& read, uint16_t formatVersion = kCurrentFormat) {
  const Bytes bytes = Written([&](doc::Output_t& out) { written.Write(out); }, formatVersion);
  Reader reader(Bytes(bytes.begin() + 1, bytes.end()), kCurrentData, formatVersion);
  read.Read(reader.in());
}

// Installs the program's "fdb" and "tcx" strings tables (Resources/en.lproj/FDB.strings and
// TCX.strings) as the resource strings while it lives.
class FdbStrings {
 public:
  FdbStrings();
  ~FdbStrings();
  FdbStrings(const FdbStrings&) = delete;
  FdbStrings& operator=(const FdbStrings&) = delete;
};

// The keys of the "fdb" strings table.
std::vector<std::string> FdbStringKeys();

}  // namespace fdbtest
