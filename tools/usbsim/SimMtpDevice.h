#pragma once
// A music watch of the maker as the computer meets it over MTP: the responder of PTP sessions on
// a still-image interface (bulk in 0x81, bulk out 0x02, interrupt in 0x83, 512-byte packets). Its
// storages are folders of the computer (the device's own copy: what the computer sends lands
// there), listed once into an object table with handles from 1; it keeps track properties,
// answers the maker's vendor operations by its vendor version (0x9000 the version and 0x9002 every
// handle of a folder when it has one, 0x9008 the protected delete from 1.12), records the clock
// texts the computer sets, renames objects, and can offer its object database "bk_obj.db" at the
// root of its first storage.
//
// It speaks USB the way a device does: a read of the computer ends at a short packet or when its
// buffer is full, a container of whole packets is followed by a zero-length packet, a short packet
// before a container's end is an incomplete transfer. Objects stream from and to their files, so
// a large object never sits in memory; an object whose data did not arrive whole is dropped.
//
// The backend around it (SimMtpBackend, or the usbfs bridge of the tests) calls it under its own
// lock; the test-facing calls take the device's lock.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace usbsim {

inline constexpr uint8_t kMtpBulkIn = 0x81;
inline constexpr uint8_t kMtpBulkOut = 0x02;
inline constexpr uint8_t kMtpInterruptIn = 0x83;
inline constexpr uint16_t kMtpPacket = 512;

struct SimMtpStorageData {
  uint32_t id = 0x00010001;
  uint16_t type = 3;  // 3 fixed RAM, 4 removable RAM
  std::string description = "Internal Storage";
  std::string volumeLabel;
  std::string folder;  // the storage's files on the computer
  uint64_t capacity = 1ull << 30;
};

struct SimTrackTags {
  std::string title, artist, album, genre;
  uint16_t track = 0;
  uint32_t duration = 0;  // milliseconds
  bool any() const {
    return !title.empty() || !artist.empty() || !album.empty() || !genre.empty() || track || duration;
  }
};

struct SimMtpDeviceData {
  std::string serial = "3456789013";
  uint16_t vendorId = 0x2AD4;
  uint16_t productId = 0x4C66;
  std::string manufacturer = "Dodoze";
  std::string model = "Forelan 945";
  std::string deviceVersion = "3.40";
  // The answer of 0x9000; none: the device offers no vendor operation.
  std::optional<std::string> vendorVersion = "1.12";
  std::vector<SimMtpStorageData> storages;
  // Track properties by "<storage folder name>/<path>" ("internal/Music/a.mp3").
  std::map<std::string, SimTrackTags> tags;
  // Objects ("<storage folder name>/<path>") that only the vendor listing 0x9002 names.
  std::set<std::string> hidden;
  // "bk_obj.db" at the root of the first storage, made when a session opens.
  bool offerObjectDatabase = false;
};

// Reads "device.json" of the folder; its storages' folders are below "storages". False with the
// reason.
bool LoadMtpDevice(const std::string& folder, SimMtpDeviceData& data, std::string* error);

enum class SimMtpFault {
  InterfaceBusy,  // another program holds the interface: claiming it fails
  Locked,         // the screen lock is on: the device lists no storage
};

class SimMtpDevice {
 public:
  explicit SimMtpDevice(SimMtpDeviceData data);
  ~SimMtpDevice();

