#include "DemoDevice.h"

#include <atomic>
#include <memory>
#include <random>

namespace antsim {

SimDeviceData DemoDevice() {
  SimDeviceData data;
  std::mt19937 random(245);
  auto bytes = [&](size_t size) {
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(random());
    return out;
  };
  // Paired with the stick at the factory: its passkey is the one the service derives from its
  // unit id with the default values of its settings "ant_passkey_k1" and "ant_passkey_k2".
  constexpr uint64_t k1 = 0x5D1C2B3Au, k2 = 0xA7E4906Fu;
  const uint64_t key = (uint64_t{data.serialNumber} ^ k1) << 32 | (uint64_t{data.serialNumber} ^ k2);
  data.passkey.clear();
  for (int i = 0; i < 8; ++i) data.passkey.push_back(static_cast<uint8_t>(key >> (8 * i)));
  // Three new activities, one already read, the device's settings file.
  data.files[10] = SimFile{0x80, 4, 10, 0, 0x80, 1'000'000'000u, bytes(24'000)};
  data.files[11] = SimFile{0x80, 4, 11, 0, 0x80, 1'000'086'400u, bytes(51'000)};
  data.files[12] = SimFile{0x80, 4, 12, 0, 0x80, 1'000'172'800u, bytes(7'500)};
  data.files[13] = SimFile{0x80, 4, 13, 0, 0x90, 999'913'600u, bytes(3'000)};
  data.files[20] = SimFile{0x80, 2, 1, 0, 0x00, 0, bytes(512)};
  // Files the host creates (to upload settings, courses, check-back files) get new indexes from 100.
  auto nextIndex = std::make_shared<std::atomic<uint16_t>>(100);
  data.pipe = [nextIndex](const std::vector<uint8_t>& request) -> std::optional<std::vector<uint8_t>> {
    if (request.empty()) return std::nullopt;
    if (request[0] == 3) {  // set time, through the command-pipe file
      std::vector<uint8_t> answer(16, 0);
      answer[0] = 2;
      answer[4] = 3;
      return answer;
    }
    if (request[0] == 4) {  // create a file: its new index
      const uint16_t index = (*nextIndex)++;
      std::vector<uint8_t> answer(16, 0);
      answer[0] = 2;
      answer[4] = 4;
      answer[12] = static_cast<uint8_t>(index);
      answer[13] = static_cast<uint8_t>(index >> 8);
      return answer;
    }
    return std::vector<uint8_t>{request[0], 0x00};  // accepted
  };
  return data;
}

}  // namespace antsim
