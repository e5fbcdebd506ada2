// Feeds bytes to the packet protocol's readers: as a received USB buffer (the 12-byte header),
// as the payload of every record the computer reads, as a protocol array with the capability
// questions and the candidate synthesis, and as a region package file. A reader may refuse the
// bytes with the layer's exceptions; it must never crash or read past them.

#include "ANT/ANT_IoLink.h"
#include "IOA/IOA_Channel.h"
#include "IOU/IOU_RgnPkgSender.h"
#include "SimUsbBackend.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>

namespace {

template <typename Record>
void accept(Record&& record, uint16_t id, const std::vector<uint8_t>& payload) {
  try {
    record.AcceptFrame(iol::Frame_t(id, payload));
  } catch (const glo::Exception_t&) {}
}

void records(const std::vector<uint8_t>& payload, const ioa::Protocols_t& protocols) {
  accept(ioa::ProductData_t(), ioa::eProductData, payload);
  accept(ioa::ProductDataExt_t(), ioa::eProductDataExt, payload);
  accept(ioa::ProductInventory_t(), ioa::eProductInventory, payload);
  accept(ioa::UnitAVDInfo_t(), ioa::eUnitId, payload);
  accept(ioa::UnitIdPacket_t(), ioa::eUnitId, payload);
  accept(ioa::UnitNamePacket_t(), ioa::eUnitName, payload);
  accept(ioa::DeviceDisconnectTimeout_t(), ioa::eDeviceDisconnectTimeout, payload);
  accept(ioa::DataRqst_t(), ioa::eDataRqst, payload);
  accept(ioa::Ack_t(), ioa::eAck, payload);
  accept(ioa::TimeData_t(), ioa::eDateTime, payload);
  accept(ioa::XferCmpltPacket_t(), ioa::eXferCmplt, payload);
  accept(ioa::RecordsPacket_t(), ioa::eRecords, payload);
  accept(ioa::InitFixData_t(), ioa::InitFixData_t::mcId, payload);
  accept(ioa::QmapRgnInfo_t(), ioa::QmapRgnInfo_t::mcId, payload);
  accept(ioa::RgnStatus_t(), ioa::eRgnStatus, payload);
  accept(ioa::RgnSize_t(), ioa::eRgnSize, payload);
  accept(ioa::RgnProgressPacket_t(), ioa::eRgnProgress, payload);
  accept(ioa::RgnChecksum_t(), ioa::eRgnChecksum, payload);
  accept(ioa::RgnChecksumRqst_t(), ioa::eRgnChecksumRqst, payload);
  accept(ioa::RgnData_t(), ioa::eRgnData, payload);
  accept(ioa::QftpRequest_t(), ioa::eQftpRequest, payload);
  accept(ioa::QftpData_t(), ioa::eQftpData, payload);
  accept(ioa::QftpAccept_t(), ioa::eQftpAccept, payload);
  accept(ioa::QftpError_t(), ioa::eQftpError, payload);
  for (uint16_t product : {uint16_t(111), uint16_t(500)}) {
    ioa::PvtData_t pvt(product, 200);
    accept(pvt, ioa::ePvt, payload);
    try {
      (void)pvt.Position();
      (void)pvt.Alt();
      (void)pvt.Time();
    } catch (const glo::Exception_t&) {}
  }
  try {
    ioa::AlmanacEntry_t entry(protocols);
    accept(entry, ioa::eAlmanacEntry, payload);
  } catch (const glo::Exception_t&) {}
}

void capabilities(const ioa::Protocols_t& protocols) {
  using Query = bool (ioa::Protocols_t::*)() const;
  for (Query query : {&ioa::Protocols_t::SupportsWaypointTransfer, &ioa::Protocols_t::SupportsRouteTransfer,
                      &ioa::Protocols_t::SupportsTrackTransfer, &ioa::Protocols_t::SupportsProductInventory,
                      &ioa::Protocols_t::SupportsFitnessHistoryTransfer, &ioa::Protocols_t::SupportsWorkoutTransfer,
                      &ioa::Protocols_t::SupportsFitnessCourseSend, &ioa::Protocols_t::SupportsAVDInfo}) {
    try {
      (void)(protocols.*query)();
    } catch (const glo::Exception_t&) {}
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);

  // The USB framing of a received buffer.
  if (const auto packet = iou::MakeUsbPacket(bytes))
    if (packet->data + packet->size > bytes.data() + bytes.size()) __builtin_trap();

  // The protocol array, its questions and the synthesis of a missing or incomplete one.
  ioa::Protocols_t protocols;
  accept(protocols, ioa::eProtocolArray, bytes);
  capabilities(protocols);
  const uint16_t product = size >= 2 ? uint16_t(data[0] | data[1] << 8) : 0;
  const ioa::ProductData_t identity(product, int16_t(size >= 4 ? data[2] | data[3] << 8 : 0));
  ioa::Protocols_t appended = protocols;
  ioa::AppendMissingProtocols(identity, appended);
  ioa::Protocols_t synthesized;
  ioa::SynthesizeMissingPcp(identity, synthesized);

  // Every record the computer reads.
  records(bytes, protocols);

  // The region package: read up to its first region, whose upload finds no device here. The file
  // is removed at exit.
  struct PackageFile {
    std::string path = "/tmp/packet_frames_fuzz_" + std::to_string(::getpid()) + ".rgn";
    ~PackageFile() { ::unlink(path.c_str()); }
  };
  static const PackageFile package;
  const std::string& path = package.path;
  static const bool configured = [] {
    auto device = std::make_shared<usbsim::SimPacketDevice>(usbsim::SimPacketDeviceData{});
    auto backend = std::make_shared<usbsim::SimUsbBackend>(device);
    backend->Unplug();
    iou::SetUsbConfig({0x2AD4, backend});
    return true;
  }();
  (void)configured;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  thr::CancelRequestedFunctor_t cancel;
  thr::PhasedProgress_t<thr::TransferPhase_t> progress;
  iou::RgnPkgSender_t sender("1-4");
  sender.SetSleep([](uint32_t) {});
  bin::ifstream file(std::wstring(path.begin(), path.end()));
  try {
    sender.SendRegions(file, progress, cancel);
  } catch (const glo::Exception_t&) {}
  return 0;
}
