#include "usb-io/RecordingUsbBackend.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

using nlohmann::json;

namespace {

constexpr const char* kFormat = "dodoze-usb-session";
constexpr int kVersion = 1;
// A note file is read whole; anything larger is not a session of ours.
constexpr size_t kMaxNotes = 64u << 20;

std::string hex(const uint8_t* data, size_t count) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
  return out;
}

bool unhex(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  out.clear();
  out.reserve(text.size() / 2);
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = value(text[i]), lo = value(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(uint8_t(hi << 4 | lo));
  }
  return true;
}

json recordJson(const UsbDeviceRecord& r) {
  return {{"key", r.key},
          {"bus", r.busNumber},
          {"address", r.address},
          {"vendor", r.vendorId},
          {"product", r.productId},
          {"release", r.release},
          {"productName", r.product},
          {"serial", hex(reinterpret_cast<const uint8_t*>(r.serial.data()), r.serial.size())},
          {"location", r.locationId},
          {"portPath", r.portPath}};
}

UsbDeviceRecord recordFrom(const json& j) {
  UsbDeviceRecord r;
  r.key = j.value("key", "");
  r.busNumber = j.value("bus", uint8_t(0));
  r.address = j.value("address", uint8_t(0));
  r.vendorId = j.value("vendor", uint16_t(0));
  r.productId = j.value("product", uint16_t(0));
  r.release = j.value("release", uint16_t(0));
  r.product = j.value("productName", "");
  std::vector<uint8_t> serial;
  if (unhex(j.value("serial", ""), serial)) r.serial.assign(serial.begin(), serial.end());
  r.locationId = j.value("location", uint32_t(0));
  r.portPath = j.value("portPath", "");
  return r;
}

json configJson(const UsbConfigInfo& config) {
  json interfaces = json::array();
  for (const UsbInterfaceInfo& i : config.interfaces) {
    json endpoints = json::array();
    for (const UsbEndpointInfo& e : i.endpoints)
      endpoints.push_back({{"address", e.address}, {"type", int(e.type)}, {"maxPacket", e.maxPacketSize}});
    interfaces.push_back({{"number", i.number},
                          {"alternate", i.alternate},
                          {"class", i.interfaceClass},
                          {"subClass", i.subClass},
                          {"protocol", i.protocol},
                          {"endpoints", endpoints}});
  }
  return {{"value", config.value}, {"interfaces", interfaces}};
}

UsbConfigInfo configFrom(const json& j) {
  UsbConfigInfo config;
  config.value = j.value("value", uint8_t(0));
  for (const json& i : j.value("interfaces", json::array())) {
    UsbInterfaceInfo info;
    info.number = i.value("number", uint8_t(0));
    info.alternate = i.value("alternate", uint8_t(0));
    info.interfaceClass = i.value("class", uint8_t(0));
    info.subClass = i.value("subClass", uint8_t(0));
    info.protocol = i.value("protocol", uint8_t(0));
    for (const json& e : i.value("endpoints", json::array()))
      info.endpoints.push_back(
          {e.value("address", uint8_t(0)), UsbTransferType(e.value("type", 2) & 3), e.value("maxPacket", uint16_t(0))});
    config.interfaces.push_back(std::move(info));
  }
  return config;
}

}  // namespace

// The notes of a recording, shared by the backend and the devices it opened.
class UsbSessionLog {
 public:
  void Add(json event) {
    std::lock_guard lock(mMutex);
    mEvents.push_back(std::move(event));
  }
  uint32_t NextTransfer() {
    std::lock_guard lock(mMutex);
    return mNextTransfer++;
  }
  std::string Text() const {
    std::lock_guard lock(mMutex);
    json doc = {{"format", kFormat}, {"version", kVersion}, {"events", mEvents}};
    return doc.dump(1);
  }

 private:
  mutable std::mutex mMutex;
  json mEvents = json::array();
  uint32_t mNextTransfer = 1;
};

