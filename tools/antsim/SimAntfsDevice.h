#pragma once
// A simulated ANT-FS client (a watch or a fitness device) on the radio side of the simulated stick.
// The device is data: its identity, passkey and files; its behaviour follows the ANT-FS client:
// beacons, link with the frequency hop, authentication (serial, pairing, passkey), directory,
// downloads in blocks with their CRC, uploads resumed from its own offset, erase and the command pipe.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace antsim {

// The file through which the maker's devices take commands: a request uploaded to it is answered
// (by `SimDeviceData::pipe`) in the file, which the host downloads next.
inline constexpr uint16_t kPipeFileIndex = 0xFFFE;

struct SimFile {
  uint8_t dataType = 0x80;
  uint8_t subType = 4;
  uint16_t number = 0;
  uint8_t specificFlags = 0;
  uint8_t generalFlags = 0x80;  // readable, new
  uint32_t date = 0;
  std::vector<uint8_t> data;
};

enum class PairingOutcome { Accept, Reject, Fail };

struct SimDeviceData {
  uint32_t serialNumber = 3'900'123'456u;  // the device id; its low 16 bits are the ANT device number
  uint16_t manufacturer = 1;
  uint16_t deviceType = 1'001;
  uint8_t deviceTypeOnAir = 1;  // ANT channel id device type
  uint8_t transmissionType = 5;
  std::string friendlyName = "Forelan 245";
  std::vector<uint8_t> passkey = {1, 2, 3, 4, 5, 6, 7, 8};
  PairingOutcome pairing = PairingOutcome::Accept;
  uint8_t authenticationType = 3;  // of the beacon: 0 pass-through, 2 pairing only, 3 passkey
  uint8_t linkFrequency = 50;
  uint32_t maxBlockSize = 16 * 1024;
  uint32_t maxFileSize = 64 * 1024 * 1024;
  uint32_t uploadMaxBlock = 8 * 1024;
  std::map<uint16_t, SimFile> files;  // index 0 is the directory, made from the others
  // Answers of the command pipe (manual transfers, and requests uploaded to kPipeFileIndex):
  // request bytes to answer bytes; none means the device refuses.
  std::function<std::optional<std::vector<uint8_t>>(const std::vector<uint8_t>&)> pipe;
};

class SimAntfsDevice {
  enum class State : uint8_t { Link = 0, Auth = 1, Transport = 2, Busy = 3 };

 public:
  explicit SimAntfsDevice(SimDeviceData data);

  uint16_t DeviceNumber() const { return static_cast<uint16_t>(mData.serialNumber); }
  uint8_t DeviceTypeOnAir() const { return mData.deviceTypeOnAir; }
  uint8_t TransmissionType() const { return mData.transmissionType; }
  uint8_t Frequency() const;
  // The 8 bytes of the current beacon.
  std::vector<uint8_t> Beacon() const;
  void OnAcknowledged(const uint8_t* payload);
  void OnBurst(const std::vector<uint8_t>& data);
  // The response the device sends next (after its beacon packet), if any.
  std::optional<std::vector<uint8_t>> TakeResponse();

  // The host has not heard the device for a while: it goes back to the link state, on its link
  // frequency, or (a confused device) on the frequency it is on.
  void ReturnToLink(bool keepFrequency = false);

  // Faults and partial state the tests arrange.
  void CorruptNextDownloadBlock();
  // The device misses its next link command (the stick acknowledged it): it stays in the link
  // state on its link frequency, as one that went back there before its host followed.
  void MissNextLink();
  void RejectDownload(uint16_t index, uint8_t code);
  void SetPartialUpload(uint16_t index, std::vector<uint8_t> held);

  // What happened.
  std::vector<uint8_t> FileData(uint16_t index) const;
  bool HasFile(uint16_t index) const;
  std::vector<uint32_t> UploadDataOffsets() const;
  std::vector<std::pair<uint32_t, bool>> DownloadRequests() const;  // offset, initial flag
  std::vector<uint8_t> Directory() const;
  uint8_t BeaconState() const;

 private:
  void Respond(std::vector<uint8_t> response, State after);
  void HandleAuthenticate(uint8_t type, const std::vector<uint8_t>& string);
  void HandleDownload(const uint8_t* command);
  void HandleShortDownload(uint16_t index, uint16_t offset, uint16_t wanted);
  void HandleUploadRequest(const uint8_t* command);
  void HandleUploadData(const std::vector<uint8_t>& data);
  void HandleErase(uint16_t index);
  void HandlePipe(const std::vector<uint8_t>& data);
  std::vector<uint8_t> DirectoryLocked() const;

  mutable std::mutex mMutex;
  SimDeviceData mData;
  State mState = State::Link;
  State mAfterResponse = State::Link;
  uint8_t mFrequency;
  uint32_t mHostSerial = 0;
  std::optional<std::vector<uint8_t>> mPending;
  bool mCorruptNext = false;
  bool mMissLink = false;
  std::map<uint16_t, uint8_t> mDownloadRejects;
  std::map<uint16_t, std::vector<uint8_t>> mPartial;
  uint16_t mUploadIndex = 0;
  uint32_t mUploadTarget = 0;
  std::vector<uint32_t> mUploadOffsets;
  std::vector<std::pair<uint32_t, bool>> mDownloadRequests;
};

}  // namespace antsim
