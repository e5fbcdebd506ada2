// usbsim: simulated Dodoze devices on USB, served on a local socket to the service and the demo
// (the service's setting "usb_simulated_devices_socket" names it): a device in packet-protocol
// mode (the data of a folder: device.json, files/; uploaded regions are written to its "uploads"
// folder) and, when asked, an MTP music watch (a folder: device.json and its storages' folders,
// which take what the computer writes). Standard input takes "unplug", "plug" (every device) and
// "quit".

#include "SimMtpBackend.h"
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
  std::string folder, mtpFolder;
  const char* usage =
      "usage: usbsim [--socket PATH] [--packet-device FOLDER] [--mtp-device FOLDER]\n"
      "Simulated Dodoze devices on USB, served on a local socket to the service: a device in\n"
      "packet-protocol mode and, with --mtp-device, an MTP music watch (alone when no packet\n"
      "device is named). Reads commands from standard input: plug, unplug, quit.\n";
  if (const auto exitCode = tools::answerHelpOrVersion(argc, argv, "usbsim", usage)) return *exitCode;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--socket" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--packet-device" && i + 1 < argc) {
      folder = argv[++i];
    } else if (arg == "--mtp-device" && i + 1 < argc) {
      mtpFolder = argv[++i];
    } else {
      std::cerr << "usbsim: unknown option " << arg << "\n" << usage;
      return 2;
    }
  }
  std::vector<std::shared_ptr<UsbBackend>> backends;
  std::shared_ptr<SimUsbBackend> packetBackend;
  std::shared_ptr<SimMtpBackend> mtpBackend;
  SimPacketDeviceData data;
  if (!folder.empty() || mtpFolder.empty()) {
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
    packetBackend = std::make_shared<SimUsbBackend>(device);
    backends.push_back(packetBackend);
  }
  SimMtpDeviceData mtpData;
  if (!mtpFolder.empty()) {
    std::string error;
    if (!LoadMtpDevice(mtpFolder, mtpData, &error)) {
      std::cerr << "usbsim: " << error << "\n";
      return 2;
    }
    mtpBackend = std::make_shared<SimMtpBackend>(std::make_shared<SimMtpDevice>(mtpData));
    backends.push_back(mtpBackend);
  }
  std::shared_ptr<UsbBackend> backend =
      backends.size() == 1 ? backends.front() : std::make_shared<SimCompositeBackend>(backends);
  UsbBackendServer server(backend, path);
  if (!server.Start()) {
    std::cerr << "usbsim: cannot listen on " << path << "\n";
    return 1;
  }
  if (packetBackend) {
    std::cout << "usbsim: packet device " << data.unitId << " on port " << packetBackend->PortPath() << " at " << path
              << "\n";
  }
  if (mtpBackend) {
    std::cout << "usbsim: MTP device " << mtpData.serial << " on port " << mtpBackend->PortPath() << " at " << path
              << "\n";
  }
  std::cout << std::flush;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "quit") break;
    if (command == "unplug") {
      if (packetBackend) packetBackend->Unplug();
      if (mtpBackend) mtpBackend->Unplug();
    } else if (command == "plug") {
      if (packetBackend) packetBackend->Plug();
      if (mtpBackend) mtpBackend->Plug();
    }
  }
  return 0;
}
