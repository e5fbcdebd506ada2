#include "FdbTestSupport.h"

#include "LegacyTestEnv.h"
#include "WIN/WIN_Resource.h"

#include <bit>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace fdbtest {

namespace {

// Before anything asks for the time zone or the system encoding.
[[maybe_unused]] const bool gEnvironment = [] {
  ::setenv("TZ", "UTC", 1);
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::tzset();
  std::setlocale(LC_ALL, "C.UTF-8");
  return true;
}();

Bytes le(uint64_t v, unsigned n) {
  Bytes out;
  for (unsigned i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
  return out;
}

std::map<std::wstring, std::wstring> readTable(const std::string& name = "FDB") {
  std::ifstream in(std::string(LEGACY_IO_SOURCE_DIR) + "/Resources/en.lproj/" + name + ".strings");
  std::stringstream text;
  text << in.rdbuf();
  std::map<std::wstring, std::wstring> table;
  const std::string all = text.str();
  const std::regex line("\"([^\"]*)\"\\s*=\\s*\"([^\"]*)\";");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), line); it != std::sregex_iterator(); ++it)
    table[legacytest::Wide((*it)[1])] = legacytest::Wide((*it)[2]);
  return table;
}

}  // namespace

Bytes u8(uint8_t v) { return le(v, 1); }
Bytes u16(uint16_t v) { return le(v, 2); }
Bytes u32(uint32_t v) { return le(v, 4); }
Bytes i32(int32_t v) { return le(uint32_t(v), 4); }
Bytes u64(uint64_t v) { return le(v, 8); }
Bytes f32(float v) { return le(std::bit_cast<uint32_t>(v), 4); }
Bytes f64(double v) { return le(std::bit_cast<uint64_t>(v), 8); }
Bytes count(uint32_t v) { return le(v, 8); }
Bytes str(const std::string& utf8) {
  Bytes out(utf8.begin(), utf8.end());
  out.push_back(0);
  return out;
}
Bytes cat(std::initializer_list<Bytes> pieces) {
  Bytes out;
  for (const Bytes& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
  return out;
}

Bytes Written(const std::function<void(doc::Output_t&)>& write, uint16_t formatVersion) {
  bin::stringstream stream;
  doc::Output_t out(stream, formatVersion);
  write(out);
  return stream.Buffer();
}

Reader::Reader(const Bytes& bytes, uint16_t dataVersion, uint16_t formatVersion, uint32_t kind)
    : mStream(bytes), mInput(mStream, formatVersion, dataVersion, kind) {}

FdbStrings::FdbStrings() {
  static const std::map<std::wstring, std::wstring> fdb = readTable("FDB"), tcx = readTable("TCX");
  win::SetResourceStringSource([](const std::wstring& name, const std::wstring& key) -> std::optional<std::wstring> {
    const std::map<std::wstring, std::wstring>* table = name == L"FDB" ? &fdb : name == L"TCX" ? &tcx : nullptr;
    if (!table) return std::nullopt;
    const auto found = table->find(key);
    if (found == table->end()) return std::nullopt;
    return found->second;
  });
}

FdbStrings::~FdbStrings() { win::SetResourceStringSource(nullptr); }

std::vector<std::string> FdbStringKeys() {
  std::vector<std::string> keys;
  for (const auto& entry : readTable()) keys.push_back(legacytest::Narrow(entry.first));
  return keys;
}

}  // namespace fdbtest
