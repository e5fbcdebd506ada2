// One "run" of a program for the debug-log tests: the registry tree lives in a file between
// runs (the program's preferences), and the run either writes the ShowDebug switch or prints to
// the default debug log.
//   legacy_debug_run <tree file> set|print <text>

#include "GLO/GLO_String.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Registry.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string hex(const std::string& bytes) {
  static const char* const kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out.empty() ? "-" : out;
}

std::string unhex(const std::string& text) {
  std::string out;
  if (text == "-") return out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) out += char(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

std::string utf8(const glo::PlatformString& name) {
  return glo::string(glo::WStringWithString(name), win::Utf8Encoding());
}
glo::PlatformString platform(const std::string& text) {
  return glo::StringWithWString(glo::wstring(text, win::Utf8Encoding())).value_or(u"");
}

void write(std::ostream& out, const win::RegDictionary_t& tree) {
  for (const auto& [name, entry] : tree) {
    if (const auto* key = std::get_if<std::shared_ptr<win::RegDictionary_t>>(&entry.value)) {
      out << "K " << hex(utf8(name)) << "\n";
      write(out, **key);
      out << "E\n";
    } else if (const auto* text = std::get_if<glo::PlatformString>(&entry.value)) {
      out << "S " << hex(utf8(name)) << " " << hex(utf8(*text)) << "\n";
    } else if (const auto* data = std::get_if<std::vector<uint8_t>>(&entry.value)) {
      out << "D " << hex(utf8(name)) << " " << hex(std::string(data->begin(), data->end())) << "\n";
    } else if (const auto* number = std::get_if<int64_t>(&entry.value)) {
      out << "N " << hex(utf8(name)) << " " << *number << "\n";
    }
  }
}

void read(std::istream& in, win::RegDictionary_t& tree) {
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name, value;
    fields >> kind >> name >> value;
    if (kind == "E") return;
    auto& entry = tree[platform(unhex(name))];
    if (kind == "K") {
      auto sub = std::make_shared<win::RegDictionary_t>();
      read(in, *sub);
      entry.value = sub;
    } else if (kind == "S") {
      entry.value = platform(unhex(value));
    } else if (kind == "D") {
      const std::string bytes = unhex(value);
      entry.value = std::vector<uint8_t>(bytes.begin(), bytes.end());
    } else if (kind == "N") {
      entry.value = int64_t(std::stoll(value));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string file = argv[1];
  const std::string mode = argv[2];
  win::RegistryBackend_t backend;
  backend.load = [file]() -> std::optional<win::RegDictionary_t> {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    win::RegDictionary_t tree;
    read(in, tree);
    return tree;
  };
  backend.store = [file](const win::RegDictionary_t& tree) {
    std::ofstream out(file, std::ios::trunc);
    write(out, tree);
  };
  win::SetRegistryBackend(backend);
  if (mode == "set") {
    win::Registry().ShowDebug.Set(true);
  } else if (mode == "print" && argc > 3) {
    win::DebugServer().PrintStr(std::string(argv[3]) + "\n");
  }
  win::FlushRegistryStore();  // the program's shutdown
  return 0;
}
