#include "mtp-io/MtpDevice.h"

#include <cstdio>
#include <ctime>

namespace mtp {

FileKind File::kind() const {
  if (format == ptp::format::Association) return FileKind::Folder;
  if (ptp::IsAudioVideoFormat(format)) return FileKind::Track;
  if (ptp::IsPlaylistFormat(format)) return FileKind::Playlist;
  return FileKind::Other;
}

std::unique_ptr<Device> Device::Open(UsbBackend& backend, const UsbDeviceRecord& record, ErrorEntry* why,
                                     const Options& options) {
  std::unique_ptr<ptp::UsbPtpTransport> transport;
  std::string detail;
  const int opened = ptp::UsbPtpTransport::Open(backend, record, transport, &detail);
  if (opened != 0) {
    if (why) {
      const bool gone = opened == toInt(UsbError::NoDevice);
      *why = {gone ? ErrorNumber::NoDeviceAttached : ErrorNumber::Connecting,
              "Opening the MTP device " + record.serial + ": " + detail};
    }
    return nullptr;
  }
  auto session = std::make_unique<ptp::PtpSession>(std::move(transport), options.timeouts);
  const ptp::Result result = session->Open();
  if (!result.ok()) {
    if (why)
      *why = {ErrorNumber::Connecting, "Opening a session with the MTP device " + record.serial + ": " + result.text()};
    return nullptr;
  }
  std::unique_ptr<Device> device(new Device(record, std::move(session)));
  if (device->GetStorage() != 0) {
    if (why) *why = device->mErrors.empty() ? ErrorEntry{} : device->mErrors.back();
    return nullptr;
  }
  return device;
}

Device::~Device() = default;

int Device::Fail(ErrorNumber number, std::string text) {
  mErrors.push_back({number, std::move(text)});
  return -1;
}

int Device::Fail(const std::string& operation, const ptp::Result& result) {
  ErrorNumber number = ErrorNumber::PtpLayer;
  if (result.transport == toInt(UsbError::NoDevice)) number = ErrorNumber::NoDeviceAttached;
  else if (result.transport != 0) number = ErrorNumber::UsbLayer;
  else if (result.code == ptp::rc::StoreFull) number = ErrorNumber::StorageFull;
  else if (result.code == ptp::rc::TransactionCancelled) number = ErrorNumber::Cancelled;
  return Fail(number, operation + ": " + result.text());
}

int Device::GetStorage() {
  std::vector<uint32_t> ids;
  ptp::Result result = mSession->GetStorageIDs(ids);
  if (!result.ok()) return Fail("GetStorageIDs", result);
  std::vector<Storage> storages;
  for (const uint32_t id : ids) {
    ptp::StorageInfo info;
    result = mSession->GetStorageInfo(id, info);
    // A storage that cannot be described (a card being removed) is left out.
    if (result.transport != 0) return Fail("GetStorageInfo", result);
    if (!result.ok()) continue;
    storages.push_back({id, info.storageType, info.accessCapability, info.maxCapacity, info.freeSpaceInBytes,
                        info.storageDescription, info.volumeLabel});
  }
  mStorages = std::move(storages);
  return 0;
}

std::optional<File> Device::FileFromInfo(uint32_t handle, const ptp::ObjectInfo& info) {
  File file;
  file.itemId = handle;
  file.parentId = info.parentObject == ptp::kRootParent ? 0 : info.parentObject;
  file.storageId = info.storageId;
  file.name = info.filename;
  file.size = info.objectCompressedSize;
  file.format = info.objectFormat;
  int64_t modified = 0;
  if (ptp::ParseDateTime(info.modificationDate, &modified)) file.modified = modified;
  if (info.objectCompressedSize == 0xFFFFFFFF) {
    uint64_t size = 0;
    if (mSession->GetObjectPropNumber(handle, ptp::prop::ObjectSize, ptp::type::Uint64, size).ok()) file.size = size;
  }
  return file;
}

std::vector<File> Device::GetFilesAndFolders(uint32_t storage, uint32_t parent) {
  std::vector<uint32_t> handles;
  const ptp::Result result = mSession->GetObjectHandles(storage, parent, handles);
  if (!result.ok()) {
    Fail("GetObjectHandles", result);
    return {};
  }
  std::vector<File> files;
  files.reserve(handles.size());
  for (const uint32_t handle : handles) {
    ptp::ObjectInfo info;
    const ptp::Result one = mSession->GetObjectInfo(handle, info);
    if (one.transport != 0) {
      Fail("GetObjectInfo", one);
      return {};
    }
    if (!one.ok()) continue;
    if (auto file = FileFromInfo(handle, info)) files.push_back(std::move(*file));
  }
  return files;
}

std::optional<File> Device::GetFileMetadata(uint32_t handle) {
  ptp::ObjectInfo info;
  const ptp::Result result = mSession->GetObjectInfo(handle, info);
  if (!result.ok()) {
    Fail("GetObjectInfo", result);
    return std::nullopt;
  }
  return FileFromInfo(handle, info);
}

std::optional<std::string> Device::GetStringFromObject(uint32_t handle, uint16_t property) {
  if (!Info().Supports(ptp::op::GetObjectPropValue)) return std::nullopt;
  std::string value;
  const ptp::Result result = mSession->GetObjectPropString(handle, property, value);
  if (!result.ok()) {
    Fail("GetObjectPropValue", result);
    return std::nullopt;
  }
  return value;
}

uint32_t Device::CreateFolder(const std::string& name, uint32_t parent, uint32_t storage) {
  ptp::ObjectInfo info;
  info.storageId = storage;
  info.objectFormat = ptp::format::Association;
  info.associationType = 1;
  info.parentObject = parent == ptp::kRootParent ? 0 : parent;
  info.filename = name;
  info.modificationDate = ptp::FormatDateTime(std::time(nullptr));
  ptp::Writer writer;
  ptp::Write(writer, info);
  ptp::DataOut out = ptp::DataOut::Bytes(writer.bytes());
  const ptp::Result result =
      mSession->Transact(ptp::op::SendObjectInfo, {storage, parent == 0 ? ptp::kRootParent : parent}, &out);
  if (!result.ok()) {
    Fail("SendObjectInfo of folder " + name, result);
    return 0;
  }
  if (result.parameters.size() < 3 || result.parameters[2] == 0) {
    Fail(ErrorNumber::PtpLayer, "SendObjectInfo of folder " + name + ": expected the new handle in the response");
    return 0;
  }
  return result.parameters[2];
}

int Device::DeleteObject(uint32_t handle) {
  const ptp::Result result = mSession->Transact(ptp::op::DeleteObject, {handle, 0}, nullptr, nullptr, true);
  if (!result.ok()) return Fail("DeleteObject", result);
  return 0;
}

int Device::CustomOperation(uint16_t code, const std::vector<uint32_t>& parameters) {
  const ptp::Result result = mSession->Transact(code, parameters, nullptr, nullptr, true);
  if (!result.ok()) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%04X", code);
    return Fail(std::string("Operation ") + name, result);
  }
  return 0;
}

