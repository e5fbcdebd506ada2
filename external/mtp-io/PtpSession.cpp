#include "mtp-io/PtpSession.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace ptp {

namespace {

const char* usbErrorName(int error) {
  switch (UsbError(error)) {
    case UsbError::Io: return "input/output error";
    case UsbError::InvalidParam: return "invalid parameter";
    case UsbError::Access: return "access denied";
    case UsbError::NoDevice: return "the device is gone";
    case UsbError::NotFound: return "not found";
    case UsbError::Busy: return "busy";
    case UsbError::Timeout: return "timed out";
    case UsbError::Overflow: return "overflow";
    case UsbError::Pipe: return "pipe stalled";
    case UsbError::Interrupted: return "interrupted";
    case UsbError::NoMem: return "out of memory";
    case UsbError::NotSupported: return "not supported";
    default: return "USB error";
  }
}

}  // namespace

std::string Result::text() const {
  if (transport != 0) {
    std::string out = std::string("USB: ") + usbErrorName(transport) + " (" + std::to_string(transport) + ")";
    if (!detail.empty()) out += " - " + detail;
    return out;
  }
  std::string out = "PTP: " + ResponseText(code);
  if (!detail.empty()) out += " - " + detail;
  return out;
}

DataOut DataOut::Bytes(const std::vector<uint8_t>& bytes) {
  DataOut out;
  out.size = bytes.size();
  auto offset = std::make_shared<size_t>(0);
  const std::vector<uint8_t>* source = &bytes;
  out.fill = [source, offset](uint8_t* to, size_t room) {
    const size_t n = std::min(room, source->size() - *offset);
    if (n) std::memcpy(to, source->data() + *offset, n);
    *offset += n;
    return n;
  };
  return out;
}

DataIn DataIn::Into(std::vector<uint8_t>& bytes) {
  DataIn in;
  bytes.clear();
  in.sink = [&bytes](const uint8_t* data, size_t count) {
    bytes.insert(bytes.end(), data, data + count);
    return true;
  };
  return in;
}

PtpSession::PtpSession(std::unique_ptr<UsbPtpTransport> transport, Timeouts timeouts)
    : mTransport(std::move(transport)), mTimeouts(timeouts) {}

PtpSession::~PtpSession() { Close(); }

