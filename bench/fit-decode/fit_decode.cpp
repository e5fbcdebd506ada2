// FIT decode and encode speed on a generated 50 MB activity file (records with compressed
// timestamps, developer fields and packed components), against a plain read loop of the same
// file as the ceiling. Raw decoding (messages to a generic listener) and decoding to typed
// messages are measured apart, so the cost of the typed dispatch shows; a summary after the
// runs states each speed as a share of the read ceiling, and interleaved rounds of the read loop
// and both decodes give min, median and max of each.
#include "ActivityFile.h"
#include "fit/AllMesgs.h"
#include "fit/Decode.h"
#include "fit/Encode.h"
#include "fit/MesgBroadcaster.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t TargetBytes = 50u * 1024 * 1024;

// Speeds measured in this run, for the summary: bytes per second and messages per second.
struct Speed {
  double bytesPerSecond = 0;
  double messagesPerSecond = 0;
};
std::map<std::string, Speed>& results() {
  static std::map<std::string, Speed> speeds;
  return speeds;
}

void record(const std::string& name, double bytes, double messages, double seconds) {
  results()[name] = {bytes / seconds, messages / seconds};
}

struct Fixture {
  std::string path;
  std::size_t bytes = 0;
  std::size_t records = 0;

  Fixture() {
    path =
        (std::filesystem::temp_directory_path() / ("fit_decode_bench_" + std::to_string(::getpid()) + ".fit")).string();
    const std::string file = fit_bench::activity(TargetBytes, records);
    bytes = file.size();
    std::ofstream(path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  ~Fixture() { std::filesystem::remove(path); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

double readLoopSeconds(std::size_t chunk) {
  std::vector<char> buffer(chunk);
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(fixture().path.c_str(), O_RDONLY);
  std::size_t total = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
  ::close(fd);
  benchmark::DoNotOptimize(total);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void readCeiling(benchmark::State& state) {
  const std::size_t chunk = static_cast<std::size_t>(state.range(0));
  readLoopSeconds(chunk);  // the file exists and sits in the page cache before timing
  double seconds = 0;
  for (auto _ : state) seconds += readLoopSeconds(chunk);
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(fixture().bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  record("read " + std::to_string(chunk), bytes, 0, seconds);
}
BENCHMARK(readCeiling)->Arg(512)->Arg(64 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads a few values of the typed messages, as a caller of the typed listeners would.
class Counter : public fit::RecordMesgListener, public fit::FileIdMesgListener, public fit::MesgListener {
 public:
  void OnMesg(fit::RecordMesg& record) override {
    sum += record.GetHeartRate() + record.GetEnhancedSpeed() + record.GetDistance();
    if (!record.GetDeveloperFields().empty()) sum += record.GetDeveloperFields()[0].GetUINT16Value(0);
  }
  void OnMesg(fit::FileIdMesg& fileId) override { sum += fileId.GetType(); }
  void OnMesg(fit::Mesg&) override { ++messages; }
  std::uint64_t sum = 0;
  std::size_t messages = 0;
};

// Decodes the whole file once, from opening it to its last message; the messages seen, 0 on failure.
template <class Listener, class DecodeFile>
std::size_t decodeOnce(const DecodeFile& decode) {
  std::ifstream in(fixture().path, std::ios::binary);
  Listener counter;
  if (!decode(in, counter)) return 0;
  benchmark::DoNotOptimize(counter.sum);
  return counter.messages;
}

// Times `decode(stream, counter)` over the whole file, from opening it to its last message.
template <class Listener, class DecodeFile>
void timeDecode(benchmark::State& state, const std::string& name, const DecodeFile& decode) {
  Fixture& f = fixture();
  readLoopSeconds(64 * 1024);
  std::size_t messages = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::size_t seen = decodeOnce<Listener>(decode);
    if (seen == 0) state.SkipWithError("decode failed");
    messages += seen;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(f.bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  record(name, bytes, static_cast<double>(messages), seconds);
}

bool rawRead(std::istream& in, fit_bench::RawCounter& counter) {
  fit::Decode decode;
  return decode.Read(in, counter);
}

bool typedRead(std::istream& in, Counter& counter) {
  fit::MesgBroadcaster broadcaster;
  broadcaster.AddListener(static_cast<fit::RecordMesgListener&>(counter));
  broadcaster.AddListener(static_cast<fit::FileIdMesgListener&>(counter));
  broadcaster.AddListener(static_cast<fit::MesgListener&>(counter));
  return broadcaster.Run(in);
}

void rawDecode(benchmark::State& state) { timeDecode<fit_bench::RawCounter>(state, "raw decode", rawRead); }
BENCHMARK(rawDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void decodeToTypedMessages(benchmark::State& state) { timeDecode<Counter>(state, "typed decode", typedRead); }
BENCHMARK(decodeToTypedMessages)->Unit(benchmark::kMillisecond)->UseRealTime();

void encodeRecords(benchmark::State& state) {
  constexpr int Count = 200000;
  std::vector<fit::RecordMesg> records(Count);
  for (int i = 0; i < Count; ++i) {
    fit::RecordMesg& r = records[static_cast<std::size_t>(i)];
    r.SetTimestamp(1000000000u + static_cast<std::uint32_t>(i));
    r.SetPositionLat(500000000 + i);
    r.SetPositionLong(-100000000 + i);
    r.SetAltitude(static_cast<std::uint16_t>(2500 + i % 200));
    r.SetHeartRate(static_cast<std::uint8_t>(120 + i % 50));
    r.SetCadence(static_cast<std::uint8_t>(85 + i % 10));
    r.SetDistance(static_cast<std::uint32_t>(i) * 330);
    r.SetSpeed(3300);
    r.SetPower(static_cast<std::uint16_t>(200 + i % 100));
  }
  std::size_t bytes = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
    fit::Encode encoder(fit::ProtocolVersion::Protocol20);
    encoder.Open(out);
    for (const fit::RecordMesg& r : records) encoder.Write(r);
    if (!encoder.Close()) state.SkipWithError("encode failed");
    bytes += static_cast<std::size_t>(out.tellp());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  const double messages = static_cast<double>(state.iterations()) * Count;
  state.counters["messages/s"] = benchmark::Counter(messages, benchmark::Counter::kIsRate);
  record("encode", static_cast<double>(bytes), messages, seconds);
}
BENCHMARK(encodeRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rounds of one read loop (64 KiB reads), one raw decode and one typed decode of the same file
// from the page cache, taken in turn so that a change in the machine's load touches all three
// alike; min, median and max of each over the rounds.
void printRounds() {
  constexpr int Rounds = 5;
  const double bytes = static_cast<double>(fixture().bytes);
  std::map<std::string, std::vector<double>> messagesPerSecond;
  std::vector<double> readBytesPerSecond;
  readLoopSeconds(64 * 1024);
  const auto timed = [](const auto& run) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t messages = run();
    return std::make_pair(messages, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  };
  for (int round = 0; round < Rounds; ++round) {
    readBytesPerSecond.push_back(bytes / readLoopSeconds(64 * 1024));
    const auto [raw, rawSeconds] = timed([] { return decodeOnce<fit_bench::RawCounter>(rawRead); });
    messagesPerSecond["raw decode"].push_back(static_cast<double>(raw) / rawSeconds);
    const auto [typed, typedSeconds] = timed([] { return decodeOnce<Counter>(typedRead); });
    messagesPerSecond["typed decode"].push_back(static_cast<double>(typed) / typedSeconds);
  }
  const auto spread = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return std::array<double, 3>{values.front(), values[values.size() / 2], values.back()};
  };
  std::printf("\n%d interleaved rounds (peer: a plain read() loop of the same file, 64 KiB reads, no decoding)\n",
              Rounds);
  const auto read = spread(readBytesPerSecond);
  std::printf("  %-14s min %9.1f  median %9.1f  max %9.1f MB/s\n", "read loop", read[0] / 1e6, read[1] / 1e6,
              read[2] / 1e6);
  for (const char* name : {"raw decode", "typed decode"}) {
    const auto m = spread(messagesPerSecond[name]);
    std::printf("  %-14s min %9.2f  median %9.2f  max %9.2f M messages/s  (median %.1f ns/message)\n", name, m[0] / 1e6,
                m[1] / 1e6, m[2] / 1e6, 1e9 / m[1]);
  }
}

// The decode speeds against both read loops; the goal is a quarter of the read ceiling
// (64 KiB reads, the block size the decoder reads with).
void printSummary() {
  const std::map<std::string, Speed>& speeds = results();
  const auto find = [&](const std::string& name) {
    const auto it = speeds.find(name);
    return it == speeds.end() ? Speed{} : it->second;
  };
  const Speed ceiling = find("read 65536");
  const Speed small = find("read 512");
  std::printf("\nSummary (%.1f MB file, %zu records; MB = 10^6 bytes)\n", static_cast<double>(fixture().bytes) / 1e6,
              fixture().records);
  std::printf("  %-26s %10.1f MB/s\n", "read ceiling, 64 KiB reads", ceiling.bytesPerSecond / 1e6);
  std::printf("  %-26s %10.1f MB/s\n", "read loop, 512 B reads", small.bytesPerSecond / 1e6);
  for (const char* name : {"raw decode", "typed decode", "encode"}) {
    const auto it = speeds.find(name);
    if (it == speeds.end()) continue;
    const Speed s = it->second;
    std::printf("  %-26s %10.1f MB/s %8.2f M messages/s %6.1f ns/message", name, s.bytesPerSecond / 1e6,
                s.messagesPerSecond / 1e6, s.messagesPerSecond > 0 ? 1e9 / s.messagesPerSecond : 0.0);
    if (ceiling.bytesPerSecond > 0 && std::string(name) != "encode")
      std::printf("  %5.2f%% of the ceiling (%.1f%% of 512 B reads)", 100 * s.bytesPerSecond / ceiling.bytesPerSecond,
                  small.bytesPerSecond > 0 ? 100 * s.bytesPerSecond / small.bytesPerSecond : 0.0);
    std::printf("\n");
  }
  const Speed typed = find("typed decode");
  if (ceiling.bytesPerSecond > 0 && typed.bytesPerSecond > 0)
    std::printf("  goal: typed decode at 25%% of the ceiling (%.1f MB/s): %s\n", ceiling.bytesPerSecond / 4e6,
                typed.bytesPerSecond >= ceiling.bytesPerSecond / 4 ? "reached" : "not reached");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  printRounds();
  benchmark::Shutdown();
  return 0;
}
