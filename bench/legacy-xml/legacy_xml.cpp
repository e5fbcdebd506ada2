// Parsing and schema validation of a generated activity-shaped document (50 MB by default)
// through the legacy XML layer (xml::IFileStream_t and xml::Reader_t against the activity
// schema, the DOM built and released, as the system reads a document) against two peers on the
// same file and schema: `xmllint --noout --nonet --schema` (libxml2: tree, then validation), and
// Xerces-C alone with the layer's parser settings but Xerces' own memory manager and DOM heap
// (this program started with --xerces-alone), which shows how much of the time is Xerces' own.
// Every peer reads the file from the page cache after one warm-up run of each, and starts from a
// fresh state: the peers as new processes, the legacy layer with a fresh memory manager and
// schemas loaded again (its platform, and the grammars it caches, are renewed after a heavy
// document). The runs are interleaved (the first peer turns every repetition); after every
// repetition each prints min, median and max seconds so far, and the summary states the legacy
// layer's median as a share of xmllint's (goal: at most 1.0) and of Xerces alone (goal: at most
// 1.25). Peak RSS of this process and of each peer, and the memory manager's peak, are printed
// in MB (10^6 bytes) against the 1 GB budget.
//   legacy_xml [megabytes] [repetitions]
//   legacy_xml --xerces-alone document schema
#include "WIN/WIN_Misc.h"
#include "XML/XML_Lib.h"
#include "XML/XML_Parser.h"
#include "XercesAlone.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xercesc/dom/DOM.hpp>

