#pragma once
// The application channel of the packet protocol over one link (USB or ANT): its constructor
// opens the session with the device (product data, protocol array, extended product data,
// asynchronous messages off); its requests are the device's identity, inventory, commands, date
// and time, position, almanac, the region upload (FileSender_t) and the Qftp file transfer
// (Qftp_t). A channel is used by one thread; it owns no link and sends nothing when destroyed.

#include "IOA/IOA_Protocols.h"
#include "IOA/IOA_Records.h"
#include "THR/THR_PhasedProgress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace iou {
class UsbLink_t;
}

namespace ioa {

using TransferProgress_t = thr::PhasedProgress_t<thr::TransferPhase_t>;

class Channel_t {
 public:
  // Waits for the protocol array and the extended product data during the session start.
  static win::Duration_t mPcpTimeout;

  explicit Channel_t(iol::Link_t& link);
  virtual ~Channel_t();
  Channel_t(const Channel_t&) = delete;
  Channel_t& operator=(const Channel_t&) = delete;

  const ProductData_t& ProductData() const { return mProductData; }
  const ProductDataExt_t& ProductDataExt() const { return mProductDataExt; }
  const Protocols_t& Protocols() const { return mProtocols; }
  iol::Link_t& Link() const { return mLink; }

  uint32_t GetUnitID();
  void GetProductInventory(ProductInventory_t& inventory);
  void SendIopCommand(uint16_t command, std::vector<uint8_t> bytes);
  void SendCommand(uint16_t command);
  // The command of the next transfer-complete packet, which must be the awaited one.
  uint16_t GetXferCmplt(uint16_t command);
  void SendTransferComplete(uint16_t command);
  void CmndAsyncOff();
  void GetPacket(iol::Packet_t& packet);
  void SendPacket(const iol::Packet_t& packet);
  std::wstring GetUnitName();
  void SetUnitName(const std::wstring& name);
  // The unit's own name where it has one, else the product name with " (suffix)".
  std::wstring DisplayName(const std::wstring& suffix);
  // Asks anew; an empty record when none comes within a second.
  ProductDataExt_t RequestProductDataExt();
  void SendKeepAlive();
  uint32_t GetDeviceDisconnectTimeout();
  void GetInitFixData(InitFixData_t& data);
  // 200 ms on the link's cancel request; glo::Terminate_t when it is set meanwhile.
  void DelayForUnit();
  TimeData_t GetTimeData();
  void SetTimeData(const TimeData_t& data);
  PvtData_t GetPvt();
  void GetAlmanac(Almanac_t& almanac);
  void SendAlmanac(const Almanac_t& almanac);

  // Region upload and queries (FileSender_t).
  void SetRegion(uint16_t region, uint32_t size, bin::istream& stream, TransferProgress_t& progress);
  glo::Optional_t<uint64_t> GetRgnSize(uint16_t region);
  uint32_t GetRgnChecksum(uint16_t region, uint32_t length, TransferProgress_t& progress);
  void GetQmapRgnInfo(QmapRgnInfo_t& info);

  // Qftp (Qftp_t).
  struct QftpFileSpec_t {
    uint32_t first = 0;
    uint32_t second = 0;
    std::wstring path;
  };
  void QftpRead(const QftpFileSpec_t& spec, const std::wstring& localPath);
  void QftpWrite(const QftpFileSpec_t& spec, const std::wstring& localPath);
  // Answers the device's requests from files below the folder until the link gives up.
  void QftpServer(const std::wstring& folder);

 protected:
  iol::Link_t& mLink;
  ProductData_t mProductData;
  ProductDataExt_t mProductDataExt;
  Protocols_t mProtocols;
};

using QftpFileSpec_t = Channel_t::QftpFileSpec_t;

// One region upload: request, the device's status, the data in chunks, the completion.
class FileSender_t {
 public:
  explicit FileSender_t(iol::Link_t& link) : mLink(link) {}

  void Send(uint16_t region, uint32_t size, bin::istream& stream, TransferProgress_t& progress);
  void InitializeSend(uint16_t region);
  void WaitForResponse(uint16_t region, TransferProgress_t& progress);
  // chunkSize overrides the chunk (it counts the 4 offset bytes) where the link does not decide it.
  void CompleteSend(uint16_t region, uint32_t size, bin::istream& stream, TransferProgress_t& progress,
                    const glo::Optional_t<uint32_t>& chunkSize, thr::TransferPhase_t phase);

  void SendFileData(bin::istream& stream, uint32_t size, TransferProgress_t& progress,
                    const glo::Optional_t<uint32_t>& chunkSize);
  void SendData(uint32_t offset, const uint8_t* bytes, uint32_t count);
  void SendPacket(const iol::Packet_t& packet);
  void SendRawPacket(const iol::Packet_t& packet);
  // The chunk of data bytes a record carries on this link.
  uint32_t ChunkSize(const glo::Optional_t<uint32_t>& chunkSize) const;

 private:
  iol::Link_t& mLink;
};

class QftpException_t : public glo::Exception_t {
 public:
  QftpException_t(const char* file, uint16_t line, const std::wstring& message = {})
      : glo::Exception_t(file, line, message) {}
};

// The peer refused: "Code: <type>[, <message>]".
class QftpTransferError_t : public QftpException_t {
 public:
  QftpTransferError_t(const char* file, uint16_t line, uint32_t type, const std::wstring& message);
  uint32_t ErrorType() const { return mType; }
  const std::wstring& PeerMessage() const { return mPeerMessage; }

 private:
  uint32_t mType;
  std::wstring mPeerMessage;
};

class QftpLocalFileError_t : public QftpException_t {
 public:
  QftpLocalFileError_t(const char* file, uint16_t line, std::wstring path)
      : QftpException_t(file, line), mPath(std::move(path)) {}
  const std::wstring& Path() const { return mPath; }

 private:
  std::wstring mPath;
};

class QftpInternalError_t : public QftpException_t {
 public:
  using QftpException_t::QftpException_t;
};

class Qftp_t {
 public:
  static constexpr uint32_t mcServerBlockLimit = 100000;

  explicit Qftp_t(iol::Link_t& link) : mLink(link) {}
  void Send(const QftpFileSpec_t& spec, const std::wstring& localPath);
  void Receive(const QftpFileSpec_t& spec, const std::wstring& localPath);
  void Serve(const std::wstring& folder);

  void SendFileData(bin::ifstream& input);
  void ReceiveFileData(bin::ofstream& output, uint32_t limit);
  void ProcessReadRequest(const QftpRequest_t& request, const std::wstring& folder);
  void ProcessWriteRequest(const QftpRequest_t& request, const std::wstring& folder);
  void SendPacket(const iol::Packet_t& packet);

  // The local file of a requested path below the folder; nothing for an absolute path, an empty
  // one, or one with a ".." component.
  static std::optional<std::wstring> LocalPath(const std::wstring& folder, const std::wstring& requested);

 private:
  iol::Link_t& mLink;
};

}  // namespace ioa
