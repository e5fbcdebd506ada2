// ANT-FS download of 1 MiB through the simulated direct stick with our host, against two peers:
// the theoretical time of the link the simulator models (8 data bytes per burst packet, one
// packet every 20 us, so 1 MiB takes 2.62 s on air) and a bare host on a stick of its own (the
// same configuration, a device with the same data) that writes the ANT frames itself straight to
// the stick's host side: no USB seam, no host library, only the download requests, one a block,
// each block's CRC checked. Both sides start every run from the same state (authenticated, in
// transport), run in a new random order each round and download the same file; the bytes got
// are compared with the device's file, a failed or wrong download is counted apart and not
// timed, and min, median and max are printed after every round with the ratios and the load.
//   ant_download_bench [runs]      (default 5)

#include "../support/StdFigures.h"
#include "FakeUsbBackend.h"
#include "common/AntBytes.h"
#include "common/AntChecksum.h"
#include "software/ANTFS/ANTFSHost.h"
#include "software/serial/device_management/AntMessage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <string>
#include <vector>

using namespace antsim;

namespace {

constexpr uint32_t kFileSize = 1024 * 1024;
constexpr std::chrono::nanoseconds kPacketInterval = std::chrono::microseconds(20);

uint32_t await(ANTFSHost& host) {
  for (int i = 0; i < 600; ++i)
    if (const uint32_t response = host.WaitForResponse(100)) return response;
  return 0;
}

// The bare host of the peer, on channel 0 of its own stick.
class BareHost {
 public:
  explicit BareHost(std::shared_ptr<SimStick> stick) : mStick(std::move(stick)) {}

  // Opens the channel, links on the device's frequency and authenticates with the passkey.
  bool connect(const uint8_t passkey[8]) {
    using namespace antmsg;
    send(kSystemReset, {0});
    send(kAssignChannel, {0, 0, 0});
    send(kChannelId, {0, 0, 0, 0, 0});
    send(kRadioFrequency, {0, kLinkFrequency});
    send(kSearchTimeout, {0, 255});
    send(kOpenChannel, {0});
    if (!awaitBeacon(0)) return false;
    std::vector<uint8_t> link = {0, antfs::kCommandByte, antfs::kLink, kLinkFrequency, 4, 0, 0, 0, 0};
    ant::putLe32(link.data() + 5, kHostSerial);
    send(kAcknowledgedData, link);
    if (!awaitBeacon(1)) return false;
    std::vector<uint8_t> auth = {antfs::kCommandByte, antfs::kAuthenticate, antfs::kAuthPasskey, 8, 0, 0, 0, 0};
    ant::putLe32(auth.data() + 4, kHostSerial);
    auth.insert(auth.end(), passkey, passkey + 8);
    sendBurst(auth);
    std::vector<uint8_t> answer;
    return receiveBurst(answer) && answer.size() >= 16 && answer[9] == antfs::kAuthenticateResponse && answer[10] == 1;
  }

  // The file at `index`, block by block; false on a refusal, a lost burst or a wrong CRC.
  bool download(uint16_t index, std::vector<uint8_t>& into) {
    into.clear();
    uint16_t crc = 0;
    for (uint32_t size = 1; into.size() < size;) {
      const auto offset = static_cast<uint32_t>(into.size());
      std::vector<uint8_t> request(16, 0);
      request[0] = antfs::kCommandByte;
      request[1] = antfs::kDownloadRequest;
      ant::putLe16(request.data() + 2, index);
      ant::putLe32(request.data() + 4, offset);
      request[9] = offset == 0 ? 1 : 0;
      ant::putLe16(request.data() + 10, crc);
      sendBurst(request);
      std::vector<uint8_t> r;  // the beacon, then the response
      if (!receiveBurst(r) || r.size() < 32 || r[9] != antfs::kDownloadResponse || r[10] != 0) return false;
      const uint32_t block = ant::le32(r.data() + 12);
      size = ant::le32(r.data() + 20);
      if (ant::le32(r.data() + 16) != offset || block == 0 || r.size() < 24 + block + 8) return false;
      crc = CRC_UpdateCRC16(crc, r.data() + 24, block);
      if (crc != ant::le16(r.data() + r.size() - 2)) return false;
      into.insert(into.end(), r.begin() + 24, r.begin() + 24 + block);
    }
    return true;
  }