  // ---- What the backend calls (under its own lock).
  const SimMtpDeviceData& Data() const { return mData; }
  // A control transfer (setup fields, data in or out); the byte count or a negative UsbError.
  int Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, std::vector<uint8_t>& data);
  // One bulk-out transfer of the computer (empty: a zero-length packet).
  void BulkOut(const uint8_t* data, size_t count);
  // Answers a bulk-in read of `capacity` bytes: the bytes, or nothing while the device has nothing
  // to send. A negative `status` is a USB error (an overflow when a packet does not fit).
  std::optional<std::vector<uint8_t>> BulkIn(size_t capacity, int* status);
  // The device leaves the bus (or the session's pipes are reset): the transaction under way ends,
  // an object that did not arrive whole is dropped.
  void Disconnected();
  // True once after a fault asked the backend to unplug the device.
  bool TakeUnplugRequest();

  // ---- Control and inspection (tests, the program).
  void SetFault(SimMtpFault fault, bool on = true);
  bool HasFault(SimMtpFault fault) const;
  // Leaves the bus when the data of a SendObject has brought this many bytes (0: at its command).
  void UnplugDuringSendAfter(std::optional<uint64_t> bytes);
  // Called as the data of a SendObject comes (the object's name, the bytes so far), on the
  // computer's thread inside its transfer: a test cancels there.
  void OnSendProgress(std::function<void(const std::string& name, uint64_t received)> handler);
  // The texts of every SetDevicePropValue of the date and time, in order.
  std::vector<std::string> ClockTexts() const;
  // The operations that came, in order.
  std::vector<uint16_t> Operations() const;
  // Paths ("<storage folder name>/<path>") of every object now, folders included, sorted.
  std::vector<std::string> ObjectPaths() const;
  std::optional<SimTrackTags> TagsOf(const std::string& path) const;
  // Removes an object as the device's own user would (between the computer's listing and its
  // transfer, say). False when there is none at the path.
  bool RemoveObject(const std::string& path);
  // Offers the object database at the next session (true) or not.
  void SetOfferObjectDatabase(bool offer);

 private:
  struct Object;
  struct Outgoing;
  struct Transaction;

  void LoadStorages();
  void ScanFolder(uint32_t storage, uint32_t parent, const std::filesystem::path& folder, const std::string& prefix);
  Object* Find(uint32_t handle);
  const Object* Find(uint32_t handle) const;
  std::string KeyOf(const Object& object) const;  // "<storage folder name>/<path>"
  std::string RelativePath(const Object& object) const;
  std::filesystem::path DiskPath(const Object& object) const;
  const SimMtpStorageData* StorageOf(uint32_t id) const;
  uint64_t UsedBytes(uint32_t storage) const;
  void RemoveTree(uint32_t handle);
  void WriteObjectDatabase();

  // Containers.
  void Consume(const uint8_t* data, size_t count, bool shortPacket);
  void CommandArrived(uint16_t code, uint32_t transaction, std::vector<uint32_t> parameters);
  void DataArrived();
  void Execute();
  void Respond(uint16_t code, std::vector<uint32_t> parameters = {});
  void SendData(std::vector<uint8_t> payload);
  void SendFileData(const std::filesystem::path& path, uint64_t offset, uint64_t length);
  bool ExpectsData(uint16_t code) const;
  void AbortSend();

  // Operations.
  void GetDeviceInfo();
  void GetStorageInfo(uint32_t id);
  void GetObjectHandles(uint32_t storage, uint32_t parent, bool hiddenToo);
  void GetObjectInfo(uint32_t handle);
  void SendObjectInfo(uint32_t storage, uint32_t parent, const std::vector<uint8_t>& data);
  void DeleteObject(uint32_t handle, bool protectedDelete);
  void GetObjectPropValue(uint32_t handle, uint16_t property);
  void SetObjectPropValue(uint32_t handle, uint16_t property, const std::vector<uint8_t>& data);
  void GetObjectPropDesc(uint16_t property);
  void GetObjectPropsSupported(uint16_t format);
  bool VendorVersionAtLeast(int major, int minor) const;

  mutable std::recursive_mutex mMutex;
  SimMtpDeviceData mData;
  std::set<SimMtpFault> mFaults;
  std::map<uint32_t, std::unique_ptr<Object>> mObjects;
  uint32_t mNextHandle = 1;
  bool mSessionOpen = false;
  std::vector<std::string> mClockTexts;
  std::vector<uint16_t> mOperations;
  std::optional<uint64_t> mUnplugAfter;
  std::function<void(const std::string&, uint64_t)> mSendProgress;
  bool mUnplugRequested = false;

  // What the computer sends: the container being read, and the transaction it belongs to.
  std::vector<uint8_t> mHeader;
  std::unique_ptr<Transaction> mTransaction;
  bool mZeroLengthOwed = false;
  // What the device sends, container by container.
  std::deque<std::unique_ptr<Outgoing>> mOutgoing;
  bool mZeroLengthDue = false;
  // The object announced by SendObjectInfo, waiting for its data.
  std::optional<uint32_t> mPendingObject;
};

}  // namespace usbsim
