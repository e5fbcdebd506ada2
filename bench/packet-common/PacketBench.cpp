#include "bench/packet-common/PacketBench.h"

#include "IOU/IOU_UsbLink.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace packet_bench {

namespace {

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

SocketSession::SocketSession(std::shared_ptr<usbsim::SimPacketDevice> device, const std::string& name)
    : mSimulated(std::make_shared<usbsim::SimUsbBackend>(std::move(device))) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(::getpid()) + ".sock";
  mServer = std::make_unique<UsbBackendServer>(mSimulated, path);
  mStarted = mServer->Start();
  if (!mStarted) std::fprintf(stderr, "cannot listen on %s\n", path.c_str());
  mClient = std::make_shared<SocketUsbBackend>(path);
  iou::SetUsbConfig({0x2AD4, mClient});
}

SocketSession::~SocketSession() { iou::SetUsbConfig({}); }

std::string LoadText() {
  char text[128] = {};
  FILE* file = std::fopen("/proc/loadavg", "r");
  if (!file) return {};
  double one = 0, five = 0, fifteen = 0;
  const bool read = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen) == 3;
  std::fclose(file);
  if (!read) return {};
  std::snprintf(text, sizeof text, "load average %.1f %.1f %.1f", one, five, fifteen);
  return text;
}

void PrintRates(const char* name, std::vector<double> seconds, double amount, const char* unit) {
  std::sort(seconds.begin(), seconds.end());
  std::printf("%-34s min %10.1f  median %10.1f  max %10.1f %s\n", name, amount / seconds.back(),
              amount / seconds[seconds.size() / 2], amount / seconds.front(), unit);
}

void PrintRatio(std::vector<double> stack, std::vector<double> peer, int goalPercent) {
  std::printf("ratio of medians: %.1f %% of the raw rate (goal: at least %d %%)\n",
              median(std::move(peer)) / median(std::move(stack)) * 100, goalPercent);
}

}  // namespace packet_bench
