// The device's own records behind SimMtpDevice: its objects, the container it is sending and the
// transaction under way. Shared by the files that make up the device.
#pragma once

#include "SimMtpDevice.h"
#include "mtp-io/PtpData.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace usbsim {

struct SimMtpDevice::Object {
  uint32_t handle = 0;
  uint32_t storage = 0;
  uint32_t parent = 0;  // 0 at the root
  std::string name;
  bool folder = false;
  uint16_t format = ptp::format::Undefined;
  uint64_t size = 0;
  int64_t modified = 0;
  SimTrackTags tags;
  bool hidden = false;
  bool complete = true;  // false: announced, its data not yet here
};

// One container the device sends: its header (and small payload), then file bytes.
struct SimMtpDevice::Outgoing {
  std::vector<uint8_t> head;
  std::ifstream file;
  uint64_t fileBytes = 0;
  uint64_t sent = 0;
  uint64_t total() const { return head.size() + fileBytes; }
};

// The transaction whose command came and whose data phase (when it has one) is under way.
struct SimMtpDevice::Transaction {
  uint16_t code = 0;
  uint32_t id = 0;
  std::vector<uint32_t> parameters;
  // The data container being read.
  bool inData = false;
  uint64_t dataLength = 0;  // its payload
  uint64_t dataReceived = 0;
  std::vector<uint8_t> data;
  bool tooLarge = false;
  // SendObject: the file the data goes to.
  std::ofstream file;
  std::filesystem::path partPath;
};

}  // namespace usbsim
