// The region upload (FileSender_t) and the Qftp file transfer (Qftp_t) of the application channel.

#include "GLO/GLO_Assert.h"
#include "IOA/IOA_Channel.h"
#include "IOU/IOU_UsbLink.h"
#include "WIN/WIN_File.h"

namespace ioa {

// ---- Region upload.

namespace {

constexpr uint32_t kDefaultChunk = 250;
constexpr win::Duration_t kUploadRequestTimeout = 60000;

// Ends the device's side of a transfer that this side gives up: on a cancel (the request is
// cleared first) and on an abort a completion goes out; other failures pass as they are.
template <typename Body>
void endOnGiveUp(iol::Link_t& link, FileSender_t& sender, uint16_t region, Body body) {
  try {
    body();
  } catch (const glo::Terminate_t&) {
    link.CancelRequest().Clear();
    sender.SendRawPacket(RgnCmplt_t(int16_t(region)));
    throw;
  } catch (const iol::Abort_t&) {
    sender.SendRawPacket(RgnCmplt_t(int16_t(region)));
    throw;
  }
}

}  // namespace

void FileSender_t::Send(uint16_t region, uint32_t size, bin::istream& stream, TransferProgress_t& progress) {
  InitializeSend(region);
  WaitForResponse(region, progress);
  CompleteSend(region, size, stream, progress, {}, thr::TransferPhase_t::eSendingData);
}

void FileSender_t::InitializeSend(uint16_t region) {
  // A region travels in one byte on some records: larger numbers never reach the device.
  if (region > 255) throw glo::OutOfRange_t(__FILE__, __LINE__);
  const win::Duration_t saved = mLink.Timeout();
  mLink.Timeout(kUploadRequestTimeout);
  try {
    endOnGiveUp(mLink, *this, region, [&] {
      try {
        mLink.SendPacket(RgnStartPacket_t(int16_t(region)), mLink.Timeout());
      } catch (...) {
        mLink.Timeout(saved);
        throw;
      }
    });
  } catch (...) {
    mLink.Timeout(saved);
    throw;
  }
  mLink.Timeout(saved);
}

void FileSender_t::WaitForResponse(uint16_t region, TransferProgress_t& progress) {
  endOnGiveUp(mLink, *this, region, [&] {
    progress.Phase(thr::TransferPhase_t::eWaitingForDevice, 0);
    RgnStatus_t status;
    mLink.GetPacket(status, win::gcDurationInfinite);
    if (status.Status() != 0) throw iol::Abort_t(__FILE__, __LINE__, iol::Abort_t::ePeerRefused);
  });
}

void FileSender_t::CompleteSend(uint16_t region, uint32_t size, bin::istream& stream, TransferProgress_t& progress,
                                const glo::Optional_t<uint32_t>& chunkSize, thr::TransferPhase_t phase) {
  endOnGiveUp(mLink, *this, region, [&] {
    progress.Phase(phase, size);
    SendFileData(stream, size, progress, chunkSize);
    SendRawPacket(RgnCmplt_t(int16_t(region)));
  });
}

uint32_t FileSender_t::ChunkSize(const glo::Optional_t<uint32_t>& chunkSize) const {
  if (const auto* usb = dynamic_cast<const iou::UsbLink_t*>(&mLink)) {
    const uint32_t packet = usb->MaxPacketSize();
    return packet > 5 ? (packet - 4) & ~1u : kDefaultChunk;
  }
  if (chunkSize.IsValid() && chunkSize.Value() > 4) return chunkSize.Value() - 4;
  return kDefaultChunk;
}

void FileSender_t::SendFileData(bin::istream& stream, uint32_t size, TransferProgress_t& progress,
                                const glo::Optional_t<uint32_t>& chunkSize) {
  const uint32_t chunk = ChunkSize(chunkSize);
  std::vector<uint8_t> buffer(chunk);
  uint32_t offset = 0;
  uint32_t left = size;
  do {
    const uint32_t wanted = std::min(chunk, left);
    stream.read(buffer.data(), wanted);
    // A stream that fails, or ends before the size it announced (inside a chunk or at its end),
    // leaves the region incomplete: the upload is given up, never reported as sent.
    if (!stream.good() || stream.gcount() != wanted)
      throw iol::Abort_t(__FILE__, __LINE__, iol::Abort_t::eLocalFileUnreadable);
    SendData(offset, buffer.data(), wanted);
    offset += wanted;
    progress.Completed(offset);
    left -= wanted;
    if (left > 0 && stream.eof()) throw iol::Abort_t(__FILE__, __LINE__, iol::Abort_t::eLocalFileUnreadable);
  } while (left > 0);
}

void FileSender_t::SendData(uint32_t offset, const uint8_t* bytes, uint32_t count) {
  const uint32_t last = count ? offset + count - 1 : offset;
  if (count && (offset >> 16) != (last >> 16)) {
    const uint32_t boundary = last & ~0xFFFFu;
    const uint32_t first = boundary - offset;
    SendPacket(RgnData_t(offset, std::vector<uint8_t>(bytes, bytes + first)));
    SendPacket(RgnData_t(boundary, std::vector<uint8_t>(bytes + first, bytes + count)));
    return;
  }
  SendPacket(RgnData_t(offset, std::vector<uint8_t>(bytes, bytes + count)));
}

void FileSender_t::SendPacket(const iol::Packet_t& packet) {
  mLink.SendPacket(packet, mLink.Timeout());
  // What the device sent meanwhile: a status in the middle of the data gives the upload up.
  while (const auto frame = mLink.PollFrame())
    if (frame->Id() == eRgnStatus) throw iol::Abort_t(__FILE__, __LINE__, iol::Abort_t::ePeerStatusInData);
}

void FileSender_t::SendRawPacket(const iol::Packet_t& packet) { mLink.SendPacket(packet, mLink.Timeout()); }

// ---- Qftp.

QftpTransferError_t::QftpTransferError_t(const char* file, uint16_t line, uint32_t type, const std::wstring& message)
    : QftpException_t(file, line, L"Code: " + std::to_wstring(type) + (message.empty() ? L"" : L", " + message)),
      mType(type),
      mPeerMessage(message) {}

namespace {

std::wstring partPath(const std::wstring& path) { return path + L".part"; }

}  // namespace

std::optional<std::wstring> Qftp_t::LocalPath(const std::wstring& folder, const std::wstring& requested) {
  if (requested.empty() || requested.front() == L'/' || requested.front() == L'\\') return std::nullopt;
  std::wstring relative;
  size_t start = 0;
  while (start <= requested.size()) {
    size_t end = requested.find_first_of(L"/\\", start);
    if (end == std::wstring::npos) end = requested.size();
    const std::wstring component = requested.substr(start, end - start);
    if (component == L"..") return std::nullopt;
    if (!component.empty() && component != L".") {
      if (!relative.empty()) relative += L'/';
      relative += component;
    }
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;
  return folder + (folder.empty() || folder.back() == L'/' ? L"" : L"/") + relative;
}

void Qftp_t::Send(const QftpFileSpec_t& spec, const std::wstring& localPath) {
  bin::ifstream input(localPath);
  if (!input.isopen()) throw QftpLocalFileError_t(__FILE__, __LINE__, localPath);
  mLink.SendPacket(QftpRequest_t(QftpRequest_t::eWrite, spec.first, spec.second, spec.path), mLink.Timeout());
  const iol::Frame_t frame = mLink.GetFrameWithTimeout(mLink.Timeout());
  if (frame.Id() == eQftpAccept) {
    QftpAccept_t accept;
    accept.AcceptFrame(frame);
    SendFileData(input);
  } else if (frame.Id() == eQftpError) {
    QftpError_t error;
    error.AcceptFrame(frame);
    throw QftpTransferError_t(__FILE__, __LINE__, error.Type(), error.Message());
  } else {
    throw QftpInternalError_t(__FILE__, __LINE__);
  }
}

void Qftp_t::SendFileData(bin::ifstream& input) {
  if (input.RemainingSize() == 0) return;
  uint8_t sequence = 0;
  std::vector<uint8_t> block(QftpData_t::mcMaxBlock);
  for (;;) {
    input.read(block.data(), block.size());
    const auto count = size_t(input.gcount());
    if (!input.good()) throw QftpInternalError_t(__FILE__, __LINE__);
    SendPacket(QftpData_t(sequence, std::vector<uint8_t>(block.begin(), block.begin() + long(count))));
    sequence = uint8_t(sequence + 1);
    if (input.eof() || input.RemainingSize() == 0) return;
    if (count < QftpData_t::mcMaxBlock) throw QftpInternalError_t(__FILE__, __LINE__);
  }
}

void Qftp_t::SendPacket(const iol::Packet_t& packet) {
  glo::Assert(dynamic_cast<iou::UsbLink_t*>(&mLink) != nullptr, __FILE__, __LINE__);
  mLink.SendPacket(packet, mLink.Timeout());
  while (const auto frame = mLink.PollFrame())
    if (frame->Id() == eQftpError) throw iol::Abort_t(__FILE__, __LINE__, iol::Abort_t::ePeerStatusInData);
}

void Qftp_t::Receive(const QftpFileSpec_t& spec, const std::wstring& localPath) {
  // Written under a temporary name, put in place when the whole file came.
  const std::wstring temporary = partPath(localPath);
  bin::ofstream output(temporary);
  if (!output.isopen()) throw QftpLocalFileError_t(__FILE__, __LINE__, localPath);
  try {
    mLink.SendPacket(QftpRequest_t(QftpRequest_t::eRead, spec.first, spec.second, spec.path), mLink.Timeout());
    QftpAccept_t accept;
    QftpError_t error;
    if (mLink.GetPacket({&accept, &error}, mLink.Timeout()) == 1)
      throw QftpTransferError_t(__FILE__, __LINE__, error.Type(), error.Message());
    ReceiveFileData(output, accept.Value());
    output.close();
  } catch (...) {
    output.close();
    win::RemoveFile(temporary);
    throw;
  }
  if (!win::MoveFile(temporary, localPath)) {
    win::RemoveFile(temporary);
    throw QftpLocalFileError_t(__FILE__, __LINE__, localPath);
  }
}

void Qftp_t::ReceiveFileData(bin::ofstream& output, uint32_t limit) {
  uint8_t last = 255;
  uint32_t blocks = 0;
  for (;;) {
    const iol::Frame_t frame = mLink.GetFrameWithTimeout(mLink.Timeout());
    if (frame.Id() == eQftpError) {
      QftpError_t error;
      error.AcceptFrame(frame);
      throw QftpTransferError_t(__FILE__, __LINE__, error.Type(), error.Message());
    }
    if (frame.Id() != eQftpData) continue;
    QftpData_t data;
    data.AcceptFrame(frame);
    if (data.Sequence() == last) continue;  // a repeated block
    if (!data.Bytes().empty()) output.write(data.Bytes().data(), data.Bytes().size());
    ++blocks;
    last = data.Sequence();
    if (data.Bytes().size() < QftpData_t::mcMaxBlock || blocks >= limit) return;
  }
}

void Qftp_t::Serve(const std::wstring& folder) {
  for (;;) {
    try {
      QftpRequest_t request;
      mLink.GetPacket(request, win::gcDurationInfinite);
      if (request.Type() == QftpRequest_t::eRead) ProcessReadRequest(request, folder);
      else ProcessWriteRequest(request, folder);
    } catch (const iol::Abort_t&) {
      return;
    }
  }
}

void Qftp_t::ProcessReadRequest(const QftpRequest_t& request, const std::wstring& folder) {
  const auto local = LocalPath(folder, request.Path());
  bin::ifstream input;
  if (local) input.open(*local);
  if (!local || !input.isopen()) {
    mLink.SendPacket(QftpError_t(QftpError_t::eReadOpenFailed, L""), mLink.Timeout());
    return;
  }
  mLink.SendPacket(QftpAccept_t(mcServerBlockLimit), mLink.Timeout());
  SendFileData(input);
}

void Qftp_t::ProcessWriteRequest(const QftpRequest_t& request, const std::wstring& folder) {
  const auto local = LocalPath(folder, request.Path());
  bin::ofstream output;
  if (local) output.open(partPath(*local));
  if (!local || !output.isopen()) {
    mLink.SendPacket(QftpError_t(QftpError_t::eWriteOpenFailed, L""), mLink.Timeout());
    return;
  }
  try {
    mLink.SendPacket(QftpAccept_t(mcServerBlockLimit), mLink.Timeout());
    ReceiveFileData(output, mcServerBlockLimit);
    output.close();
  } catch (...) {
    output.close();
    win::RemoveFile(partPath(*local));
    throw;
  }
  if (!win::MoveFile(partPath(*local), *local)) win::RemoveFile(partPath(*local));
}

}  // namespace ioa
