// The byte format of the binary streams, their state flags and the records, on memory and files;
// the legacy file beneath the file streams.

#include "BIN/BIN_Stream.h"
#include "FIL/FIL_File.h"
#include "GLO/GLO_Exception.h"
#include "LegacyTestEnv.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using Bytes = std::vector<uint8_t>;
using bin::ios;

Bytes written(const std::function<void(bin::ostream&)>& write) {
  bin::stringstream s;
  s.encodingp(win::gcUtf8Encoding);
  write(s);
  return s.Buffer();
}

TEST(LegacyBinStreamTest, ValuesBecomeLittleEndianBytes) {
  const struct {
    const char* name;
    std::function<void(bin::ostream&)> write;
    Bytes bytes;
  } cases[] = {
      {"int 1", [](bin::ostream& s) { s << int(1); }, {1, 0, 0, 0}},
      {"short", [](bin::ostream& s) { s << int16_t(-2); }, {0xFE, 0xFF}},
      {"long -1 keeps its low 32 bits", [](bin::ostream& s) { s << long(-1); }, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
      {"long long", [](bin::ostream& s) { s << (long long)(-1); }, Bytes(8, 0xFF)},
      {"bool", [](bin::ostream& s) { s << true << false; }, {1, 0}},
      {"double 1.0", [](bin::ostream& s) { s << 1.0; }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"float 1.0", [](bin::ostream& s) { s << 1.0f; }, {0, 0, 0x80, 0x3F}},
      {"string", [](bin::ostream& s) { s << std::string("abc"); }, {'a', 'b', 'c', 0}},
      {"empty string", [](bin::ostream& s) { s << std::string(); }, {0}},
      {"wide string in UTF-8", [](bin::ostream& s) { s << std::wstring(L"\u00E9"); }, {0xC3, 0xA9, 0}},
      {"fill", [](bin::ostream& s) { s.fill('x', 3).fill('y', 0); }, {'x', 'x', 'x'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(written(c.write), c.bytes);
  }
}

TEST(LegacyBinStreamTest, ReadsSetFlagsInsteadOfThrowing) {
  {  // a negative long reads back as its low 32 bits taken unsigned
    bin::stringstream s(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
    long v = 0;
    s >> v;
    EXPECT_EQ(v, 4294967295L);
    EXPECT_EQ(s.rdstate(), ios::eofbit);
  }
  {  // too few bytes: failbit, target and position unchanged, peek -1
    bin::stringstream s(Bytes{1, 2, 3});
    int v = 99;
    s >> v;
    EXPECT_EQ(v, 99);
    EXPECT_EQ(s.rdstate(), ios::failbit);
    EXPECT_EQ(s.peek(), -1);
  }
  {  // the last bytes set eofbit only; the next read fails
    bin::stringstream s(Bytes{7, 0});
    int16_t v = 0;
    s >> v;
    EXPECT_EQ(v, 7);
    EXPECT_EQ(s.rdstate(), ios::eofbit);
    s >> v;
    EXPECT_EQ(s.rdstate(), ios::eofbit | ios::failbit);
  }
  {  // a string without its 0 byte keeps the old value
    bin::stringstream s(Bytes{'a', 'b'});
    std::string text = "old";
    s >> text;
    EXPECT_EQ(text, "old");
    EXPECT_TRUE(s.fail());
  }
  {  // a string holding a 0 byte reads back only up to it
    bin::stringstream s;
    s << std::string("ab\0cd", 5);
    std::string text;
    s >> text;
    EXPECT_EQ(text, "ab");
    s >> text;
    EXPECT_EQ(text, "cd");
    EXPECT_EQ(s.rdstate(), ios::eofbit);
  }
  {  // ignore past the end is not a failure
    bin::stringstream s(Bytes{1, 2, 3, 4});
    s.ignore(10);
    EXPECT_EQ(s.rdstate(), ios::eofbit);
  }
  {  // read takes at most what is left
    bin::stringstream s(Bytes{1, 2, 3});
    uint8_t buffer[8] = {};
    s.read(buffer, 8);
    EXPECT_EQ(s.gcount(), 3u);
    EXPECT_EQ(buffer[2], 3);
  }
}

TEST(LegacyBinStreamTest, MemoryStreamSeeks) {
  bin::stringstream s;
  s.seekp(4);
  s << uint8_t(9);
  EXPECT_EQ(s.Buffer(), (Bytes{0, 0, 0, 0, 9}));
  s.seekg(6);
  EXPECT_TRUE(s.fail());

  bin::stringstream t(Bytes{5});
  uint8_t v = 0;
  t >> v;
  t.seekg(0);  // eofbit stays: the next read fails
  t >> v;
  EXPECT_TRUE(t.fail());
}

TEST(LegacyBinStreamTest, RecordsTravelWithLengthAndTag) {
  bin::record_t record(7);
  record << uint8_t(0xAA) << uint8_t(0xBB);
  bin::stringstream wire;
  wire << record;
  EXPECT_EQ(wire.Buffer(), (Bytes{2, 0, 0, 0, 7, 0xAA, 0xBB}));

  bin::record_t back;
  wire >> back;
  EXPECT_TRUE(wire.good());
  EXPECT_EQ(back.Tag(), 7);
  EXPECT_EQ(back.tellg(), 0u);
  EXPECT_EQ(back.tellp(), 2u);
  EXPECT_EQ(back.Buffer(), (Bytes{0xAA, 0xBB}));
}

TEST(LegacyBinStreamTest, ARecordLongerThanTheStreamTakesOnlyWhatIsThere) {
  // The length claims 4 GB: the record gets the 2 bytes present, nothing is allocated for more.
  bin::stringstream wire(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 3, 0x11, 0x22});
  bin::record_t record;
  wire >> record;
  EXPECT_EQ(wire.rdstate(), ios::eofbit);
  EXPECT_EQ(record.Tag(), 3);
  EXPECT_EQ(record.Buffer(), (Bytes{0x11, 0x22}));

  bin::stringstream cut(Bytes{2, 0, 0});  // no complete length
  cut >> record;
  EXPECT_TRUE(cut.fail());
  EXPECT_EQ(record.Tag(), 3);
}

TEST(LegacyBinStreamTest, FileStreams) {
  const std::string folder = legacytest::MakeFolder("streams");
  const std::wstring path = legacytest::Wide(folder + "/values.bin");
  {
    bin::ofstream out(path);
    out.encodingp(win::gcUtf8Encoding);
    out << int32_t(258) << std::string("name") << 2.5;
    out.expand(3, '\x7F');
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.tellp(), 17u);
  }
  EXPECT_EQ(legacytest::ReadBytes(folder + "/values.bin"),
            (Bytes{2, 1, 0, 0, 'n', 'a', 'm', 'e', 0, 0, 0, 0, 0, 0, 0, 4, 0x40, 0x7F, 0x7F, 0x7F}));
  {
    bin::ifstream in(path);
    int32_t i = 0;
    std::string s;
    double d = 0;
    in >> i >> s >> d;
    EXPECT_EQ(i, 258);
    EXPECT_EQ(s, "name");
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(in.RemainingSize(), 3u);
    in.seekg(0);
    EXPECT_EQ(in.peek(), 2);
  }
  const struct {
    const char* name;
    std::string path;
    ios::iostate state;
  } opens[] = {
      {"missing", folder + "/none.bin", ios::badbit},
      {"folder", folder, ios::badbit},
      {"empty", folder + "/empty.bin", ios::eofbit},
  };
  legacytest::WriteBytes(folder + "/empty.bin", {});
  for (const auto& c : opens) {
    SCOPED_TRACE(c.name);
    bin::ifstream in(legacytest::Wide(c.path));
    EXPECT_EQ(in.rdstate(), c.state);
  }
}

TEST(LegacyBinStreamTest, ReadWriteFileStream) {
  const std::string folder = legacytest::MakeFolder("fstream");
  const std::wstring path = legacytest::Wide(folder + "/rw.bin");
  {
    bin::fstream missing(path, std::ios::in | std::ios::out);
    EXPECT_TRUE(missing.bad());
    bin::fstream appendOnly(path, std::ios::app);
    EXPECT_TRUE(appendOnly.bad());
  }
  bin::fstream s(path, std::ios::in | std::ios::out | std::ios::trunc);
  ASSERT_TRUE(s.isopen());
  EXPECT_EQ(s.rdstate(), ios::eofbit);
  s << uint32_t(0x01020304) << uint32_t(0x05060708);
  EXPECT_EQ(s.rdstate(), ios::goodbit);  // the write extended the file: eofbit cleared
  s.seekp(0, std::ios::beg);
  s.seekp(2, std::ios::cur);
  EXPECT_EQ(s.tellp(), 2u);
  uint32_t a = 0, b = 0;
  s >> a >> b;
  EXPECT_EQ(a, 0x01020304u);
  EXPECT_EQ(b, 0x05060708u);
  EXPECT_EQ(s.rdstate(), ios::eofbit);
  // A large read bypasses the cache and still lands where it should.
  std::vector<uint8_t> big(3000, 0x5A);
  s.seekp(8);
  s.write(big.data(), big.size());
  s.seekg(8);
  std::vector<uint8_t> back(3000);
  s.read(back.data(), back.size());
  EXPECT_EQ(back, big);
  EXPECT_EQ(s.gcount(), 3000u);
}

TEST(LegacyFileTest, OpenModesSizesAndPositions) {
  const std::string folder = legacytest::MakeFolder("files");
  const std::wstring ten = legacytest::Wide(folder + "/ten.bin");
  legacytest::WriteBytes(folder + "/ten.bin", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  const struct {
    fil::FileIntf_t::OpenFor_t mode;
    uint64_t size, position;
  } cases[] = {
      {fil::FileIntf_t::eAppend, 10, 10},
      {fil::FileIntf_t::eReadWrite, 10, 0},
      {fil::FileIntf_t::eRead, 10, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    fil::File_t f(ten, c.mode);
    EXPECT_EQ(f.Size(), c.size);
    EXPECT_EQ(f.CurrentPosition(), c.position);
  }
  {
    fil::File_t f(ten, fil::FileIntf_t::eRead);
    uint8_t buffer[8];
    f.AbsoluteSeek(6);
    EXPECT_EQ(f.Read(buffer, 8), 4u);
    EXPECT_EQ(f.CurrentPosition(), 10u);
    EXPECT_EQ(f.Read(buffer, 8), 0u);
  }
  {
    fil::File_t f(ten, fil::FileIntf_t::eReadWrite);
    f.AbsoluteSeek(8);
    EXPECT_EQ(f.Write("abc", 3), 11u);
    EXPECT_EQ(f.Size(), 11u);
    const auto reader = f.CloneForRead();
    EXPECT_EQ(reader->CurrentPosition(), 0u);
    EXPECT_EQ(f.CurrentPosition(), 11u);
  }
  {
    fil::File_t f(ten, fil::FileIntf_t::eReadWriteCreate);
    EXPECT_EQ(f.Size(), 0u);
  }
  const std::wstring missing = legacytest::Wide(folder + "/missing.bin");
  fil::File_t f;
  try {
    f.Open(missing, fil::FileIntf_t::eRead);
    ADD_FAILURE() << "opened a missing file";
  } catch (const fil::FileNotFound_t& e) {
    EXPECT_EQ(e.Path(), missing);
  }
  EXPECT_EQ(f.Name(), missing);
  f.Open(missing, fil::FileIntf_t::eWrite);
  EXPECT_EQ(f.Size(), 0u);
  f.Close();
  EXPECT_THROW(f.Size(), glo::FileError_t);

  ::chmod((folder + "/ten.bin").c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_THROW(fil::File_t(ten, fil::FileIntf_t::eRead), fil::FilePermissionError_t);
  }
  ::chmod((folder + "/ten.bin").c_str(), 0600);
}

TEST(LegacyFileTest, WindowOntoTheCurrentBlock) {
  const std::string folder = legacytest::MakeFolder("window");
  std::vector<uint8_t> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  legacytest::WriteBytes(folder + "/a.bin", bytes);
  legacytest::WriteBytes(folder + "/b.bin", std::vector<uint8_t>(1000, 0xEE));
  fil::File_t f(legacytest::Wide(folder + "/a.bin"), fil::FileIntf_t::eRead);
  f.AbsoluteSeek(700);
  const uint8_t* data = nullptr;
  uint32_t upTo = 0;
  EXPECT_EQ(f.GetBuffer(&data, &upTo), 300u);
  EXPECT_EQ(upTo, 189u);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(*data, uint8_t(700 * 7));
  EXPECT_EQ(f.CurrentPosition(), 700u);
  f.AbsoluteSeek(1000);
  EXPECT_EQ(f.GetBuffer(&data, nullptr), 0u);
  // Another file: its own bytes, never the old block.
  f.Close();
  f.Open(legacytest::Wide(folder + "/b.bin"), fil::FileIntf_t::eRead);
  f.AbsoluteSeek(700);
  f.GetBuffer(&data, nullptr);
  EXPECT_EQ(*data, 0xEE);
}

}  // namespace
