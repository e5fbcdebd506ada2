// A TCX activity (100,000 trackpoints by default, with heart rate, cadence and speed; about
// 43 MB) read into the fitness model through the schema-validating history document, and read
// and written back, against GPSBabel on the same file: "gpsbabel -i gtrnctr -f in" (read only)
// and "gpsbabel -i gtrnctr -f in -o gtrnctr,course=0 -F out" (the round trip), the root
// element's name and the schema host mapped to what GPSBabel writes. Each run is a process of
// its own (this program with --read or --round, or gpsbabel) reading the same file from the page
// cache, so its wall time and peak RSS are its own; within a round the two sides alternate
// which goes first. Every output is checked: our read must give every trackpoint to the model,
// our written file must hold every trackpoint, read back (when it is within the reader's size
// cap), and be the same bytes every round;
// GPSBabel's written file must hold every trackpoint and end with its root (its read-only run
// writes nothing, only its exit status is checked). A run that fails or gives a wrong output is
// counted apart and left out of the figures. After every round the min/median/max of each side
// so far are printed (wall time, and CPU time beside it), and at the end the ratios of the medians
// (goal: our time at most 0.8 of GPSBabel's for the read, at most GPSBabel's for the round trip)
// and of the peaks (goal: ours at most 4x GPSBabel's), with the load.
//
//   tcx_bench [--rounds N] [--points N]   the comparison (default 5 rounds of 100,000 points)
//   tcx_bench --read IN POINTS            one read into the model (exit 3: wrong point count)
//   tcx_bench --round IN OUT              one read and write, as the comparison runs it
//   tcx_bench --write OUT [POINTS]        only the activity file

#include "FDB/FDB_HistoryDocument.h"
#include "TCX/AX2/AX2_Namespace.h"
#include "TCX/Documents/TCX_HistoryDocument.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Streams.h"
#include "XML/XML_Parser.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

constexpr int kLaps = 10;
const std::string kGpsbabel = TCX_BENCH_GPSBABEL;

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

std::string narrow(const xml::XercesString_t& text) {
  const std::wstring wide = xml::XercesToWide(text);
  return std::string(wide.begin(), wide.end());
}

// The activity as a compact TCX v2 document (one trackpoint a line): one running activity of
// ten laps over `points` points a second apart, each with position, altitude, distance, heart
// rate, cadence and speed (the latitude starts again every 400,000 points, within its range).
std::string activity(int points) {
  const tc2::DovezideZeroreDozodazu_t root({}, {}, {}, {}, {}, {}, {}, {});
  const std::string name = narrow(root.LocalName());
  const glo::Time_t start(int64_t(1236236889));
  const auto at = [&](int s) { return glo::Time_t(start.Seconds() + s).ToUtcStringWithFormat("%Y-%m-%dT%H:%M:%SZ"); };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + name + " xmlns=\"" + narrow(tc2::gXmlNamespace) +
                    "\">\n<Activities>\n<Activity Sport=\"Running\">\n<Id>" + at(0) + "</Id>\n";
  const std::string tpx = "<Extensions><TPX xmlns=\"" + narrow(ax2::gXmlNamespace) + "\"><Speed>";
  const int perLap = points / kLaps;
  char line[512];
  for (int lap = 0; lap < kLaps; ++lap) {
    std::snprintf(
        line, sizeof line,
        "<Lap StartTime=\"%s\">\n<TotalTimeSeconds>%d</TotalTimeSeconds>\n<DistanceMeters>%.2f</DistanceMeters>\n"
        "<Calories>120</Calories>\n<AverageHeartRateBpm><Value>140</Value></AverageHeartRateBpm>\n"
        "<Intensity>Active</Intensity>\n<Cadence>88</Cadence>\n<TriggerMethod>Distance</TriggerMethod>\n"
        "<Track>\n",
        at(lap * perLap).c_str(), perLap, 2.7 * perLap);
    out += line;
    for (int i = 0; i < perLap; ++i) {
      const int s = lap * perLap + i;
      std::snprintf(line, sizeof line,
                    "  <Trackpoint><Time>%s</Time><Position><LatitudeDegrees>%.7f</LatitudeDegrees>"
                    "<LongitudeDegrees>%.7f</LongitudeDegrees></Position><AltitudeMeters>%.2f</AltitudeMeters>"
                    "<DistanceMeters>%.2f</DistanceMeters><HeartRateBpm><Value>%d</Value></HeartRateBpm>"
                    "<Cadence>%d</Cadence>%s%.3f</Speed></TPX></Extensions></Trackpoint>\n",
                    at(s).c_str(), 45.0 + 0.0001 * (s % 400000), 7.0 + 0.00007 * s, 250.0 + 0.01 * (s % 3000), 2.7 * s,
                    110 + s % 70, 80 + s % 15, tpx.c_str(), 2.5 + 0.001 * (s % 1000));
      out += line;
    }
    out += "</Track>\n</Lap>\n";
  }
  return out + "</Activity>\n</Activities>\n</" + name + ">\n";
}

