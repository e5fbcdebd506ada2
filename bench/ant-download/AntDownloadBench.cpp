// ANT-FS download of 1 MiB through the simulated direct stick, against the theoretical time of the
// link the simulator models: 8 data bytes per burst packet, one packet every 20 us, so 1 MiB takes
// 2.62 s on air. Every repetition starts from the same state (authenticated, in transport) and
// downloads the same file; the bytes got are compared with the device's file, a failed or wrong
// download is counted apart and not timed, and min, median and max are printed after every run
// with the ratio to the link's time and the load.
//   ant_download_bench [runs]      (default 5)

#include "FakeUsbBackend.h"
#include "software/ANTFS/ANTFSHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace antsim;

namespace {

constexpr uint32_t kFileSize = 1024 * 1024;
constexpr std::chrono::nanoseconds kPacketInterval = std::chrono::microseconds(20);

uint32_t await(ANTFSHost& host) {
  for (int i = 0; i < 600; ++i)
    if (const uint32_t response = host.WaitForResponse(100)) return response;
  return 0;
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return in ? one + " " + five + " " + fifteen : "?";
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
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
  int failed = 0;
  std::vector<uint8_t> got(kFileSize);
  std::printf("ANT-FS download of 1 MiB, simulated direct stick, %d runs; link (theoretical): %.3f s\n", runs,
              theoretical);
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const bool done = host.Download(1, 0, 0, 0) == 1 && await(host) == antfs::kDownloadPass;
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint32_t size = 0;
    const bool same = done && host.GetTransferData(&size, nullptr) && size == kFileSize &&
                      host.GetTransferData(&size, got.data()) && got == file;
    if (same) seconds.push_back(took);
    else {
      ++failed;
      std::fprintf(stderr, "ant_download_bench: run %d %s\n", run + 1, done ? "got wrong bytes" : "failed");
    }
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    std::printf("after run %d of %d (load %s): ", run + 1, runs, loadAverage().c_str());
    if (sorted.empty()) {
      std::printf("no successful download, %d failed\n", failed);
    } else {
      const double median = sorted[sorted.size() / 2];
      std::printf(
          "download min %.3f s  median %.3f s  max %.3f s  (%zu runs, %d failed); link/download (median) "
          "%.1f %% (goal >= 90 %%)\n",
          sorted.front(), median, sorted.back(), sorted.size(), failed, 100.0 * theoretical / median);
    }
    std::fflush(stdout);
  }
  return failed == 0 ? 0 : 1;
}
