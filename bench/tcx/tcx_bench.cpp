// A 15 MB TCX activity (35,000 trackpoints with heart rate, cadence and speed) read into the
// fitness model through the schema-validating history document and written back, against
// GPSBabel's round trip of the same file ("gpsbabel -i gtrnctr -f in -o gtrnctr,course=0 -F out",
// the root element's name and the schema host mapped to what GPSBabel writes). Each round runs
// in a process of its own (this program with --round, or gpsbabel), so its wall time and peak
// RSS are its own; the rounds interleave. The goal is to be ahead of GPSBabel: the ratio of
// GPSBabel's median time to ours at least 1.0.
//
//   tcx_bench [--rounds N]          the comparison (default 5 rounds each)
//   tcx_bench --round IN OUT        one read and write, as the comparison runs it
//   tcx_bench --write OUT           only the activity file

#include "FDB/FDB_HistoryDocument.h"
#include "TCX/AX2/AX2_Namespace.h"
#include "TCX/Documents/TCX_HistoryDocument.h"
#include "TCX/TC2/TC2_All.h"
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
#include <vector>

extern char** environ;

namespace {

constexpr int kTrackpoints = 35000;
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
// ten laps over 35,000 points a second apart, each with position, altitude, distance, heart
// rate, cadence and speed.
std::string activity() {
  const tc2::DovezideZeroreDozodazu_t root({}, {}, {}, {}, {}, {}, {}, {});
  const std::string name = narrow(root.LocalName());
  const glo::Time_t start(int64_t(1236236889));
  const auto at = [&](int s) { return glo::Time_t(start.Seconds() + s).ToUtcStringWithFormat("%Y-%m-%dT%H:%M:%SZ"); };
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + name + " xmlns=\"" + narrow(tc2::gXmlNamespace) +
                    "\">\n<Activities>\n<Activity Sport=\"Running\">\n<Id>" + at(0) + "</Id>\n";
  const std::string tpx = "<Extensions><TPX xmlns=\"" + narrow(ax2::gXmlNamespace) + "\"><Speed>";
  const int perLap = kTrackpoints / kLaps;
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
                    at(s).c_str(), 45.0 + 0.0001 * s, 7.0 + 0.00007 * s, 250.0 + 0.01 * (s % 3000), 2.7 * s,
                    110 + s % 70, 80 + s % 15, tpx.c_str(), 2.5 + 0.001 * (s % 1000));
      out += line;
    }
    out += "</Track>\n</Lap>\n";
  }
  return out + "</Activity>\n</Activities>\n</" + name + ">\n";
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
  double seconds = 0;
  long peakKiB = 0;
};

// Runs the program to its end: wall time and peak RSS.
Run spawned(const std::vector<std::string>& arguments) {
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
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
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
  spawned({kGpsbabel, "-i", "gpx", "-f", gpx, "-o", "gtrnctr,course=0", "-F", tcx});
  std::smatch match;
  const std::string text = readFile(tcx);
  if (!std::regex_search(text, match, std::regex("<([A-Za-z]+)[^>]*xmlns=\"(https?://[^/\"]+)/"))) {
    std::fprintf(stderr, "no root in GPSBabel's output\n");
    std::exit(1);
  }
  return {match[1], match[2]};
}

struct Stats {
  double min = 0, median = 0, max = 0;
};

Stats stats(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (argc == 4 && std::strcmp(argv[1], "--round") == 0) return round(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "--write") == 0) {
    writeFile(argv[2], activity());
    return 0;
  }
  int rounds = 5;
  if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[2]));

  const std::string folder =
      (std::filesystem::temp_directory_path() / ("tcx_bench_" + std::to_string(::getpid()))).string();
  std::filesystem::create_directories(folder);
  const std::string ours = folder + "/activity.tcx", oursOut = folder + "/ours-out.tcx";
  writeFile(ours, activity());
  const size_t bytes = std::filesystem::file_size(ours);
  std::printf("TCX activity: %.1f MB (%d trackpoints with heart rate, cadence and speed, %d laps)\n", bytes / 1e6,
              kTrackpoints, kLaps);

  const std::string self = std::filesystem::canonical("/proc/self/exe").string();
  std::string theirs;
  if (!kGpsbabel.empty()) {
    const tc2::DovezideZeroreDozodazu_t root({}, {}, {}, {}, {}, {}, {}, {});
    const Names them = gpsbabelNames(folder);
    const std::string ourRoot = narrow(root.LocalName());
    const std::wstring host(xml::gcSchemaAddress);
    theirs = folder + "/activity-gpsbabel.tcx";
    writeFile(theirs,
              replaced(replaced(readFile(ours), ourRoot, them.root), std::string(host.begin(), host.end()), them.host));
  }

  std::vector<double> ourTimes, theirTimes;
  long ourPeak = 0, theirPeak = 0;
  for (int i = 0; i < rounds; ++i) {
    const Run mine = spawned({self, "--round", ours, oursOut});
    ourTimes.push_back(mine.seconds);
    ourPeak = std::max(ourPeak, mine.peakKiB);
    if (theirs.empty()) continue;
    const Run other = spawned(
        {kGpsbabel, "-i", "gtrnctr", "-f", theirs, "-o", "gtrnctr,course=0", "-F", folder + "/gpsbabel-out.tcx"});
    theirTimes.push_back(other.seconds);
    theirPeak = std::max(theirPeak, other.peakKiB);
  }

  const Stats mine = stats(ourTimes);
  std::printf("\n%d interleaved rounds, each a process of its own\n", rounds);
  std::printf("  %-34s min %7.3f  median %7.3f  max %7.3f s   peak RSS %7ld KiB\n",
              "read into the model and write back", mine.min, mine.median, mine.max, ourPeak);
  if (!theirTimes.empty()) {
    const Stats other = stats(theirTimes);
    std::printf("  %-34s min %7.3f  median %7.3f  max %7.3f s   peak RSS %7ld KiB\n", "gpsbabel gtrnctr round trip",
                other.min, other.median, other.max, theirPeak);
    const double ratio = other.median / mine.median;
    std::printf("  ratio (GPSBabel median / ours): %.2f   goal >= 1.0: %s\n", ratio, ratio >= 1.0 ? "met" : "NOT met");
  } else {
    std::printf("  gpsbabel is not installed: no comparison\n");
  }
  std::filesystem::remove_all(folder);
  return 0;
}
