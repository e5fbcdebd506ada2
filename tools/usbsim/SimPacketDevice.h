#pragma once
// A device in the maker's packet-protocol mode, as the computer meets it on USB: it answers the
// USB layer (session start, packet size) and the application layer (product data, protocol array,
// extended product data, inventory, unit id and name, IOP commands, date and time, position,
// almanac, region uploads with their size and checksum queries, Qftp both ways, the fitness records
// of SimFitness.h). It speaks only
// in USB packets (12-byte header, little-endian): the backend around it (SimUsbBackend) moves
// them over the interrupt and bulk pipes. The device is data (SimPacketDeviceData), read from a
// folder by LoadPacketDevice.

#include "SimFitness.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace usbsim {

struct SimRegion {
  uint8_t id = 0;
  uint16_t version = 0;  // major × 100 + minor
  uint32_t flags = 0;    // bit 0 erased, 1 removable, 2 removed, 3 user updateable, 4 in progress
  std::string current;
  std::string expected;
  std::string description;
};

struct SimPvt {
  float alt = 0, epe = 0, eph = 0, epv = 0;
  uint16_t fix = 0;
  double timeOfWeek = 0, latitude = 0, longitude = 0;
  float east = 0, north = 0, up = 0, mslHeight = 0;
  int16_t leapSeconds = 0;
  int32_t days = 0;
};

struct SimAlmanacEntry {
  uint8_t satellite = 0;
  int16_t week = 0;
  float parameters[10] = {};
  uint8_t trailing = 0;
};

struct SimPacketDeviceData {
  uint32_t unitId = 3456789012u;
  uint16_t productId = 484;
  int16_t softwareVersion = 260;
  std::vector<std::string> descriptions = {"Forelan 305 Software Version 2.60"};
  // Tokens such as "L001 A010 A100 D108"; none: the device sends no protocol array.
  std::optional<std::string> protocols = "P000 L001 A010 A100 D110 A201 D202 D110 D210 A301 D312 D302 A600 D600 A601";
  std::vector<std::string> productDataExt = {"SQA", "ETR"};
  // The packet-size reply (the header counted); none: the device does not answer the request.
  std::optional<uint32_t> packetSizeReply = 4108;
  std::vector<SimRegion> inventory;
  std::string unitName;
  uint8_t month = 1, day = 1, minute = 0, second = 0;
  uint16_t year = 2024, hour = 12;
  std::optional<SimPvt> pvt;
  std::vector<SimAlmanacEntry> almanac;
  uint32_t disconnectTimeout = 0;
  // Files the device's Qftp serves (by path) and keeps (what the computer writes).
  std::map<std::string, std::vector<uint8_t>> files;
  // The status a region's upload request gets (default 0: go ahead).
  std::map<uint16_t, int16_t> regionStatus;
  // Sizes the device reports for regions it holds (uploaded regions report their own).
  std::map<uint16_t, uint32_t> regionSizes;
  // Leaves the bus right after an upload request and comes back (re-enumerates) to take the data.
  bool reenumerateOnUpload = false;
  // Its activity history, workouts, courses, profile and limits.
  SimFitnessData fitness;
};

// Reads "device.json" of the folder and the files below its "files" folder; false with the reason.
bool LoadPacketDevice(const std::string& folder, SimPacketDeviceData& data, std::string* error);

enum class SimFault {
  SilentAfterProductData,  // answers the product request, then nothing at all
  NoPacketSizeReply,
  MalformedBeforeReply,  // each answer is preceded by a packet of a bad layer, one of a bad size and a short one
  StatusInData,          // a status packet after the first data record of an upload
};

class SimPacketDevice {
 public:
  explicit SimPacketDevice(SimPacketDeviceData data);

  // ---- What the backend calls (under its own lock).
  // A whole USB packet the computer wrote; the answers go to `interrupt` and `bulk`.
  void Receive(const std::vector<uint8_t>& packet, std::vector<std::vector<uint8_t>>& interrupt,
               std::vector<std::vector<uint8_t>>& bulk);

