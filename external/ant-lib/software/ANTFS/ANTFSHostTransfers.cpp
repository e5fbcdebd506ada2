// ANT-FS transfers of the host channel: download, upload, command pipe and erase, and the
// reassembly of the device's burst responses. Every length and offset that comes from the device
// is checked against the bytes actually received and sized in 64-bit arithmetic.

#include "common/AntBytes.h"
#include "common/AntChecksum.h"
#include "software/ANTFS/ANTFSHostChannel.h"

#include <algorithm>
#include <cstring>

using namespace antmsg;
using ant::le16;
using ant::le32;
using ant::putLe16;
using ant::putLe32;

namespace {
constexpr uint32_t kPipeBufferSize = 524'304;
constexpr uint32_t kRequestMs = 10'000;
constexpr int kDownloadAttempts = 15;
constexpr int kBeaconBudget = 4;
constexpr uint32_t kUploadStallMs = 15'000;
}  // namespace

// ---- requests -----------------------------------------------------------------------------

uint8_t ANTFSHostChannel::Download(uint16_t fileIndex, uint32_t dataOffset, uint32_t maxDataSize,
                                   uint32_t maxBlockSize) {
  return PostRequest(Request::Download, {AntfsState::Transport}, [&] {
    mTransferComplete = false;
    mDataLength = mRemaining = 0;
    mFileIndex = fileIndex;
    mDataOffset = dataOffset;
    mMaxDataSize = maxDataSize;
    mBlockLimit = maxBlockSize ? maxBlockSize : 0xFFFFFFFF;
    // One device family answers only the short download exchange.
    mHeader16 = !(mFound.usManufacturerID == 1 && mFound.usDeviceType == 782);
  });
}

uint8_t ANTFSHostChannel::Upload(uint16_t fileIndex, uint32_t dataOffset, uint32_t size, const uint8_t* data,
                                 bool forceOffset, uint32_t maxBlockSize) {
  if (!data && size) return antfs::kRequestRefused;
  return PostRequest(Request::Upload, {AntfsState::Transport}, [&] {
    mTransferComplete = false;
    mSentCount = 0;
    mFileIndex = fileIndex;
    mDataOffset = dataOffset;
    mSize = size;
    mUploadData = data;
    mForceOffset = forceOffset || dataOffset != 0;
    mBlockLimit = maxBlockSize ? maxBlockSize : 0xFFFFFFFF;
    mHeader16 = true;
  });
}

uint8_t ANTFSHostChannel::ManualTransfer(uint16_t fileIndex, uint32_t dataOffset, uint32_t size, const uint8_t* data) {
  if (dataOffset >= antfs::kMaxPipeBytes || size == 0 || size > antfs::kMaxPipeBytes || !data)
    return antfs::kRequestRefused;
  return PostRequest(Request::ManualTransfer, {AntfsState::Transport}, [&] {
    mPipeSend.assign(data, data + size);
    mPipeSend.resize((size / 8 + 1) * 8, 0);
    mFileIndex = fileIndex;
    mDataOffset = dataOffset;
    mSize = size;
    mTransferComplete = false;
    mSentCount = 0;
    mDataLength = 0;
    mHeader16 = false;
  });
}

uint8_t ANTFSHostChannel::EraseData(uint16_t fileIndex) {
  return PostRequest(Request::Erase, {AntfsState::Transport}, [&] {
    mTransferComplete = false;
    mFileIndex = fileIndex;
  });
}

// ---- results ------------------------------------------------------------------------------

bool ANTFSHostChannel::GetDownloadStatus(uint32_t* done, uint32_t* total) {
  std::lock_guard lock(mMain);
  if (mDataLength == 0) {
    if (done) *done = 0;
    if (total) *total = 10;
    return false;
  }
  const uint32_t header = HeaderSize();
  const uint64_t received = mReceived > header ? mReceived - header : 0;
  if (total) *total = mDataLength;
  if (done) *done = static_cast<uint32_t>(std::min<uint64_t>(mDataOffset + received, mDataLength));
  return true;
}