namespace {

class RecordingDeviceIo : public UsbDeviceIo {
 public:
  RecordingDeviceIo(std::unique_ptr<UsbDeviceIo> inner, std::shared_ptr<UsbSessionLog> log)
      : mInner(std::move(inner)), mLog(std::move(log)) {}
  ~RecordingDeviceIo() override {
    mInner.reset();
    mLog->Add({{"op", "close"}});
  }
  int ClaimInterface(int number) override {
    const int result = mInner->ClaimInterface(number);
    mLog->Add({{"op", "claim"}, {"interface", number}, {"result", result}});
    return result;
  }
  int ReleaseInterface(int number) override {
    const int result = mInner->ReleaseInterface(number);
    mLog->Add({{"op", "release"}, {"interface", number}, {"result", result}});
    return result;
  }
  int BulkTransfer(uint8_t endpoint, uint8_t* data, int length, int* transferred, uint32_t timeoutMs) override {
    return mInner->BulkTransfer(endpoint, data, length, transferred, timeoutMs);
  }
  int ControlTransfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, uint8_t* data,
                      uint16_t length, uint32_t timeoutMs) override {
    return mInner->ControlTransfer(requestType, request, value, index, data, length, timeoutMs);
  }
  int GetStringDescriptorAscii(uint8_t index, char* buffer, int length) override {
    return mInner->GetStringDescriptorAscii(index, buffer, length);
  }
  void CancelTransfers() override { mInner->CancelTransfers(); }
  int GetConfigDescriptor(uint8_t index, UsbConfigInfo& config) override {
    const int result = mInner->GetConfigDescriptor(index, config);
    json event = {{"op", "config"}, {"index", index}, {"result", result}};
    if (result == 0) event["config"] = configJson(config);
    mLog->Add(std::move(event));
    return result;
  }
  int SetConfiguration(int value) override {
    const int result = mInner->SetConfiguration(value);
    mLog->Add({{"op", "setConfiguration"}, {"value", value}, {"result", result}});
    return result;
  }
  int SubmitTransfer(uint8_t endpoint, UsbTransferType type, std::vector<uint8_t> data, int length,
                     UsbTransferDone done) override {
    const uint32_t transfer = mLog->NextTransfer();
    json event = {{"op", "submit"},    {"transfer", transfer}, {"endpoint", endpoint},
                  {"type", int(type)}, {"length", length},     {"data", hex(data.data(), data.size())}};
    auto log = mLog;
    const int result =
        mInner->SubmitTransfer(endpoint, type, std::move(data), length,
                               [log, transfer, done = std::move(done)](int status, const uint8_t* bytes, int count) {
                                 log->Add({{"op", "complete"},
                                           {"transfer", transfer},
                                           {"result", status},
                                           {"length", count},
                                           {"data", bytes ? hex(bytes, size_t(std::max(count, 0))) : std::string()}});
                                 if (done) done(status, bytes, count);
                               });
    event["result"] = result;
    mLog->Add(std::move(event));
    return result;
  }
  void AbortEndpoint(uint8_t endpoint) override {
    mLog->Add({{"op", "abort"}, {"endpoint", endpoint}});
    mInner->AbortEndpoint(endpoint);
  }
  int HandleEvents(uint32_t timeoutMs) override { return mInner->HandleEvents(timeoutMs); }

 private:
  std::unique_ptr<UsbDeviceIo> mInner;
  std::shared_ptr<UsbSessionLog> mLog;
};

}  // namespace

RecordingUsbBackend::RecordingUsbBackend(std::shared_ptr<UsbBackend> inner)
    : mInner(std::move(inner)), mLog(std::make_shared<UsbSessionLog>()) {}

RecordingUsbBackend::~RecordingUsbBackend() = default;

std::string RecordingUsbBackend::Json() const { return mLog->Text(); }

bool RecordingUsbBackend::Save(const std::string& path) const {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << mLog->Text();
    // The buffered rest is written at close: a full disk shows there, not before.
    out.close();
    if (out.fail()) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

std::vector<UsbDeviceRecord> RecordingUsbBackend::ListDevices() {
  std::vector<UsbDeviceRecord> records = mInner->ListDevices();
  json devices = json::array();
  for (const UsbDeviceRecord& record : records) devices.push_back(recordJson(record));
  mLog->Add({{"op", "list"}, {"devices", devices}});
  return records;
}

int RecordingUsbBackend::Open(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  return mInner->Open(device, io);
}

int RecordingUsbBackend::OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  std::unique_ptr<UsbDeviceIo> inner;
  const int result = mInner->OpenAsync(device, inner);
  mLog->Add({{"op", "open"}, {"key", device.key}, {"result", result}});
  if (result == 0) io = std::make_unique<RecordingDeviceIo>(std::move(inner), mLog);
  return result;
}

int RecordingUsbBackend::ResetDevice(const UsbDeviceRecord& device) { return mInner->ResetDevice(device); }

std::vector<SerialPortRecord> RecordingUsbBackend::ListSerialPorts() { return mInner->ListSerialPorts(); }

std::unique_ptr<UsbRemovalWatch> RecordingUsbBackend::WatchRemoval(const SerialPortRecord& port,
                                                                   std::function<void()> removed) {
  return mInner->WatchRemoval(port, std::move(removed));
}

