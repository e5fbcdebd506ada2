// Small typed reads of a 200 MB file through the legacy layer's bin::fstream (its 1,024-byte read
// cache over the legacy file) against std::ifstream::read of the same values into the same
// variables, its peer. Both read the same file, already in the page cache after a warm-up pass;
// the runs alternate (which one goes first switches every repetition); each prints its min,
// median and max speed, and the summary states the legacy stream's median as a share of its
// peer's. The goal is at least as fast as the peer.
//   legacy_streams [repetitions]
#include "BIN/BIN_Stream.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kFileBytes = 200ull * 1024 * 1024;
// One record: u32, u16, u8, double, i32 = 19 bytes, so values straddle every cache block.
constexpr uint64_t kRecordBytes = 19;

struct Sums {
  uint64_t records = 0;
  uint64_t total = 0;
  bool operator==(const Sums&) const = default;
};

void makeFile(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block;
  block.reserve(kRecordBytes * 4096);
  uint64_t written = 0;
  for (uint32_t i = 0; written + kRecordBytes <= kFileBytes; ++i) {
    const uint32_t a = i * 2654435761u;
    const uint16_t b = uint16_t(i);
    const uint8_t c = uint8_t(i >> 3);
    const double d = i * 0.5;
    const int32_t e = -int32_t(i);
    const char* parts[] = {reinterpret_cast<const char*>(&a), reinterpret_cast<const char*>(&b),
                           reinterpret_cast<const char*>(&c), reinterpret_cast<const char*>(&d),
                           reinterpret_cast<const char*>(&e)};
    const size_t sizes[] = {4, 2, 1, 8, 4};
    for (int k = 0; k < 5; ++k) block.insert(block.end(), parts[k], parts[k] + sizes[k]);
    written += kRecordBytes;
    if (block.size() >= kRecordBytes * 4000) {
      out.write(block.data(), std::streamsize(block.size()));
      block.clear();
    }
  }
  out.write(block.data(), std::streamsize(block.size()));
}

Sums readLegacy(const std::string& path) {
  bin::fstream in(std::wstring(path.begin(), path.end()), std::ios::in | std::ios::binary);
  Sums sums;
  uint32_t a = 0;
  uint16_t b = 0;
  uint8_t c = 0;
  double d = 0;
  int32_t e = 0;
  for (;;) {
    in >> a >> b >> c >> d >> e;
    if (!in.good()) break;
    sums.total += a + b + c + uint64_t(d) + uint32_t(e);
    ++sums.records;
  }
  return sums;
}

Sums readStd(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Sums sums;
  uint32_t a = 0;
  uint16_t b = 0;
  uint8_t c = 0;
  double d = 0;
  int32_t e = 0;
  for (;;) {
    in.read(reinterpret_cast<char*>(&a), 4);
    in.read(reinterpret_cast<char*>(&b), 2);
    in.read(reinterpret_cast<char*>(&c), 1);
    in.read(reinterpret_cast<char*>(&d), 8);
    in.read(reinterpret_cast<char*>(&e), 4);
    if (!in) break;
    sums.total += a + b + c + uint64_t(d) + uint32_t(e);
    ++sums.records;
  }
  return sums;
}

struct Series {
  const char* name;
  Sums (*run)(const std::string&);
  std::vector<double> mbPerSecond;
  Sums sums;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base && *base ? base : "/tmp") + "/legacy-streams-XXXXXX";
  if (!::mkdtemp(folder.data())) return 1;
  const std::string path = folder + "/values.bin";
  makeFile(path);
  const double megabytes = double(std::filesystem::file_size(path)) / (1024.0 * 1024.0);

  Series series[] = {{"bin::fstream (legacy)", readLegacy, {}, {}}, {"std::ifstream::read (peer)", readStd, {}, {}}};
  for (auto& s : series) s.sums = s.run(path);  // warm-up: both start from the page cache
  bool same = series[0].sums == series[1].sums;
  for (int rep = 0; rep < repetitions; ++rep) {
    for (int k = 0; k < 2; ++k) {
      Series& s = series[(rep + k) % 2];
      const auto start = std::chrono::steady_clock::now();
      const Sums sums = s.run(path);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      s.mbPerSecond.push_back(megabytes / seconds);
      same = same && sums == s.sums;
    }
  }
  std::printf("%.0f MB of %llu records of 5 typed values, %d repetitions each, alternating\n", megabytes,
              (unsigned long long)series[0].sums.records, repetitions);
  for (const auto& s : series) {
    std::printf("  %-28s min %7.1f  median %7.1f  max %7.1f MB/s\n", s.name,
                *std::min_element(s.mbPerSecond.begin(), s.mbPerSecond.end()), median(s.mbPerSecond),
                *std::max_element(s.mbPerSecond.begin(), s.mbPerSecond.end()));
  }
  const double share = median(series[0].mbPerSecond) / median(series[1].mbPerSecond);
  std::printf("legacy median = %.2f x peer median (goal: >= 1.00)%s\n", share, same ? "" : "  VALUES DIFFER");
  std::filesystem::remove_all(folder);
  return same ? 0 : 1;
}