bool ANTFSHostChannel::GetUploadStatus(uint32_t* done, uint32_t* total) {
  std::lock_guard lock(mMain);
  if (mSize == 0) {
    if (done) *done = 0;
    if (total) *total = 10;
    return false;
  }
  if (total) *total = mSize;
  const uint32_t sent = mSentCount.load();
  if (done) *done = std::min(sent < 16 ? sent : sent - 16, mSize);
  return true;
}

bool ANTFSHostChannel::RecoverTransferData(uint32_t* size, uint8_t* buffer) {
  std::lock_guard lock(mMain);
  if (!mUsingAllocated || mAllocated.empty()) return false;
  const uint32_t header = HeaderSize();
  const uint32_t available = mReceived > header ? mReceived - header : 0;
  const uint32_t count = std::min({mDataLength, available, static_cast<uint32_t>(mAllocated.size() - header)});
  if (buffer) std::memcpy(buffer, mAllocated.data() + header, count);
  if (size) *size = count;
  return true;
}

bool ANTFSHostChannel::GetTransferData(uint32_t* size, uint8_t* buffer) {
  {
    std::lock_guard lock(mMain);
    if (!mTransferComplete) return false;
  }
  return RecoverTransferData(size, buffer);
}

void ANTFSHostChannel::DropAllocated() {
  mAllocated.clear();
  mAllocated.shrink_to_fit();
  mUsingAllocated = false;
}

std::pair<uint8_t*, size_t> ANTFSHostChannel::TransferBuffer() {
  if (mUsingAllocated) return {mAllocated.data(), mAllocated.size()};
  return {mInline.data(), mInline.size()};
}

// ---- burst reception ----------------------------------------------------------------------

void ANTFSHostChannel::HandleBurstPacket(uint8_t channelByte, const uint8_t* p) {
  std::lock_guard lock(mMain);
  const bool last = (channelByte & kSequenceLast) != 0;
  const bool first = (channelByte & 0x60) == 0;
  mBurstInProgress = true;
  if (mStop && !first) {
    SignalEvent();
    return;
  }
  auto fail = [this] { mStop = true; };
  if (first) {
    mStop = false;
    if (p[0] == antfs::kBeaconByte) mDeviceState = p[2] & 0x0F;
    else fail();
    mPacketCounter = 0;  // counted to 1 below: the next packet is the response header
    mLastPacket = false;
  } else if (mPacketCounter == 1) {
    const uint8_t response = p[1];
    if (p[0] != antfs::kCommandByte || response < 0x84 || response > 0x8D) {
      fail();
    } else {
      switch (response) {
        case antfs::kAuthenticateResponse:
        case antfs::kUploadResponse:
        case antfs::kEraseResponse:
        case antfs::kUploadDataResponse:
          mUsingAllocated = false;
          std::fill(mInline.begin(), mInline.end(), 0);
          std::memcpy(mInline.data(), p, 8);
          mReceived = 8;
          break;
        case antfs::kDownloadResponse:
          if (mReceived == 0) {
            mUsingAllocated = false;
            std::memcpy(mInline.data(), p, 8);
            mReceived = 8;
          } else {
            std::memcpy(TransferBuffer().first, p, 8);
          }
          mRemaining = le32(p + 4);
          if (last) fail();
          break;
        case antfs::kShortDownloadResponse:
          if (mReceived == 0) {
            mDataLength = le16(p + 6);
            mAllocated.assign(size_t{mDataLength} + 24, 0);
            mUsingAllocated = true;
            mReceived = 8;
          }
          if (mUsingAllocated) std::memcpy(mAllocated.data(), p, 8);
          else fail();
          break;
        case antfs::kCommandPipeResponse: {
          mReceived = 8u * le16(p + 4);
          mDataLength = 8u * le16(p + 6);
          if (mReceived == 0) {
            mAllocated.assign(kPipeBufferSize, 0);
            mUsingAllocated = true;
          }
          if (!mUsingAllocated || size_t{mReceived} + 8 > mAllocated.size()) {
            fail();
            break;
          }
          std::memcpy(mAllocated.data(), p, 8);
          mReceived += 8;
          break;
        }
        default: fail(); break;
      }
    }
  } else if (mPacketCounter == 2 && !mStop && TransferBuffer().first[0] == antfs::kCommandByte &&
             TransferBuffer().first[1] == antfs::kDownloadResponse) {
    if (mReceived == 8) {
      uint64_t length = le32(p + 4);
      if (mMaxDataSize) length = std::min<uint64_t>(length, mMaxDataSize);
      if (length > antfs::kMaxTransferBytes) {
        // An absurd file size: nothing is allocated for it.
        fail();
      } else {
        mDataLength = static_cast<uint32_t>(length);
        uint8_t header[8];
        std::memcpy(header, mInline.data(), 8);
        mAllocated.assign(length + 40, 0);
        mUsingAllocated = true;
        std::memcpy(mAllocated.data(), header, 8);
        mReceived = 16;
      }
    }
    if (!mStop) {
      uint8_t* buffer = TransferBuffer().first;
      std::memcpy(buffer + 8, p, 8);
      if (buffer[2] == 0) {
        const uint64_t expected = uint64_t{mDataOffset} + (mReceived - 16);
        if (le32(p) != expected) {
          fail();
          mReceived = 0;
          DropAllocated();
        }
      }
    }
  } else if (!mStop) {
    auto [buffer, size] = TransferBuffer();
    if (uint64_t{mReceived} + 8 <= size) {
      std::memcpy(buffer + mReceived, p, 8);
      mReceived += 8;
    } else {
      fail();
    }
  }
  if (last && !mStop) mLastPacket = true;
  if (last) mBurstInProgress = false;
  ++mPacketCounter;
  SignalEvent();
}