Result PtpSession::Broken(int transport, std::string detail) {
  Result result;
  result.transport = transport;
  result.detail = std::move(detail);
  // A pipe that stayed silent may come back after a cancel; a device that left does not.
  if (transport == toInt(UsbError::Timeout) && mTransport) {
    mTransport->CancelTransaction(mNextTransaction ? mNextTransaction - 1 : 0);
    for (int i = 0; i < 10; ++i) {
      const uint16_t status = mTransport->DeviceStatus();
      if (status == rc::OK) return result;
      if (status == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  mUsable = false;
  return result;
}

Result PtpSession::Open() {
  Result result = Transact(op::OpenSession, {1});
  if (result.transport == 0 && result.code == rc::SessionAlreadyOpen) {
    Transact(op::CloseSession, {});
    result = Transact(op::OpenSession, {1});
  }
  if (!result.ok()) return result;
  mOpen = true;
  std::vector<uint8_t> bytes;
  DataIn in = DataIn::Into(bytes);
  result = Transact(op::GetDeviceInfo, {}, nullptr, &in);
  if (!result.ok()) return result;
  Reader reader(bytes);
  if (!Read(reader, mInfo)) {
    result.code = rc::GeneralError;
    result.detail = "DeviceInfo: " + reader.error();
  }
  return result;
}

void PtpSession::Close() {
  if (!mOpen) return;
  mOpen = false;
  if (mUsable) Transact(op::CloseSession, {});
}

Result PtpSession::ReceiveContainer(ContainerHeader& header, std::vector<uint8_t>& small, DataIn* in, uint32_t idleMs,
                                    bool dataMayCome) {
  // A response fits one packet; a data phase starts with a read of a few packets (a dataset, or
  // the head of an object whose rest comes in chunks), so small answers move small buffers.
  const size_t capacity = dataMayCome ? kFirstDataRead : mTransport->PacketSize();
  std::vector<uint8_t> first;
  for (int empty = 0;; ++empty) {
    if (const int r = mTransport->Read(first, capacity, idleMs); r != 0) return Broken(r, "reading a container");
    if (!first.empty()) break;
    // The zero-length packet that ends a container of whole packets.
    if (empty >= 3) return Broken(toInt(UsbError::Io), "the device sent only empty packets");
  }
  Reader reader(first);
  header = ReadHeader(reader);
  if (!reader.ok()) return Broken(toInt(UsbError::Io), "a short container: " + reader.error());
  if (header.length < kHeaderSize && header.length != 0xFFFFFFFF)
    return Broken(toInt(UsbError::Io), "container length " + std::to_string(header.length) + " below its header");
  const bool data = header.type == uint16_t(ContainerType::Data);
  if (!data) {
    // Commands, responses and events are small: at most the header and five parameters.
    if (header.length > kHeaderSize + 4 * kMaxParameters)
      return Broken(toInt(UsbError::Io), "container length " + std::to_string(header.length) + " of a response");
    if (first.size() > header.length) {
      mTransport->Unread(std::vector<uint8_t>(first.begin() + header.length, first.end()));
      first.resize(header.length);
    }
    small.assign(first.begin() + long(kHeaderSize), first.end());
    if (first.size() < header.length) {
      const int r = mTransport->ReadExactly(
          header.length - first.size(),
          [&](const uint8_t* d, size_t n) {
            small.insert(small.end(), d, d + n);
            return true;
          },
          idleMs);
      if (r != 0) return Broken(r, "reading a response");
    }
    return {};
  }
  const bool unknownLength = header.length == 0xFFFFFFFF;
  const uint64_t total = unknownLength ? 0 : header.length - kHeaderSize;
  uint64_t received = 0;
  bool wanted = true;
  const auto deliver = [&](const uint8_t* d, size_t n) {
    if (in && in->sink && wanted) wanted = in->sink(d, n);
    received += n;
    if (in && in->progress) in->progress(received, total);
    return wanted;
  };
  size_t inFirst = first.size() - kHeaderSize;
  if (!unknownLength && first.size() > header.length) {
    mTransport->Unread(std::vector<uint8_t>(first.begin() + header.length, first.end()));
    inFirst = header.length - kHeaderSize;
  }
  if (inFirst) deliver(first.data() + kHeaderSize, inFirst);
  if (unknownLength) {
    // Read until a short transfer ends the data.
    bool shortRead = first.size() < capacity;
    while (!shortRead) {
      std::vector<uint8_t> more;
      if (const int r = mTransport->Read(more, UsbPtpTransport::kChunk, idleMs); r != 0)
        return Broken(r, "reading data");
      shortRead = more.size() < UsbPtpTransport::kChunk;
      if (!more.empty()) deliver(more.data(), more.size());
    }
  } else if (received < total) {
    const int r = mTransport->ReadExactly(
        total - received, [&](const uint8_t* d, size_t n) { return deliver(d, n); }, idleMs);
    if (r != 0 && r != toInt(UsbError::Interrupted)) return Broken(r, "reading data");
  }
  return {};
}

Result PtpSession::Transact(uint16_t code, const std::vector<uint32_t>& parameters, DataOut* out, DataIn* in,
                            bool longOperation) {
  if (!mUsable || !mTransport) {
    Result result;
    result.transport = toInt(UsbError::NoDevice);
    result.detail = "the session has ended";
    return result;
  }
  const uint32_t transaction = code == op::OpenSession ? 0 : ++mNextTransaction;
  const uint32_t idle = longOperation ? mTimeouts.longMs : mTimeouts.shortMs;
  const std::vector<uint8_t> command = MakeContainer(ContainerType::Command, code, transaction, parameters);
  if (const int r = mTransport->Write(command, command.size(), {}, mTimeouts.shortMs); r != 0)
    return Broken(r, "sending the command");
  if (out) {
    const uint64_t total = kHeaderSize + out->size;
    Writer header;
    WriteHeader(header, {total > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(total), uint16_t(ContainerType::Data), code,
                         transaction});
    if (const int r = mTransport->Write(header.bytes(), total, out->fill, idle, out->progress); r != 0)
      return Broken(r, "sending data");
  }
  bool dataCame = false;
  for (;;) {
    ContainerHeader header;
    std::vector<uint8_t> small;
    Result received = ReceiveContainer(header, small, in, idle, in && !dataCame);
    if (received.transport != 0) return received;
    dataCame = dataCame || header.type == uint16_t(ContainerType::Data);
    if (header.type == uint16_t(ContainerType::Data) || header.type == uint16_t(ContainerType::Event)) continue;
    if (header.type != uint16_t(ContainerType::Response))
      return Broken(toInt(UsbError::Io),
                    "a container of type " + std::to_string(header.type) + " in place of a response");
    if (header.transaction != transaction)
      return Broken(toInt(UsbError::Io), "the response of transaction " + std::to_string(header.transaction) +
                                             " to transaction " + std::to_string(transaction));
    Result result;
    result.code = header.code;
    Reader reader(small);
    std::string error;
    ContainerHeader withLength = header;
    if (!ReadParameters(reader, withLength, result.parameters, &error))
      return Broken(toInt(UsbError::Io), "response: " + error);
    return result;
  }
}

Result PtpSession::Query(uint16_t code, const std::vector<uint32_t>& parameters, bool longOperation,
                         const std::function<void(Reader&)>& parse) {
  std::vector<uint8_t> bytes;
  DataIn in = DataIn::Into(bytes);
  Result result = Transact(code, parameters, nullptr, &in, longOperation);
  if (!result.ok()) return result;
  Reader reader(bytes);
  parse(reader);
  if (!reader.ok()) {
    result.code = rc::GeneralError;
    result.detail = reader.error();
  }
  return result;
}

Result PtpSession::GetStorageIDs(std::vector<uint32_t>& ids) {
  return Query(op::GetStorageIDs, {}, false, [&](Reader& r) { ids = r.u32Array("storage ids"); });
}

Result PtpSession::GetStorageInfo(uint32_t storage, StorageInfo& info) {
  return Query(op::GetStorageInfo, {storage}, false, [&](Reader& r) { Read(r, info); });
}

Result PtpSession::GetObjectHandles(uint32_t storage, uint32_t parent, std::vector<uint32_t>& handles,
                                    uint16_t objectFormat) {
  return Query(op::GetObjectHandles, {storage, objectFormat, parent}, true,
               [&](Reader& r) { handles = r.u32Array("object handles"); });
}

Result PtpSession::GetObjectInfo(uint32_t handle, ObjectInfo& info) {
  return Query(op::GetObjectInfo, {handle}, false, [&](Reader& r) { Read(r, info); });
}

Result PtpSession::GetObjectPropString(uint32_t handle, uint16_t property, std::string& value) {
  return Query(op::GetObjectPropValue, {handle, property}, false, [&](Reader& r) { value = r.str("property value"); });
}

namespace {
uint64_t readNumber(Reader& reader, uint16_t dataType) {
  switch (dataType) {
    case type::Uint8: return reader.u8("property value");
    case type::Uint16: return reader.u16("property value");
    case type::Uint32: return reader.u32("property value");
    default: return reader.u64("property value");
  }
}
void writeNumber(Writer& writer, uint16_t dataType, uint64_t value) {
  switch (dataType) {
    case type::Uint8: writer.u8(uint8_t(value)); break;
    case type::Uint16: writer.u16(uint16_t(value)); break;
    case type::Uint32: writer.u32(uint32_t(value)); break;
    default: writer.u64(value); break;
  }
}
}  // namespace

Result PtpSession::GetObjectPropNumber(uint32_t handle, uint16_t property, uint16_t dataType, uint64_t& value) {
  return Query(op::GetObjectPropValue, {handle, property}, false, [&](Reader& r) { value = readNumber(r, dataType); });
}

Result PtpSession::SetObjectPropString(uint32_t handle, uint16_t property, const std::string& value) {
  Writer writer;
  writer.str(value);
  DataOut out = DataOut::Bytes(writer.bytes());
  return Transact(op::SetObjectPropValue, {handle, property}, &out);
}

Result PtpSession::SetObjectPropNumber(uint32_t handle, uint16_t property, uint16_t dataType, uint64_t value) {
  Writer writer;
  writeNumber(writer, dataType, value);
  DataOut out = DataOut::Bytes(writer.bytes());
  return Transact(op::SetObjectPropValue, {handle, property}, &out);
}

Result PtpSession::SetDevicePropString(uint16_t property, const std::string& value) {
  Writer writer;
  writer.str(value);
  DataOut out = DataOut::Bytes(writer.bytes());
  return Transact(op::SetDevicePropValue, {property}, &out);
}

}  // namespace ptp