  // ---- Control and inspection (tests, the program).
  void SetFault(SimFault fault, bool on = true);
  bool HasFault(SimFault fault) const;
  SimPacketDeviceData Data() const;
  // The bytes uploaded to a region so far, and whether its completion came.
  std::vector<uint8_t> Region(uint16_t region) const;
  bool RegionComplete(uint16_t region) const;
  std::vector<uint16_t> RegionOrder() const;  // regions in the order their uploads started
  // The offsets and lengths of the data records of all uploads, in order.
  std::vector<std::pair<uint32_t, uint32_t>> DataRecords() const;
  // The fitness records the device holds now (what the computer sent included).
  SimFitnessRecords FitnessRecords() const;
  // Every application packet that came, as (id, payload), in order (region data without its bytes).
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> Received() const;
  // Starts a Qftp request of the device (type 0: it reads the computer's file, 1: it writes its
  // bytes to it); the answers and blocks follow as the computer serves it.
  void StartQftpRequest(uint16_t type, const std::string& path, std::vector<uint8_t> bytes, uint16_t first = 0,
                        uint16_t second = 0);
  // The file a device-initiated Qftp read brought, once complete.
  std::optional<std::vector<uint8_t>> QftpReceived(const std::string& path) const;
  // Sends an application packet now (a status, an error, anything); it goes out on the bulk pipe.
  void QueueApplicationPacket(uint16_t id, std::vector<uint8_t> payload);
  // Called with the region and its bytes when an upload completes (the program writes them down).
  void OnRegionComplete(std::function<void(uint16_t, const std::vector<uint8_t>&)> handler);
  // Asked when an upload request comes while re-enumerating is on; the backend unplugs and plugs.
  void OnReenumerate(std::function<void()> handler);
  // The clock the computer set (IOP command 6724: seconds since 1989-12-31 UTC), none before.
  std::optional<uint32_t> Clock() const;
  // Called when the computer asks the device to come back as a mass-storage volume (IOP command
  // 1071), after the device took the command; the backend's lock is held, so the handler only
  // arranges what happens next.
  void OnRemount(std::function<void()> handler);
  // Application packets queued outside Receive (QueueApplicationPacket, StartQftpRequest), for
  // the backend to move to the bulk pipe.
  std::vector<std::vector<uint8_t>> TakeQueued();
  void OnQueued(std::function<void()> handler);

 private:
  void Application(uint16_t id, const std::vector<uint8_t>& payload, std::vector<std::vector<uint8_t>>& out);
  void Command(uint16_t command, std::vector<std::vector<uint8_t>>& out);
  void Queue(std::vector<uint8_t> packet);

  mutable std::recursive_mutex mMutex;
  SimPacketDeviceData mData;
  SimFitnessDevice mFitness;
  std::set<SimFault> mFaults;
  bool mSilent = false;
  std::map<uint16_t, std::vector<uint8_t>> mRegions;
  std::set<uint16_t> mComplete;
  std::vector<uint16_t> mOrder;
  std::vector<std::pair<uint32_t, uint32_t>> mDataRecords;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> mReceived;
  int mUploadingRegion = -1;
  // Qftp in progress.
  struct Qftp {
    bool deviceStarted = false;
    bool reading = false;  // bytes flow from the computer to the device
    std::string path;
    std::vector<uint8_t> bytes;
    uint8_t lastSequence = 255;
  };
  std::optional<Qftp> mQftp;
  std::map<std::string, std::vector<uint8_t>> mQftpReceived;
  std::vector<std::vector<uint8_t>> mQueued;
  std::function<void(uint16_t, const std::vector<uint8_t>&)> mRegionComplete;
  std::function<void()> mReenumerate;
  std::function<void()> mRemount;
  std::optional<uint32_t> mClock;
  std::function<void()> mQueuedHandler;
};

// A USB packet: layer, id, data.
std::vector<uint8_t> UsbPacket(uint8_t layer, uint16_t id, const std::vector<uint8_t>& data);

}  // namespace usbsim
