// Bytes from the stick through the framer into the ANT-FS host's burst reassembly, and the same
// bytes through the directory and factory-table parsers.

#include "common/AntfsDirectory.h"
#include "software/ANTFS/ANTFSHost.h"
#include "software/serial/device_management/QRVFramerANT.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

class NullSerial : public QRVSerial {
 public:
  bool AutoInit() override { return true; }
  bool Init(uint32_t, uint8_t) override { return true; }
  uint32_t GetDeviceSerialNumber() override { return 0; }
  bool Open() override { return true; }
  void Close(bool) override {}
  bool WriteBytes(const void*, uint16_t) override { return true; }
  uint8_t GetDeviceNumber() override { return 0; }
};

void parseDirectory(const uint8_t* data, size_t size) {
  uint32_t count = 0;
  ANTFS_DIR_ENTRY entry;
  if (ANTFSDir_GetNumberOfFileEntries(data, size, &count)) {
    for (uint32_t i = 0; i <= count; ++i) ANTFSDir_LookupFileEntry(data, size, i, &entry);
    ANTFSDir_LookupFileIndex(data, size, 1, &entry);
    uint16_t needed = 0;
    ANTFSDir_GetNewFileList(data, size, nullptr, &needed);
    std::vector<uint16_t> indexes(needed);
    ANTFSDir_GetNewFileList(data, size, indexes.data(), &needed);
  }
}

}  // namespace

struct AntfsChannelFuzzProbe {
  static void Run(ANTFSHostChannel& channel, QRVFramerANT& framer, uint8_t mode) {
    static constexpr AntfsState kStates[] = {AntfsState::Authenticating, AntfsState::Downloading, AntfsState::Uploading,
                                             AntfsState::Erasing, AntfsState::ReceivingPipe};
    // The same channel serves every input: it starts from a fresh session each time.
    channel.mState = AntfsState::Open;
    channel.ResetHostState();
    channel.mState = kStates[mode % 5];
    channel.mHeader16 = (mode & 0x08) == 0;
    channel.mMaxDataSize = (mode & 0x10) ? 4096 : 1024 * 1024;
    channel.mDataOffset = (mode & 0x20) ? 512 : 0;
    channel.mFramer = &framer;
    ANT_MESSAGE message;
    for (;;) {
      const uint16_t size = framer.GetMessage(message, kAntMaxDataSize);
      if (size == kAntNoMessage) break;
      if (size == kAntFramerErrorSize) continue;
      channel.ProcessMessage(message, size);
    }
    uint32_t done = 0, total = 0, size = 0;
    channel.GetDownloadStatus(&done, &total);
    if (channel.RecoverTransferData(&size, nullptr)) {
      std::vector<uint8_t> data(size);
      channel.RecoverTransferData(&size, data.data());
      parseDirectory(data.data(), data.size());
    }
    channel.mState = AntfsState::Closed;
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Made once: the framer's queue and the channel's buffers are large, and Init and the reset of
  // the session bring both back to their first state.
  static NullSerial serial;
  static auto framer = std::make_unique<QRVFramerANT>(&serial);
  static ANTFSHostChannel channel;
  framer->Init(&serial);
  framer->SetSplitAdvBursts(data[0] & 0x40);
  for (size_t i = 1; i < size; ++i) framer->ProcessByte(data[i]);
  AntfsChannelFuzzProbe::Run(channel, *framer, data[0]);

  parseDirectory(data, size);
  ParseFactoryPairingTable(data, size, data[0]);
  return 0;
}
