// usbsim: a simulated Dodoze device in packet-protocol mode, served on a local socket to the
// service and the demo (the service's setting "usb_simulated_devices_socket" names it). The device
// is the data of a folder (device.json, files/); uploaded regions are written to its "uploads"
// folder. Standard input takes "unplug", "plug" and "quit".

#include "SimUsbBackend.h"
#include "tools/ToolCommandLine.h"
#include "usb-io/UsbBackendServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

using namespace usbsim;

int main(int argc, char** argv) {
  std::string path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) path = std::string(runtime) + "/dodoze-usbsim.sock";
  else path = "/tmp/dodoze-usbsim.sock";
  std::string folder;
  const char* usage =
      "usage: usbsim [--socket PATH] [--packet-device FOLDER]\n"
      "A simulated Dodoze device in packet-protocol mode, served on a local socket to the service.\n"
      "Reads commands from standard input: plug, unplug, quit.\n";
  if (const auto exitCode = tools::answerHelpOrVersion(argc, argv, "usbsim", usage)) return *exitCode;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--socket" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--packet-device" && i + 1 < argc) {
      folder = argv[++i];
    } else {
      std::cerr << "usbsim: unknown option " << arg << "\n" << usage;
      return 2;
    }
  }
  SimPacketDeviceData data;
  if (!folder.empty()) {
    std::string error;
    if (!LoadPacketDevice(folder, data, &error)) {
      std::cerr << "usbsim: " << error << "\n";
      return 2;
    }
  }
  auto device = std::make_shared<SimPacketDevice>(data);
  if (!folder.empty()) {
    const std::filesystem::path uploads = std::filesystem::path(folder) / "uploads";
    device->OnRegionComplete([uploads](uint16_t region, const std::vector<uint8_t>& bytes) {
      std::error_code ec;
      std::filesystem::create_directories(uploads, ec);
      const auto target = uploads / ("region-" + std::to_string(region) + ".bin");
      const auto part = uploads / ("region-" + std::to_string(region) + ".bin.part");
      {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      }
      std::filesystem::rename(part, target, ec);
    });
  }
  auto backend = std::make_shared<SimUsbBackend>(device);
  UsbBackendServer server(backend, path);
  if (!server.Start()) {
    std::cerr << "usbsim: cannot listen on " << path << "\n";
    return 1;
  }
  std::cout << "usbsim: packet device " << data.unitId << " on port " << backend->PortPath() << " at " << path << "\n"
            << std::flush;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "quit") break;
    if (command == "unplug") backend->Unplug();
    else if (command == "plug") backend->Plug();
  }
  return 0;
}