std::unique_ptr<UsbHotplugMonitor> RecordingUsbBackend::MonitorHotplug() { return mInner->MonitorHotplug(); }

// ---- Replay.

struct ReplayUsbBackend::Script {
  std::mutex mutex;
  std::vector<json> events;
  size_t next = 0;
  std::string mismatch;
  // Recorded transfer number -> the callback of the replayed submit.
  std::map<uint32_t, std::pair<bool, UsbTransferDone>> submitted;
  uint32_t nextTransfer = 1;

  // The next note when it has this op; otherwise the mismatch is noted.
  const json* Take(const char* op, const std::string& what) {
    if (!mismatch.empty()) return nullptr;
    if (next >= events.size()) {
      mismatch = what + ": the recording has ended";
      return nullptr;
    }
    const json& event = events[next];
    if (event.value("op", "") != op) {
      mismatch = what + ": the recording has " + event.value("op", "?") + " at event " + std::to_string(next);
      return nullptr;
    }
    ++next;
    return &event;
  }
};

namespace {

class ReplayDeviceIo : public UsbDeviceIo {
 public:
  explicit ReplayDeviceIo(std::shared_ptr<ReplayUsbBackend::Script> script) : mScript(std::move(script)) {}
  ~ReplayDeviceIo() override {
    std::lock_guard lock(mScript->mutex);
    mScript->submitted.clear();
    mScript->Take("close", "close");
  }
  int ClaimInterface(int number) override { return Simple("claim", "interface", number); }
  int ReleaseInterface(int number) override { return Simple("release", "interface", number); }
  int BulkTransfer(uint8_t, uint8_t*, int, int* transferred, uint32_t) override {
    if (transferred) *transferred = 0;
    return toInt(UsbError::NotSupported);
  }
  int ControlTransfer(uint8_t, uint8_t, uint16_t, uint16_t, uint8_t*, uint16_t, uint32_t) override {
    return toInt(UsbError::NotSupported);
  }
  int GetStringDescriptorAscii(uint8_t, char*, int) override { return toInt(UsbError::NotSupported); }
  void CancelTransfers() override {}
  int GetConfigDescriptor(uint8_t index, UsbConfigInfo& config) override {
    std::lock_guard lock(mScript->mutex);
    const json* event = mScript->Take("config", "config descriptor");
    if (!event) return toInt(UsbError::Io);
    if (event->value("index", -1) != index) {
      mScript->mismatch = "config descriptor " + std::to_string(index) + " differs from the recording";
      return toInt(UsbError::Io);
    }
    const int result = event->value("result", toInt(UsbError::Io));
    if (result == 0) config = configFrom(event->value("config", json::object()));
    return result;
  }
  int SetConfiguration(int value) override { return Simple("setConfiguration", "value", value); }
  int SubmitTransfer(uint8_t endpoint, UsbTransferType type, std::vector<uint8_t> data, int length,
                     UsbTransferDone done) override {
    std::lock_guard lock(mScript->mutex);
    const json* event = mScript->Take("submit", "transfer on endpoint " + std::to_string(endpoint));
    if (!event) return toInt(UsbError::Io);
    if (event->value("endpoint", -1) != endpoint || event->value("type", -1) != int(type) ||
        event->value("length", -1) != length || event->value("data", "") != hex(data.data(), data.size())) {
      mScript->mismatch = "transfer on endpoint " + std::to_string(endpoint) + " differs from event " +
                          std::to_string(mScript->next - 1) + " of the recording";
      return toInt(UsbError::Io);
    }
    const int result = event->value("result", toInt(UsbError::Io));
    if (result == 0) mScript->submitted[event->value("transfer", 0u)] = {bool(endpoint & 0x80), std::move(done)};
    return result;
  }
  void AbortEndpoint(uint8_t endpoint) override {
    std::lock_guard lock(mScript->mutex);
    const json* event = mScript->Take("abort", "abort of endpoint " + std::to_string(endpoint));
    if (event && event->value("endpoint", -1) != endpoint)
      mScript->mismatch = "abort of endpoint " + std::to_string(endpoint) + " differs from the recording";
  }
  // Plays the completions that are next in the recording; with none due, the wait runs its course
  // as it did when the device kept silent.
  int HandleEvents(uint32_t timeoutMs) override {
    bool played = false;
    for (;;) {
      std::pair<bool, UsbTransferDone> callback;
      int result = 0;
      std::vector<uint8_t> bytes;
      int count = 0;
      {
        std::lock_guard lock(mScript->mutex);
        if (!mScript->mismatch.empty()) return toInt(UsbError::Io);
        if (mScript->next >= mScript->events.size()) break;
        const json& event = mScript->events[mScript->next];
        if (event.value("op", "") != "complete") break;
        auto it = mScript->submitted.find(event.value("transfer", 0u));
        if (it == mScript->submitted.end()) break;
        callback = std::move(it->second);
        mScript->submitted.erase(it);
        result = event.value("result", 0);
        count = event.value("length", 0);
        unhex(event.value("data", ""), bytes);
        ++mScript->next;
      }
      played = true;
      if (callback.second) {
        if (callback.first) callback.second(result, bytes.data(), int(bytes.size()));
        else callback.second(result, nullptr, count);
      }
    }
    if (!played && timeoutMs) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(timeoutMs, 50)));
    return 0;
  }

 private:
  int Simple(const char* op, const char* field, int value) {
    std::lock_guard lock(mScript->mutex);
    const json* event = mScript->Take(op, op);
    if (!event) return toInt(UsbError::Io);
    if (event->value(field, -1) != value) {
      mScript->mismatch = std::string(op) + " " + std::to_string(value) + " differs from the recording";
      return toInt(UsbError::Io);
    }
    return event->value("result", toInt(UsbError::Io));
  }
  std::shared_ptr<ReplayUsbBackend::Script> mScript;
};

}  // namespace

