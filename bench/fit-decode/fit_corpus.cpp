// FIT decode speed file by file over a corpus: the generated files of CorpusFiles.h (every base
// type, many developer fields, long definitions, compressed timestamps, a 50 MB recording) and
// any FIT files named on the command line (compare.sh adds the repository's). Each file is
// decoded raw (messages to a generic listener) and to typed messages, two ways:
//   - from memory: the file's bytes are read once before timing and every decode reads them
//     through the same in-memory stream (rewound before each decode), so the time is the
//     decoder's own work (its construction, its reads of the stream, its listener calls) and
//     not the file system's;
//   - from the file: each decode opens the file (std::ifstream, from the page cache), decodes it
//     and closes it, as a program that decodes one file does; for small files opening, reading
//     and closing take a large share of this time, whatever the decoder.
// Small files are decoded again until a sample lasts 30 ms. The ceiling is a plain read() loop
// of the file (64 KiB reads, no decoding), timed apart: what reading the file costs at least.
// Rounds take the read loop and the decodes in turn.
//
//   fit_corpus [--rounds N] [FILE...]   the generated files (in a temporary folder) and FILEs;
//                                       per file min/median/max of each over N rounds (5)
//   fit_corpus --write DIR              writes the generated files into DIR
//   fit_corpus --once FILE...           one sample of each: "FILE KIND MESSAGES_PER_S", KIND
//                                       raw and typed (from memory), raw-open and typed-open
//                                       (from the file); compare.sh runs two builds in turn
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
#include <functional>
#include <istream>
#include <iterator>
#include <map>
#include <streambuf>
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

// A read-only stream buffer over bytes in memory, with the seeks a decoder makes to learn the
// length and to go back to the start.
class MemoryBuffer : public std::streambuf {
 public:
  explicit MemoryBuffer(const std::string& bytes) {
    char* begin = const_cast<char*>(bytes.data());  // only read: no put area is set
    setg(begin, begin, begin + bytes.size());
  }

 protected:
  pos_type seekoff(off_type offset, std::ios::seekdir dir, std::ios::openmode which) override {
    if (!(which & std::ios::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios::beg ? 0 : dir == std::ios::cur ? gptr() - eback() : egptr() - eback();
    const off_type target = base + offset;
    if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
  }
  pos_type seekpos(pos_type position, std::ios::openmode which) override {
    return seekoff(off_type(position), std::ios::beg, which);
  }
};

// A file's bytes and one stream over them, made before timing.
struct InMemory {
  explicit InMemory(const std::string& path) : bytes(readFile(path)), buffer(bytes), stream(&buffer) {}
  static std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The stream at its start with its state cleared, as a freshly opened one.
  std::istream& rewound() {
    stream.clear();
    stream.seekg(0);
    return stream;
  }
  std::string bytes;
  MemoryBuffer buffer;
  std::istream stream;
};

// One decode of the stream; the messages seen (a file that fails part way counts what it gave).
std::size_t decodeRaw(std::istream& in) {
  fit_bench::RawCounter counter;
  fit::Decode decode;
  try {
    decode.Read(in, counter);
  } catch (...) {}
  gSink = gSink + counter.sum;
  return counter.messages;
}

std::size_t decodeTyped(std::istream& in) {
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

// The same decodes with the file opened for each and closed after it.
std::size_t decodeRawOpen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return decodeRaw(in);
}

std::size_t decodeTypedOpen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return decodeTyped(in);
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
      InMemory memory(args[i]);
      std::printf("%s raw %.0f\n", args[i].c_str(), rate([&] { return decodeRaw(memory.rewound()); }));
      std::printf("%s typed %.0f\n", args[i].c_str(), rate([&] { return decodeTyped(memory.rewound()); }));
      std::printf("%s raw-open %.0f\n", args[i].c_str(), rate([&] { return decodeRawOpen(args[i]); }));
      std::printf("%s typed-open %.0f\n", args[i].c_str(), rate([&] { return decodeTypedOpen(args[i]); }));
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
      "FIT decode per file, %d interleaved rounds. Decodes from memory: the file's bytes read before\n"
      "timing, every decode fed them through one in-memory stream (the decoder's own work); decodes\n"
      "from the file: opened, decoded and closed each time (page cache). Context: a plain read() loop\n"
      "of the file, 64 KiB reads, no decoding (the ceiling). M messages/s min / median / max, MB/s\n"
      "and share of the read loop at the median (MB = 10^6 bytes)\n",
      rounds);
  int failed = 0;
  struct Kind {
    const char* name;
    std::function<std::size_t()> run;
    std::vector<double> rates;
  };
  for (const std::string& path : files) {
    const double bytes = double(std::filesystem::file_size(path));
    InMemory memory(path);
    std::vector<double> read;
    std::vector<Kind> kinds;
    kinds.push_back({"raw, memory", [&] { return decodeRaw(memory.rewound()); }, {}});
    kinds.push_back({"typed, memory", [&] { return decodeTyped(memory.rewound()); }, {}});
    kinds.push_back({"raw, file", [&] { return decodeRawOpen(path); }, {}});
    kinds.push_back({"typed, file", [&] { return decodeTypedOpen(path); }, {}});
    const std::size_t messages = decodeRaw(memory.rewound());
    readLoop(path);
    for (int round = 0; round < rounds; ++round) {
      read.push_back(rate([&] { return readLoop(path); }));
      for (Kind& kind : kinds) kind.rates.push_back(rate(kind.run));
    }
    const std::string name = std::filesystem::path(path).filename().string();
    const bool none = std::any_of(kinds.begin(), kinds.end(), [](const Kind& k) { return k.rates.front() == 0; });
    if (messages == 0 || none) {
      std::printf("  %-28s no messages decoded (counted as failed)\n", name.c_str());
      ++failed;
      continue;
    }
    const auto r = spread(read);
    const double toMB = bytes / double(messages) / 1e6;  // messages/s -> MB/s
    std::printf("  %-28s %8.2f MB %8zu messages\n", name.c_str(), bytes / 1e6, messages);
    std::printf("    read loop      %9.1f / %9.1f / %9.1f MB/s\n", r[0] / 1e6, r[1] / 1e6, r[2] / 1e6);
    for (const Kind& kind : kinds) {
      const auto k = spread(kind.rates);
      std::printf("    %-14s %6.2f / %6.2f / %6.2f M messages/s  %7.1f MB/s  %5.2f%% of the read loop\n", kind.name,
                  k[0] / 1e6, k[1] / 1e6, k[2] / 1e6, k[1] * toMB, 100 * k[1] * toMB * 1e6 / r[1]);
    }
  }
  std::filesystem::remove_all(dir);
  std::printf("%zu files, %d failed\n", files.size(), failed);
  return failed == 0 ? 0 : 1;
}
