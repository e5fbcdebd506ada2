// The device library's folder listing against readdir(3), in one process, at 1k, 10k and 100k
// names in one folder of a volume folder:
//   names and types  ours: the mass-storage agent's listing of the folder's files
//                    (enumerateInternal: the volume's root opened as detected, the path checked,
//                    the listing on a reader thread) and the volume layer's own listing under it
//                    (VolumeRoot::list); peer: opendir, readdir of every entry keeping its name
//                    and d_type (std::string), closedir
//   with sizes       ours: VolumeRoot::list with the size of every name; peer: the same readdir
//                    with one fstatat (AT_SYMLINK_NOFOLLOW) per entry, keeping name and size
// Every side runs in this process on the same warm folder (one run of each left out first),
// interleaved in a new random order each round, LISTING_BENCH_ROUNDS (31) rounds. The bench prints
// the load before and after each size, the min/median/max milliseconds of every side, the ratio of
// the medians and met or not met (goals: names and types at most 2x plain readdir, with sizes at
// most 1.5x readdir + fstatat). --cores LIST keeps the bench on those cores; LISTING_BENCH_SIZES
// ("1000,10000,100000") the numbers of names. The files live in a temporary folder (TMPDIR
// decides where).

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "bench/support/Cores.h"
#include "bench/support/StdFigures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Side {
  const char* name;
  std::function<size_t()> run;  // the number of names listed
  std::vector<double> ms;
};

size_t plainReaddir(const QByteArray& folder) {
  std::vector<std::pair<std::string, unsigned char>> names;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.' && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
      continue;
    names.emplace_back(entry->d_name, entry->d_type);
  }
  ::closedir(dir);
  return names.size();
}

size_t readdirWithStat(const QByteArray& folder) {
  std::vector<std::pair<std::string, off_t>> names;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.' && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
      continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    names.emplace_back(entry->d_name, st.st_size);
  }
  ::closedir(dir);
  return names.size();
}

const char* verdict(bool met) { return met ? "met" : "NOT MET"; }

}  // namespace

int main(int argc, char** argv) {
  if (const char* cores = bench_support::coresArgument(argc, argv)) {
    if (!bench_support::pinToCores(cores)) return 2;
  }
  QCoreApplication app(argc, argv);
  const int rounds = qEnvironmentVariableIntValue("LISTING_BENCH_ROUNDS") > 0
                         ? qEnvironmentVariableIntValue("LISTING_BENCH_ROUNDS")
                         : 31;
  const char* cores = bench_support::coresArgument(argc, argv);
  std::printf("folder listing, %d rounds each, interleaved, in one process; cores %s\n", rounds, cores ? cores : "all");
  QTemporaryDir dir;
  const QString volume = dir.path() + QStringLiteral("/VOLUME");
  // The volume stays (the agent knows it as it was detected); its folder is made anew per size.
  QDir().mkpath(volume);
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
  std::mt19937 order(20261220);
  bool allMet = true;
  QList<int> counts;
  for (const QString& part : qEnvironmentVariable("LISTING_BENCH_SIZES", QStringLiteral("1000,10000,100000"))
                                 .split(QLatin1Char(','), Qt::SkipEmptyParts))
    counts.append(part.toInt());
  for (const int count : counts) {
    QDir(volume + QStringLiteral("/Activity")).removeRecursively();
    QDir().mkpath(volume + QStringLiteral("/Activity"));
    for (int i = 0; i < count; ++i) {
      QFile out(volume + QStringLiteral("/Activity/A%1.fit").arg(i, 6, 10, QLatin1Char('0')));
      if (!out.open(QIODevice::WriteOnly) || out.write("fit") != 3) {
        std::fprintf(stderr, "could not write the folder\n");
        return 1;
      }
    }
    const QByteArray folder = QFile::encodeName(volume + QStringLiteral("/Activity"));
    const DeviceAgentPtr agent = DeviceIO::sharedInstance().agentFor(mp);
    const auto root = VolumeRoot::open(volume);
    if (!root) return 1;
    std::vector<Side> sides{
        {"ours: agent listing (enumerateInternal)",
         [&] {
           return size_t(
               agent->enumerateInternal(QStringLiteral("Activity"), false, nullptr).value_or(QStringList()).size());
         },
         {}},
        {"ours: volume listing (VolumeRoot::list)",
         [&] { return size_t(root->list(QStringLiteral("Activity"), false, false).value_or(QStringList()).size()); },
         {}},
        {"peer: readdir, names and types", [&] { return plainReaddir(folder); }, {}},
        {"ours: volume listing with sizes",
         [&] {
           QList<quint64> sizes;
           return size_t(root->list(QStringLiteral("Activity"), false, false, nullptr, nullptr, &sizes)
                             .value_or(QStringList())
                             .size());
         },
         {}},
        {"peer: readdir + fstatat, names and sizes", [&] { return readdirWithStat(folder); }, {}},
    };
    for (Side& side : sides) {
      if (side.run() != size_t(count)) {
        std::fprintf(stderr, "%s listed the wrong number of names\n", side.name);
        return 1;
      }
    }
    const std::string loadBefore = bench_support::loadAverageOf();
    std::vector<size_t> turns(sides.size());
    for (size_t i = 0; i < turns.size(); ++i) turns[i] = i;
    for (int round = 0; round < rounds; ++round) {
      std::shuffle(turns.begin(), turns.end(), order);
      for (const size_t turn : turns) {
        QElapsedTimer timer;
        timer.start();
        sides[turn].run();
        sides[turn].ms.push_back(double(timer.nsecsElapsed()) / 1e6);
      }
    }
    std::printf("%6d names (load %s before, %s after)\n", count, loadBefore.c_str(),
                bench_support::loadAverageOf().c_str());
    for (const Side& side : sides) {
      std::vector<double> values = side.ms;
      std::sort(values.begin(), values.end());
      std::printf("  %-42s min / median / max %.3f / %.3f / %.3f ms\n", side.name, values.front(),
                  bench_support::medianOf(values), values.back());
    }
    const auto ratio = [&](size_t a, size_t b) {
      return bench_support::medianOf(sides[a].ms) / bench_support::medianOf(sides[b].ms);
    };
    const bool namesMet = ratio(0, 2) <= 2.0;
    const bool sizesMet = ratio(3, 4) <= 1.5;
    allMet = allMet && namesMet && sizesMet;
    std::printf("  names and types: agent %.2fx, volume layer %.2fx plain readdir: %s (goal <= 2x)\n", ratio(0, 2),
                ratio(1, 2), verdict(namesMet));
    std::printf("  with sizes: %.2fx readdir + fstatat: %s (goal <= 1.5x)\n", ratio(3, 4), verdict(sizesMet));
    std::fflush(stdout);
  }
  QDir(volume).removeRecursively();
  std::printf("all goals %s\n", verdict(allMet));
  return 0;
}