// ---- download -----------------------------------------------------------------------------

ANTFSHostChannel::Step ANTFSHostChannel::AttemptDownload() {
  uint32_t idleTimeout;
  {
    std::lock_guard lock(mMain);
    mReceived = 0;
    mLastPacket = mBurstInProgress = false;
    idleTimeout = mConfig.ulTransferIdleTimeout;
  }
  int attempts = kDownloadAttempts;
  int beacons = kBeaconBudget;
  bool initial = true;
  uint32_t progressMark = 0;
  uint64_t progressTime = mClock.NowMs();

  for (;;) {
    uint32_t currentOffset;
    bool pending;
    {
      std::lock_guard lock(mMain);
      const uint32_t header = HeaderSize();
      currentOffset = mDataOffset + (mReceived > header ? mReceived - header : 0);
      pending = mBurstInProgress || mLastPacket;
    }
    if (!pending) {
      if (attempts == 0) return kFail;
      --attempts;
      {
        std::lock_guard lock(mMain);
        mStop = false;
      }
      bool cancelled = false;
      const bool event = WaitForEvent(kRequestMs, cancelled);
      if (cancelled) return kCancelled;
      if (!event) return kFail;
      AntTransferResult sent;
      if (mHeader16) {
        uint8_t request[16] = {antfs::kCommandByte, antfs::kDownloadRequest};
        uint16_t seed = 0;
        uint32_t maxBlock = 0;
        {
          std::lock_guard lock(mMain);
          if (mReceived > 16) initial = false;
          const uint32_t have = currentOffset - mDataOffset;
          if (!initial && mUsingAllocated) seed = CRC_Calc16(mAllocated.data() + 16, have);
          if (mMaxDataSize) maxBlock = std::min(mBlockLimit, mMaxDataSize > have ? mMaxDataSize - have : 0);
          putLe16(request + 2, mFileIndex);
        }
        putLe32(request + 4, currentOffset);
        request[9] = initial ? 1 : 0;
        putLe16(request + 10, seed);
        putLe32(request + 12, maxBlock);
        sent = mFramer->SendANTFSTransfer(mChannel, request, nullptr, request + 8, 8, kRequestMs, nullptr);
      } else {
        uint8_t request[8] = {antfs::kCommandByte, antfs::kShortDownloadRequest};
        {
          std::lock_guard lock(mMain);
          putLe16(request + 2, mFileIndex);
          putLe16(request + 4, static_cast<uint16_t>(currentOffset));
          putLe16(request + 6, static_cast<uint16_t>(mMaxDataSize));
        }
        sent = mFramer->SendAcknowledgedData(mChannel, request, kRequestMs);
      }
      if (sent == AntTransferResult::TimedOut) return kFail;
    }

    // Wait for the answer to this request.
    bool nextRequest = false;
    while (!nextRequest) {
      bool cancelled = false;
      const bool event = WaitForEvent(idleTimeout, cancelled);
      if (cancelled) return kCancelled;
      if (!event) return kFail;
      std::lock_guard lock(mMain);
      if (mLastPacket) {
        mLastPacket = false;
        mBurstInProgress = false;
        uint8_t* buffer = TransferBuffer().first;
        if (!mUsingAllocated || (buffer[1] != antfs::kDownloadResponse && buffer[1] != antfs::kShortDownloadResponse))
          return kFail;
        if (buffer[2] != 0) {
          mRejectReason = buffer[2];
          return kRejected;
        }
        attempts = kDownloadAttempts;
        beacons = kBeaconBudget;
        if (!mHeader16) break;  // the short exchange is one block
        const uint64_t before = uint64_t{currentOffset} - mDataOffset;
        const uint64_t blockEnd = 16 + before + mRemaining;  // data through the end of this block
        if (blockEnd + 8 > mReceived || blockEnd > mAllocated.size() || mReceived < 2) {
          // The block did not arrive whole: ask for it again.
          mReceived = static_cast<uint32_t>(16 + before);
          nextRequest = true;
          continue;
        }
        const uint16_t crc = le16(buffer + mReceived - 2);
        mReceived = static_cast<uint32_t>(blockEnd);
        if (crc != CRC_Calc16(buffer + 16, blockEnd - 16)) {
          mReceived = 16;
          initial = true;
          nextRequest = true;
          continue;
        }
        if (mReceived - 16 < mDataLength) {
          nextRequest = true;
          continue;
        }
        mTransferComplete = true;
        break;
      }
      if (mStop) {
        nextRequest = true;
        continue;
      }
      if (mReceived > progressMark) {
        progressMark = mReceived;
        progressTime = mClock.NowMs();
      } else if (mClock.NowMs() - progressTime >= kRequestMs) {
        return kFail;
      }
      if (mBurstInProgress) {
        attempts = kDownloadAttempts;
        beacons = kBeaconBudget;
        continue;
      }
      if (mDeviceState != antfs::kBeaconBusy && --beacons == 0) {
        beacons = kBeaconBudget;
        nextRequest = true;
      }
    }
    if (!nextRequest) break;
  }
  {
    std::lock_guard lock(mMain);
    mTransferComplete = true;
  }
  bool cancelled = false;
  WaitForEvent(3000, cancelled);
  return kPass;
}

