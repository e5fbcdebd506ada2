#include "bench/support/Cores.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <sched.h>

namespace bench_support {

const char* coresArgument(int argc, char** argv) {
  const char* cores = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--cores") == 0) cores = argv[i + 1];
  }
  return cores;
}

bool pinToCores(const char* list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const QString& part : QString::fromLatin1(list).split(QLatin1Char(','))) {
    bool okFirst = false;
    bool okLast = false;
    const int first = part.section(QLatin1Char('-'), 0, 0).toInt(&okFirst);
    const int last = part.contains(QLatin1Char('-')) ? part.section(QLatin1Char('-'), 1, 1).toInt(&okLast) : first;
    if (!okFirst || (part.contains(QLatin1Char('-')) && !okLast) || first < 0 || last < first || last >= CPU_SETSIZE) {
      std::fprintf(stderr, "not a list of cores: %s\n", list);
      return false;
    }
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    std::perror("sched_setaffinity");
    return false;
  }
  return true;
}

}  // namespace bench_support
