// A 32 MiB region uploaded to the simulated packet-protocol device through the whole stack (the
// application channel's region upload over the USB link over the socket form of the USB seam),
// against its peer: raw bulk writes of the same bytes, in packets of the same size, each awaited
// like the link awaits its writes, over the same socket to the same device, in the same run.
// The two run interleaved, five times each, the one that goes first alternating, from the same
// start state; a run counts when the device holds its bytes (failures are counted apart); min,
// median and max of each are printed after every round, and the ratio of the medians (goal: at
// least 90 %).

#include "IOA/IOA_Channel.h"
#include "IOU/IOU_UsbLink.h"
#include "SimRawPipes.h"
#include "bench/packet-common/PacketBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t kRegionBytes = 32u << 20;
constexpr int kRounds = 5;

double upload(const std::vector<uint8_t>& image) {
  thr::CancelRequestedFunctor_t cancel;
  iou::UsbLink_t link(cancel, "1-4");
  ioa::Channel_t channel(link);
  bin::stringstream stream(image);
  ioa::TransferProgress_t progress;
  const auto begin = std::chrono::steady_clock::now();
  channel.SetRegion(7, uint32_t(image.size()), stream, progress);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The same bytes as the upload's data records (header, offset and chunk), written one packet at a
// time and each awaited; the device takes them into a region as it does the upload's (the request
// and the completion go out as raw packets too, the device's status is not read).
double raw(UsbBackend& backend, const std::vector<uint8_t>& image, uint32_t chunk) {
  usbsim::SimRawPipes pipes(backend, "1-4");
  if (!pipes.ok()) return -1;
  auto write = [&](std::vector<uint8_t> packet) { return pipes.Write(std::move(packet)); };
  auto read = [&](uint8_t endpoint, UsbTransferType type) { return pipes.Read(endpoint, type); };
  // Layer 20, the packet id, two data bytes: region 8; then the device's answer is taken off the
  // pipes (data available, the status, the empty read), so the next session starts clean.
  if (!write({20, 0, 0, 0, 75, 0, 0, 0, 2, 0, 0, 0, 8, 0})) return -1;
  read(usbsim::kInterruptIn, UsbTransferType::Interrupt);
  while (read(usbsim::kBulkIn, UsbTransferType::Bulk) > 0) {}
  const auto begin = std::chrono::steady_clock::now();
  for (size_t offset = 0; offset < image.size(); offset += chunk) {
    const size_t count = std::min<size_t>(chunk, image.size() - offset);
    std::vector<uint8_t> packet(16 + count);
    packet[0] = 20;
    packet[4] = 36;
    const uint32_t size = uint32_t(4 + count);
    for (int i = 0; i < 4; ++i) packet[8 + i] = uint8_t(size >> (8 * i));
    for (int i = 0; i < 4; ++i) packet[12 + i] = uint8_t(offset >> (8 * i));
    std::copy_n(image.begin() + long(offset), count, packet.begin() + 16);
    if (!write(std::move(packet))) return -1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  write({20, 0, 0, 0, 45, 0, 0, 0, 2, 0, 0, 0, 8, 0});
  return seconds;
}

}  // namespace

int main() {
  auto device = std::make_shared<usbsim::SimPacketDevice>(usbsim::SimPacketDeviceData{});
  packet_bench::SocketSession session(device, "packet-upload-bench");
  if (!session.Started()) return 1;

  std::printf(
      "32 MiB region to the simulated device over the socket form, %d rounds, the side that goes first\n"
      "alternating; each round sends bytes of its own, checked on the device after each run\n",
      kRounds);
  const double mib = double(kRegionBytes) / (1 << 20);
  std::vector<double> stack, bulk;
  int stackFailed = 0;
  int bulkFailed = 0;
  std::vector<uint8_t> image(kRegionBytes);
  for (int round = 0; round < kRounds; ++round) {
    // Other bytes than the last round's, so that the check sees this run's.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 12) + size_t(round) * 7);
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == (round % 2 == 0)) {
        const double seconds = upload(image);
        if (seconds < 0 || device->Region(7) != image) ++stackFailed;
        else stack.push_back(seconds);
      } else {
        const double seconds = raw(session.Client(), image, 4092);
        if (seconds < 0 || device->Region(8) != image) ++bulkFailed;
        else bulk.push_back(seconds);
      }
    }
    std::printf("round %d of %d: %d and %d failed\n", round + 1, kRounds, stackFailed, bulkFailed);
    if (!stack.empty()) packet_bench::PrintRates("region upload (link stack)", stack, mib, "MiB/s");
    if (!bulk.empty()) packet_bench::PrintRates("raw bulk writes (peer)", bulk, mib, "MiB/s");
    if (!stack.empty() && !bulk.empty()) packet_bench::PrintRatio(stack, bulk, 90);
    std::fflush(stdout);
  }
  return stackFailed + bulkFailed == 0 ? 0 : 1;
}
