// The usbsim program as the service and the demo meet it: started with a device folder, reached
// over its socket, unplugged and plugged from its standard input, remounted as a volume.

#include "IOA/IOA_Channel.h"
#include "IOU/IOU_UsbLink.h"
#include "usb-io/SocketUsbBackend.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

class UsbsimProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    folder = fs::path(tmp && *tmp ? tmp : "/tmp") / ("usbsim-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "device" / "files");
    std::ofstream(folder / "device" / "device.json") << R"({"unitId": 1234567, "productId": 484, "softwareVersion": 300,
              "descriptions": ["Forelan 305 Software Version 3.00"], "protocols": "L001 A010 A600 D600"})";
    std::ofstream(folder / "device" / "files" / "hello.txt") << "hello";
    socket = (folder / "usbsim.sock").string();
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      const std::string device = (folder / "device").string();
      const std::string table = (folder / "mountinfo").string();
      const std::string volume = (folder / "volume").string();
      std::vector<std::string> args = {"usbsim", "--socket",         socket, "--packet-device", device, "--mount-table",
                                       table,    "--remount-volume", volume};
      for (const std::string& arg : ExtraArgs()) args.push_back(arg);
      std::vector<char*> argv;
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(USBSIM_PROGRAM, argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    commands = in[1];
    output = out[0];
    // The program says where it listens once it does.
    char line[256] = {};
    pollfd pfd{output, POLLIN, 0};
    ASSERT_GT(::poll(&pfd, 1, 10000), 0);
    ASSERT_GT(::read(output, line, sizeof line - 1), 0);
    greeting = line;
    ASSERT_NE(greeting.find("usbsim: packet device 1234567 on port 1-4"), std::string::npos) << line;
    client = std::make_shared<SocketUsbBackend>(socket);
  }
  virtual std::vector<std::string> ExtraArgs() const { return {}; }
  void TearDown() override {
    iou::SetUsbConfig({});
    client.reset();
    Command("quit");
    ::close(commands);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(output);
    fs::remove_all(folder);
  }
  // The next line the program prints, within the time.
  std::string Line(int timeoutMs = 10000) {
    std::string line;
    char c = 0;
    pollfd pfd{output, POLLIN, 0};
    while (::poll(&pfd, 1, timeoutMs) > 0 && ::read(output, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  void Command(const std::string& text) {
    const std::string line = text + "\n";
    ASSERT_EQ(::write(commands, line.data(), line.size()), ssize_t(line.size()));
  }

  fs::path folder;
  std::string socket;
  std::string greeting;  // what the program said when it listened
  pid_t pid = -1;
  int commands = -1, output = -1;
  std::shared_ptr<SocketUsbBackend> client;
};

TEST_F(UsbsimProgram, ServesTheFolderDeviceAndItsPlugEvents) {
  auto monitor = client->MonitorHotplug();
  ASSERT_TRUE(monitor);
  ASSERT_EQ(client->ListDevices().size(), 1u);

  iou::SetUsbConfig({0x2AD4, client});
  thr::CancelRequestedFunctor_t cancel;
  {
    iou::UsbLink_t link(cancel, "1-4");
    EXPECT_EQ(link.UnitId(), 1234567u);
    ioa::Channel_t channel(link);
    EXPECT_EQ(channel.ProductData().SoftwareVersion(), 300);
    const std::wstring local = (folder / "hello.txt").wstring();
    channel.QftpRead({0, 0, L"hello.txt"}, local);
    std::ifstream in(folder / "hello.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello");
    std::vector<uint8_t> image(3000, 0x5A);
    bin::stringstream stream(image);
    ioa::TransferProgress_t progress;
    channel.SetRegion(2, uint32_t(image.size()), stream, progress);
  }
  // Uploaded regions land in the folder's "uploads".
  EXPECT_EQ(fs::file_size(folder / "device" / "uploads" / "region-2.bin"), 3000u);

  Command("unplug");
  pollfd pfd{monitor->Fd(), POLLIN, 0};
  ASSERT_GT(::poll(&pfd, 1, 10000), 0);
  auto events = monitor->Receive();
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(events[0].attached);
  EXPECT_EQ(events[0].device.portPath, "1-4");
  Command("plug");
  EXPECT_TRUE(WaitForPortPath(*client, "1-4", 10000));
}

TEST_F(UsbsimProgram, RemountSetsTheClockFirstAndEndsAsAVolume) {
  ASSERT_EQ(client->ListDevices().size(), 1u);
  iou::SetUsbConfig({0x2AD4, client});
  thr::CancelRequestedFunctor_t cancel;
  {
    iou::UsbLink_t link(cancel, "1-4");
    ioa::Channel_t channel(link);
    // A clock in device seconds, the zone's offset 0, no daylight saving.
    channel.SendIopCommand(6724, {0x40, 0xB6, 0x4E, 0x41, 0, 0, 0, 0, 0});
    channel.SendIopCommand(1071, {});
  }
  EXPECT_EQ(Line(), "usbsim: remounted (clock 1095677504) as the volume " + (folder / "volume").string());
  // Gone from the bus, and a volume in the mount table.
  EXPECT_TRUE(client->ListDevices().empty());
  std::ifstream table(folder / "mountinfo");
  const std::string text(std::istreambuf_iterator<char>(table), {});
  EXPECT_NE(text.find(" / " + (folder / "volume").string() + " rw"), std::string::npos) << text;
  EXPECT_TRUE(fs::is_directory(folder / "volume"));
}

// A device of other USB ids (here those of a device the service does not serve) beside the
// packet-protocol one: listed with its ids on a port of its own, nothing to open, and it leaves and
// comes back with the others.
class UsbsimProgramWithOtherDevice : public UsbsimProgram {
 protected:
  std::vector<std::string> ExtraArgs() const override { return {"--other-device", "2ad4:0d01"}; }
};

TEST_F(UsbsimProgramWithOtherDevice, ListsTheOtherDeviceByItsIdsAndPlugsItWithTheOthers) {
  EXPECT_NE(greeting.find("usbsim: USB device 2ad4:0d01 on port 1-6"), std::string::npos) << greeting;
  auto monitor = client->MonitorHotplug();
  ASSERT_TRUE(monitor);
  const auto other = [&]() -> std::optional<UsbDeviceRecord> {
    for (const UsbDeviceRecord& record : client->ListDevices())
      if (record.portPath == "1-6") return record;
    return std::nullopt;
  };
  ASSERT_EQ(client->ListDevices().size(), 2u);
  const std::optional<UsbDeviceRecord> record = other();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->vendorId, 0x2AD4);
  EXPECT_EQ(record->productId, 0x0D01);
  std::unique_ptr<UsbDeviceIo> io;
  EXPECT_NE(client->OpenAsync(*record, io), 0);
  EXPECT_FALSE(io);

  Command("unplug");
  bool otherLeft = false;
  pollfd pfd{monitor->Fd(), POLLIN, 0};
  while (!otherLeft && ::poll(&pfd, 1, 10000) > 0)
    for (const UsbHotplugEvent& event : monitor->Receive())
      if (!event.attached && event.device.portPath == "1-6") otherLeft = true;
  EXPECT_TRUE(otherLeft);
  EXPECT_FALSE(other());
  Command("plug");
  EXPECT_TRUE(WaitForPortPath(*client, "1-6", 10000));
}

}  // namespace
