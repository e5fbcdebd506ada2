// antsim: a simulated ANT USB stick with a simulated ANT-FS watch in range, served on a local socket
// for the service and the demo (the service's setting "ant_simulated_stick_socket" names it). Reads commands from standard input:
// "unplug", "plug", "quit".

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "DemoDevice.h"
#include "FakeUsbBackend.h"
#include "UsbBackendServer.h"

using namespace antsim;

int main(int argc, char** argv) {
  std::string path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) path = std::string(runtime) + "/dodoze-antsim.sock";
  else path = "/tmp/dodoze-antsim.sock";
  SimStickForm form = SimStickForm::Direct;
  std::string deviceFit;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--socket" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--device-fit" && i + 1 < argc) {
      deviceFit = argv[++i];
    } else if (arg == "--form" && i + 1 < argc) {
      const std::string name = argv[++i];
      form = name == "bridge" ? SimStickForm::Bridge : name == "tty" ? SimStickForm::Tty : SimStickForm::Direct;
    } else {
      std::cerr << "usage: antsim [--socket PATH] [--form direct|bridge|tty] [--device-fit FILE]\n";
      return 2;
    }
  }

  auto backend = std::make_shared<FakeUsbBackend>();
  SimDeviceData demo = DemoDevice();
  if (!deviceFit.empty()) {
    // The watch's own description (FIT file type 1), which the service reads when it adds it.
    std::ifstream in(deviceFit, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) {
      std::cerr << "antsim: cannot read " << deviceFit << "\n";
      return 2;
    }
    demo.files[3] = SimFile{0x80, 1, 3, 0, 0x00, 0, std::move(bytes)};
  }
  auto device = std::make_shared<SimAntfsDevice>(std::move(demo));
  SimStickConfig config;
  config.beaconInterval = std::chrono::milliseconds(20);
  config.pairings.push_back({0x0001, DemoDevice().serialNumber});
  auto stick = std::make_shared<SimStick>(config);
  stick->AddDevice(device);
  int slot = backend->Plug(stick, form);

  UsbBackendServer server(backend, path);
  if (!server.Start()) {
    std::cerr << "antsim: cannot listen on " << path << "\n";
    return 1;
  }
  std::cout << "antsim: stick " << stick->SerialNumber() << " on " << path << "\n" << std::flush;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "quit") break;
    if (command == "unplug" && slot) {
      backend->Unplug(slot);
      slot = 0;
    } else if (command == "plug" && !slot) {
      slot = backend->Plug(stick, form);
    }
  }
  return 0;
}