int Device::SetObjectFilename(uint32_t handle, const std::string& name) {
  const ptp::Result result = mSession->SetObjectPropString(handle, ptp::prop::ObjectFileName, name);
  if (!result.ok()) return Fail("SetObjectPropValue of the file name", result);
  return 0;
}

int Device::Send(File& file, const ptp::Fill& source, const Progress& progress) {
  if (file.size >= 0xFFFFFFFFull)
    return Fail(ErrorNumber::General, "Sending " + file.name + ": objects of 4 GiB or more are not supported");
  ptp::ObjectInfo info;
  info.storageId = file.storageId;
  info.objectFormat = file.format == ptp::format::Undefined ? ptp::FormatForFileName(file.name) : file.format;
  info.objectCompressedSize = uint32_t(file.size);
  const uint32_t parent = file.parentId == 0 ? ptp::kRootParent : file.parentId;
  info.parentObject = parent == ptp::kRootParent ? 0 : parent;
  info.filename = file.name;
  info.modificationDate = ptp::FormatDateTime(file.modified ? file.modified : std::time(nullptr));
  ptp::Writer writer;
  ptp::Write(writer, info);
  ptp::DataOut out = ptp::DataOut::Bytes(writer.bytes());
  ptp::Result result = mSession->Transact(ptp::op::SendObjectInfo, {file.storageId, parent}, &out);
  if (!result.ok()) return Fail("SendObjectInfo of " + file.name, result);
  if (result.parameters.size() < 3 || result.parameters[2] == 0)
    return Fail(ErrorNumber::PtpLayer, "SendObjectInfo of " + file.name + ": expected the new handle in the response");
  const uint32_t handle = result.parameters[2];
  ptp::DataOut data;
  data.size = file.size;
  data.fill = source;
  const uint64_t total = file.size;
  if (progress) data.progress = [&progress, total](uint64_t sent) { progress(sent, total); };
  result = mSession->Transact(ptp::op::SendObject, {}, &data, nullptr, true);
  if (!result.ok()) {
    Fail("SendObject of " + file.name, result);
    // The object the info made stays behind on a device that answers.
    if (mSession->Usable()) mSession->Transact(ptp::op::DeleteObject, {handle, 0}, nullptr, nullptr, true);
    return -1;
  }
  if (progress && total == 0) progress(0, 0);
  file.itemId = handle;
  file.format = info.objectFormat;
  file.parentId = info.parentObject;
  return 0;
}

