#include "SimAntfsDevice.h"

#include "common/AntBytes.h"
#include "common/AntChecksum.h"
#include "software/ANTFS/AntfsTypes.h"

#include <algorithm>
#include <utility>

namespace antsim {

using ant::le16;
using ant::le32;
using ant::putLe16;
using ant::putLe32;

namespace {
void pad8(std::vector<uint8_t>& bytes) { bytes.resize((bytes.size() + 7) / 8 * 8, 0); }
}  // namespace

SimAntfsDevice::SimAntfsDevice(SimDeviceData data) : mData(std::move(data)), mFrequency(mData.linkFrequency) {}

uint8_t SimAntfsDevice::Frequency() const {
  std::lock_guard lock(mMutex);
  return mFrequency;
}

uint8_t SimAntfsDevice::BeaconState() const {
  std::lock_guard lock(mMutex);
  return static_cast<uint8_t>(mState);
}

std::vector<uint8_t> SimAntfsDevice::Beacon() const {
  std::lock_guard lock(mMutex);
  std::vector<uint8_t> beacon(8, 0);
  beacon[0] = antfs::kBeaconByte;
  beacon[1] = 0x04 | 0x20 | 0x10 | (mData.pairing != PairingOutcome::Fail ? 0x08 : 0);
  beacon[2] = static_cast<uint8_t>(mPending ? State::Busy : mState);
  beacon[3] = mData.authenticationType;
  if (mState == State::Link && !mPending) {
    putLe16(beacon.data() + 4, mData.deviceType);
    putLe16(beacon.data() + 6, mData.manufacturer);
  } else {
    putLe32(beacon.data() + 4, mHostSerial);
  }
  return beacon;
}

std::optional<std::vector<uint8_t>> SimAntfsDevice::TakeResponse() {
  std::lock_guard lock(mMutex);
  if (!mPending) return std::nullopt;
  std::optional<std::vector<uint8_t>> response = std::move(mPending);
  mPending.reset();
  mState = mAfterResponse;
  if (mState == State::Link) mFrequency = mData.linkFrequency;
  return response;
}

void SimAntfsDevice::Respond(std::vector<uint8_t> response, State after) {
  pad8(response);
  mPending = std::move(response);
  mAfterResponse = after;
}

void SimAntfsDevice::OnAcknowledged(const uint8_t* p) {
  std::lock_guard lock(mMutex);
  if (p[0] != antfs::kCommandByte) return;
  switch (p[1]) {
    case antfs::kLink:
      if (mState != State::Link || std::exchange(mMissLink, false)) return;
      mFrequency = p[2];
      mHostSerial = le32(p + 4);
      mState = State::Auth;
      return;
    case antfs::kDisconnect:
      mState = State::Link;
      mFrequency = mData.linkFrequency;
      mPending.reset();
      return;
    case antfs::kAuthenticate:
      if (mState == State::Auth) HandleAuthenticate(p[2], {});
      return;
    case antfs::kEraseRequest:
      if (mState == State::Transport) HandleErase(le16(p + 2));
      return;
    case antfs::kShortDownloadRequest:
      if (mState == State::Transport) HandleShortDownload(le16(p + 2), le16(p + 4), le16(p + 6));
      return;
    default: return;
  }
}

void SimAntfsDevice::OnBurst(const std::vector<uint8_t>& data) {
  std::lock_guard lock(mMutex);
  if (data.size() < 8 || data[0] != antfs::kCommandByte) return;
  switch (data[1]) {
    case antfs::kAuthenticate: {
      if (mState != State::Auth) return;
      const size_t length = std::min<size_t>(data[3], data.size() - 8);
      HandleAuthenticate(data[2], std::vector<uint8_t>(data.begin() + 8, data.begin() + 8 + static_cast<long>(length)));
      return;
    }
    case antfs::kDownloadRequest:
      if (mState == State::Transport && data.size() >= 16) HandleDownload(data.data());
      return;
    case antfs::kUploadRequest:
      if (mState == State::Transport && data.size() >= 16) HandleUploadRequest(data.data());
      return;
    case antfs::kUploadData:
      if (mState == State::Transport && data.size() >= 16) HandleUploadData(data);
      return;
    case antfs::kCommandPipe:
      if (mState == State::Transport) HandlePipe(data);
      return;
    default: return;
  }
}

void SimAntfsDevice::HandleAuthenticate(uint8_t type, const std::vector<uint8_t>& string) {
  std::vector<uint8_t> response = {antfs::kCommandByte, antfs::kAuthenticateResponse, 0, 0, 0, 0, 0, 0};
  putLe32(response.data() + 4, mData.serialNumber);
  auto answer = [&](uint8_t code, const std::vector<uint8_t>& text, State after) {
    response[2] = code;
    response[3] = static_cast<uint8_t>(text.size());
    response.insert(response.end(), text.begin(), text.end());
    Respond(response, after);
  };
  switch (type) {
    case antfs::kAuthSerialNumber:
      answer(0, std::vector<uint8_t>(mData.friendlyName.begin(), mData.friendlyName.end()), State::Auth);
      return;
    case antfs::kAuthPassThrough: answer(1, {}, State::Transport); return;
    case antfs::kAuthPairing:
      if (mData.pairing == PairingOutcome::Accept) answer(1, mData.passkey, State::Transport);
      else if (mData.pairing == PairingOutcome::Reject) answer(2, {}, State::Link);
      // A device whose user never answers sends nothing.
      return;
    case antfs::kAuthPasskey:
      if (string == mData.passkey) answer(1, {}, State::Transport);
      else answer(2, {}, State::Link);
      return;
    default: answer(2, {}, State::Link); return;
  }
}

std::vector<uint8_t> SimAntfsDevice::DirectoryLocked() const {
  std::vector<uint8_t> directory(16, 0);
  directory[0] = 1;
  directory[1] = 16;
  for (const auto& [index, file] : mData.files) {
    if (index == 0 || index == kPipeFileIndex) continue;
    uint8_t entry[16] = {};
    putLe16(entry, index);
    entry[2] = file.dataType;
    entry[3] = file.subType;
    putLe16(entry + 4, file.number);
    entry[6] = file.specificFlags;
    entry[7] = file.generalFlags;
    putLe32(entry + 8, static_cast<uint32_t>(file.data.size()));
    putLe32(entry + 12, file.date);
    directory.insert(directory.end(), entry, entry + 16);
  }
  return directory;
}

std::vector<uint8_t> SimAntfsDevice::Directory() const {
  std::lock_guard lock(mMutex);
  return DirectoryLocked();
}

void SimAntfsDevice::HandleDownload(const uint8_t* c) {
  const uint16_t index = le16(c + 2);
  const uint32_t offset = le32(c + 4);
  const bool initial = c[9] != 0;
  const uint16_t seed = le16(c + 10);
  const uint32_t hostMaxBlock = le32(c + 12);
  mDownloadRequests.emplace_back(offset, initial);

  std::vector<uint8_t> file;
  uint8_t code = 0;
  if (index == 0) file = DirectoryLocked();
  else if (auto it = mData.files.find(index); it != mData.files.end()) file = it->second.data;
  else code = 1;
  if (auto reject = mDownloadRejects.find(index); reject != mDownloadRejects.end()) code = reject->second;
  if (code == 0 && offset > file.size()) code = 4;

  uint32_t block = 0;
  if (code == 0) {
    block = std::min<uint32_t>(static_cast<uint32_t>(file.size()) - offset, mData.maxBlockSize);
    if (hostMaxBlock) block = std::min(block, hostMaxBlock);
  }
  std::vector<uint8_t> response = {antfs::kCommandByte, antfs::kDownloadResponse, code, 0, 0, 0, 0, 0};
  putLe32(response.data() + 4, block);
  uint8_t position[8];
  putLe32(position, offset);
  putLe32(position + 4, static_cast<uint32_t>(file.size()));
  response.insert(response.end(), position, position + 8);
  const size_t dataStart = response.size();
  if (block) response.insert(response.end(), file.begin() + offset, file.begin() + offset + block);
  const uint16_t crc = CRC_UpdateCRC16(initial ? 0 : seed, file.data() + offset, block);
  if (mCorruptNext && block) {
    response[dataStart] ^= 0x5A;
    mCorruptNext = false;
  }
  pad8(response);
  uint8_t footer[8] = {};
  putLe16(footer + 6, crc);
  response.insert(response.end(), footer, footer + 8);
  Respond(response, State::Transport);
}

void SimAntfsDevice::HandleShortDownload(uint16_t index, uint16_t offset, uint16_t wanted) {
  mDownloadRequests.emplace_back(offset, false);
  auto it = mData.files.find(index);
  std::vector<uint8_t> response = {antfs::kCommandByte, antfs::kShortDownloadResponse, 0, 0, 0, 0, 0, 0};
  if (it == mData.files.end() || offset > it->second.data.size()) {
    response[2] = 1;
    Respond(response, State::Transport);
    return;
  }
  const std::vector<uint8_t>& file = it->second.data;
  size_t count = std::min<size_t>(file.size() - offset, 0xFFFF);
  if (wanted) count = std::min<size_t>(count, wanted);
  putLe16(response.data() + 6, static_cast<uint16_t>(count));
  response.insert(response.end(), file.begin() + offset, file.begin() + offset + static_cast<long>(count));
  Respond(response, State::Transport);
}

void SimAntfsDevice::HandleUploadRequest(const uint8_t* c) {
  const uint16_t index = le16(c + 2);
  const uint32_t target = le32(c + 4);
  const uint32_t offset = le32(c + 12);
  std::vector<uint8_t>& held = mPartial[index];
  if (offset != 0xFFFFFFFF && offset < held.size()) held.resize(offset);
  if (offset == 0) held.clear();
  mUploadIndex = index;
  mUploadTarget = target;
  std::vector<uint8_t> response = {antfs::kCommandByte, antfs::kUploadResponse, 0, 0, 0, 0, 0, 0};
  putLe32(response.data() + 4, static_cast<uint32_t>(held.size()));
  uint8_t limits[16] = {};
  putLe32(limits, mData.maxFileSize);
  putLe32(limits + 4, mData.uploadMaxBlock);
  putLe16(limits + 14, CRC_Calc16(held.data(), held.size()));
  response.insert(response.end(), limits, limits + 16);
  Respond(response, State::Transport);
}

void SimAntfsDevice::HandleUploadData(const std::vector<uint8_t>& data) {
  const uint16_t seed = le16(data.data() + 2);
  const uint32_t offset = le32(data.data() + 4);
  const uint16_t crc = le16(data.data() + data.size() - 2);
  std::vector<uint8_t>& held = mPartial[mUploadIndex];
  std::vector<uint8_t> response = {antfs::kCommandByte, antfs::kUploadDataResponse, 1, 0, 0, 0, 0, 0};
  const size_t payload = data.size() - 16;
  if (offset == held.size() && offset <= mUploadTarget) {
    // The block is padded to whole packets: its length is where its CRC matches.
    const size_t most = std::min<size_t>(payload, mUploadTarget - offset);
    for (size_t cut = 0; cut < 8 && cut <= most; ++cut) {
      const size_t length = most - cut;
      if (CRC_UpdateCRC16(seed, data.data() + 8, length) == crc) {
        held.insert(held.end(), data.begin() + 8, data.begin() + 8 + static_cast<long>(length));
        mUploadOffsets.push_back(offset);
        response[2] = 0;
        break;
      }
    }
  }
  if (response[2] == 0 && held.size() == mUploadTarget) {
    if (mUploadIndex == kPipeFileIndex) {
      // The command-pipe file: a request uploaded there is answered by the file's next download.
      std::optional<std::vector<uint8_t>> answer = mData.pipe ? mData.pipe(held) : std::nullopt;
      // An accepted create-file request (command 4) makes the entry the host uploads to next,
      // with the file type and sub type it asked for.
      if (held.size() >= 10 && held[0] == 4 && answer && answer->size() >= 14 && (*answer)[0] == 2 &&
          (*answer)[4] == 4 && (*answer)[5] == 0) {
        const auto index = static_cast<uint16_t>((*answer)[12] | (*answer)[13] << 8);
        if (index != 0 && index != kPipeFileIndex && !mData.files.count(index))
          mData.files[index] = SimFile{held[8], held[9], index, 0, 0x80, 0, {}};
      }
      mData.files[mUploadIndex].data = answer.value_or(std::vector<uint8_t>());
    } else {
      mData.files[mUploadIndex].data = held;
    }
    mPartial.erase(mUploadIndex);
  }
  Respond(response, State::Transport);
}

void SimAntfsDevice::HandleErase(uint16_t index) {
  const bool erased = mData.files.erase(index) > 0;
  Respond({antfs::kCommandByte, antfs::kEraseResponse, static_cast<uint8_t>(erased ? 0 : 1), 0, 0, 0, 0, 0},
          State::Transport);
}

void SimAntfsDevice::HandlePipe(const std::vector<uint8_t>& data) {
  const uint32_t packets = le16(data.data() + 6) + 1u;
  std::vector<uint8_t> request(data.begin() + 8, data.begin() + 8 + std::min<long>(packets * 8, data.size() - 8));
  std::optional<std::vector<uint8_t>> answer = mData.pipe ? mData.pipe(request) : std::nullopt;
  if (!answer) {
    Respond({antfs::kCommandByte, antfs::kCommandPipeResponse, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, State::Transport);
    return;
  }
  pad8(*answer);
  std::vector<uint8_t> response = {antfs::kCommandByte, antfs::kCommandPipeResponse, 0, 0, 0, 0, 0, 0};
  putLe16(response.data() + 6, static_cast<uint16_t>(answer->size() / 8));
  response.insert(response.end(), answer->begin(), answer->end());
  Respond(response, State::Transport);
}

void SimAntfsDevice::ReturnToLink(bool keepFrequency) {
  std::lock_guard lock(mMutex);
  mState = State::Link;
  if (!keepFrequency) mFrequency = mData.linkFrequency;
  mPending.reset();
}

void SimAntfsDevice::MissNextLink() {
  std::lock_guard lock(mMutex);
  mMissLink = true;
}

void SimAntfsDevice::CorruptNextDownloadBlock() {
  std::lock_guard lock(mMutex);
  mCorruptNext = true;
}

void SimAntfsDevice::RejectDownload(uint16_t index, uint8_t code) {
  std::lock_guard lock(mMutex);
  mDownloadRejects[index] = code;
}

void SimAntfsDevice::SetPartialUpload(uint16_t index, std::vector<uint8_t> held) {
  std::lock_guard lock(mMutex);
  mPartial[index] = std::move(held);
}

std::vector<uint8_t> SimAntfsDevice::FileData(uint16_t index) const {
  std::lock_guard lock(mMutex);
  if (index == 0) return DirectoryLocked();
  auto it = mData.files.find(index);
  return it == mData.files.end() ? std::vector<uint8_t>{} : it->second.data;
}

bool SimAntfsDevice::HasFile(uint16_t index) const {
  std::lock_guard lock(mMutex);
  return mData.files.count(index) > 0;
}

std::vector<uint32_t> SimAntfsDevice::UploadDataOffsets() const {
  std::lock_guard lock(mMutex);
  return mUploadOffsets;
}

std::vector<std::pair<uint32_t, bool>> SimAntfsDevice::DownloadRequests() const {
  std::lock_guard lock(mMutex);
  return mDownloadRequests;
}

}  // namespace antsim
