#include "SimMtpDevice.h"

#include "SimMtpDeviceRecords.h"
#include "mtp-io/PtpData.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <system_error>

namespace usbsim {

namespace fs = std::filesystem;

namespace {

// A file the device is receiving; never listed as an object.
constexpr char kPartSuffix[] = ".simpart";
constexpr char kObjectDatabase[] = "bk_obj.db";
// Plain deletes refuse these names (case ignored) before the vendor version 1.12.
constexpr char kProtectedName[] = "cpyright.txt";
// The most bytes of a data phase the device keeps in memory (object data goes to files).
constexpr size_t kMaxSmallData = 1 << 20;

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

int64_t modifiedTime(const fs::path& path) {
  std::error_code ec;
  const auto when = fs::last_write_time(path, ec);
  if (ec) return 0;
  const auto system = std::chrono::file_clock::to_sys(when);
  return std::chrono::duration_cast<std::chrono::seconds>(system.time_since_epoch()).count();
}

bool versionAtLeast(const std::string& version, int major, int minor) {
  int a = 0, b = 0;
  if (std::sscanf(version.c_str(), "%d.%d", &a, &b) < 1) return false;
  return a > major || (a == major && b >= minor);
}

}  // namespace

bool LoadMtpDevice(const std::string& folder, SimMtpDeviceData& data, std::string* error) {
  const fs::path root(folder);
  std::ifstream in(root / "device.json");
  if (!in) {
    if (error) *error = "no device.json in " + folder;
    return false;
  }
  nlohmann::json json;
  try {
    in >> json;
  } catch (const std::exception& e) {
    if (error) *error = std::string("device.json: ") + e.what();
    return false;
  }
  try {
    data.serial = json.value("serial", data.serial);
    data.vendorId = json.value("vendorId", data.vendorId);
    data.productId = json.value("productId", data.productId);
    data.manufacturer = json.value("manufacturer", data.manufacturer);
    data.model = json.value("model", data.model);
    data.deviceVersion = json.value("deviceVersion", data.deviceVersion);
    if (json.contains("vendorVersion")) {
      if (json["vendorVersion"].is_null()) data.vendorVersion.reset();
      else data.vendorVersion = json["vendorVersion"].get<std::string>();
    }
    data.offerObjectDatabase = json.value("objectDatabase", false);
    data.storages.clear();
    for (const auto& s : json.at("storages")) {
      SimMtpStorageData storage;
      storage.id = s.value("id", storage.id);
      storage.type = s.value("type", std::string("fixed")) == "removable" ? 4 : 3;
      storage.description = s.value("description", storage.description);
      storage.volumeLabel = s.value("volumeLabel", storage.volumeLabel);
      storage.capacity = s.value("capacity", storage.capacity);
      const std::string name = s.at("folder").get<std::string>();
      if (name.empty() || name.find('/') != std::string::npos || name == "..") {
        if (error) *error = "device.json: a storage folder must be one plain name";
        return false;
      }
      storage.folder = (root / "storages" / name).string();
      std::error_code ec;
      fs::create_directories(storage.folder, ec);
      data.storages.push_back(storage);
    }
    if (json.contains("tracks")) {
      for (const auto& [path, t] : json["tracks"].items()) {
        SimTrackTags tags;
        tags.title = t.value("title", "");
        tags.artist = t.value("artist", "");
        tags.album = t.value("album", "");
        tags.genre = t.value("genre", "");
        tags.track = t.value("track", uint16_t(0));
        tags.duration = t.value("duration", uint32_t(0));
        data.tags[path] = tags;
      }
    }
    if (json.contains("hidden"))
      for (const auto& path : json["hidden"]) data.hidden.insert(path.get<std::string>());
  } catch (const std::exception& e) {
    if (error) *error = std::string("device.json: ") + e.what();
    return false;
  }
  return true;
}

SimMtpDevice::SimMtpDevice(SimMtpDeviceData data) : mData(std::move(data)) { LoadStorages(); }

SimMtpDevice::~SimMtpDevice() = default;

// ---- The object table ----

void SimMtpDevice::LoadStorages() {
  mObjects.clear();
  mNextHandle = 1;
  for (const SimMtpStorageData& storage : mData.storages) {
    if (storage.folder.empty()) continue;
    ScanFolder(storage.id, 0, storage.folder, fs::path(storage.folder).filename().string() + "/");
  }
}

void SimMtpDevice::ScanFolder(uint32_t storage, uint32_t parent, const fs::path& folder, const std::string& prefix) {
  std::vector<fs::directory_entry> entries;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.size() > sizeof kPartSuffix && name.ends_with(kPartSuffix)) {
      fs::remove(entry.path(), ec);  // a receive that never ended
      continue;
    }
    auto object = std::make_unique<Object>();
    object->handle = mNextHandle++;
    object->storage = storage;
    object->parent = parent;
    object->name = name;
    object->folder = entry.is_directory(ec);
    object->format = object->folder ? ptp::format::Association : ptp::FormatForFileName(name);
    object->size = object->folder ? 0 : entry.file_size(ec);
    object->modified = modifiedTime(entry.path());
    const std::string key = prefix + name;
    if (const auto tags = mData.tags.find(key); tags != mData.tags.end()) object->tags = tags->second;
    object->hidden = mData.hidden.count(key) > 0;
    const uint32_t handle = object->handle;
    const bool isFolder = object->folder;
    mObjects[handle] = std::move(object);
    if (isFolder) ScanFolder(storage, handle, entry.path(), key + "/");
  }
}

