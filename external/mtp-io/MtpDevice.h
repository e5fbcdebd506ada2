#pragma once
// An MTP device as the rest of the program uses it, over one PTP session (PtpSession.h) on the
// shared USB seam: its storages, the objects of a folder, object metadata and properties, folder
// creation, deletion and renaming, streamed transfers in both directions with progress, track
// metadata, the maker's vendor operations and the device clock.
//
// Failures are told the way callers of an MTP library expect: an operation answers 0 (or a
// value) on success, and on failure a nonzero result (or nothing) with an entry on the device's
// error stack: a number (1 general, 2 PTP layer, 3 USB layer, 4 memory, 5 no device attached,
// 6 storage full, 7 connecting, 8 cancelled) and a text that names the operation, the device's
// response and what was expected. Callers clear the stack before an operation whose errors they
// read.
//
// Not thread-safe: one caller at a time (the program's MTP connection holds the lock).

#include "mtp-io/PtpSession.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mtp {

enum class ErrorNumber : int {
  General = 1,
  PtpLayer = 2,
  UsbLayer = 3,
  MemoryAllocation = 4,
  NoDeviceAttached = 5,
  StorageFull = 6,
  Connecting = 7,
  Cancelled = 8,
};

struct ErrorEntry {
  ErrorNumber number = ErrorNumber::General;
  std::string text;
};

struct Storage {
  uint32_t id = 0;
  uint16_t type = 0;  // ptp::storage: 3 fixed RAM, 4 removable RAM
  uint16_t accessCapability = 0;
  uint64_t maxCapacity = 0;
  uint64_t freeSpace = 0;
  std::string description;
  std::string volumeLabel;
};

enum class FileKind { Folder, Track, Playlist, Other };

// One object's metadata.
struct File {
  uint32_t itemId = 0;
  uint32_t parentId = 0;  // 0 at a storage root
  uint32_t storageId = 0;
  std::string name;  // UTF-8
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970, 0 unknown
  uint16_t format = ptp::format::Undefined;

  FileKind kind() const;
};

struct Track : File {
  std::string title, artist, album, genre;
  uint16_t trackNumber = 0;
  uint32_t duration = 0;  // milliseconds
};

// Bytes moved of the current object and its size.
using Progress = std::function<void(uint64_t sent, uint64_t total)>;

class Device {
 public:
  struct Options {
    ptp::Timeouts timeouts;
  };

  // Opens a session: the PTP interface claimed, OpenSession, DeviceInfo, the storages. Null with
  // the reason (a device another program holds: number 7, "in use by another program").
  static std::unique_ptr<Device> Open(UsbBackend& backend, const UsbDeviceRecord& record, ErrorEntry* why,
                                      const Options& options = Options());
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const ptp::DeviceInfo& Info() const { return mSession->Info(); }
  const UsbDeviceRecord& Record() const { return mRecord; }
  // False once the device left or the session broke.
  bool Alive() const { return mSession->Usable(); }
  ptp::PtpSession& Session() { return *mSession; }

  const std::vector<ErrorEntry>& ErrorStack() const { return mErrors; }
  void ClearErrorStack() { mErrors.clear(); }

  // Reads the storage list again (0, or nonzero with an error).
  int GetStorage();
  const std::vector<Storage>& Storages() const { return mStorages; }

  // The objects directly in a folder (parent ptp::kRootParent at a storage's root), in the
  // device's order. Empty with an error on the stack when the listing failed; objects that
  // vanish while they are listed are left out.
  std::vector<File> GetFilesAndFolders(uint32_t storage, uint32_t parent);
  std::optional<File> GetFileMetadata(uint32_t handle);
  std::optional<std::string> GetStringFromObject(uint32_t handle, uint16_t property);
  // The new folder's handle, 0 on failure.
  uint32_t CreateFolder(const std::string& name, uint32_t parent, uint32_t storage);
  int DeleteObject(uint32_t handle);
  // A vendor operation without a data phase.
  int CustomOperation(uint16_t code, const std::vector<uint32_t>& parameters);
  int SetObjectFilename(uint32_t handle, const std::string& name);
  // Sends `file.size` bytes from `source` as a new object named `file.name` in `file.parentId`
  // (ptp::kRootParent or 0 at the root) of `file.storageId`; the format comes from the name when
  // it is Undefined. Fills `file.itemId`. A failed send leaves no object behind where the device
  // still answers.
  int SendFile(File& file, const ptp::Fill& source, const Progress& progress);
  // The same, then the track's title, artist, album, genre, number and duration as properties.
  int SendTrack(Track& track, const ptp::Fill& source, const Progress& progress);
  int GetFile(uint32_t handle, const ptp::Sink& sink, const Progress& progress);
  std::optional<Track> GetTrackMetadata(uint32_t handle);
  // A vendor operation whose data comes from the device.
  int GetGenericData(uint16_t code, std::vector<uint8_t>& data, const std::vector<uint32_t>& parameters = {});
  int SetDeviceDateTime(const std::string& text);

 private:
  Device(UsbDeviceRecord record, std::unique_ptr<ptp::PtpSession> session)
      : mRecord(std::move(record)), mSession(std::move(session)) {}
  // Records a failed result on the stack; answers nonzero.
  int Fail(const std::string& operation, const ptp::Result& result);
  int Fail(ErrorNumber number, std::string text);
  std::optional<File> FileFromInfo(uint32_t handle, const ptp::ObjectInfo& info);
  int Send(File& file, const ptp::Fill& source, const Progress& progress);

  UsbDeviceRecord mRecord;
  std::unique_ptr<ptp::PtpSession> mSession;
  std::vector<ErrorEntry> mErrors;
  std::vector<Storage> mStorages;
};

}  // namespace mtp
