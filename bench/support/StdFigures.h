#pragma once
// The figures of the benchmarks that print without Qt: the spread of a side's run times and the
// machine's load.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace bench_support {

inline double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// "min / median / max s", or `none` when there is no value.
inline std::string spreadOf(std::vector<double> values, const char* none) {
  if (values.empty()) return none;
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f s", values.front(), medianOf(values), values.back());
  return text;
}

// The load averages over 1, 5 and 15 minutes ("?" when they cannot be read).
inline std::string loadAverageOf() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return in ? one + " " + five + " " + fifteen : "?";
}

}  // namespace bench_support
