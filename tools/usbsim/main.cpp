// usbsim: simulated Dodoze devices on USB, served on a local socket to the service and the demo
// (the service's setting "usb_simulated_devices_socket" names it): a device in packet-protocol
// mode (the data of a folder: device.json, files/; uploaded regions are written to its "uploads"
// folder) and, when asked, an MTP music watch (a folder: device.json and its storages' folders,
// which take what the computer writes) and, when asked, a device of other USB ids that only shows
// itself on the bus (one the service does not serve). Standard input takes "unplug", "plug" (every device) and
// "quit". Asked to remount, the packet device (its clock set by the computer first) leaves the
// socket bus and comes back as a mass-storage volume: the folder --remount-volume names is added
// to the mount table --mount-table names, as a mount does.

#include "SimMtpBackend.h"
#include "SimOtherBackend.h"
#include "SimUsbBackend.h"
#include "tools/ToolCommandLine.h"
#include "usb-io/UsbBackendServer.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

using namespace usbsim;

namespace {

// A mount-table line (the kernel's mountinfo form) of a folder mounted as a volume; the
// separators in the path are written as octal escapes, as the kernel does.
std::string mountLine(const std::string& path) {
  std::string escaped;
  for (const char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      char octal[5];
      std::snprintf(octal, sizeof octal, "\\%03o", unsigned(static_cast<unsigned char>(c)));
      escaped += octal;
    } else {
      escaped += c;
    }
  }
  return "100 1 0:0 / " + escaped + " rw,relatime shared:1 - vfat none rw\n";
}

// Leaves the bus and mounts the volume when the device asks, off the backend's lock.
class Remounter {
 public:
  Remounter(std::shared_ptr<SimUsbBackend> backend, std::shared_ptr<SimPacketDevice> device, std::string table,
            std::string volume)
      : mBackend(std::move(backend)), mDevice(std::move(device)), mTable(std::move(table)), mVolume(std::move(volume)) {
    mDevice->OnRemount([this] {
      std::lock_guard lock(mMutex);
      mAsked = true;
      mCond.notify_all();
    });
    mThread = std::thread([this] { Run(); });
  }
  ~Remounter() {
    mDevice->OnRemount(nullptr);
    {
      std::lock_guard lock(mMutex);
      mStopping = true;
    }
    mCond.notify_all();
    mThread.join();
  }

 private:
  void Run() {
    std::unique_lock lock(mMutex);
    for (;;) {
      mCond.wait(lock, [this] { return mAsked || mStopping; });
      if (mStopping) return;
      mAsked = false;
      lock.unlock();
      mBackend->Unplug();
      const std::optional<uint32_t> clock = mDevice->Clock();
      if (!mTable.empty() && !mVolume.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(mVolume, ec);
        std::ofstream(mTable, std::ios::app)
            << mountLine(std::filesystem::absolute(mVolume, ec).lexically_normal().string());
      }
      std::cout << "usbsim: remounted (clock " << (clock ? std::to_string(*clock) : std::string("not set")) << ")"
                << (mVolume.empty() ? std::string() : " as the volume " + mVolume) << "\n"
                << std::flush;
      lock.lock();
    }
  }

  std::shared_ptr<SimUsbBackend> mBackend;
  std::shared_ptr<SimPacketDevice> mDevice;
  std::string mTable, mVolume;
  std::mutex mMutex;
  std::condition_variable mCond;
  bool mAsked = false, mStopping = false;
  std::thread mThread;
};

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) path = std::string(runtime) + "/dodoze-usbsim.sock";
  else path = "/tmp/dodoze-usbsim.sock";
  std::string folder, mtpFolder, mountTable, remountVolume, otherIds;
  const char* usage =
      "usage: usbsim [--socket PATH] [--packet-device FOLDER] [--mtp-device FOLDER]\n"
      "              [--mount-table PATH --remount-volume FOLDER] [--other-device VVVV:PPPP]\n"
      "Simulated Dodoze devices on USB, served on a local socket to the service: a device in\n"
      "packet-protocol mode and, with --mtp-device, an MTP music watch (alone when no packet\n"
      "device is named), and with --other-device a device of those USB ids that only shows\n"
      "itself on the bus. Reads commands from standard input: plug, unplug, quit. Asked to\n"
      "remount, the packet device leaves and its volume folder is added to the mount table.\n";
  if (const auto exitCode = tools::answerHelpOrVersion(argc, argv, "usbsim", usage)) return *exitCode;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--socket" && i + 1 < argc) {
      path = argv[++i];
    } else if (arg == "--packet-device" && i + 1 < argc) {
      folder = argv[++i];
    } else if (arg == "--mtp-device" && i + 1 < argc) {
      mtpFolder = argv[++i];
    } else if (arg == "--mount-table" && i + 1 < argc) {
      mountTable = argv[++i];
    } else if (arg == "--remount-volume" && i + 1 < argc) {
      remountVolume = argv[++i];
    } else if (arg == "--other-device" && i + 1 < argc) {
      otherIds = argv[++i];
    } else {
      std::cerr << "usbsim: unknown option " << arg << "\n" << usage;
      return 2;
    }
  }
  std::vector<std::shared_ptr<UsbBackend>> backends;
  std::shared_ptr<SimUsbBackend> packetBackend;
  std::shared_ptr<SimMtpBackend> mtpBackend;
  std::shared_ptr<SimOtherBackend> otherBackend;
  std::unique_ptr<Remounter> remounter;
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
    remounter = std::make_unique<Remounter>(packetBackend, device, mountTable, remountVolume);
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
  if (!otherIds.empty()) {
    SimOtherDeviceConfig config;
    if (!ParseUsbIds(otherIds, config.vendorId, config.productId)) {
      std::cerr << "usbsim: --other-device takes the vendor and product ids as VVVV:PPPP\n" << usage;
      return 2;
    }
    config.product = "USB device " + otherIds;
    config.serial = "0000" + otherIds.substr(5, 4);
    otherBackend = std::make_shared<SimOtherBackend>(config);
    backends.push_back(otherBackend);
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
  if (otherBackend) std::cout << "usbsim: USB device " << otherIds << " on port " << otherBackend->PortPath() << "\n";
  std::cout << std::flush;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command == "quit") break;
    if (command == "unplug") {
      if (packetBackend) packetBackend->Unplug();
      if (mtpBackend) mtpBackend->Unplug();
      if (otherBackend) otherBackend->Unplug();
    } else if (command == "plug") {
      if (packetBackend) packetBackend->Plug();
      if (mtpBackend) mtpBackend->Plug();
      if (otherBackend) otherBackend->Plug();
    }
  }
  return 0;
}
