// The activity history of a watch with 50,000 track points, downloaded through the whole stack
// (the packet-protocol link object's history transfer: the fitness channel over the USB link over
// the socket form of the USB seam, the data model and one TCX file per activity), against its
// peer: the same three requests (runs, laps, tracks) written as raw packets over the same socket
// to the same device, and every packet of the answers read off the pipes, in the same run. The two
// run interleaved, five times each, from the same start state (the device keeps its history; each
// download starts with an empty folder); min, median and max of each are printed in track points
// per second, and the ratio of the medians (goal: at least 70 %).

#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "SimRawPipes.h"
#include "bench/packet-common/PacketBench.h"

#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kRuns = 10;
constexpr uint32_t kPointsPerRun = 5000;
constexpr uint32_t kPoints = kRuns * kPointsPerRun;
constexpr int kRounds = 5;

usbsim::SimPacketDeviceData watch() {
  usbsim::SimPacketDeviceData data;
  data.protocols =
      "P000 L001 A010 A100 D110 A906 D1015 A1000 D1009 A302 D311 D1018 A1002 D1008 A1003 D1003 A1005 D1005";
  usbsim::SimFitnessData& f = data.fitness;
  for (uint32_t run = 0; run < kRuns; ++run) {
    const uint32_t start = 1000000000 + run * 86400;
    usbsim::SimRun r;
    r.trackIndex = uint16_t(run);
    r.firstLap = uint16_t(run * 2);
    r.lastLap = uint16_t(run * 2 + 1);
    f.runs.push_back(r);
    for (uint32_t lap = 0; lap < 2; ++lap) {
      usbsim::SimLap l;
      l.index = uint16_t(run * 2 + lap);
      l.start = start + lap * (kPointsPerRun / 2);
      l.totalTime = (kPointsPerRun / 2) * 100;
      l.distance = 5000.0f;
      l.calories = 200;
      l.averageHeartRate = 150;
      f.laps.push_back(l);
    }
    usbsim::SimTrack track{uint16_t(run), {}};
    for (uint32_t i = 0; i < kPointsPerRun; ++i) {
      usbsim::SimTrackpoint p;
      p.position = usbsim::SimPosition{int32_t(500000000 + i * 1000), int32_t(-100000000 - i * 700)};
      p.time = start + i;
      p.altitude = 100.0f + float(i % 50);
      p.distance = float(i) * 2.0f;
      p.heartRate = uint8_t(120 + i % 60);
      p.cadence = 85;
      track.points.push_back(p);
    }
    f.tracks.push_back(track);
  }
  return data;
}

double download(UsbDodozeModeIoLink& link) {
  QTemporaryDir folder;
  Error error;
  const auto begin = std::chrono::steady_clock::now();
  if (!link.transferFitnessHistoryFromDeviceTo(folder.path(), nullptr, &error)) {
    std::fprintf(stderr, "download failed: %s\n", error.localizedDescription().toUtf8().constData());
    return -1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  if (QDir(folder.path()).entryList(QDir::Files).size() != int(kRuns)) {
    std::fprintf(stderr, "the download wrote %lld files\n",
                 qlonglong(QDir(folder.path()).entryList(QDir::Files).size()));
    return -1;
  }
  return seconds;
}

// The three requests as raw packets (layer 20, id 10, the command), each answer read off the
// interrupt pipe (data available) and the bulk pipe until its empty read.
double raw(UsbBackend& backend, uint64_t* bytes) {
  usbsim::SimRawPipes pipes(backend, "1-4");
  if (!pipes.ok()) return -1;
  *bytes = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (const uint16_t command : {uint16_t(450), uint16_t(117), uint16_t(6)}) {
    if (!pipes.Write({20, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, uint8_t(command), uint8_t(command >> 8)})) return -1;
    pipes.Read(usbsim::kInterruptIn, UsbTransferType::Interrupt);
    for (int got; (got = pipes.Read(usbsim::kBulkIn, UsbTransferType::Bulk, 8192)) > 0;) *bytes += uint64_t(got);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main() {
  auto device = std::make_shared<usbsim::SimPacketDevice>(watch());
  packet_bench::SocketSession session(device, "packet-history-bench");
  if (!session.Started()) return 1;
  UsbDodozeModeIoLink link(device->Data().unitId, QStringLiteral("1-4"));

  std::vector<double> stack, peer;
  uint64_t bytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    const double s = download(link);
    const double r = raw(session.Client(), &bytes);
    if (s < 0 || r < 0) return 1;
    stack.push_back(s);
    peer.push_back(r);
  }
  std::printf(
      "History of %u track points in %u activities (%llu packet bytes) from the simulated device over the "
      "socket form, %d rounds each, interleaved\n",
      kPoints, kRuns, static_cast<unsigned long long>(bytes), kRounds);
  packet_bench::PrintRates("history to TCX files (link stack)", stack, kPoints, "points/s");
  packet_bench::PrintRates("raw reads of the series (peer)", peer, kPoints, "points/s");
  packet_bench::PrintRatio(stack, peer, 70);
  return 0;
}