 private:
  static constexpr uint8_t kLinkFrequency = 50;
  static constexpr uint32_t kHostSerial = 0x01020304;

  void send(uint8_t id, const std::vector<uint8_t>& data) {
    uint8_t frame[kAntMaxDataSize + kAntFrameOverhead];
    const uint16_t length = AntBuildFrame(id, data.data(), static_cast<uint8_t>(data.size()), frame);
    mStick->HostWrite(frame, length);
  }

  // The next frame from the stick, waiting up to 3 s.
  bool next(uint8_t& id, std::vector<uint8_t>& data) {
    for (int wait = 0; mFrames.empty() && wait < 30; ++wait) {
      uint8_t bytes[4096];
      const size_t count = mStick->HostRead(bytes, sizeof bytes, QRVClock::Monotonic(), 100, [] { return false; });
      for (size_t i = 0; i < count; ++i)
        if (mReceiver.Push(bytes[i]) == AntFrameReceiver::Result::Frame)
          mFrames.push_back(
              {mReceiver.Id(), std::vector<uint8_t>(mReceiver.Data(), mReceiver.Data() + mReceiver.Size())});
    }
    if (mFrames.empty()) return false;
    id = mFrames.front().first;
    data = std::move(mFrames.front().second);
    mFrames.pop_front();
    return true;
  }

  bool awaitBeacon(uint8_t state) {
    uint8_t id = 0;
    std::vector<uint8_t> data;
    while (next(id, data))
      if (id == antmsg::kBroadcastData && data.size() >= 9 && data[1] == antfs::kBeaconByte && data[3] == state)
        return true;
    return false;
  }

  void sendBurst(const std::vector<uint8_t>& bytes) {
    const size_t packets = bytes.size() / 8;
    for (size_t k = 0; k < packets; ++k) {
      uint8_t sequence = k == 0 ? 0 : static_cast<uint8_t>(((k - 1) % 3 + 1) << 5);
      if (k == packets - 1) sequence |= antmsg::kSequenceLast;
      std::vector<uint8_t> message(9);
      message[0] = sequence;
      std::copy_n(bytes.data() + 8 * k, 8, message.data() + 1);
      send(antmsg::kBurstData, message);
    }
  }

  // The device's next burst, whole (a packet out of sequence fails it).
  bool receiveBurst(std::vector<uint8_t>& bytes) {
    bytes.clear();
    uint8_t id = 0;
    std::vector<uint8_t> data;
    while (next(id, data)) {
      if (id != antmsg::kBurstData || data.size() < 9) continue;
      const uint8_t sequence = data[0] & antmsg::kSequenceMask & 0x60;
      const auto packet = bytes.size() / 8;
      const uint8_t expected = packet == 0 ? 0 : static_cast<uint8_t>(((packet - 1) % 3 + 1) << 5);
      if (sequence != expected) return false;
      bytes.insert(bytes.end(), data.begin() + 1, data.begin() + 9);
      if (data[0] & antmsg::kSequenceLast) return true;
    }
    return false;
  }

  std::shared_ptr<SimStick> mStick;
  AntFrameReceiver mReceiver;
  std::deque<std::pair<uint8_t, std::vector<uint8_t>>> mFrames;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  SimDeviceData data;
  std::mt19937 random(1);
  std::vector<uint8_t> file(kFileSize);
  for (uint8_t& b : file) b = static_cast<uint8_t>(random());
  data.files[1] = SimFile{0x80, 4, 1, 0, 0x80, 0, file};
  data.maxBlockSize = 256 * 1024;
  auto device = std::make_shared<SimAntfsDevice>(data);