SimMtpDevice::Object* SimMtpDevice::Find(uint32_t handle) {
  auto it = mObjects.find(handle);
  return it == mObjects.end() ? nullptr : it->second.get();
}

const SimMtpDevice::Object* SimMtpDevice::Find(uint32_t handle) const {
  auto it = mObjects.find(handle);
  return it == mObjects.end() ? nullptr : it->second.get();
}

const SimMtpStorageData* SimMtpDevice::StorageOf(uint32_t id) const {
  for (const SimMtpStorageData& storage : mData.storages)
    if (storage.id == id) return &storage;
  return nullptr;
}

std::string SimMtpDevice::RelativePath(const Object& object) const {
  std::string path = object.name;
  for (const Object* up = Find(object.parent); up; up = Find(up->parent)) path = up->name + "/" + path;
  return path;
}

std::string SimMtpDevice::KeyOf(const Object& object) const {
  const SimMtpStorageData* storage = StorageOf(object.storage);
  return (storage ? fs::path(storage->folder).filename().string() : std::string("?")) + "/" + RelativePath(object);
}

fs::path SimMtpDevice::DiskPath(const Object& object) const {
  const SimMtpStorageData* storage = StorageOf(object.storage);
  return fs::path(storage ? storage->folder : std::string()) / RelativePath(object);
}

uint64_t SimMtpDevice::UsedBytes(uint32_t storage) const {
  uint64_t used = 0;
  for (const auto& [handle, object] : mObjects)
    if (object->storage == storage) used += object->size;
  return used;
}

void SimMtpDevice::RemoveTree(uint32_t handle) {
  std::vector<uint32_t> children;
  for (const auto& [h, object] : mObjects)
    if (object->parent == handle) children.push_back(h);
  for (const uint32_t child : children) RemoveTree(child);
  mObjects.erase(handle);
}

