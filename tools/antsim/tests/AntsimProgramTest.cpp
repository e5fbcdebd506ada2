// The antsim program: it serves its simulated stick on the socket it is given, a session runs
// through it, and "unplug" and "plug" take the stick away and bring it back.

#include "software/ANTFS/ANTFSHost.h"
#include "usb-io/SocketUsbBackend.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

class AntsimProcess {
 public:
  explicit AntsimProcess(const std::string& socket) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    const std::string program = std::string(ANTSIM_PROGRAM);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--socket"),
                    const_cast<char*>(socket.c_str()), nullptr};
    if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv, environ) != 0) mPid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[0]);
    mInput = pipeFds[1];
  }
  ~AntsimProcess() {
    Send("quit");
    ::close(mInput);
    int status = 0;
    if (mPid > 0) ::waitpid(mPid, &status, 0);
  }
  void Send(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(mInput, line.data(), line.size()) < 0) perror("antsim input");
  }
  bool Running() const { return mPid > 0; }

 private:
  pid_t mPid = -1;
  int mInput = -1;
};

uint32_t await(ANTFSHost& host) {
  for (int i = 0; i < 300; ++i)
    if (const uint32_t response = host.WaitForResponse(100)) return response;
  return 0;
}

}  // namespace

TEST(AntsimProgram, ServesAStickWithAWatchOnItsSocket) {
  const std::string socket = ::testing::TempDir() + "antsim-program-" + std::to_string(::getpid()) + ".sock";
  AntsimProcess antsim(socket);
  ASSERT_TRUE(antsim.Running());
  auto backend = std::make_shared<SocketUsbBackend>(socket);
  std::vector<UsbDeviceRecord> devices;
  for (int i = 0; i < 5000 && devices.empty(); ++i) {
    devices = backend->ListDevices();
    if (devices.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].vendorId, kAntVendorId);

  ANTFSHost host(backend);
  ASSERT_TRUE(host.Init());
  ASSERT_EQ(await(host), antfs::kOpenPass);
  ASSERT_EQ(host.SearchForDevice(50, 255, 0, false), antfs::kRequestAccepted);
  EXPECT_EQ(await(host), antfs::kConnectPass);
  uint16_t value = 0;
  uint32_t id = 0;
  ASSERT_TRUE(host.getFactorySavedPairingInfo(0, &value, &id));
  ANTFS_DEVICE_PARAMETERS found;
  ASSERT_TRUE(host.Channel().GetFoundDeviceParameters(&found, nullptr, nullptr));
  EXPECT_EQ(id, found.ulDeviceID);  // the stick was paired with this watch at the factory

  // Unplugged, the host keeps trying to open a stick; plugged again, it is open once more.
  antsim.Send("unplug");
  bool retrying = false;
  for (int i = 0; i < 5000 && !retrying; ++i) {
    retrying = host.GetStatus() == AntfsHostStatus::Opening;
    if (!retrying) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(retrying);
  antsim.Send("plug");
  uint32_t response = await(host);
  while (response == antfs::kCancelDone) response = await(host);
  EXPECT_EQ(response, antfs::kOpenPass);
}