// ---- upload -------------------------------------------------------------------------------

ANTFSHostChannel::Step ANTFSHostChannel::AttemptUpload() {
  int restarts = 3;
  uint64_t stallStart = mClock.NowMs();
  uint32_t mark = 0;
  for (;;) {
    const Step result = AttemptUploadOnce();
    uint32_t sent, size;
    {
      std::lock_guard lock(mMain);
      sent = mSentCount;
      size = mSize;
    }
    if (result == kOther) {
      if (--restarts == 0) return kFail;
      std::lock_guard lock(mMain);
      mSentCount = 0;
      stallStart = mClock.NowMs();
      mark = 0;
      continue;
    }
    if (result == kPass && sent >= 16 && sent - 16 >= size) return kPass;
    if (result == kCancelled || result == kRejected || result == kSerial) return result;
    if (sent > mark + (result == kPass ? 16u : 64u)) {
      std::lock_guard lock(mMain);
      mForceOffset = false;
      stallStart = mClock.NowMs();
      mark = sent;
    }
    if (mClock.NowMs() - stallStart >= kUploadStallMs) return kFail;
  }
}

ANTFSHostChannel::Step ANTFSHostChannel::AttemptUploadOnce() {
  uint16_t fileIndex;
  uint32_t offset, size, blockLimit, requestTimeout, dataTimeout;
  bool force;
  const uint8_t* data;
  {
    std::lock_guard lock(mMain);
    if (mDeviceState != antfs::kBeaconTransport && mDeviceState != antfs::kBeaconBusy) return kFail;
    mStop = mBurstInProgress = mLastPacket = false;
    mReceived = 0;
    fileIndex = mFileIndex;
    offset = mDataOffset;
    size = mSize;
    blockLimit = mBlockLimit;
    force = mForceOffset;
    data = mUploadData;
    requestTimeout = mConfig.ulUploadRequestTimeout;
    dataTimeout = mConfig.ulUploadResponseTimeout;
  }
  const uint64_t end = uint64_t{offset} + size;
  uint8_t request[16] = {antfs::kCommandByte, antfs::kUploadRequest};
  putLe16(request + 2, fileIndex);
  putLe32(request + 4, static_cast<uint32_t>(end));
  putLe32(request + 12, force ? offset : 0xFFFFFFFF);
  if (mFramer->SendANTFSTransfer(mChannel, request, nullptr, request + 8, 8, kRequestMs, nullptr) ==
      AntTransferResult::TimedOut)
    return kFail;

  // Waits for a complete response `id`, spending retries on silence; the response is in mInline.
  auto awaitResponse = [this](uint8_t id, uint32_t timeoutMs) -> Step {
    int budget = 5;
    const uint64_t deadline = mClock.NowMs() + timeoutMs;
    for (;;) {
      const uint64_t now = mClock.NowMs();
      if (now >= deadline) return kFail;
      bool cancelled = false;
      WaitForEvent(static_cast<uint32_t>(std::min<uint64_t>(1000, deadline - now)), cancelled);
      if (cancelled) return kCancelled;
      std::lock_guard lock(mMain);
      if (mLastPacket && !mUsingAllocated && mInline[1] == id) return kPass;
      if (mStop || mDeviceState != antfs::kBeaconBusy) {
        mStop = false;
        if (--budget == 0) return kFail;
      }
    }
  };
  Step waited = awaitResponse(antfs::kUploadResponse, requestTimeout);
  if (waited != kPass) return waited;

  uint64_t sendFrom;
  uint16_t seed;
  uint32_t deviceMaxBlock;
  {
    std::lock_guard lock(mMain);
    if (mReceived < 24) return kFail;
    const uint8_t* r = mInline.data();
    if (r[2] != 0) {
      mRejectReason = r[2];
      return kRejected;
    }
    const uint32_t deviceOffset = le32(r + 4);
    const uint32_t maxFile = le32(r + 8);
    deviceMaxBlock = le32(r + 12);
    const uint16_t deviceCrc = le16(r + 22);
    if (end > maxFile) {
      mRejectReason = 3;
      return kRejected;
    }
    if (force) {
      sendFrom = offset;
      seed = 0;
    } else {
      if (deviceOffset > end || (deviceOffset > offset && CRC_Calc16(data, deviceOffset - offset) != deviceCrc)) {
        mForceOffset = true;
        return kOther;
      }
      sendFrom = std::max<uint64_t>(deviceOffset, offset);
      seed = deviceOffset > offset ? deviceCrc : 0;
    }
    mSentCount = static_cast<uint32_t>(sendFrom - offset);
    if (sendFrom == end) {
      mSentCount = size + 16;
      return kPass;
    }
  }
  const uint64_t block =
      std::min<uint64_t>({deviceMaxBlock ? deviceMaxBlock : 0xFFFFFFFFull, end - sendFrom, blockLimit});
  const uint8_t* blockData = data + (sendFrom - offset);
  uint8_t header[8] = {antfs::kCommandByte, antfs::kUploadData};
  putLe16(header + 2, seed);
  putLe32(header + 4, static_cast<uint32_t>(sendFrom));
  uint8_t footer[8] = {};
  putLe16(footer + 6, CRC_UpdateCRC16(seed, blockData, block));
  const uint32_t responseMs = block >= 0x7FFFFA24ull ? 0xFFFFFFFE : static_cast<uint32_t>(2 * uint64_t{size} + 3000);
  {
    std::lock_guard lock(mMain);
    mReceived = 0;
    mLastPacket = mStop = false;
  }
  const AntTransferResult sent = mFramer->SendANTFSTransfer(mChannel, header, footer, blockData,
                                                            static_cast<uint32_t>(block), responseMs, &mSentCount);
  if (sent == AntTransferResult::Cancelled) return kCancelled;
  if (sent == AntTransferResult::TimedOut) return kFail;
  waited = awaitResponse(antfs::kUploadDataResponse, dataTimeout);
  if (waited != kPass) return waited;
  std::lock_guard lock(mMain);
  return mInline[2] == 0 ? kPass : kFail;
}

