#pragma once
// A watch in packet-protocol mode: it speaks the maker's packet protocol inside ANT-FS manual
// transfers instead of ANT-FS files. Each manual transfer carries packets (u16 id, u16 data size,
// data, little-endian) one after another; the watch acknowledges each packet it takes (an
// acknowledgement, id 6, naming the packet's id, first in its answer) and answers with the packets
// of its device model, which is usbsim's packet device: the same product data, capabilities,
// region uploads and fitness records as on USB. Its answers are padded to whole 8-byte blocks.

#include "SimAntfsDevice.h"
#include "SimPacketDevice.h"

#include <memory>

namespace antsim {

// The command pipe of a watch in packet-protocol mode over the device.
std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> PacketModePipe(
    std::shared_ptr<usbsim::SimPacketDevice> device);

// A watch of manufacturer 2 with the device's unit id as its ANT device id, answering through its
// manual transfers (pass-through authentication: no passkey asked).
SimDeviceData PacketModeWatch(std::shared_ptr<usbsim::SimPacketDevice> device,
                              const std::string& friendlyName = "Forelan 405");

}  // namespace antsim
