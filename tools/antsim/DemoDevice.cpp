#include "DemoDevice.h"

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
  // Three new activities, one already read, the device's settings file.
  data.files[10] = SimFile{0x80, 4, 10, 0, 0x80, 1'000'000'000u, bytes(24'000)};
  data.files[11] = SimFile{0x80, 4, 11, 0, 0x80, 1'000'086'400u, bytes(51'000)};
  data.files[12] = SimFile{0x80, 4, 12, 0, 0x80, 1'000'172'800u, bytes(7'500)};
  data.files[13] = SimFile{0x80, 4, 13, 0, 0x90, 999'913'600u, bytes(3'000)};
  data.files[20] = SimFile{0x80, 2, 1, 0, 0x00, 0, bytes(512)};
  data.pipe = [](const std::vector<uint8_t>& request) -> std::optional<std::vector<uint8_t>> {
    if (request.empty()) return std::nullopt;
    return std::vector<uint8_t>{request[0], 0x00};  // accepted
  };
  return data;
}

}  // namespace antsim