int Device::SendFile(File& file, const ptp::Fill& source, const Progress& progress) {
  return Send(file, source, progress);
}

int Device::SendTrack(Track& track, const ptp::Fill& source, const Progress& progress) {
  if (const int result = Send(track, source, progress); result != 0) return result;
  if (!Info().Supports(ptp::op::SetObjectPropValue)) return 0;
  // Metadata the device refuses leaves the track without it; the file is on the device.
  const auto text = [&](uint16_t property, const std::string& value) {
    if (!value.empty()) mSession->SetObjectPropString(track.itemId, property, value);
  };
  text(ptp::prop::Name, track.title);
  text(ptp::prop::Artist, track.artist);
  text(ptp::prop::AlbumName, track.album);
  text(ptp::prop::Genre, track.genre);
  if (track.trackNumber)
    mSession->SetObjectPropNumber(track.itemId, ptp::prop::Track, ptp::type::Uint16, track.trackNumber);
  if (track.duration)
    mSession->SetObjectPropNumber(track.itemId, ptp::prop::Duration, ptp::type::Uint32, track.duration);
  return 0;
}

int Device::GetFile(uint32_t handle, const ptp::Sink& sink, const Progress& progress) {
  ptp::DataIn in;
  if (progress) in.progress = progress;
  bool gotData = false;
  in.sink = [&](const uint8_t* d, size_t n) {
    gotData = true;
    return sink ? sink(d, n) : true;
  };
  const ptp::Result result = mSession->Transact(ptp::op::GetObject, {handle}, nullptr, &in, true);
  if (!result.ok()) return Fail("GetObject", result);
  if (progress && !gotData) progress(0, 0);
  return 0;
}

std::optional<Track> Device::GetTrackMetadata(uint32_t handle) {
  const std::optional<File> file = GetFileMetadata(handle);
  if (!file) return std::nullopt;
  Track track;
  static_cast<File&>(track) = *file;
  if (!Info().Supports(ptp::op::GetObjectPropValue)) return track;
  // Properties the device does not keep for this object stay empty.
  std::string value;
  if (mSession->GetObjectPropString(handle, ptp::prop::Name, value).ok()) track.title = value;
  if (mSession->GetObjectPropString(handle, ptp::prop::Artist, value).ok()) track.artist = value;
  if (mSession->GetObjectPropString(handle, ptp::prop::AlbumName, value).ok()) track.album = value;
  if (mSession->GetObjectPropString(handle, ptp::prop::Genre, value).ok()) track.genre = value;
  uint64_t number = 0;
  if (mSession->GetObjectPropNumber(handle, ptp::prop::Track, ptp::type::Uint16, number).ok())
    track.trackNumber = uint16_t(number);
  if (mSession->GetObjectPropNumber(handle, ptp::prop::Duration, ptp::type::Uint32, number).ok())
    track.duration = uint32_t(number);
  if (!mSession->Usable()) {
    Fail(ErrorNumber::NoDeviceAttached, "GetObjectPropValue: the device is gone");
    return std::nullopt;
  }
  return track;
}

int Device::GetGenericData(uint16_t code, std::vector<uint8_t>& data, const std::vector<uint32_t>& parameters) {
  ptp::DataIn in = ptp::DataIn::Into(data);
  const ptp::Result result = mSession->Transact(code, parameters, nullptr, &in, true);
  if (!result.ok()) {
    char name[16];
    std::snprintf(name, sizeof name, "0x%04X", code);
    return Fail(std::string("Operation ") + name, result);
  }
  return 0;
}

int Device::SetDeviceDateTime(const std::string& text) {
  const ptp::Result result = mSession->SetDevicePropString(ptp::prop::DateTime, text);
  if (!result.ok()) return Fail("SetDevicePropValue of the date and time", result);
  return 0;
}

}  // namespace mtp
