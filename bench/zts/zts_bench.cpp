// Reads and writes a 4 MiB settings file of mixed records (nested dictionaries, short strings,
// integers, doubles) with the settings library, next to nlohmann-json's CBOR reader and writer
// (from_cbor / to_cbor) on the same tree in the same run, and a memcpy of the file's bytes as
// the ceiling. Runs are interleaved, each from the same settled, warm heap; each line prints min / median / max over
// the repetitions and the throughput of the median.
//   zts [--repetitions N] [--bytes B]

#include "ZantrioSerialization/ZTSFormat.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace zts;

namespace {

// One record: a dictionary with strings, integers, doubles, a list and a nested dictionary.
Value record(std::uint32_t i) {
  Dictionary position{{"lat", Value(Number::float64(45.0 + i * 1e-6))},
                      {"lon", Value(Number::float64(-122.0 - i * 1e-6))},
                      {"alt", Value(Number::int32(std::int32_t(i % 4000)))}};
  Dictionary r{{"id", Value(Number::int64(i))},
               {"name", Value("field-" + std::to_string(i % 5000))},
               {"enabled", Value(Number::boolean(i % 3 == 0))},
               {"scale", Value(Number::float64(i * 0.001 + 0.123456789))},
               {"count", Value(Number::int64(std::int64_t(i) * 1000003))},
               {"unit", Value(i % 2 ? "metric" : "statute")},
               {"position", Value(std::move(position))},
               {"tags", Value(Value::Array{Value("a"), Value("t" + std::to_string(i % 97)), Value(Number::int32(7))})}};
  return Value(std::move(r));
}

nlohmann::json toJson(const Value& v) {
  if (v.isNull()) return nullptr;
  if (v.isString()) return v.asString();
  if (v.isNumber()) {
    const Number& n = v.asNumber();
    if (n.isBoolean()) return n.boolValue();
    if (n.isReal()) return n.doubleValue();
    if (n.isUnsigned()) return n.uint64Value();
    return n.int64Value();
  }
  if (v.isArray()) {
    nlohmann::json a = nlohmann::json::array();
    for (const Value& e : v.asArray()) a.push_back(toJson(e));
    return a;
  }
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [k, e] : v.asDictionary()) o[k.asString()] = toJson(e);
  return o;
}

// A warm heap that keeps its pages: large blocks come from the heap, nothing goes back to the
// system, and a large request merges the freed small blocks (what would otherwise fall on
// the next run that asks for a large block).
void keepHeapWarm() {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}
void settleHeap() {
  void* block = std::malloc(8 << 20);
  static_cast<volatile char*>(block)[0] = 0;
  std::free(block);
}

struct Series {
  const char* name;
  std::function<void()> run;
  std::vector<double> seconds;
};

std::size_t gSink = 0;  // printed at the end, so no run is optimised away

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 15;
  std::size_t targetBytes = 4u << 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--repetitions") == 0) repetitions = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--bytes") == 0) targetBytes = std::strtoull(argv[++i], nullptr, 10);
  }

  keepHeapWarm();
  // Grow the tree until its binary form reaches the target size.
  Value::Array records;
  Bytes file;
  for (std::uint32_t n = 1024;; n = std::uint32_t(n * 1.25)) {
    while (records.size() < n) records.push_back(record(std::uint32_t(records.size())));
    file = *ZTSSerializer::serializeObject(Value(records));
    if (file.size() >= targetBytes) break;
  }
  const Value tree(std::move(records));
  const nlohmann::json json = toJson(tree);
  const std::vector<std::uint8_t> cbor = nlohmann::json::to_cbor(json);
  std::vector<std::uint8_t> copy(file.size());

  std::printf("file: %zu bytes, %zu records; CBOR of the same tree: %zu bytes; %d repetitions, interleaved\n",
              file.size(), tree.asArray().size(), cbor.size(), repetitions);
  std::vector<Series> series;
  series.push_back(
      {"zts parse (bytes -> value tree)", [&] { gSink += ZTSParser::parseData(file)->asArray().size(); }, {}});
  series.push_back({"cbor parse (from_cbor -> json)", [&] { gSink += nlohmann::json::from_cbor(cbor).size(); }, {}});
  series.push_back(
      {"zts write (value tree -> bytes)", [&] { gSink += ZTSSerializer::serializeObject(tree)->size(); }, {}});
  series.push_back({"cbor write (json -> to_cbor)", [&] { gSink += nlohmann::json::to_cbor(json).size(); }, {}});
  series.push_back({"memcpy of the file (ceiling)",
                    [&] {
                      std::memcpy(copy.data(), file.data(), file.size());
                      gSink += copy[copy.size() / 2];
                    },
                    {}});

  // One warm-up round, then the measured rounds, each round running every series once.
  for (auto& s : series) s.run();
  for (int r = 0; r < repetitions; ++r) {
    for (auto& s : series) {
      // The same start state for each: the previous run's freed small blocks are merged
      // before the clock starts, so no run pays for tidying up after another.
      settleHeap();
      const auto start = std::chrono::steady_clock::now();
      s.run();
      s.seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  std::printf("%-34s %10s %10s %10s %12s\n", "", "min ms", "median ms", "max ms", "MB/s (med)");
  for (auto& s : series) {
    std::sort(s.seconds.begin(), s.seconds.end());
    const double median = s.seconds[s.seconds.size() / 2];
    std::printf("%-34s %10.3f %10.3f %10.3f %12.1f\n", s.name, s.seconds.front() * 1e3, median * 1e3,
                s.seconds.back() * 1e3, double(file.size()) / median / 1e6);
  }
  const auto median = [&](int i) { return series[std::size_t(i)].seconds[series[std::size_t(i)].seconds.size() / 2]; };
  std::printf("parse: %.2fx the CBOR reader's speed; write: %.2fx the CBOR writer's speed\n", median(1) / median(0),
              median(3) / median(2));
  std::printf("(checksum %zu)\n", gSink);
  return 0;
}