void SimMtpDevice::WriteObjectDatabase() {
  if (mData.storages.empty()) return;
  const SimMtpStorageData& first = mData.storages.front();
  // The database lists every object but itself.
  for (auto it = mObjects.begin(); it != mObjects.end(); ++it) {
    if (it->second->storage == first.id && it->second->parent == 0 && it->second->name == kObjectDatabase) {
      mObjects.erase(it);
      break;
    }
  }
  const fs::path path = fs::path(first.folder) / kObjectDatabase;
  std::error_code ec;
  fs::remove(path, ec);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_exec(db,
               "create table mtp_objects (handle integer, path text, name text, format integer, size integer, "
               "storage integer, parent integer, has_children integer)",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into mtp_objects values (?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
  for (const auto& [handle, object] : mObjects) {
    if (!object->complete) continue;
    bool children = false;
    for (const auto& [h, other] : mObjects) children = children || other->parent == handle;
    const std::string relative = RelativePath(*object);
    sqlite3_bind_int64(insert, 1, handle);
    sqlite3_bind_text(insert, 2, relative.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, object->name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, object->format);
    sqlite3_bind_int64(insert, 5, sqlite3_int64(object->size));
    sqlite3_bind_int64(insert, 6, object->storage);
    sqlite3_bind_int64(insert, 7, object->parent);
    sqlite3_bind_int64(insert, 8, children ? 1 : 0);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  auto object = std::make_unique<Object>();
  object->handle = mNextHandle++;
  object->storage = first.id;
  object->name = kObjectDatabase;
  object->size = fs::file_size(path, ec);
  object->modified = std::time(nullptr);
  mObjects[object->handle] = std::move(object);
}

// ---- USB ----

int SimMtpDevice::Control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                          std::vector<uint8_t>& data) {
  std::lock_guard lock(mMutex);
  const auto answer = [&](const std::vector<uint8_t>& bytes) {
    const size_t n = std::min(bytes.size(), data.size());
    std::copy(bytes.begin(), bytes.begin() + long(n), data.begin());
    return int(n);
  };
  const auto stringDescriptor = [](const std::string& text) {
    std::vector<uint8_t> out{0, 3};
    for (const char16_t unit : ptp::Utf16FromUtf8(text)) {
      out.push_back(uint8_t(unit));
      out.push_back(uint8_t(unit >> 8));
    }
    out[0] = uint8_t(out.size());
    return out;
  };
  // Standard GET_STATUS (nothing halted) and CLEAR_FEATURE (a halt cleared).
  if ((requestType & 0xE0) == 0x80 && request == 0) return answer({0, 0});
  if ((requestType & 0xE0) == 0x00 && request == 1) return 0;
  // Standard GET_DESCRIPTOR of strings.
  if (requestType == 0x80 && request == 6 && (value >> 8) == 3) {
    switch (value & 0xFF) {
      case 0: return answer({4, 3, 0x09, 0x04});
      case 1: return answer(stringDescriptor(mData.manufacturer));
      case 2: return answer(stringDescriptor(mData.model));
      case 3: return answer(stringDescriptor(mData.serial));
      case 4: return answer(stringDescriptor("MTP"));
      // The Microsoft OS string: "MSFT100" and the vendor request that gives the compatible id.
      case 0xEE: {
        std::vector<uint8_t> out = stringDescriptor("MSFT100");
        out.push_back(0xFE);
        out.push_back(0);
        out[0] = uint8_t(out.size());
        return answer(out);
      }
      default: return -9;  // stall
    }
  }
  // The extended compatible id of the Microsoft OS descriptors: function "MTP".
  if ((requestType & 0x60) == 0x40 && request == 0xFE && index == 4) {
    std::vector<uint8_t> out(40, 0);
    out[0] = 40;
    out[4] = 0x00;
    out[5] = 0x01;
    out[6] = 0x04;
    out[8] = 1;
    out[16] = 0;  // interface 0
    out[17] = 1;
    std::memcpy(out.data() + 18, "MTP", 3);
    return answer(out);
  }
  // The still-image class requests.
  if ((requestType & 0x60) == 0x20) {
    if (request == 0x64) {  // cancel: the transaction under way ends
      mTransaction.reset();
      mHeader.clear();
      mOutgoing.clear();
      mZeroLengthDue = false;
      AbortSend();
      return int(data.size());
    }
    if (request == 0x67) {  // device status: OK
      return answer({4, 0, 0x01, 0x20});
    }
    if (request == 0x66) {  // reset: the session ends
      Disconnected();
      return 0;
    }
  }
  return -9;
}

bool SimMtpDevice::TakeUnplugRequest() {
  std::lock_guard lock(mMutex);
  return std::exchange(mUnplugRequested, false);
}

void SimMtpDevice::AbortSend() {
  if (mTransaction && mTransaction->file.is_open()) {
    mTransaction->file.close();
    std::error_code ec;
    fs::remove(mTransaction->partPath, ec);
  }
  if (mPendingObject) {
    mObjects.erase(*mPendingObject);
    mPendingObject.reset();
  }
}

void SimMtpDevice::Disconnected() {
  std::lock_guard lock(mMutex);
  AbortSend();
  mTransaction.reset();
  mHeader.clear();
  mOutgoing.clear();
  mZeroLengthDue = false;
  mZeroLengthOwed = false;
  mSessionOpen = false;
}

void SimMtpDevice::BulkOut(const uint8_t* data, size_t count) {
  std::lock_guard lock(mMutex);
  if (count == 0) {
    mZeroLengthOwed = false;  // the end of a container of whole packets
    return;
  }
  mZeroLengthOwed = false;
  Consume(data, count, count % kMtpPacket != 0);
}

void SimMtpDevice::Consume(const uint8_t* data, size_t count, bool shortPacket) {
  size_t at = 0;
  while (at < count) {
    if (!mTransaction || !mTransaction->inData) {
      // A header: of a command, or of the data of the transaction waiting for it.
      const size_t take = std::min(count - at, ptp::kHeaderSize - std::min(mHeader.size(), ptp::kHeaderSize));
      mHeader.insert(mHeader.end(), data + at, data + at + take);
      at += take;
      if (mHeader.size() < ptp::kHeaderSize) break;
      ptp::Reader reader(mHeader);
      const ptp::ContainerHeader header = ptp::ReadHeader(reader);
      if (header.type == uint16_t(ptp::ContainerType::Command)) {
        // The parameters follow in the same packet.
        const size_t parameterBytes = header.length >= ptp::kHeaderSize ? header.length - ptp::kHeaderSize : 0;
        if (parameterBytes > 4 * ptp::kMaxParameters || parameterBytes % 4 || count - at < parameterBytes) {
          mHeader.clear();
          return;  // not a command this device understands: dropped
        }
        std::vector<uint32_t> parameters;
        ptp::Reader values(data + at, parameterBytes);
        for (size_t i = 0; i < parameterBytes / 4; ++i) parameters.push_back(values.u32());
        at += parameterBytes;
        mHeader.clear();
        if (header.length % kMtpPacket == 0) mZeroLengthOwed = true;
        CommandArrived(header.code, header.transaction, std::move(parameters));
        continue;
      }
      if (header.type == uint16_t(ptp::ContainerType::Data) && mTransaction && header.transaction == mTransaction->id &&
          header.length >= ptp::kHeaderSize) {
        mHeader.clear();
        mTransaction->inData = true;
        mTransaction->dataLength = header.length - ptp::kHeaderSize;
        mTransaction->dataReceived = 0;
        if (mTransaction->dataLength == 0) DataArrived();
        continue;
      }
      mHeader.clear();
      return;  // data nobody waits for
    }
    Transaction& t = *mTransaction;
    const size_t take = size_t(std::min<uint64_t>(count - at, t.dataLength - t.dataReceived));
    if (t.file.is_open()) {
      t.file.write(reinterpret_cast<const char*>(data + at), std::streamsize(take));
    } else if (t.data.size() + take <= kMaxSmallData) {
      t.data.insert(t.data.end(), data + at, data + at + take);
    } else {
      t.tooLarge = true;
    }
    t.dataReceived += take;
    at += take;
    if (t.code == ptp::op::SendObject && mSendProgress && mPendingObject) {
      if (const Object* object = Find(*mPendingObject)) mSendProgress(object->name, t.dataReceived);
    }
    if (t.code == ptp::op::SendObject && mUnplugAfter && t.dataReceived >= *mUnplugAfter) {
      mUnplugAfter.reset();
      mUnplugRequested = true;
      return;
    }
    if (t.dataReceived == t.dataLength) {
      if ((t.dataLength + ptp::kHeaderSize) % kMtpPacket == 0) mZeroLengthOwed = true;
      DataArrived();
    }
  }
  // A short packet before the end of the data: the computer ended its transfer early.
  if (shortPacket && mTransaction && mTransaction->inData && mTransaction->dataReceived < mTransaction->dataLength) {
    AbortSend();
    const uint32_t id = mTransaction->id;
    mTransaction.reset();
    mOutgoing.push_back(std::make_unique<Outgoing>());
    mOutgoing.back()->head = ptp::MakeContainer(ptp::ContainerType::Response, ptp::rc::IncompleteTransfer, id, {});
  }
}

std::optional<std::vector<uint8_t>> SimMtpDevice::BulkIn(size_t capacity, int* status) {
  std::lock_guard lock(mMutex);
  if (status) *status = 0;
  if (mZeroLengthDue) {
    mZeroLengthDue = false;
    return std::vector<uint8_t>();
  }
  if (mOutgoing.empty()) return std::nullopt;
  Outgoing& o = *mOutgoing.front();
  const uint64_t remaining = o.total() - o.sent;
  if (capacity % kMtpPacket != 0 && remaining > capacity) {
    if (status) *status = -8;  // overflow: a whole packet does not fit the read
    return std::vector<uint8_t>();
  }
  const size_t n = size_t(std::min<uint64_t>(capacity, remaining));
  std::vector<uint8_t> out(n);
  size_t filled = 0;
  if (o.sent < o.head.size()) {
    filled = std::min(n, size_t(o.head.size() - o.sent));
    std::memcpy(out.data(), o.head.data() + o.sent, filled);
  }
  if (filled < n) {
    o.file.read(reinterpret_cast<char*>(out.data() + filled), std::streamsize(n - filled));
    // A file that shrank on the disk: what is missing reads as zero bytes.
  }
  o.sent += n;
  if (o.sent == o.total()) {
    // A read that ended full at a container of whole packets leaves its zero-length packet due.
    if (n == capacity && o.total() % kMtpPacket == 0) mZeroLengthDue = true;
    mOutgoing.pop_front();
  }
  return out;
}

// ---- Transactions ----

bool SimMtpDevice::ExpectsData(uint16_t code) const {
  switch (code) {
    case ptp::op::SendObjectInfo:
    case ptp::op::SendObject:
    case ptp::op::SetDevicePropValue:
    case ptp::op::SetObjectPropValue:
    case ptp::op::SetObjectReferences: return true;
    default: return false;
  }
}

void SimMtpDevice::CommandArrived(uint16_t code, uint32_t transaction, std::vector<uint32_t> parameters) {
  mOperations.push_back(code);
  if (mTransaction && mTransaction->code == ptp::op::SendObject) AbortSend();
  mTransaction = std::make_unique<Transaction>();
  mTransaction->code = code;
  mTransaction->id = transaction;
  mTransaction->parameters = std::move(parameters);
  if (!ExpectsData(code)) {
    Execute();
    return;
  }
  if (code == ptp::op::SendObject) {
    const Object* object = mPendingObject ? Find(*mPendingObject) : nullptr;
    if (mUnplugAfter && *mUnplugAfter == 0) {
      mUnplugAfter.reset();
      mUnplugRequested = true;
    }
    if (object) {
      mTransaction->partPath = DiskPath(*object);
      mTransaction->partPath += kPartSuffix;
      mTransaction->file.open(mTransaction->partPath, std::ios::binary | std::ios::trunc);
    }
  }
}

void SimMtpDevice::DataArrived() {
  mTransaction->inData = false;
  Execute();
}

void SimMtpDevice::Respond(uint16_t code, std::vector<uint32_t> parameters) {
  auto out = std::make_unique<Outgoing>();
  out->head = ptp::MakeContainer(ptp::ContainerType::Response, code, mTransaction ? mTransaction->id : 0, parameters);
  mOutgoing.push_back(std::move(out));
  mTransaction.reset();
}

void SimMtpDevice::SendData(std::vector<uint8_t> payload) {
  auto out = std::make_unique<Outgoing>();
  ptp::Writer w;
  ptp::WriteHeader(w, {uint32_t(ptp::kHeaderSize + payload.size()), uint16_t(ptp::ContainerType::Data),
                       mTransaction->code, mTransaction->id});
  w.raw(payload);
  out->head = w.take();
  mOutgoing.push_back(std::move(out));
}

void SimMtpDevice::SendFileData(const fs::path& path, uint64_t offset, uint64_t length) {
  auto out = std::make_unique<Outgoing>();
  ptp::Writer w;
  ptp::WriteHeader(w, {uint32_t(std::min<uint64_t>(ptp::kHeaderSize + length, 0xFFFFFFFF)),
                       uint16_t(ptp::ContainerType::Data), mTransaction->code, mTransaction->id});
  out->head = w.take();
  out->file.open(path, std::ios::binary);
  out->file.seekg(std::streamoff(offset));
  out->fileBytes = length;
  mOutgoing.push_back(std::move(out));
}

bool SimMtpDevice::VendorVersionAtLeast(int major, int minor) const {
  return mData.vendorVersion && versionAtLeast(*mData.vendorVersion, major, minor);
}

void SimMtpDevice::Execute() {
  Transaction& t = *mTransaction;
  const auto parameter = [&](size_t i) { return i < t.parameters.size() ? t.parameters[i] : 0u; };
  if (t.tooLarge) {
    Respond(ptp::rc::GeneralError);
    return;
  }
  switch (t.code) {
    case ptp::op::GetDeviceInfo: GetDeviceInfo(); return;
    case ptp::op::OpenSession:
      if (mSessionOpen) {
        Respond(ptp::rc::SessionAlreadyOpen, {1});
        return;
      }
      if (parameter(0) == 0) {
        Respond(ptp::rc::InvalidParameter);
        return;
      }
      mSessionOpen = true;
      if (mData.offerObjectDatabase) WriteObjectDatabase();
      Respond(ptp::rc::OK);
      return;
    default: break;
  }
  if (!mSessionOpen) {
    Respond(ptp::rc::SessionNotOpen);
    return;
  }
  switch (t.code) {
    case ptp::op::CloseSession:
      mSessionOpen = false;
      AbortSend();
      Respond(ptp::rc::OK);
      return;
    case ptp::op::GetStorageIDs: {
      std::vector<uint32_t> ids;
      if (!HasFault(SimMtpFault::Locked))
        for (const SimMtpStorageData& storage : mData.storages) ids.push_back(storage.id);
      ptp::Writer w;
      w.u32Array(ids);
      SendData(w.take());
      Respond(ptp::rc::OK);
      return;
    }
    case ptp::op::GetStorageInfo: GetStorageInfo(parameter(0)); return;
    case ptp::op::GetObjectHandles: GetObjectHandles(parameter(0), parameter(2), false); return;
    case ptp::op::GetNumObjects: {
      GetObjectHandles(parameter(0), parameter(2), false);
      return;
    }
    case ptp::op::GetObjectInfo: GetObjectInfo(parameter(0)); return;
    case ptp::op::GetObject:
    case ptp::op::GetPartialObject: {
      const Object* object = Find(parameter(0));
      if (!object || !object->complete || object->folder) {
        Respond(ptp::rc::InvalidObjectHandle);
        return;
      }
      uint64_t offset = 0, length = object->size;
      if (t.code == ptp::op::GetPartialObject) {
        offset = std::min<uint64_t>(parameter(1), object->size);
        length = std::min<uint64_t>(parameter(2), object->size - offset);
      }
      SendFileData(DiskPath(*object), offset, length);
      Respond(ptp::rc::OK,
              t.code == ptp::op::GetPartialObject ? std::vector<uint32_t>{uint32_t(length)} : std::vector<uint32_t>{});
      return;
    }
    case ptp::op::DeleteObject: DeleteObject(parameter(0), false); return;
    case ptp::op::SendObjectInfo: SendObjectInfo(parameter(0), parameter(1), t.data); return;
    case ptp::op::SendObject: {
      Object* object = mPendingObject ? Find(*mPendingObject) : nullptr;
      if (!object || !t.file.is_open()) {
        Respond(ptp::rc::NoValidObjectInfo);
        return;
      }
      t.file.close();
      if (t.dataReceived != object->size) {
        AbortSend();
        Respond(ptp::rc::IncompleteTransfer);
        return;
      }
      std::error_code ec;
      fs::rename(t.partPath, DiskPath(*object), ec);
      object->complete = true;
      object->modified = std::time(nullptr);
      mPendingObject.reset();
      Respond(ec ? ptp::rc::GeneralError : ptp::rc::OK);
      return;
    }
    case ptp::op::GetDevicePropDesc:
    case ptp::op::GetDevicePropValue: {
      const uint16_t property = uint16_t(parameter(0));
      if (property != ptp::prop::DateTime && property != ptp::prop::DeviceFriendlyName) {
        Respond(ptp::rc::DevicePropNotSupported);
        return;
      }
      const std::string value = property == ptp::prop::DateTime ? ptp::FormatDateTime(std::time(nullptr)) : mData.model;
      ptp::Writer w;
      if (t.code == ptp::op::GetDevicePropDesc) {
        w.u16(property).u16(ptp::type::String).u8(1).str("").str(value).u8(0);
      } else {
        w.str(value);
      }
      SendData(w.take());
      Respond(ptp::rc::OK);
      return;
    }
    case ptp::op::SetDevicePropValue: {
      if (parameter(0) != ptp::prop::DateTime) {
        Respond(ptp::rc::DevicePropNotSupported);
        return;
      }
      ptp::Reader r(t.data);
      const std::string text = r.str();
      int64_t seconds = 0;
      if (!r.ok() || !ptp::ParseDateTime(text, &seconds)) {
        Respond(ptp::rc::InvalidDevicePropValue);
        return;
      }
      mClockTexts.push_back(text);
      Respond(ptp::rc::OK);
      return;
    }
    case ptp::op::GetObjectPropsSupported: GetObjectPropsSupported(uint16_t(parameter(0))); return;
    case ptp::op::GetObjectPropDesc: GetObjectPropDesc(uint16_t(parameter(0))); return;
    case ptp::op::GetObjectPropValue: GetObjectPropValue(parameter(0), uint16_t(parameter(1))); return;
    case ptp::op::SetObjectPropValue: SetObjectPropValue(parameter(0), uint16_t(parameter(1)), t.data); return;
    case ptp::op::DodozeGetVersion:
      if (!mData.vendorVersion) break;
      {
        ptp::Writer w;
        w.str(*mData.vendorVersion);
        SendData(w.take());
        Respond(ptp::rc::OK);
      }
      return;
    case ptp::op::DodozeGetAllHandles:
      if (!mData.vendorVersion) break;
      {
        // Every handle of the folder, those the plain listing leaves out too, without a count.
        const uint32_t storage = parameter(0), parent = parameter(1);
        const uint32_t folder = parent == ptp::kRootParent ? 0 : parent;
        ptp::Writer w;
        for (const auto& [handle, object] : mObjects)
          if (object->complete && object->storage == storage && object->parent == folder) w.u32(handle);
        SendData(w.take());
        Respond(ptp::rc::OK);
      }
      return;
    case ptp::op::DodozeProtectedDelete:
      if (!VendorVersionAtLeast(1, 12)) break;
      DeleteObject(parameter(0), true);
      return;
    default: break;
  }
  Respond(ptp::rc::OperationNotSupported);
}

// ---- Operations ----

void SimMtpDevice::GetDeviceInfo() {
  ptp::DeviceInfo info;
  info.vendorExtensionDesc = "microsoft.com: 1.0;";
  info.operationsSupported = {ptp::op::GetDeviceInfo,
                              ptp::op::OpenSession,
                              ptp::op::CloseSession,
                              ptp::op::GetStorageIDs,
                              ptp::op::GetStorageInfo,
                              ptp::op::GetNumObjects,
                              ptp::op::GetObjectHandles,
                              ptp::op::GetObjectInfo,
                              ptp::op::GetObject,
                              ptp::op::GetPartialObject,
                              ptp::op::DeleteObject,
                              ptp::op::SendObjectInfo,
                              ptp::op::SendObject,
                              ptp::op::GetDevicePropDesc,
                              ptp::op::GetDevicePropValue,
                              ptp::op::SetDevicePropValue,
                              ptp::op::GetObjectPropsSupported,
                              ptp::op::GetObjectPropDesc,
                              ptp::op::GetObjectPropValue,
                              ptp::op::SetObjectPropValue};
  if (mData.vendorVersion) {
    info.operationsSupported.push_back(ptp::op::DodozeGetVersion);
    info.operationsSupported.push_back(ptp::op::DodozeGetAllHandles);
  }
  if (VendorVersionAtLeast(1, 12)) info.operationsSupported.push_back(ptp::op::DodozeProtectedDelete);
  info.devicePropertiesSupported = {ptp::prop::DateTime, ptp::prop::DeviceFriendlyName};
  info.playbackFormats = {ptp::format::Undefined, ptp::format::Association, ptp::format::Text,
                          ptp::format::Mp3,       ptp::format::Wav,         ptp::format::Aac,
                          ptp::format::Flac,      ptp::format::Mp4,         ptp::format::M3uPlaylist};
  info.manufacturer = mData.manufacturer;
  info.model = mData.model;
  info.deviceVersion = mData.deviceVersion;
  info.serialNumber = mData.serial;
  ptp::Writer w;
  ptp::Write(w, info);
  SendData(w.take());
  Respond(ptp::rc::OK);
}

void SimMtpDevice::GetStorageInfo(uint32_t id) {
  const SimMtpStorageData* storage = HasFault(SimMtpFault::Locked) ? nullptr : StorageOf(id);
  if (!storage) {
    Respond(ptp::rc::InvalidStorageID);
    return;
  }
  ptp::StorageInfo info;
  info.storageType = storage->type;
  info.maxCapacity = storage->capacity;
  const uint64_t used = UsedBytes(id);
  info.freeSpaceInBytes = used < storage->capacity ? storage->capacity - used : 0;
  info.storageDescription = storage->description;
  info.volumeLabel = storage->volumeLabel;
  ptp::Writer w;
  ptp::Write(w, info);
  SendData(w.take());
  Respond(ptp::rc::OK);
}

void SimMtpDevice::GetObjectHandles(uint32_t storage, uint32_t parent, bool hiddenToo) {
  if (storage != ptp::storage::All && !StorageOf(storage)) {
    Respond(ptp::rc::InvalidStorageID);
    return;
  }
  if (parent != 0 && parent != ptp::kRootParent) {
    const Object* folder = Find(parent);
    if (!folder || !folder->folder) {
      Respond(ptp::rc::InvalidParentObject);
      return;
    }
  }
  std::vector<uint32_t> handles;
  for (const auto& [handle, object] : mObjects) {
    if (!object->complete || (object->hidden && !hiddenToo)) continue;
    if (storage != ptp::storage::All && object->storage != storage) continue;
    if (parent == ptp::kRootParent && object->parent != 0) continue;
    if (parent != 0 && parent != ptp::kRootParent && object->parent != parent) continue;
    handles.push_back(handle);
  }
  if (mTransaction->code == ptp::op::GetNumObjects) {
    Respond(ptp::rc::OK, {uint32_t(handles.size())});
    return;
  }
  ptp::Writer w;
  w.u32Array(handles);
  SendData(w.take());
  Respond(ptp::rc::OK);
}

void SimMtpDevice::GetObjectInfo(uint32_t handle) {
  const Object* object = Find(handle);
  if (!object || !object->complete) {
    Respond(ptp::rc::InvalidObjectHandle);
    return;
  }
  ptp::ObjectInfo info;
  info.storageId = object->storage;
  info.objectFormat = object->format;
  info.objectCompressedSize = uint32_t(std::min<uint64_t>(object->size, 0xFFFFFFFF));
  info.parentObject = object->parent;
  info.associationType = object->folder ? 1 : 0;
  info.filename = object->name;
  info.captureDate = ptp::FormatDateTime(object->modified);
  info.modificationDate = info.captureDate;
  ptp::Writer w;
  ptp::Write(w, info);
  SendData(w.take());
  Respond(ptp::rc::OK);
}

void SimMtpDevice::SendObjectInfo(uint32_t storage, uint32_t parent, const std::vector<uint8_t>& data) {
  ptp::Reader r(data);
  ptp::ObjectInfo info;
  if (!ptp::Read(r, info)) {
    Respond(ptp::rc::InvalidParameter);
    return;
  }
  if (storage == 0 && !mData.storages.empty()) storage = mData.storages.front().id;
  const SimMtpStorageData* target = StorageOf(storage);
  if (!target || HasFault(SimMtpFault::Locked)) {
    Respond(ptp::rc::InvalidStorageID);
    return;
  }
  const uint32_t folder = parent == ptp::kRootParent ? 0 : parent;
  if (folder) {
    const Object* up = Find(folder);
    if (!up || !up->folder || up->storage != storage) {
      Respond(ptp::rc::InvalidParentObject);
      return;
    }
  }
  if (info.filename.empty() || info.filename.find('/') != std::string::npos || info.filename == "." ||
      info.filename == ".." || info.filename.ends_with(kPartSuffix)) {
    Respond(ptp::rc::InvalidParameter);
    return;
  }
  for (const auto& [handle, object] : mObjects) {
    if (object->storage == storage && object->parent == folder && object->name == info.filename && object->complete) {
      Respond(ptp::rc::GeneralError);  // the device's file system holds that name
      return;
    }
  }
  const bool isFolder = info.objectFormat == ptp::format::Association;
  const uint64_t used = UsedBytes(storage);
  if (!isFolder && used + info.objectCompressedSize > target->capacity) {
    Respond(ptp::rc::StoreFull);
    return;
  }
  // A second info replaces an announced object that never got its data.
  if (mPendingObject) {
    mObjects.erase(*mPendingObject);
    mPendingObject.reset();
  }
  auto object = std::make_unique<Object>();
  object->handle = mNextHandle++;
  object->storage = storage;
  object->parent = folder;
  object->name = info.filename;
  object->folder = isFolder;
  object->format = info.objectFormat;
  object->size = isFolder ? 0 : info.objectCompressedSize;
  object->modified = std::time(nullptr);
  const uint32_t handle = object->handle;
  mObjects[handle] = std::move(object);
  Object& made = *mObjects[handle];
  if (isFolder) {
    std::error_code ec;
    fs::create_directories(DiskPath(made), ec);
  } else {
    made.complete = false;
    mPendingObject = handle;
  }
  Respond(ptp::rc::OK, {storage, folder ? folder : ptp::kRootParent, handle});
}

void SimMtpDevice::DeleteObject(uint32_t handle, bool protectedDelete) {
  Object* object = Find(handle);
  if (!object || !object->complete) {
    Respond(ptp::rc::InvalidObjectHandle);
    return;
  }
  if (!protectedDelete && lower(object->name) == kProtectedName) {
    Respond(ptp::rc::ObjectWriteProtected);
    return;
  }
  std::error_code ec;
  fs::remove_all(DiskPath(*object), ec);
  RemoveTree(handle);
  Respond(ptp::rc::OK);
}

// ---- Control and inspection ----

void SimMtpDevice::SetFault(SimMtpFault fault, bool on) {
  std::lock_guard lock(mMutex);
  if (on) mFaults.insert(fault);
  else mFaults.erase(fault);
}

bool SimMtpDevice::HasFault(SimMtpFault fault) const {
  std::lock_guard lock(mMutex);
  return mFaults.count(fault) > 0;
}

void SimMtpDevice::UnplugDuringSendAfter(std::optional<uint64_t> bytes) {
  std::lock_guard lock(mMutex);
  mUnplugAfter = bytes;
}

void SimMtpDevice::OnSendProgress(std::function<void(const std::string&, uint64_t)> handler) {
  std::lock_guard lock(mMutex);
  mSendProgress = std::move(handler);
}

std::vector<std::string> SimMtpDevice::ClockTexts() const {
  std::lock_guard lock(mMutex);
  return mClockTexts;
}

std::vector<uint16_t> SimMtpDevice::Operations() const {
  std::lock_guard lock(mMutex);
  return mOperations;
}

std::vector<std::string> SimMtpDevice::ObjectPaths() const {
  std::lock_guard lock(mMutex);
  std::vector<std::string> paths;
  for (const auto& [handle, object] : mObjects)
    if (object->complete) paths.push_back(KeyOf(*object));
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::optional<SimTrackTags> SimMtpDevice::TagsOf(const std::string& path) const {
  std::lock_guard lock(mMutex);
  for (const auto& [handle, object] : mObjects)
    if (object->complete && KeyOf(*object) == path) return object->tags;
  return std::nullopt;
}

bool SimMtpDevice::RemoveObject(const std::string& path) {
  std::lock_guard lock(mMutex);
  for (const auto& [handle, object] : mObjects) {
    if (!object->complete || KeyOf(*object) != path) continue;
    std::error_code ec;
    fs::remove_all(DiskPath(*object), ec);
    RemoveTree(handle);
    return true;
  }
  return false;
}

void SimMtpDevice::SetOfferObjectDatabase(bool offer) {
  std::lock_guard lock(mMutex);
  mData.offerObjectDatabase = offer;
}

}  // namespace usbsim
