// ANT-FS download of 1 MiB through the simulated direct stick, against the theoretical time of the
// link the simulator models: 8 data bytes per burst packet, one packet every 20 us, so 1 MiB takes
// 2.62 s on air. Every repetition starts from the same state (authenticated, in transport) and
// downloads the same file; min, median and max are printed with the ratio to the link's time.

#include "FakeUsbBackend.h"
#include "software/ANTFS/ANTFSHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

using namespace antsim;

namespace {

constexpr uint32_t kFileSize = 1024 * 1024;
constexpr std::chrono::nanoseconds kPacketInterval = std::chrono::microseconds(20);
constexpr int kRepetitions = 5;

uint32_t await(ANTFSHost& host) {
  for (int i = 0; i < 600; ++i)
    if (const uint32_t response = host.WaitForResponse(100)) return response;
  return 0;
}

}  // namespace

int main() {
  SimDeviceData data;
  std::mt19937 random(1);
  std::vector<uint8_t> file(kFileSize);
  for (uint8_t& b : file) b = static_cast<uint8_t>(random());
  data.files[1] = SimFile{0x80, 4, 1, 0, 0x80, 0, file};
  data.maxBlockSize = 256 * 1024;
  auto device = std::make_shared<SimAntfsDevice>(data);

  SimStickConfig config;
  config.packetInterval = kPacketInterval;
  config.beaconInterval = std::chrono::milliseconds(5);
  auto stick = std::make_shared<SimStick>(config);
  stick->AddDevice(device);
  auto backend = std::make_shared<FakeUsbBackend>();
  backend->Plug(stick, SimStickForm::Direct);

  ANTFSHost host(backend);
  const uint8_t passkey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t answer[16];
  uint8_t answerSize = sizeof answer;
  if (!host.Init() || await(host) != antfs::kOpenPass || host.SearchForDevice(50, 255, 0, false) != 1 ||
      await(host) != antfs::kConnectPass ||
      host.Authenticate(antfs::kAuthPasskey, passkey, 8, answer, &answerSize, 5000) != 1 ||
      await(host) != antfs::kAuthenticatePass) {
    std::fprintf(stderr, "ant_download_bench: could not reach the simulated device\n");
    return 1;
  }

  // The peer: the time the modelled link needs for the file's packets alone.
  const double theoretical = std::chrono::duration<double>(kPacketInterval * (kFileSize / 8)).count();
  std::vector<double> seconds;
  for (int run = 0; run < kRepetitions; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (host.Download(1, 0, 0, 0) != 1 || await(host) != antfs::kDownloadPass) {
      std::fprintf(stderr, "ant_download_bench: download failed\n");
      return 1;
    }
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    uint32_t size = 0;
    host.GetTransferData(&size, nullptr);
    if (size != kFileSize) {
      std::fprintf(stderr, "ant_download_bench: got %u bytes\n", size);
      return 1;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  const double median = seconds[seconds.size() / 2];
  std::printf("ANT-FS download of 1 MiB, simulated direct stick, %d runs\n", kRepetitions);
  std::printf("  link (theoretical): %.3f s\n", theoretical);
  std::printf("  download: min %.3f s  median %.3f s  max %.3f s\n", seconds.front(), median, seconds.back());
  std::printf("  ratio link/download (median): %.1f %% (goal >= 90 %%)\n", 100.0 * theoretical / median);
  return 0;
}
