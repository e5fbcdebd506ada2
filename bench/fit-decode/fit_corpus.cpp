// FIT decode speed file by file over a corpus: the generated files of CorpusFiles.h (every base
// type, many developer fields, long definitions, compressed timestamps, a 50 MB recording) and
// any FIT files named on the command line (compare.sh adds the repository's). Each file is
// decoded raw (messages to a generic listener) and to typed messages, from opening it to its
// last message, from the page cache; small files are decoded again until a sample lasts 30 ms.
// The peer is a plain read() loop of the same file (64 KiB reads, no decoding), the ceiling any
// decoder of the file could reach; rounds take the read loop and both decodes in turn.
//
//   fit_corpus [--rounds N] [FILE...]   the generated files (in a temporary folder) and FILEs;
//                                       per file min/median/max of each over N rounds (5)
//   fit_corpus --write DIR              writes the generated files into DIR
//   fit_corpus --once FILE...           one sample of each: "FILE raw|typed MESSAGES_PER_S"
//                                       (compare.sh runs two builds of the decoder in turn)
#include "CorpusFiles.h"
#include "fit/Decode.h"
#include "fit/MesgBroadcaster.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the listeners read goes here, so that the reads are not optimised away.
volatile std::uint64_t gSink = 0;

class TypedCounter : public fit::RecordMesgListener, public fit::MesgListener {
 public:
  void OnMesg(fit::RecordMesg& record) override { sum += record.GetHeartRate(); }
  void OnMesg(fit::Mesg&) override { ++messages; }
  std::uint64_t sum = 0;
  std::size_t messages = 0;
};

// One decode of the file; the messages seen (a file that fails part way counts what it gave).
std::size_t decodeRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  fit_bench::RawCounter counter;
  fit::Decode decode;
  try {
    decode.Read(in, counter);
  } catch (...) {}
  gSink = gSink + counter.sum;
  return counter.messages;
}

std::size_t decodeTyped(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  TypedCounter counter;
  fit::MesgBroadcaster broadcaster;
  broadcaster.AddListener(static_cast<fit::RecordMesgListener&>(counter));
  broadcaster.AddListener(static_cast<fit::MesgListener&>(counter));
  try {
    broadcaster.Run(in);
  } catch (...) {}
  gSink = gSink + counter.sum;
  return counter.messages;
}

std::size_t readLoop(const std::string& path) {
  std::vector<char> buffer(64 * 1024);
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::size_t total = 0;
  for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += std::size_t(n);
  if (fd >= 0) ::close(fd);
  return total;
}

// Units per second of `run` (which returns the units one run handled), repeated until the
// sample lasts 30 ms; 0 when a run handled nothing.
template <class Run>
double rate(const Run& run) {
  std::size_t units = 0;
  int runs = 0;
  const auto start = Clock::now();
  double seconds = 0;
  do {
    const std::size_t n = run();
    if (n == 0) return 0;
    units += n;
    ++runs;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.03);
  return double(units) / seconds;
}

std::array<double, 3> spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}

std::vector<std::string> writeGenerated(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::vector<std::string> paths;
  for (const auto& [name, contents] : fit_bench::generatedCorpus()) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary).write(contents.data(), std::streamsize(contents.size()));
    paths.push_back(path);
  }
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "--write") {
    for (const std::string& path : writeGenerated(args[1])) std::printf("%s\n", path.c_str());
    return 0;
  }
  if (!args.empty() && args[0] == "--once") {
    for (std::size_t i = 1; i < args.size(); ++i) {
      readLoop(args[i]);
      std::printf("%s raw %.0f\n", args[i].c_str(), rate([&] { return decodeRaw(args[i]); }));
      std::printf("%s typed %.0f\n", args[i].c_str(), rate([&] { return decodeTyped(args[i]); }));
    }
    return 0;
  }
  int rounds = 5;
  if (args.size() >= 2 && args[0] == "--rounds") {
    rounds = std::max(1, std::atoi(args[1].c_str()));
    args.erase(args.begin(), args.begin() + 2);
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fit_corpus_" + std::to_string(::getpid()));
  std::vector<std::string> files = writeGenerated(dir);
  files.insert(files.end(), args.begin(), args.end());

  std::printf(
      "FIT decode per file, %d interleaved rounds (peer: a plain read() loop of the same file, 64 KiB\n"
      "reads, no decoding: the ceiling); M messages/s and MB/s min / median / max (MB = 10^6 bytes)\n",
      rounds);
  int failed = 0;
  for (const std::string& path : files) {
    const double bytes = double(std::filesystem::file_size(path));
    std::vector<double> read, raw, typed;
    const std::size_t messages = decodeRaw(path);
    readLoop(path);
    for (int round = 0; round < rounds; ++round) {
      read.push_back(rate([&] { return readLoop(path); }));
      raw.push_back(rate([&] { return decodeRaw(path); }));
      typed.push_back(rate([&] { return decodeTyped(path); }));
    }
    const std::string name = std::filesystem::path(path).filename().string();
    if (messages == 0 || raw.front() == 0 || typed.front() == 0) {
      std::printf("  %-28s no messages decoded (counted as failed)\n", name.c_str());
      ++failed;
      continue;
    }
    const auto r = spread(read), w = spread(raw), t = spread(typed);
    const double toMB = bytes / double(messages) / 1e6;  // messages/s -> MB/s
    std::printf("  %-28s %8.2f MB %8zu messages\n", name.c_str(), bytes / 1e6, messages);
    std::printf("    read loop   %9.1f / %9.1f / %9.1f MB/s\n", r[0] / 1e6, r[1] / 1e6, r[2] / 1e6);
    std::printf("    raw         %6.2f / %6.2f / %6.2f M messages/s  %7.1f MB/s median  %5.2f%% of the read loop\n",
                w[0] / 1e6, w[1] / 1e6, w[2] / 1e6, w[1] * toMB, 100 * w[1] * toMB * 1e6 / r[1]);
    std::printf("    typed       %6.2f / %6.2f / %6.2f M messages/s  %7.1f MB/s median  %5.2f%% of the read loop\n",
                t[0] / 1e6, t[1] / 1e6, t[2] / 1e6, t[1] * toMB, 100 * t[1] * toMB * 1e6 / r[1]);
  }
  std::filesystem::remove_all(dir);
  std::printf("%zu files, %d failed\n", files.size(), failed);
  return failed == 0 ? 0 : 1;
}
