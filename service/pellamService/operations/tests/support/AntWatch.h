#pragma once
// A watch paired over ANT-FS for the device file operations' tests: the simulated stick (in
// process) with one simulated watch in range, its passkey stored, the ANT manager over the stick
// and the real ANT-FS agent for the watch's mount point.
//
//   devicefiles::AntWatch watch({{10, devicefiles::AntWatch::file(10, bytes)}});
//   services.agents = watch.agents();
//   auto device = devicefiles::valueDevice(watch.mountPoint());

#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "FakeUsbBackend.h"

#include <map>
#include <memory>

namespace devicefiles {

class AntWatch {
 public:
  static constexpr uint32_t kUnitID = 3'900'123'456u;

  // The watch holds these files (by index), besides its directory, and answers its command pipe
  // through `pipe` (none: it refuses every request).
  explicit AntWatch(std::map<uint16_t, antsim::SimFile> files, decltype(antsim::SimDeviceData::pipe) pipe = {});
  ~AntWatch();
  AntWatch(const AntWatch&) = delete;
  AntWatch& operator=(const AntWatch&) = delete;

  // A readable activity file of these bytes at the index.
  static antsim::SimFile file(uint16_t index, const QByteArray& bytes);

  MountPointPtr mountPoint() const;
  DeviceAgentSource agents() const;
  const std::shared_ptr<AntManager>& manager() const { return mManager; }

 private:
  std::shared_ptr<antsim::FakeUsbBackend> mBackend = std::make_shared<antsim::FakeUsbBackend>();
  std::shared_ptr<antsim::SimStick> mStick;
  std::shared_ptr<AntManager> mManager;
};

}  // namespace devicefiles