size_t countPoints(const fdb::FitnessData_t& history) {
  size_t points = 0;
  for (const auto& [start, laps] : history.mLaps)
    for (const fdb::Lap_t& lap : laps)
      if (lap.Track()) points += lap.Track()->NumPoints();
  return points;
}

// One read into the model: 0 when every point arrived, 3 when not.
int readOnly(const std::string& in, size_t points) {
  const tcx::HistoryDocument_t document(wide(in));
  if (!document.Root()) return 2;
  fdb::FitnessData_t history;
  document.Read(history);
  return countPoints(history) == points ? 0 : 3;
}

// One read and write.
int round(const std::string& in, const std::string& out) {
  const tcx::HistoryDocument_t document(wide(in));
  if (!document.Root()) return 2;
  fdb::FitnessData_t history;
  document.Read(history);
  tcx::HistoryDocument_t::WriteFDB(wide(out), history);
  return 0;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpuSeconds = 0;  // user and system
  long peakKiB = 0;
};

// Runs the program to its end: wall time, peak RSS and whether it ended with status 0.
Run spawnedHere(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto begin = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return {};
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds, cpu(usage.ru_utime) + cpu(usage.ru_stime),
          usage.ru_maxrss};
}

// The runs are started by a small process forked before this one holds the documents: a child
// starts out sharing its parent's pages, and the kernel counts what the parent held into the
// child's peak RSS, so a large parent would inflate every peak measured. The launcher reads
// NUL-separated arguments ended by an empty one and answers with a Run.
struct Launcher {
  int requests = -1;
  int answers = -1;
};

Launcher startLauncher() {
  int down[2], up[2];
  if (::pipe(down) != 0 || ::pipe(up) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid < 0) std::exit(1);
  if (pid == 0) {
    ::close(down[1]);
    ::close(up[0]);
    FILE* in = ::fdopen(down[0], "r");
    for (;;) {
      std::vector<std::string> arguments;
      std::string argument;
      int c = 0;
      while ((c = std::fgetc(in)) != EOF) {
        if (c != 0) {
          argument += char(c);
          continue;
        }
        if (argument.empty()) break;
        arguments.push_back(argument);
        argument.clear();
      }
      if (c == EOF) ::_exit(0);
      const Run run = spawnedHere(arguments);
      if (::write(up[1], &run, sizeof run) != ssize_t(sizeof run)) ::_exit(1);
    }
  }
  ::close(down[0]);
  ::close(up[1]);
  return {down[1], up[0]};
}

Launcher gLauncher;

Run spawned(const std::vector<std::string>& arguments) {
  if (gLauncher.requests < 0) return spawnedHere(arguments);
  std::string request;
  for (const std::string& argument : arguments) request += argument + '\0';
  request += '\0';
  Run run;
  if (::write(gLauncher.requests, request.data(), request.size()) != ssize_t(request.size()) ||
      ::read(gLauncher.answers, &run, sizeof run) != ssize_t(sizeof run)) {
    std::fprintf(stderr, "the launcher is gone\n");
    std::exit(1);
  }
  return run;
}

