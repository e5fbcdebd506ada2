#include "SimWifiSetup.h"

#include <algorithm>

namespace antsim {

namespace {

constexpr uint8_t kSendCommand = 11;
constexpr uint8_t kRequestCommand = 12;

uint32_t le32(const std::vector<uint8_t>& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// A pipe answer: pipe 2, sequence 0, the command answered, response 0, the protobuf result
// code and the request id, then the payload.
std::vector<uint8_t> answer(uint8_t command, int8_t result, uint32_t id, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> out(16 + payload.size(), 0);
  out[0] = 2;
  out[4] = command;
  out[8] = uint8_t(result);
  for (int i = 0; i < 4; ++i) out[12 + i] = uint8_t(id >> (8 * i));
  std::copy(payload.begin(), payload.end(), out.begin() + 16);
  return out;
}

}  // namespace

void SimWifiSetup::SetOutput(std::optional<std::vector<uint8_t>> bytes) {
  std::lock_guard lock(mMutex);
  mOutput = std::move(bytes);
}

void SimWifiSetup::SetVerified(std::optional<std::vector<uint8_t>> bytes) {
  std::lock_guard lock(mMutex);
  mVerified = std::move(bytes);
}

std::optional<std::vector<uint8_t>> SimWifiSetup::Written() const {
  std::lock_guard lock(mMutex);
  return mWritten;
}

int SimWifiSetup::Reads() const {
  std::lock_guard lock(mMutex);
  return mReads;
}

int SimWifiSetup::Verifies() const {
  std::lock_guard lock(mMutex);
  return mVerifies;
}

std::optional<std::vector<uint8_t>> SimWifiSetup::Answer(const std::vector<uint8_t>& request) {
  if (request.size() < 8) return std::nullopt;
  const uint8_t command = request[0];
  const uint32_t id = le32(request, 4);
  std::lock_guard lock(mMutex);
  if (command == kSendCommand && id == kWriteId) {
    mWritten.emplace(request.begin() + 8, request.end());
    return answer(command, 0, id, {});
  }
  if (command != kRequestCommand) return std::nullopt;
  if (id == kReadId) {
    ++mReads;
    return mOutput ? answer(command, 0, id, *mOutput) : answer(command, 1, id, {});
  }
  if (id == kVerifyId) {
    ++mVerifies;
    return mVerified ? answer(command, 0, id, *mVerified) : answer(command, 1, id, {});
  }
  return answer(command, 3, id, {});  // an id the watch does not know
}

std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> SimWifiSetup::Pipe(
    std::shared_ptr<SimWifiSetup> setup) {
  return [setup](const std::vector<uint8_t>& request) { return setup->Answer(request); };
}

}  // namespace antsim
