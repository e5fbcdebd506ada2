#pragma once
// Runs another program for a benchmark: no shell, output appended to a log file, and the
// figures the benchmarks compare (wall time until it exits, its peak resident size).

#include <QString>
#include <QStringList>

namespace bench_support {

struct ProgramRun {
  double seconds = 0;
  long maxRssKb = 0;
  // The exit status; -1 when the program could not start or did not exit normally.
  int status = -1;
};

// Starts argv[0] (looked up in PATH), waits for it, and appends its stdout and stderr to logFile.
ProgramRun runProgram(const QStringList& argv, const QString& logFile);

}  // namespace bench_support
