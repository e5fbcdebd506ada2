#include "SimPacketMode.h"

namespace antsim {

namespace {

constexpr uint16_t kAck = 6;
constexpr uint8_t kApplicationLayer = 20;
constexpr size_t kUsbHeader = 12;

uint16_t le16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }
uint32_t le32(const uint8_t* at) { return uint32_t(le16(at)) | (uint32_t(le16(at + 2)) << 16); }

void appendPacket(std::vector<uint8_t>& out, uint16_t id, const uint8_t* data, size_t size) {
  out.push_back(uint8_t(id));
  out.push_back(uint8_t(id >> 8));
  out.push_back(uint8_t(size));
  out.push_back(uint8_t(size >> 8));
  out.insert(out.end(), data, data + size);
}

// The application packets among the device's USB packets, as ANT packets.
void appendAnswers(std::vector<uint8_t>& out, const std::vector<std::vector<uint8_t>>& usbPackets) {
  for (const std::vector<uint8_t>& packet : usbPackets) {
    if (packet.size() < kUsbHeader || packet[0] != kApplicationLayer) continue;
    const uint32_t size = le32(packet.data() + 8);
    if (packet.size() != kUsbHeader + size || size > 0xFFFF) continue;
    appendPacket(out, le16(packet.data() + 4), packet.data() + kUsbHeader, size);
  }
}

}  // namespace

std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> PacketModePipe(
    std::shared_ptr<usbsim::SimPacketDevice> device) {
  return [device](const std::vector<uint8_t>& request) -> std::optional<std::vector<uint8_t>> {
    std::vector<uint8_t> answer;
    size_t at = 0;
    // The request is padded to whole blocks: a zero id ends it.
    while (at + 4 <= request.size()) {
      const uint16_t id = le16(request.data() + at);
      const uint16_t size = le16(request.data() + at + 2);
      if (id == 0 || at + 4 + size > request.size()) break;
      const std::vector<uint8_t> payload(request.begin() + long(at + 4), request.begin() + long(at + 4 + size));
      at += 4 + size;
      if (id == kAck) continue;
      const uint8_t acknowledged[2] = {uint8_t(id), uint8_t(id >> 8)};
      appendPacket(answer, kAck, acknowledged, 2);
      std::vector<std::vector<uint8_t>> interrupt, bulk;
      device->Receive(usbsim::UsbPacket(kApplicationLayer, id, payload), interrupt, bulk);
      appendAnswers(answer, bulk);
      appendAnswers(answer, device->TakeQueued());
    }
    return answer;
  };
}

SimDeviceData PacketModeWatch(std::shared_ptr<usbsim::SimPacketDevice> device, const std::string& friendlyName) {
  SimDeviceData watch;
  watch.serialNumber = device->Data().unitId;
  watch.manufacturer = 2;
  watch.deviceType = 1;
  watch.friendlyName = friendlyName;
  watch.authenticationType = 0;
  watch.pipe = PacketModePipe(std::move(device));
  return watch;
}

}  // namespace antsim