namespace {

using Clock = std::chrono::steady_clock;

void makeFile(const std::string& path, uint64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Activities xmlns=\"urn:dodoze:test:activity\">\n";
  uint64_t written = 0;
  char line[512];
  for (uint32_t activity = 0; written < bytes; ++activity) {
    const int n = std::snprintf(
        line, sizeof(line),
        "<Activity Sport=\"Running\"><Id>2016-10-%02uT11:26:50Z</Id><Lap StartTime=\"2016-10-03T09:26:50Z\">"
        "<TotalTimeSeconds>3600.5</TotalTimeSeconds><Duration>PT1H0.5S</Duration><Track>\n",
        1 + activity % 28);
    out.write(line, n);
    written += uint64_t(n);
    for (uint32_t point = 0; point < 2000; ++point) {
      const int m = std::snprintf(line, sizeof(line),
                                  "<Trackpoint><Time>2016-10-03T%02u:%02u:%02uZ</Time><HeartRateBpm>%u</HeartRateBpm>"
                                  "<Cadence>%d</Cadence><Sensor>0a%02x</Sensor></Trackpoint>\n",
                                  point / 3600 % 24, point / 60 % 60, point % 60, 90 + point % 100,
                                  int(point % 100) - 50, point % 256);
      out.write(line, m);
      written += uint64_t(m);
    }
    out << "</Track></Lap></Activity>\n";
  }
  out << "</Activities>\n";
}

// One read as the system does it: the stream and the reader are the only users of the parser's
// platform, so after this heavy document the platform is terminated and the next read starts
// with a fresh memory manager, as xmllint and Xerces alone start with a fresh process.
size_t parseLegacy(const std::string& path, const xml::NamespaceTable_t& table, uint64_t& managerPeak) {
  const xml::IFileStream_t file(std::wstring(path.begin(), path.end()), table);
  xml::Reader_t reader(file);
  if (const xml::MemoryManager_t* memory = xml::Lib_t::Memory()) managerPeak = std::max(managerPeak, memory->Peak());
  return reader.Node().Get()->getChildNodes()->getLength();
}

// A peer in a process of its own, started with posix_spawn (no copy of this process's pages), so
// its peak RSS is its own: read from /proc while it runs, since the rusage of a child also counts
// the pages it shared with this process until exec.
double cpuSeconds(const rusage& usage) {
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ownCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return cpuSeconds(usage);
}

bool runPeer(const std::vector<std::string>& args, unsigned long long& peakKb, double& cpu) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  for (;;) {
    rusage usage{};
    const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      cpu = cpuSeconds(usage);
      break;
    }
    if (done < 0) return false;
    std::ifstream proc("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(proc, line);)
      if (line.rfind("VmHWM:", 0) == 0) peakKb = std::max(peakKb, std::strtoull(line.c_str() + 6, nullptr, 10));
    ::usleep(2000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Peer_t {
  const char* name;
  std::function<bool(double& cpu)> run;  // false when the document was not read as valid
  std::vector<double> seconds;
  std::vector<double> cpu;  // user and system time, steadier than wall time on a busy machine
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void summary(const Peer_t& peer) {
  std::vector<double> s = peer.seconds;
  std::sort(s.begin(), s.end());
  std::printf("%-34s min %.3f s  median %.3f s  max %.3f s  (CPU median %.3f s)\n", peer.name, s.front(),
              s[s.size() / 2], s.back(), median(peer.cpu));
}

constexpr double kBudgetMB = 1000.0;  // the memory manager's budget, 1,000,000,000 bytes

void memoryLine(const char* what, double megabytes) {
  std::printf("  %-32s %7.1f MB  (%s the %.0f MB budget)\n", what, megabytes, megabytes < kBudgetMB ? "under" : "OVER",
              kBudgetMB);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--xerces-alone") return RunXercesAlone(argv[2], argv[3]);
  const uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 50;
  const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  const std::string schemas = LEGACY_XML_SCHEMAS;
  const std::string schema = schemas + "LegacyActivityTest.xsd";
  win::ApplicationInfo_t info = win::ApplicationInfo();
  info.resourcesFolder = schemas;
  win::SetApplicationInfo(info);
  xml::NamespaceTable_t table;
  table[u"urn:dodoze:test:activity"].schemaLocation = {L"", L"LegacyActivityTest.xsd"};

  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("legacy_xml_bench_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "activities.xml").string();
  makeFile(path, megabytes * 1024 * 1024);
  std::printf("document: %s, %.1f MB; %d interleaved repetitions after one warm-up of each\n", path.c_str(),
              double(std::filesystem::file_size(path)) / 1e6, repetitions);

  uint64_t managerPeak = 0;
  unsigned long long xercesPeakKb = 0, xmllintPeakKb = 0;
  size_t activities = 0;
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<Peer_t> peers = {
      {"legacy xml::Reader_t",
       [&](double& cpu) {
         const double before = ownCpuSeconds();
         const bool same = parseLegacy(path, table, managerPeak) == activities;
         cpu = ownCpuSeconds() - before;
         return same;
       },
       {},
       {}},
      {"Xerces alone (same settings)",
       [&](double& cpu) {
         return runPeer({self, "--xerces-alone", path, schema}, xercesPeakKb, cpu);
       },
       {},
       {}},
      {"xmllint --noout --nonet --schema",
       [&](double& cpu) {
         return runPeer({"xmllint", "--noout", "--nonet", "--schema", schema, path}, xmllintPeakKb, cpu);
       },
       {},
       {}},
  };
  // Warm-up: every peer once (page cache, schema file, shared libraries).
  activities = parseLegacy(path, table, managerPeak);
  for (Peer_t& peer : peers) {
    double cpu = 0;
    if (!peer.run(cpu)) {
      std::fprintf(stderr, "%s failed on the document\n", peer.name);
      return 1;
    }
  }
  // Each repetition runs every peer once; which one goes first turns with the repetition.
  for (int rep = 0; rep < repetitions; ++rep) {
    for (size_t k = 0; k < peers.size(); ++k) {
      Peer_t& peer = peers[(k + size_t(rep)) % peers.size()];
      const auto start = Clock::now();
      double cpu = 0;
      if (!peer.run(cpu)) std::abort();
      peer.seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
      peer.cpu.push_back(cpu);
    }
    std::printf("after repetition %d of %d:\n", rep + 1, repetitions);
    for (const Peer_t& peer : peers) summary(peer);
    std::fflush(stdout);
  }
  const double legacy = median(peers[0].seconds), xerces = median(peers[1].seconds), xmllint = median(peers[2].seconds);
  std::printf("ratio legacy/xmllint (median): %.2f (goal <= 1.00)\n", legacy / xmllint);
  std::printf("ratio legacy/Xerces alone: %.2f (goal <= 1.25: %s); Xerces alone/xmllint: %.2f\n", legacy / xerces,
              legacy / xerces <= 1.25 ? "met" : "NOT met", xerces / xmllint);
  std::printf("CPU ratios: legacy/xmllint %.2f, legacy/Xerces alone %.2f\n",
              median(peers[0].cpu) / median(peers[2].cpu), median(peers[0].cpu) / median(peers[1].cpu));
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory:\n");
  memoryLine("legacy process RSS", double(usage.ru_maxrss) * 1024 / 1e6);
  memoryLine("legacy memory manager peak", double(managerPeak) / 1e6);
  memoryLine("Xerces alone RSS", double(xercesPeakKb) * 1024 / 1e6);
  memoryLine("xmllint RSS", double(xmllintPeakKb) * 1024 / 1e6);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  return 0;
}
