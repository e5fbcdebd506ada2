// Parsing and schema validation of a generated activity-shaped document (50 MB by default)
// through the legacy XML layer (xml::IFileStream_t and xml::Reader_t against the activity
// schema, the DOM built) against its peer, `xmllint --noout --nonet --schema` on the same file
// and schema. Both read the same file, already in the page cache after a warm-up pass; the runs
// alternate (which one goes first switches every repetition); each prints its min, median and
// max seconds, and the summary states the legacy layer's median as a share of its peer's (goal:
// at most 1.0). Peak RSS of this process and of xmllint, and the memory manager's peak, are
// printed; both must stay under the 1 GB budget.
//   legacy_xml [megabytes] [repetitions]
#include "WIN/WIN_Misc.h"
#include "XML/XML_Lib.h"
#include "XML/XML_Parser.h"

#include <xercesc/dom/DOM.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
unsigned long long gPeerPeakKb = 0;

void makeFile(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Activities xmlns=\"urn:dodoze:test:activity\">\n";
  uint64_t written = 0;
  char line[512];
  for (uint32_t activity = 0; written < bytes; ++activity) {
    const int n = std::snprintf(line, sizeof(line),
                                "<Activity Sport=\"Running\"><Id>2016-10-%02uT11:26:50Z</Id><Lap StartTime=\"2016-10-03T09:26:50Z\">"
                                "<TotalTimeSeconds>3600.5</TotalTimeSeconds><Duration>PT1H0.5S</Duration><Track>\n",
                                1 + activity % 28);
    out.write(line, n);
    written += uint64_t(n);
    for (uint32_t point = 0; point < 2000; ++point) {
      const int m = std::snprintf(line, sizeof(line),
                                  "<Trackpoint><Time>2016-10-03T%02u:%02u:%02uZ</Time><HeartRateBpm>%u</HeartRateBpm>"
                                  "<Cadence>%d</Cadence><Sensor>0a%02x</Sensor></Trackpoint>\n",
                                  point / 3600 % 24, point / 60 % 60, point % 60, 90 + point % 100, int(point % 100) - 50,
                                  point % 256);
      out.write(line, m);
      written += uint64_t(m);
    }
    out << "</Track></Lap></Activity>\n";
  }
  out << "</Activities>\n";
}

size_t parseLegacy(const std::string& path, const xml::NamespaceTable_t& table) {
  const xml::IFileStream_t file(std::wstring(path.begin(), path.end()), table);
  xml::Reader_t reader(file);
  return reader.Node().Get()->getChildNodes()->getLength();
}

// Started with posix_spawn (no copy of this process's pages), so its peak RSS is its own.
bool runXmllint(const std::string& path, const std::string& schema) {
  std::vector<std::string> args = {"xmllint", "--noout", "--nonet", "--schema", schema, path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, "xmllint", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  // Its own high-water mark, read while it runs (the rusage of a child also counts the pages it
  // shared with this process until exec).
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return false;
    std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(proc, line);)
      if (line.rfind("VmHWM:", 0) == 0) gPeerPeakKb = std::max(gPeerPeakKb, std::strtoull(line.c_str() + 6, nullptr, 10));
    ::usleep(2000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void summary(const char* name, std::vector<double> seconds) {
  std::sort(seconds.begin(), seconds.end());
  std::printf("%-28s min %.3f s  median %.3f s  max %.3f s\n", name, seconds.front(), seconds[seconds.size() / 2],
              seconds.back());
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50;
  const int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string schemas = LEGACY_XML_SCHEMAS;
  win::ApplicationInfo_t info = win::ApplicationInfo();
  info.resourcesFolder = schemas;
  win::SetApplicationInfo(info);
  xml::NamespaceTable_t table;
  table[u"urn:dodoze:test:activity"].schemaLocation = {L"", L"LegacyActivityTest.xsd"};

  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("legacy_xml_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "activities.xml").string();
  makeFile(path, megabytes * 1024 * 1024);
  std::printf("document: %s, %.1f MB\n", path.c_str(), double(std::filesystem::file_size(path)) / (1024 * 1024));

  const xml::Lib_t keep;  // the memory manager's peak stays readable between runs
  // Warm-up: both peers once (page cache, schema files, the parser's platform).
  const size_t activities = parseLegacy(path, table);
  if (!runXmllint(path, schemas + "LegacyActivityTest.xsd")) {
    std::fprintf(stderr, "xmllint failed on the document\n");
    return 1;
  }
  std::vector<double> legacy, peer;
  for (int rep = 0; rep < repetitions; ++rep) {
    auto timeLegacy = [&] {
      const auto start = Clock::now();
      if (parseLegacy(path, table) != activities) std::abort();
      legacy.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    auto timePeer = [&] {
      const auto start = Clock::now();
      if (!runXmllint(path, schemas + "LegacyActivityTest.xsd")) std::abort();
      peer.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    };
    if (rep % 2 == 0) {
      timeLegacy();
      timePeer();
    } else {
      timePeer();
      timeLegacy();
    }
  }
  summary("legacy xml::Reader_t", legacy);
  summary("xmllint --schema", peer);
  std::printf("ratio legacy/xmllint (median): %.2f (goal <= 1.00)\n", median(legacy) / median(peer));
  rusage self{};
  ::getrusage(RUSAGE_SELF, &self);
  const xml::MemoryManager_t* memory = xml::Lib_t::Memory();
  std::printf("peak RSS: legacy process %.1f MB, xmllint %.1f MB; memory manager peak %.1f MB (budget 1000 MB)\n",
              double(self.ru_maxrss) / 1024, double(gPeerPeakKb) / 1024,
              memory ? double(memory->Peak()) / (1024 * 1024) : 0.0);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return 0;
}
