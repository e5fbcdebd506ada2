// antsim: a simulated ANT USB stick with a simulated ANT-FS watch in range, served on a local socket
// for the service and the demo (the service's setting "ant_simulated_stick_socket" names it). Reads commands from
// standard input: "unplug", "plug", "quit". With --packet-device a second watch is in range, in
// packet-protocol mode: the device of a usbsim device folder (device.json), reached through manual
// transfers. With --wifi the watch answers the Wi-Fi set-up requests of its command pipe from the
// files of a folder: "WifiOut.bin" (what a read gets), "WifiVerified.bin" (what a verification
// gets); each input file written to it is kept there as "WifiIn.bin".

#include "DemoDevice.h"
#include "FakeUsbBackend.h"
#include "SimPacketMode.h"
#include "SimWifiSetup.h"
#include "tools/ToolCommandLine.h"
#include "usb-io/UsbBackendServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace antsim;

namespace {

std::vector<uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A device folder: "Device.fit" becomes the description entry (sub type 1, index 3) and the files
// of "Activities" (in name order) the activities (sub type 4) from index 10; they replace the
// demo watch's own files.
bool loadDeviceFolder(const std::filesystem::path& folder, SimDeviceData& data) {
  std::error_code ec;
  const auto fit = readBytes(folder / "Device.fit");
  if (fit.empty()) return false;
  data.files.clear();
  data.files[3] = SimFile{0x80, 1, 3, 0, 0x00, 0, fit};
  std::vector<std::filesystem::path> activities;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "Activities", ec))
    if (entry.is_regular_file()) activities.push_back(entry.path());
  std::sort(activities.begin(), activities.end());
  uint16_t index = 10;
  for (const auto& path : activities) {
    data.files[index] = SimFile{0x80, 4, index, 0, 0x80, 1'100'000'000u + index, readBytes(path)};
    ++index;
  }
  return true;
}

std::optional<std::vector<uint8_t>> optionalFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  return readBytes(path);
}

// The watch's Wi-Fi set-up answers from the folder's files; each input written is saved beside
// them (replaced whole, so a reader never sees half a file).
bool loadWifiFolder(const std::filesystem::path& folder, SimDeviceData& data) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return false;
  auto wifi = std::make_shared<SimWifiSetup>();
  wifi->SetOutput(optionalFile(folder / "WifiOut.bin"));
  wifi->SetVerified(optionalFile(folder / "WifiVerified.bin"));
  // Requests that are not the Wi-Fi set-up's (the time, new files) keep the watch's own answers.
  data.pipe = [wifi, folder, own = data.pipe](const std::vector<uint8_t>& request) {
    const auto before = wifi->Written();
    auto answer = wifi->Answer(request);
    if (!answer && own) return own(request);
    const auto after = wifi->Written();
    if (after && after != before) {
      const std::filesystem::path part = folder / "WifiIn.bin.part";
      {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(after->data()), std::streamsize(after->size()));
      }
      std::error_code ignored;
      std::filesystem::rename(part, folder / "WifiIn.bin", ignored);
    }
    return answer;
  };
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) path = std::string(runtime) + "/dodoze-antsim.sock";
  else path = "/tmp/dodoze-antsim.sock";
  SimStickForm form = SimStickForm::Direct;
  std::string deviceFit;
  std::string deviceFolder;
  std::string packetFolder;
  std::string wifiFolder;
  const char* usage =
      "usage: antsim [--socket PATH] [--form direct|bridge|tty] [--device FOLDER] [--device-fit FILE]\n"
      "              [--packet-device FOLDER] [--wifi FOLDER]\n"
      "A simulated ANT USB stick with a paired watch, served on a local socket to the service,\n"
      "and with --packet-device a watch in packet-protocol mode (a usbsim device folder).\n"
      "--wifi: the watch's Wi-Fi set-up answers (WifiOut.bin, WifiVerified.bin) and inputs (WifiIn.bin).\n"
      "Reads commands from standard input: plug, unplug, quit.\n";
  if (const auto exitCode = tools::answerHelpOrVersion(argc, argv, "antsim", usage)) return *exitCode;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--socket" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--device" && i + 1 < argc) {
      deviceFolder = argv[++i];
    } else if (arg == "--packet-device" && i + 1 < argc) {
      packetFolder = argv[++i];
    } else if (arg == "--wifi" && i + 1 < argc) {
      wifiFolder = argv[++i];
    } else if (arg == "--device-fit" && i + 1 < argc) {
      deviceFit = argv[++i];
    } else if (arg == "--form" && i + 1 < argc) {
      const std::string name = argv[++i];
      form = name == "bridge" ? SimStickForm::Bridge : name == "tty" ? SimStickForm::Tty : SimStickForm::Direct;
    } else {
      std::cerr << "antsim: unknown option " << arg << "\n" << usage;
      return 2;
    }
  }

  auto backend = std::make_shared<FakeUsbBackend>();
  SimDeviceData demo = DemoDevice();
  if (!deviceFolder.empty() && !loadDeviceFolder(deviceFolder, demo)) {
    std::cerr << "antsim: cannot read the device folder " << deviceFolder << "\n";
    return 2;
  }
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
  if (!wifiFolder.empty() && !loadWifiFolder(wifiFolder, demo)) {
    std::cerr << "antsim: cannot read the Wi-Fi folder " << wifiFolder << "\n";
    return 2;
  }
  auto device = std::make_shared<SimAntfsDevice>(std::move(demo));
  SimStickConfig config;
  config.beaconInterval = std::chrono::milliseconds(20);
  config.pairings.push_back({0x0001, DemoDevice().serialNumber});
  auto stick = std::make_shared<SimStick>(config);
  stick->AddDevice(device);
  std::shared_ptr<usbsim::SimPacketDevice> packetDevice;
  if (!packetFolder.empty()) {
    usbsim::SimPacketDeviceData data;
    std::string error;
    if (!usbsim::LoadPacketDevice(packetFolder, data, &error)) {
      std::cerr << "antsim: " << error << "\n";
      return 2;
    }
    packetDevice = std::make_shared<usbsim::SimPacketDevice>(std::move(data));
    stick->AddDevice(std::make_shared<SimAntfsDevice>(PacketModeWatch(packetDevice)));
  }
  int slot = backend->Plug(stick, form);

  UsbBackendServer server(backend, path);
  if (!server.Start()) {
    std::cerr << "antsim: cannot listen on " << path << "\n";
    return 1;
  }
  std::cout << "antsim: stick " << stick->SerialNumber() << " on " << path << "\n";
  if (packetDevice) std::cout << "antsim: packet-protocol watch " << packetDevice->Data().unitId << "\n";
  std::cout << std::flush;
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
