#pragma once
// The Wi-Fi set-up answers of a simulated watch, through its command pipe: the protobuf read
// (id 1) answers with the watch's output file, the write (id 2) takes the input file, the verify
// (id 3) answers with the output file after the watch tested the networks. The files are the
// watch's enciphered set-up files as they stand; the simulator does not look inside them.
//
//   auto wifi = std::make_shared<antsim::SimWifiSetup>();
//   data.pipe = antsim::SimWifiSetup::Pipe(wifi);

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace antsim {

class SimWifiSetup {
 public:
  static constexpr uint32_t kReadId = 1;
  static constexpr uint32_t kWriteId = 2;
  static constexpr uint32_t kVerifyId = 3;

  // What the watch answers a read with; none: "not ready" (result code 1).
  void SetOutput(std::optional<std::vector<uint8_t>> bytes);
  // What the watch answers a verify with; none: "not ready".
  void SetVerified(std::optional<std::vector<uint8_t>> bytes);
  // The input file last written, and how many reads, writes and verifies were asked.
  std::optional<std::vector<uint8_t>> Written() const;
  int Reads() const;
  int Verifies() const;

  // The answer to one command-pipe request; none for a request that is not the Wi-Fi's.
  std::optional<std::vector<uint8_t>> Answer(const std::vector<uint8_t>& request);
  // A pipe for SimDeviceData that answers through the set-up.
  static std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> Pipe(
      std::shared_ptr<SimWifiSetup> setup);

 private:
  mutable std::mutex mMutex;
  std::optional<std::vector<uint8_t>> mOutput;
  std::optional<std::vector<uint8_t>> mVerified;
  std::optional<std::vector<uint8_t>> mWritten;
  int mReads = 0;
  int mVerifies = 0;
};

}  // namespace antsim
