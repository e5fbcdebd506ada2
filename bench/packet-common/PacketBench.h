#pragma once
// What the packet-protocol benchmarks share: the simulated device served over the socket form of
// the USB seam on a private socket, with the link's USB seam pointed at the client side, and the
// figures they print (min, median and max of each side, the ratio of the medians).

#include "SimUsbBackend.h"
#include "usb-io/SocketUsbBackend.h"
#include "usb-io/UsbBackendServer.h"

#include <memory>
#include <string>
#include <vector>

namespace packet_bench {

class SocketSession {
 public:
  // Serves the device on a socket named after the benchmark and this process, and points the
  // link's USB seam at it.
  SocketSession(std::shared_ptr<usbsim::SimPacketDevice> device, const std::string& name);
  // Takes the seam back.
  ~SocketSession();
  SocketSession(const SocketSession&) = delete;
  SocketSession& operator=(const SocketSession&) = delete;

  // False when the socket could not be listened on (said on stderr).
  bool Started() const { return mStarted; }
  // The client side, for the raw transfers of the peer.
  UsbBackend& Client() { return *mClient; }
  // The simulated device's USB side, for what it sent.
  const usbsim::SimUsbBackend& Simulated() const { return *mSimulated; }

 private:
  std::shared_ptr<usbsim::SimUsbBackend> mSimulated;
  std::unique_ptr<UsbBackendServer> mServer;
  std::shared_ptr<SocketUsbBackend> mClient;
  bool mStarted = false;
};

// "load average a b c" of the machine as the benchmark ends (empty where it cannot be read).
std::string LoadText();
// One line: `amount` per second at the slowest, median and fastest of the runs.
void PrintRates(const char* name, std::vector<double> seconds, double amount, const char* unit);
// The peer's median time over the stack's, in per cent of the raw rate, against the goal.
void PrintRatio(std::vector<double> stack, std::vector<double> peer, int goalPercent);

}  // namespace packet_bench
