// The activity history of a watch with 50,000 track points, downloaded through the whole stack
// (the packet-protocol link object's history transfer: the fitness channel over the USB link over
// the socket form of the USB seam, the data model and one TCX file per activity), against its
// peer: the same packets moved raw over the same socket to the same device, in the same run. The
// peer does what the link does on the wire and nothing else: it opens the device and claims its
// interface, starts the session, asks the packet size and the product data, turns asynchronous
// data off and sends the three requests (runs, laps, tracks), and reads every answer the way the
// link reads it (4096 bytes a read, reading on after a full read; the bulk pipe until its empty
// read); then it closes the device. Both are timed from the opening to the closing, and the bytes
// the device sent to each are printed (and, for reference, the time of the three requests
// alone). The two run interleaved, 21 times each, from the same
// start state (the device keeps its history; each download starts with an empty folder); min,
// median and max of each are printed in track points per second, and the ratio of the medians
// (goal: at least 70 %).

#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "SimRawPipes.h"
#include "bench/packet-common/PacketBench.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr uint32_t kRuns = 10;
constexpr uint32_t kPointsPerRun = 5000;
constexpr uint32_t kPoints = kRuns * kPointsPerRun;
constexpr int kRounds = 21;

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

// One USB packet read as the link reads it: 4096 bytes a read, on while the reads come full.
int readPacket(usbsim::SimRawPipes& pipes, uint8_t endpoint, UsbTransferType type) {
  constexpr int kRead = 4096;
  int total = 0;
  for (int got; (got = pipes.Read(endpoint, type, kRead)) >= 0;) {
    total += got;
    if (got < kRead) return total;
  }
  return -1;
}

std::vector<uint8_t> usbPacket(uint8_t layer, uint16_t id, std::vector<uint8_t> data = {}) {
  const auto size = uint32_t(data.size());
  std::vector<uint8_t> packet(12 + data.size());
  packet[0] = layer;
  packet[4] = uint8_t(id), packet[5] = uint8_t(id >> 8);
  for (int i = 0; i < 4; ++i) packet[size_t(8 + i)] = uint8_t(size >> (8 * i));
  std::copy(data.begin(), data.end(), packet.begin() + 12);
  return packet;
}

// The link's packets as raw transfers, each answer read off the interrupt pipe and, after a
// data-available notice, the bulk pipe until its empty read.
// `series`: the time of the three requests alone, for reference.
double raw(UsbBackend& backend, double* series) {
  const auto begin = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point requests, requested;
  {
    usbsim::SimRawPipes pipes(backend, "1-4");
    if (!pipes.ok() || !pipes.Claim()) return -1;
    const auto exchange = [&](std::vector<uint8_t> packet, bool answered) {
      if (!pipes.Write(std::move(packet))) return false;
      if (!answered) return true;
      const int notice = readPacket(pipes, usbsim::kInterruptIn, UsbTransferType::Interrupt);
      if (notice < 0) return false;
      if (notice != 12) return true;  // an answer on the interrupt pipe itself
      for (int got; (got = readPacket(pipes, usbsim::kBulkIn, UsbTransferType::Bulk)) != 0;)
        if (got < 0) return false;
      return true;
    };
    const bool session = exchange(usbPacket(0, 5), true) && exchange(usbPacket(0, 16), true) &&
                         exchange(usbPacket(20, 254), true) && exchange(usbPacket(20, 28, {0, 0}), false);
    requests = std::chrono::steady_clock::now();
    const bool done = session && exchange(usbPacket(20, 10, {0xC2, 0x01}), true) &&  // runs (450)
                      exchange(usbPacket(20, 10, {0x75, 0x00}), true) &&             // laps (117)
                      exchange(usbPacket(20, 10, {0x06, 0x00}), true);               // tracks (6)
    requested = std::chrono::steady_clock::now();
    if (!done) return -1;
  }
  *series = std::chrono::duration<double>(requested - requests).count();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main() {
  auto device = std::make_shared<usbsim::SimPacketDevice>(watch());
  packet_bench::SocketSession session(device, "packet-history-bench");
  if (!session.Started()) return 1;
  UsbDodozeModeIoLink link(device->Data().unitId, QStringLiteral("1-4"));

  std::vector<double> stack, peer, series;
  uint64_t stackBytes = 0, peerBytes = 0;
  for (int round = 0; round < kRounds; ++round) {
    const uint64_t before = session.Simulated().SentBytes();
    const double s = download(link);
    const uint64_t between = session.Simulated().SentBytes();
    double requests = 0;
    const double r = raw(session.Client(), &requests);
    if (s < 0 || r < 0) {
      if (r < 0) std::fprintf(stderr, "the raw transfer failed\n");
      return 1;
    }
    // The first download also asks the product data for the files' creator.
    if (round > 0) stackBytes = between - before;
    peerBytes = session.Simulated().SentBytes() - between;
    stack.push_back(s);
    peer.push_back(r);
    series.push_back(requests);
  }
  std::printf(
      "History of %u track points in %u activities from the simulated device over the socket form, %d rounds each, "
      "interleaved; %s\n",
      kPoints, kRuns, kRounds, packet_bench::LoadText().c_str());
  std::printf("Bytes the device sent a round: %llu to the link stack, %llu to the peer\n",
              static_cast<unsigned long long>(stackBytes), static_cast<unsigned long long>(peerBytes));
  packet_bench::PrintRates("history to TCX files (link stack)", stack, kPoints, "points/s");
  packet_bench::PrintRates("the same packets raw (peer)", peer, kPoints, "points/s");
  packet_bench::PrintRatio(stack, peer, 70);
  // What the peer of earlier versions of this bench timed: the requests alone, on a device
  // already open with its session started.
  packet_bench::PrintRates("for reference, the requests alone", series, kPoints, "points/s");
  std::sort(series.begin(), series.end());
  std::sort(stack.begin(), stack.end());
  std::printf("for reference, against the requests alone: %.1f %%\n",
              series[series.size() / 2] / stack[stack.size() / 2] * 100);
  return 0;
}