// ---- command pipe -------------------------------------------------------------------------

ANTFSHostChannel::Step ANTFSHostChannel::AttemptManualTransfer() {
  std::vector<uint8_t> payload;
  uint8_t command[8] = {antfs::kCommandByte, antfs::kCommandPipe};
  uint32_t idleTimeout;
  {
    std::lock_guard lock(mMain);
    mReceived = 0;
    mBurstInProgress = mLastPacket = false;
    mTransportBeacons = 0;
    mCountTransportBeacons = false;
    if (Cancelled()) return kCancelled;
    const uint32_t packets = (mSize + 7) / 8;
    putLe16(command + 2, mFileIndex);
    putLe16(command + 4, static_cast<uint16_t>((mDataOffset / 8) & 0x1FFF));
    putLe16(command + 6, static_cast<uint16_t>(packets - 1));
    payload.assign(mPipeSend.begin(), mPipeSend.begin() + packets * 8);
    idleTimeout = mConfig.ulTransferIdleTimeout;
  }
  const AntTransferResult sent = mFramer->SendANTFSTransfer(
      mChannel, command, nullptr, payload.data(), static_cast<uint32_t>(payload.size()), 120'000, &mSentCount);
  // The device's silence is counted from when it has the request: beacons that came while the
  // request was still going out (a slow or busy computer) are no sign that it will not answer.
  // The receive thread handles messages in their order and may still be behind this one, so a
  // completed burst starts the count there (at its transfer event, in the stream's order); a
  // burst that did not complete starts it here.
  if (sent != AntTransferResult::Passed) {
    std::lock_guard lock(mMain);
    if (!mCountTransportBeacons) {
      mTransportBeacons = 0;
      mCountTransportBeacons = true;
    }
  }
  mState = AntfsState::ReceivingPipe;
  uint64_t lastBurst = mClock.NowMs();
  for (;;) {
    bool cancelled = false;
    const bool event = WaitForEvent(idleTimeout, cancelled);
    if (cancelled) return kCancelled;
    if (!event) return kFail;
    if (mThread.StopRequested()) return kFail;
    std::lock_guard lock(mMain);
    if (mBurstInProgress) lastBurst = mClock.NowMs();
    // A complete answer counts even when the beacons after it were counted first.
    if (mLastPacket && mDeviceState == antfs::kBeaconTransport) {
      if (!mUsingAllocated || mAllocated[1] != antfs::kCommandPipeResponse) return kFail;
      if (std::all_of(mAllocated.begin() + 2, mAllocated.begin() + 8, [](uint8_t b) { return b == 0xFF; }))
        return kRejected;
      mTransferComplete = true;
      return kPass;
    }
    if (mDeviceState == antfs::kBeaconTransport && mTransportBeacons > 4) return kRejected;
    if (mStop) mStop = false;
    if (!mBurstInProgress && mClock.NowMs() - lastBurst >= 15'000) return kFail;
  }
}

// ---- erase --------------------------------------------------------------------------------

ANTFSHostChannel::Step ANTFSHostChannel::AttemptErase() {
  uint8_t command[8] = {antfs::kCommandByte, antfs::kEraseRequest};
  uint32_t timeout;
  {
    std::lock_guard lock(mMain);
    if (mDeviceState != antfs::kBeaconTransport && mDeviceState != antfs::kBeaconBusy) return kFail;
    mReceived = 0;
    mLastPacket = mStop = false;
    putLe16(command + 2, mFileIndex);
    timeout = mConfig.ulEraseTimeout;
  }
  if (SendAck(command, kRequestMs, 8) != kPass) return kFail;
  int budget = 5;
  const uint64_t deadline = mClock.NowMs() + timeout;
  for (;;) {
    const uint64_t now = mClock.NowMs();
    if (now >= deadline) return kFail;
    bool cancelled = false;
    WaitForEvent(static_cast<uint32_t>(std::min<uint64_t>(5000, deadline - now)), cancelled);
    if (cancelled) return kCancelled;
    std::lock_guard lock(mMain);
    if (mLastPacket && !mUsingAllocated && mInline[1] == antfs::kEraseResponse) {
      if (mInline[2] == 0) return kPass;
      mLastPacket = false;
      mStop = true;
    }
    // A refused erase keeps the stop flag: each round then spends a retry.
    if (mStop && --budget == 0) return kFail;
  }
}
