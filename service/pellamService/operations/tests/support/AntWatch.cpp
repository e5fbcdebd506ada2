#include "service/pellamService/operations/tests/support/AntWatch.h"

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/AntFSDeviceAgent.h"
#include "SimAntfsDevice.h"
#include "SimStick.h"

#include <gtest/gtest.h>

namespace devicefiles {

namespace {
const std::vector<uint8_t> kPasskey = {9, 8, 7, 6, 5, 4, 3, 2};
}

AntWatch::AntWatch(std::map<uint16_t, antsim::SimFile> files, decltype(antsim::SimDeviceData::pipe) pipe) {
  antsim::SimDeviceData data;
  data.pipe = std::move(pipe);
  data.serialNumber = kUnitID;
  data.passkey = kPasskey;
  data.files = std::move(files);
  antsim::SimStickConfig config;
  config.pairings.push_back({1, kUnitID});
  mStick = std::make_shared<antsim::SimStick>(config);
  mStick->AddDevice(std::make_shared<antsim::SimAntfsDevice>(std::move(data)));
  mBackend->Plug(mStick, antsim::SimStickForm::Direct);
  AntManagerConfig managerConfig;
  auto backend = mBackend;
  managerConfig.makeBackend = [backend] { return std::shared_ptr<UsbBackend>(backend); };
  mManager = std::make_shared<AntManager>(managerConfig);
  EXPECT_TRUE(ant_passkeys::savePasskey(
      QByteArray(reinterpret_cast<const char*>(kPasskey.data()), qsizetype(kPasskey.size())), kUnitID));
}

AntWatch::~AntWatch() { mManager.reset(); }

antsim::SimFile AntWatch::file(uint16_t index, const QByteArray& bytes) {
  antsim::SimFile file;
  file.subType = 4;
  file.number = index;
  file.date = 1'000'000'000u;
  file.data.assign(bytes.begin(), bytes.end());
  return file;
}

MountPointPtr AntWatch::mountPoint() const {
  return std::make_shared<ANTFSMountPoint>(kUnitID, 1, 1, QStringLiteral("Forelan 245"));
}

DeviceAgentSource AntWatch::agents() const {
  const std::shared_ptr<AntManager> manager = mManager;
  return [manager](const MountPointPtr& mountPoint) -> DeviceAgentPtr {
    auto ant = std::dynamic_pointer_cast<ANTFSMountPoint>(mountPoint);
    return ant ? std::make_shared<AntFSDeviceAgent>(ant, manager) : nullptr;
  };
}

}  // namespace devicefiles