struct Names {
  std::string root;
  std::string host;
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What GPSBabel writes for the root element and the schema host, from a tiny conversion.
Names gpsbabelNames(const std::string& folder) {
  const std::string gpx = folder + "/names.gpx", tcx = folder + "/names.tcx";
  writeFile(gpx,
            "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
            "<trk><trkseg><trkpt lat=\"45\" lon=\"7\"><time>2009-03-05T07:08:09Z</time></trkpt></trkseg></trk></gpx>");
  if (!spawned({kGpsbabel, "-i", "gpx", "-f", gpx, "-o", "gtrnctr,course=0", "-F", tcx}).ok) {
    std::fprintf(stderr, "GPSBabel cannot convert a tiny GPX file\n");
    std::exit(1);
  }
  std::smatch match;
  const std::string text = readFile(tcx);
  if (!std::regex_search(text, match, std::regex("<([A-Za-z]+)[^>]*xmlns=\"(https?://[^/\"]+)/"))) {
    std::fprintf(stderr, "no root in GPSBabel's output\n");
    std::exit(1);
  }
  return {match[1], match[2]};
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Whether a written TCX file holds every point and ends with its root element.
bool wholeTcx(const std::string& text, size_t points, const std::string& root) {
  const std::string end = "</" + root + ">";
  const size_t last = text.find_last_not_of(" \r\n");
  return occurrences(text, "<Trackpoint>") == points && last != std::string::npos && last + 1 >= end.size() &&
         text.compare(last + 1 - end.size(), end.size(), end) == 0;
}

struct Stats {
  double min = 0, median = 0, max = 0;
};

Stats stats(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// One side of one comparison: its runs, its peak and its failures.
struct Side {
  explicit Side(std::string n) : name(std::move(n)) {}
  std::string name;
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
  long peakKiB = 0;
  int failures = 0;
  void add(const Run& run, bool outputRight) {
    if (!run.ok || !outputRight) {
      ++failures;
      return;
    }
    seconds.push_back(run.seconds);
    cpuSeconds.push_back(run.cpuSeconds);
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  void print() const {
    if (seconds.empty()) {
      std::printf("  %-36s no good run   failures %d\n", name.c_str(), failures);
      return;
    }
    const Stats s = stats(seconds);
    const Stats c = stats(cpuSeconds);
    std::printf(
        "  %-36s min %7.3f  median %7.3f  max %7.3f s  (CPU %6.3f / %6.3f / %6.3f s)  peak RSS %8ld KiB  failures %d\n",
        name.c_str(), s.min, s.median, s.max, c.min, c.median, c.max, peakKiB, failures);
  }
};

std::string loadAverage() {
  std::string text = readFile("/proc/loadavg");
  return text.substr(0, text.find(' '));
}

// The ratios of the medians, ours over GPSBabel's: wall time (the goal), CPU time (user and
// system, which the machine's other load moves less) and the peak.
void ratios(const char* what, const Side& ours, const Side& theirs, double timeGoal) {
  if (ours.seconds.empty() || theirs.seconds.empty()) {
    std::printf("  %s: no ratio (a side has no good run)\n", what);
    return;
  }
  const double time = stats(ours.seconds).median / stats(theirs.seconds).median;
  const double cpu = stats(ours.cpuSeconds).median / std::max(1e-6, stats(theirs.cpuSeconds).median);
  const double memory = double(ours.peakKiB) / double(std::max(1L, theirs.peakKiB));
  std::printf(
      "  %s: time ours/GPSBabel %.2f (goal <= %.2f: %s), CPU ours/GPSBabel %.2f; peak ours/GPSBabel %.2f (goal <= "
      "4.0: %s)\n",
      what, time, timeGoal, time <= timeGoal ? "met" : "NOT met", cpu, memory, memory <= 4.0 ? "met" : "NOT met");
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (argc == 4 && std::strcmp(argv[1], "--round") == 0) return round(argv[2], argv[3]);
  if (argc == 4 && std::strcmp(argv[1], "--read") == 0) return readOnly(argv[2], std::strtoul(argv[3], nullptr, 10));
  if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--write") == 0) {
    writeFile(argv[2], activity(argc == 4 ? std::max(kLaps, std::atoi(argv[3])) : 100000));
    return 0;
  }
  gLauncher = startLauncher();
  int rounds = 5;
  int points = 100000;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    else if (std::strcmp(argv[i], "--points") == 0) points = std::max(kLaps, std::atoi(argv[i + 1]) / kLaps * kLaps);
  }

  const std::string folder =
      (std::filesystem::temp_directory_path() / ("tcx_bench_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  const std::string ours = folder + "/activity.tcx", oursOut = folder + "/ours-out.tcx";
  writeFile(ours, activity(points));
  const size_t bytes = std::filesystem::file_size(ours);
  std::printf("TCX activity: %.1f MB (%d trackpoints with heart rate, cadence and speed, %d laps); load %s\n",
              double(bytes) / 1e6, points, kLaps, loadAverage().c_str());

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  const tc2::DovezideZeroreDozodazu_t root({}, {}, {}, {}, {}, {}, {}, {});
  const std::string ourRoot = narrow(root.LocalName());
  std::string theirs, theirRoot;
  if (!kGpsbabel.empty()) {
    const Names them = gpsbabelNames(folder);
    const std::wstring host(xml::gcSchemaAddress);
    theirs = folder + "/activity-gpsbabel.tcx";
    theirRoot = them.root;
    writeFile(theirs,
              replaced(replaced(readFile(ours), ourRoot, them.root), std::string(host.begin(), host.end()), them.host));
  }

  // Our written file: every point in it and read back whole the first time, then the same
  // bytes every round.
  std::string reference;
  const auto ourOutputRight = [&] {
    const std::string text = readFile(oursOut);
    std::filesystem::remove(oursOut);
    if (!reference.empty()) return text == reference;
    if (!wholeTcx(text, size_t(points), ourRoot)) return false;
    // Read back when the reader takes a document of that size (a million points written out
    // pass its cap).
    if (text.size() <= tcx::gcMaxDocumentBytes) {
      const tcx::HistoryDocument_t back(text);
      fdb::FitnessData_t history;
      back.Read(history);
      if (countPoints(history) != size_t(points)) return false;
    }
    reference = text;
    return true;
  };
  const std::string theirsOut = folder + "/gpsbabel-out.tcx";
  const auto theirOutputRight = [&] {
    const bool right = wholeTcx(readFile(theirsOut), size_t(points), theirRoot);
    std::filesystem::remove(theirsOut);
    return right;
  };

  Side ourRead("ours: read into the model"), theirRead("gpsbabel: read (gtrnctr)");
  Side ourTrip("ours: read and write back"), theirTrip("gpsbabel: gtrnctr round trip");
  const std::string count = std::to_string(points);
  for (int i = 0; i < rounds; ++i) {
    // The side that goes first turns with the round.
    for (int k = 0; k < 2; ++k) {
      // The output is checked once the run has ended (not as an argument beside it).
      if ((i + k) % 2 == 0) {
        ourRead.add(spawned({self, "--read", ours, count}), true);
        const Run trip = spawned({self, "--round", ours, oursOut});
        ourTrip.add(trip, trip.ok && ourOutputRight());
      } else if (!theirs.empty()) {
        theirRead.add(spawned({kGpsbabel, "-i", "gtrnctr", "-f", theirs}), true);
        const Run trip = spawned({kGpsbabel, "-i", "gtrnctr", "-f", theirs, "-o", "gtrnctr,course=0", "-F", theirsOut});
        theirTrip.add(trip, trip.ok && theirOutputRight());
      }
    }
    std::printf("\nafter round %d of %d (load %s)\n", i + 1, rounds, loadAverage().c_str());
    ourRead.print();
    if (!theirs.empty()) theirRead.print();
    ourTrip.print();
    if (!theirs.empty()) theirTrip.print();
    std::fflush(stdout);
  }

  std::printf("\n%d interleaved rounds, each run a process of its own; load %s\n", rounds, loadAverage().c_str());
  if (!theirs.empty()) {
    ratios("read", ourRead, theirRead, 0.8);
    ratios("read and write back", ourTrip, theirTrip, 1.0);
  } else {
    std::printf("  gpsbabel is not installed: no comparison\n");
  }
  std::filesystem::remove_all(folder);
  return ourRead.failures + ourTrip.failures + theirRead.failures + theirTrip.failures == 0 ? 0 : 1;
}
