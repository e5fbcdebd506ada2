// A 32 MiB region uploaded to the simulated packet-protocol device through the whole stack (the
// application channel's region upload over the USB link over the socket form of the USB seam),
// against its peer: raw bulk writes of the same bytes, in packets of the same size, each awaited
// like the link awaits its writes, over the same socket to the same device, in the same run.
// The two run interleaved, five times each, from the same start state; min, median and max of
// each are printed, and the ratio of the medians (goal: at least 90 %).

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

  std::vector<uint8_t> image(kRegionBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 31 + (i >> 12));
  std::vector<double> stack, bulk;
  for (int round = 0; round < kRounds; ++round) {
    stack.push_back(upload(image));
    bulk.push_back(raw(session.Client(), image, 4092));
  }
  if (device->Region(7) != image || device->Region(8) != image) {
    std::fprintf(stderr, "the device holds other bytes than were sent\n");
    return 1;
  }
  std::printf("32 MiB region to the simulated device over the socket form, %d rounds each, interleaved\n", kRounds);
  const double mib = double(kRegionBytes) / (1 << 20);
  packet_bench::PrintRates("region upload (link stack)", stack, mib, "MiB/s");
  packet_bench::PrintRates("raw bulk writes (peer)", bulk, mib, "MiB/s");
  packet_bench::PrintRatio(stack, bulk, 90);
  return 0;
}