ReplayUsbBackend::ReplayUsbBackend(std::shared_ptr<Script> script) : mScript(std::move(script)) {}
ReplayUsbBackend::~ReplayUsbBackend() = default;

std::shared_ptr<ReplayUsbBackend> ReplayUsbBackend::FromJson(const std::string& text, std::string* error) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || doc.value("format", "") != kFormat ||
      doc.value("version", 0) != kVersion || !doc.contains("events") || !doc["events"].is_array()) {
    if (error) *error = "not a recorded USB session";
    return nullptr;
  }
  auto script = std::make_shared<Script>();
  for (json& event : doc["events"]) {
    if (!event.is_object()) {
      if (error) *error = "an event of the recording is not an object";
      return nullptr;
    }
    script->events.push_back(std::move(event));
  }
  return std::shared_ptr<ReplayUsbBackend>(new ReplayUsbBackend(std::move(script)));
}

std::shared_ptr<ReplayUsbBackend> ReplayUsbBackend::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "cannot read " + path;
    return nullptr;
  }
  std::string text;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, size_t(in.gcount()));
    if (text.size() > kMaxNotes) {
      if (error) *error = path + " is too large for a recorded session";
      return nullptr;
    }
  }
  return FromJson(text, error);
}

bool ReplayUsbBackend::Finished() const {
  std::lock_guard lock(mScript->mutex);
  return mScript->mismatch.empty() && mScript->next == mScript->events.size();
}

std::string ReplayUsbBackend::Mismatch() const {
  std::lock_guard lock(mScript->mutex);
  return mScript->mismatch;
}

std::vector<UsbDeviceRecord> ReplayUsbBackend::ListDevices() {
  std::lock_guard lock(mScript->mutex);
  std::vector<UsbDeviceRecord> records;
  if (const json* event = mScript->Take("list", "device list"))
    for (const json& device : event->value("devices", json::array())) records.push_back(recordFrom(device));
  return records;
}

int ReplayUsbBackend::Open(const UsbDeviceRecord&, std::unique_ptr<UsbDeviceIo>&) {
  return toInt(UsbError::NotSupported);
}

int ReplayUsbBackend::OpenAsync(const UsbDeviceRecord& device, std::unique_ptr<UsbDeviceIo>& io) {
  std::lock_guard lock(mScript->mutex);
  const json* event = mScript->Take("open", "open of " + device.key);
  if (!event) return toInt(UsbError::NoDevice);
  if (event->value("key", "") != device.key) {
    mScript->mismatch = "open of " + device.key + " differs from the recording";
    return toInt(UsbError::NoDevice);
  }
  const int result = event->value("result", toInt(UsbError::NoDevice));
  if (result == 0) io = std::make_unique<ReplayDeviceIo>(mScript);
  return result;
}

int ReplayUsbBackend::ResetDevice(const UsbDeviceRecord&) { return toInt(UsbError::NotSupported); }

std::vector<SerialPortRecord> ReplayUsbBackend::ListSerialPorts() { return {}; }

std::unique_ptr<UsbRemovalWatch> ReplayUsbBackend::WatchRemoval(const SerialPortRecord&, std::function<void()>) {
  return nullptr;
}
