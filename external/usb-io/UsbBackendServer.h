#pragma once
// Serves a USB backend (the simulated sticks and devices) on a local socket, one thread per
// connection (and, for the asynchronous transfers of an open device, one more that runs the
// device's events). A device opened on a connection is closed when that connection ends, as the
// system closes the devices of a program that ended without closing them (one that was killed):
// the interfaces it held are free for the next program.

#include "usb-io/UsbBackend.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UsbBackendServer {
 public:
  UsbBackendServer(std::shared_ptr<UsbBackend> backend, std::string path);
  ~UsbBackendServer();
  // False when the socket cannot be made.
  bool Start();
  const std::string& Path() const { return mPath; }

 private:
  void Accept();
  void Serve(int fd);
  void ServeEvents(int fd, uint32_t id);
  void ServeHotplug(int fd);
  // The answer to one request; the id of a device it opened is added to `opened`.
  std::vector<uint8_t> Answer(const std::vector<uint8_t>& request, std::vector<uint32_t>& opened);
  // Closes the device of that id (its transfers cancelled); nothing for one closed already.
  void Close(uint32_t id);
  std::shared_ptr<UsbDeviceIo> Device(uint32_t id);

  std::shared_ptr<UsbBackend> mBackend;
  std::string mPath;
  int mListen = -1;
  std::atomic<bool> mStop{false};
  std::thread mAcceptor;
  std::mutex mMutex;
  std::vector<std::thread> mClients;
  std::vector<int> mClientFds;
  std::map<uint32_t, std::shared_ptr<UsbDeviceIo>> mDevices;
  uint32_t mNextId = 1;
};
