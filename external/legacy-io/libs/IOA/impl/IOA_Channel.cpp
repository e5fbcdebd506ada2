#include "IOA/IOA_Channel.h"

#include "GLO/GLO_Assert.h"

namespace ioa {

win::Duration_t Channel_t::mPcpTimeout = 1000;

Channel_t::Channel_t(iol::Link_t& link) : mLink(link) {
  SendPacket(iol::Packet_t(eProductRqst));
  GetPacket(mProductData);
  try {
    mLink.GetPacket(mProtocols, mPcpTimeout);
  } catch (const glo::Timeout_t&) {
    // The device reports no protocol array.
  }
  if (mProtocols.empty()) SynthesizeMissingPcp(mProductData, mProtocols);
  else AppendMissingProtocols(mProductData, mProtocols);
  if (mProtocols.empty()) throw InvalidProtocolInformation_t(__FILE__, __LINE__);
  try {
    mLink.GetPacket(mProductDataExt, mPcpTimeout);
  } catch (const glo::Timeout_t&) {}
  CmndAsyncOff();
}

Channel_t::~Channel_t() = default;

void Channel_t::GetPacket(iol::Packet_t& packet) { mLink.GetPacket(packet, mLink.Timeout()); }

void Channel_t::SendPacket(const iol::Packet_t& packet) { mLink.SendPacket(packet, mLink.Timeout()); }

uint32_t Channel_t::GetUnitID() {
  SendCommand(eTransferUnitId);
  UnitIdPacket_t unit;
  GetPacket(unit);
  return unit.Value();
}

void Channel_t::GetProductInventory(ProductInventory_t& inventory) {
  SendCommand(eTransferProductInventory);
  GetPacket(inventory);
}

void Channel_t::SendIopCommand(uint16_t command, std::vector<uint8_t> bytes) {
  SendPacket(IopCommandPacket_t(command, std::move(bytes)));
}

void Channel_t::SendCommand(uint16_t command) { SendPacket(CommandPacket_t(command)); }

uint16_t Channel_t::GetXferCmplt(uint16_t command) {
  XferCmpltPacket_t complete;
  GetPacket(complete);
  if (complete.Value() != command) throw Exception_t(__FILE__, __LINE__);
  return command;
}

void Channel_t::SendTransferComplete(uint16_t command) { SendPacket(XferCmpltPacket_t(command)); }

void Channel_t::CmndAsyncOff() { SendPacket(DataRqst_t()); }

std::wstring Channel_t::GetUnitName() {
  SendPacket(iol::Packet_t(eUnitNameRqst));
  UnitNamePacket_t name;
  GetPacket(name);
  return name.Name();
}

void Channel_t::SetUnitName(const std::wstring& name) { SendPacket(UnitNamePacket_t(name)); }

std::wstring Channel_t::DisplayName(const std::wstring& suffix) {
  std::wstring name;
  if (mProtocols.SupportsNaming()) {
    try {
      name = GetUnitName();
    } catch (...) {
      name.clear();
    }
  }
  if (!name.empty()) return name;
  name = mProductData.DisplayName();
  if (!suffix.empty()) name += L" (" + suffix + L")";
  return name;
}

ProductDataExt_t Channel_t::RequestProductDataExt() {
  SendPacket(iol::Packet_t(eProductRqst));
  ProductDataExt_t extended;
  try {
    mLink.GetPacket(extended, 1000);
  } catch (const glo::Timeout_t&) {
    return ProductDataExt_t();
  }
  return extended;
}

void Channel_t::SendKeepAlive() { SendCommand(eKeepAlive); }

uint32_t Channel_t::GetDeviceDisconnectTimeout() {
  SendCommand(eTransferDisconnectTimeout);
  DeviceDisconnectTimeout_t timeout;
  GetPacket(timeout);
  return timeout.Value();
}

void Channel_t::GetInitFixData(InitFixData_t& data) {
  SendCommand(eTransferInitFix);
  GetPacket(data);
}

void Channel_t::DelayForUnit() { thr::Delay(200, mLink.CancelRequest()); }

TimeData_t Channel_t::GetTimeData() {
  SendCommand(eTransferTime);
  TimeData_t time;
  GetPacket(time);
  return time;
}

void Channel_t::SetTimeData(const TimeData_t& data) {
  SendPacket(data);
  SendPacket(TimeSetPacket_t(0));
}

PvtData_t Channel_t::GetPvt() {
  PvtData_t pvt(mProductData.ProductId(), mProductData.SoftwareVersion());
  GetPacket(pvt);
  return pvt;
}

void Channel_t::GetAlmanac(Almanac_t& almanac) {
  try {
    AlmanacEntry_t entry(mProtocols);
    SendCommand(eTransferAlmanac);
    RecordsPacket_t records;
    GetPacket(records);
    const uint16_t count = records.Value();
    if (count > 32) throw Exception_t(__FILE__, __LINE__);
    for (uint16_t i = 0; i < count; ++i) {
      GetPacket(entry);
      const bool carriesSatellite = entry.mHasSatellite;
      if (!carriesSatellite) entry.mSatellite = uint8_t(i);
      const int slot = carriesSatellite ? int(int8_t(entry.mSatellite)) : int(i);
      // A slot beyond the table is bad device data, refused like any bad record.
      if (slot < 0 || slot > 31) throw iol::BadFrame_t(__FILE__, __LINE__, entry.ProduceFrame());
      almanac[size_t(slot)] = entry;
    }
    GetXferCmplt(eTransferAlmanac);
  } catch (const glo::Terminate_t&) {
    mLink.CancelRequest().Clear();
    SendCommand(eAbortTransfer);
    throw;
  }
}

void Channel_t::SendAlmanac(const Almanac_t& almanac) {
  SendPacket(RecordsPacket_t(32));
  for (size_t slot = 0; slot < 32; ++slot) SendPacket(almanac[slot]);
  SendTransferComplete(eTransferAlmanac);
}

void Channel_t::SetRegion(uint16_t region, uint32_t size, bin::istream& stream, TransferProgress_t& progress) {
  FileSender_t(mLink).Send(region, size, stream, progress);
}

glo::Optional_t<uint64_t> Channel_t::GetRgnSize(uint16_t region) {
  if (region > 255) throw glo::OutOfRange_t(__FILE__, __LINE__);
  SendPacket(RgnSizeRqst_t(uint8_t(region)));
  RgnSize_t size;
  GetPacket(size);
  if (size.Size() > 0) return size.Size();
  return {};
}

uint32_t Channel_t::GetRgnChecksum(uint16_t region, uint32_t length, TransferProgress_t& progress) {
  SendPacket(RgnChecksumRqst_t(region, 1000, length));
  progress.Total(length);
  for (;;) {
    const iol::Frame_t frame = mLink.GetFrameWithTimeout(mLink.Timeout());
    if (frame.Id() == eRgnProgress) {
      RgnProgressPacket_t step;
      step.AcceptFrame(frame);
      progress.Completed(uint32_t(std::min<uint64_t>(step.Done(), 0xFFFFFFFFu)));
    } else if (frame.Id() == eRgnChecksum) {
      RgnChecksum_t checksum;
      checksum.AcceptFrame(frame);
      return checksum.mChecksum;
    }
  }
}

void Channel_t::GetQmapRgnInfo(QmapRgnInfo_t& info) {
  SendCommand(eQmapRgnInfo);
  GetPacket(info);
}

void Channel_t::QftpRead(const QftpFileSpec_t& spec, const std::wstring& localPath) {
  Qftp_t(mLink).Receive(spec, localPath);
}

void Channel_t::QftpWrite(const QftpFileSpec_t& spec, const std::wstring& localPath) {
  Qftp_t(mLink).Send(spec, localPath);
}

void Channel_t::QftpServer(const std::wstring& folder) { Qftp_t(mLink).Serve(folder); }

}  // namespace ioa