  SimStickConfig config;
  config.packetInterval = kPacketInterval;
  config.beaconInterval = std::chrono::milliseconds(5);
  auto stick = std::make_shared<SimStick>(config);
  stick->AddDevice(device);
  auto backend = std::make_shared<FakeUsbBackend>();
  backend->Plug(stick, SimStickForm::Direct);

  ANTFSHost host(backend);
  const uint8_t passkey[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t answer[16];
  uint8_t answerSize = sizeof answer;
  if (!host.Init() || await(host) != antfs::kOpenPass || host.SearchForDevice(50, 255, 0, false) != 1 ||
      await(host) != antfs::kConnectPass ||
      host.Authenticate(antfs::kAuthPasskey, passkey, 8, answer, &answerSize, 5000) != 1 ||
      await(host) != antfs::kAuthenticatePass) {
    std::fprintf(stderr, "ant_download_bench: could not reach the simulated device\n");
    return 1;
  }

  auto peerStick = std::make_shared<SimStick>(config);
  peerStick->AddDevice(std::make_shared<SimAntfsDevice>(data));
  BareHost peer(peerStick);
  if (!peer.connect(passkey)) {
    std::fprintf(stderr, "ant_download_bench: the bare host could not reach its simulated device\n");
    return 1;
  }

  // The time the modelled link needs for the file's packets alone.
  const double theoretical = std::chrono::duration<double>(kPacketInterval * (kFileSize / 8)).count();
  std::vector<double> seconds[2];  // ours, the bare host
  int failed[2] = {0, 0};
  std::vector<uint8_t> got(kFileSize);
  std::printf(
      "ANT-FS download of 1 MiB, simulated direct stick, %d rounds; link (theoretical): %.3f s; peer: a bare\n"
      "host writing the ANT frames itself to a stick of its own\n",
      runs, theoretical);
  std::mt19937 order(20261228);
  for (int round = 0; round < runs; ++round) {
    const bool oursFirst = order() % 2 == 0;
    for (const bool ours : {oursFirst, !oursFirst}) {
      const auto start = std::chrono::steady_clock::now();
      bool same = false;
      if (ours) {
        const bool done = host.Download(1, 0, 0, 0) == 1 && await(host) == antfs::kDownloadPass;
        uint32_t size = 0;
        same = done && host.GetTransferData(&size, nullptr) && size == kFileSize &&
               host.GetTransferData(&size, got.data()) && got == file;
      } else {
        same = peer.download(1, got) && got == file;
      }
      const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (same) seconds[ours ? 0 : 1].push_back(took);
      else {
        ++failed[ours ? 0 : 1];
        std::fprintf(stderr, "ant_download_bench: %s download of round %d failed or got wrong bytes\n",
                     ours ? "our" : "the bare host's", round + 1);
      }
    }
    std::printf("after round %d of %d (load %s; min / median / max):\n", round + 1, runs,
                bench_support::loadAverageOf().c_str());
    std::printf("  ours       %s  (%zu runs, %d failed)\n",
                bench_support::spreadOf(seconds[0], "no successful download").c_str(), seconds[0].size(), failed[0]);
    std::printf("  bare host  %s  (%zu runs, %d failed)\n",
                bench_support::spreadOf(seconds[1], "no successful download").c_str(), seconds[1].size(), failed[1]);
    if (!seconds[0].empty() && !seconds[1].empty())
      std::printf("  medians: link / ours %.1f %% (goal >= 90 %%), bare host / ours %.1f %%\n",
                  100.0 * theoretical / bench_support::medianOf(seconds[0]),
                  100.0 * bench_support::medianOf(seconds[1]) / bench_support::medianOf(seconds[0]));
    std::fflush(stdout);
  }
  return failed[0] + failed[1] == 0 ? 0 : 1;
}
