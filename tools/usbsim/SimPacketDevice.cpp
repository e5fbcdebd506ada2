#include "SimPacketDevice.h"

#include "SimBytes.h"
#include "SimFitnessJson.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace usbsim {

namespace {

constexpr uint8_t kUsbLayer = 0;
constexpr uint8_t kAppLayer = 20;
constexpr size_t kQftpBlock = 254;
constexpr uint32_t kQftpLimit = 100000;
constexpr uint16_t kSetTimeCommand = 6724;
constexpr uint16_t kRemountCommand = 1071;

std::vector<uint8_t> appPacket(uint16_t id, const std::vector<uint8_t>& data) { return UsbPacket(kAppLayer, id, data); }

std::vector<uint8_t> protocolBytes(const std::string& tokens) {
  Out out;
  std::istringstream in(tokens);
  std::string token;
  while (in >> token) {
    if (token.size() < 2) continue;
    out.u8(uint8_t(token[0])).u16(uint16_t(std::stoul(token.substr(1))));
  }
  return out.bytes;
}

// The almanac layout the device's own array names, as the computer determines it.
std::pair<bool, bool> almanacLayout(const std::optional<std::string>& protocols) {
  const std::string all = " " + protocols.value_or("") + " ";
  auto has = [&](const char* token) { return all.find(std::string(" ") + token + " ") != std::string::npos; };
  if (has("D500")) return {false, false};
  if (has("D501")) return {false, true};
  if (has("D550")) return {true, false};
  if (has("D551")) return {true, true};
  return {false, false};
}

void partNumber(Out& out, const std::string& text) {
  std::string field = text.substr(0, 12);
  field.resize(13, '\0');
  for (char c : field) out.u8(uint8_t(c));
}

}  // namespace

std::vector<uint8_t> UsbPacket(uint8_t layer, uint16_t id, const std::vector<uint8_t>& data) {
  Out out;
  out.u8(layer).u8(0).u8(0).u8(0).u16(id).u16(0).u32(uint32_t(data.size())).raw(data);
  return out.bytes;
}

namespace {

// The largest payload of one packet, as the computer works it out from the packet-size reply.
uint32_t maxPayload(const std::optional<uint32_t>& packetSizeReply) {
  if (!packetSizeReply || *packetSizeReply <= 12) return 255;
  return std::min<uint32_t>(*packetSizeReply - 12, 65536);
}

}  // namespace

SimPacketDevice::SimPacketDevice(SimPacketDeviceData data)
    : mData(std::move(data)), mFitness(mData.fitness, mData.protocols, maxPayload(mData.packetSizeReply)) {}

SimFitnessRecords SimPacketDevice::FitnessRecords() const {
  std::lock_guard lock(mMutex);
  return mFitness.Records();
}

void SimPacketDevice::SetFault(SimFault fault, bool on) {
  std::lock_guard lock(mMutex);
  if (on) mFaults.insert(fault);
  else mFaults.erase(fault);
  if (!on && fault == SimFault::SilentAfterProductData) mSilent = false;
}

bool SimPacketDevice::HasFault(SimFault fault) const {
  std::lock_guard lock(mMutex);
  return mFaults.count(fault) != 0;
}

SimPacketDeviceData SimPacketDevice::Data() const {
  std::lock_guard lock(mMutex);
  return mData;
}

std::vector<uint8_t> SimPacketDevice::Region(uint16_t region) const {
  std::lock_guard lock(mMutex);
  auto it = mRegions.find(region);
  return it == mRegions.end() ? std::vector<uint8_t>() : it->second;
}

bool SimPacketDevice::RegionComplete(uint16_t region) const {
  std::lock_guard lock(mMutex);
  return mComplete.count(region) != 0;
}

std::vector<uint16_t> SimPacketDevice::RegionOrder() const {
  std::lock_guard lock(mMutex);
  return mOrder;
}

std::vector<std::pair<uint32_t, uint32_t>> SimPacketDevice::DataRecords() const {
  std::lock_guard lock(mMutex);
  return mDataRecords;
}

std::vector<std::pair<uint16_t, std::vector<uint8_t>>> SimPacketDevice::Received() const {
  std::lock_guard lock(mMutex);
  return mReceived;
}

std::optional<std::vector<uint8_t>> SimPacketDevice::QftpReceived(const std::string& path) const {
  std::lock_guard lock(mMutex);
  auto it = mQftpReceived.find(path);
  if (it == mQftpReceived.end()) return std::nullopt;
  return it->second;
}

void SimPacketDevice::OnRegionComplete(std::function<void(uint16_t, const std::vector<uint8_t>&)> handler) {
  std::lock_guard lock(mMutex);
  mRegionComplete = std::move(handler);
}

void SimPacketDevice::OnReenumerate(std::function<void()> handler) {
  std::lock_guard lock(mMutex);
  mReenumerate = std::move(handler);
}

std::optional<uint32_t> SimPacketDevice::Clock() const {
  std::lock_guard lock(mMutex);
  return mClock;
}

void SimPacketDevice::OnRemount(std::function<void()> handler) {
  std::lock_guard lock(mMutex);
  mRemount = std::move(handler);
}

void SimPacketDevice::OnQueued(std::function<void()> handler) {
  std::lock_guard lock(mMutex);
  mQueuedHandler = std::move(handler);
}

std::vector<std::vector<uint8_t>> SimPacketDevice::TakeQueued() {
  std::lock_guard lock(mMutex);
  return std::exchange(mQueued, {});
}

void SimPacketDevice::Queue(std::vector<uint8_t> packet) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mMutex);
    mQueued.push_back(std::move(packet));
    handler = mQueuedHandler;
  }
  if (handler) handler();
}

void SimPacketDevice::QueueApplicationPacket(uint16_t id, std::vector<uint8_t> payload) {
  Queue(appPacket(id, payload));
}

void SimPacketDevice::StartQftpRequest(uint16_t type, const std::string& path, std::vector<uint8_t> bytes,
                                       uint16_t first, uint16_t second) {
  {
    std::lock_guard lock(mMutex);
    Qftp qftp;
    qftp.deviceStarted = true;
    qftp.reading = type == 0;
    qftp.path = path;
    qftp.bytes = std::move(bytes);
    mQftp = std::move(qftp);
  }
  Out out;
  out.u16(type).u16(first).u16(second).text(path);
  Queue(appPacket(89, out.bytes));
}

void SimPacketDevice::Receive(const std::vector<uint8_t>& packet, std::vector<std::vector<uint8_t>>& interrupt,
                              std::vector<std::vector<uint8_t>>& bulk) {
  // What the device does once the packet is taken (leave the bus), outside its lock.
  std::function<void()> afterwards;
  {
    std::lock_guard lock(mMutex);
    In in(packet);
    const uint8_t layer = in.u8();
    in.u8(), in.u8(), in.u8();
    const uint16_t id = in.u16();
    in.u16();
    const uint32_t size = in.u32();
    const std::vector<uint8_t> payload = in.rest();
    if (!in.ok() || payload.size() != size) return;
    if (layer == kUsbLayer) {
      if (mSilent) return;
      if (id == 5) interrupt.push_back(UsbPacket(kUsbLayer, 6, Out().u32(mData.unitId).bytes));
      if (id == 16 && mData.packetSizeReply && !mFaults.count(SimFault::NoPacketSizeReply))
        interrupt.push_back(UsbPacket(kUsbLayer, 17, Out().u32(*mData.packetSizeReply).bytes));
      return;
    }
    if (layer != kAppLayer) return;
    // Region data is noted by offset and length only (DataRecords): uploads run to many megabytes.
    mReceived.emplace_back(id, id == 36 ? std::vector<uint8_t>() : payload);
    if (mSilent) return;
    std::vector<std::vector<uint8_t>> answers;
    const bool wasUploading = mUploadingRegion >= 0;
    Application(id, payload, answers);
    if (id == 75 && mData.reenumerateOnUpload && !wasUploading) afterwards = mReenumerate;
    if (id == kSetTimeCommand && payload.size() >= 4) mClock = In(payload).u32();
    if (id == kRemountCommand) afterwards = mRemount;
    for (auto& answer : answers) {
      if (mFaults.count(SimFault::MalformedBeforeReply)) {
        std::vector<uint8_t> badLayer = answer;
        badLayer[0] = 5;
        std::vector<uint8_t> badSize = answer;
        badSize[8] = uint8_t(badSize[8] + 1);
        bulk.push_back(std::move(badLayer));
        bulk.push_back(std::move(badSize));
        bulk.push_back({20, 0, 0, 0, 1});
      }
      bulk.push_back(std::move(answer));
    }
  }
  if (afterwards) afterwards();
}

void SimPacketDevice::Application(uint16_t id, const std::vector<uint8_t>& payload,
                                  std::vector<std::vector<uint8_t>>& out) {
  if (mFitness.Receive(id, payload)) return;
  In in(payload);
  switch (id) {
    case 254: {  // product request
      Out product;
      product.u16(mData.productId).u16(uint16_t(mData.softwareVersion));
      for (const std::string& text : mData.descriptions) product.text(text);
      out.push_back(appPacket(255, product.bytes));
      if (mFaults.count(SimFault::SilentAfterProductData)) {
        mSilent = true;
        return;
      }
      if (mData.protocols) out.push_back(appPacket(253, protocolBytes(*mData.protocols)));
      Out extended;
      for (const std::string& text : mData.productDataExt) extended.text(text);
      out.push_back(appPacket(248, extended.bytes));
      return;
    }
    case 28:  // asynchronous data off; a device with a fix streams its position
      if (mData.pvt) {
        const SimPvt& p = *mData.pvt;
        Out pvt;
        pvt.f32(p.alt).f32(p.epe).f32(p.eph).f32(p.epv).u16(p.fix).f64(p.timeOfWeek).f64(p.latitude);
        pvt.f64(p.longitude).f32(p.east).f32(p.north).f32(p.up).f32(p.mslHeight).u16(uint16_t(p.leapSeconds));
        pvt.u32(uint32_t(p.days));
        out.push_back(appPacket(51, pvt.bytes));
      }
      return;
    case 10: Command(in.u16(), out); return;
    case 526: out.push_back(appPacket(525, Out().text(mData.unitName).bytes)); return;
    case 525: mData.unitName = in.text(); return;
    case 14:
      mData.month = in.u8(), mData.day = in.u8(), mData.year = in.u16(), mData.hour = in.u16();
      mData.minute = in.u8(), mData.second = in.u8();
      return;
    case 75: {  // upload request
      const auto region = uint16_t(int16_t(in.u16()));
      if (mData.reenumerateOnUpload && mUploadingRegion < 0) {
        // The device leaves the bus to install and takes the data once it is back.
        mUploadingRegion = region;
        mRegions[region].clear();
        mOrder.push_back(region);
        return;
      }
      const auto status = mData.regionStatus.count(region) ? mData.regionStatus.at(region) : int16_t(0);
      out.push_back(appPacket(74, Out().u16(uint16_t(status)).bytes));
      if (status == 0) {
        mUploadingRegion = region;
        mRegions[region].clear();
        mOrder.push_back(region);
      }
      return;
    }
    case 36: {  // region data
      const uint32_t offset = in.u32();
      const std::vector<uint8_t> bytes = in.rest();
      if (!in.ok() || mUploadingRegion < 0) return;
      std::vector<uint8_t>& region = mRegions[uint16_t(mUploadingRegion)];
      if (region.size() < offset + bytes.size()) region.resize(offset + bytes.size());
      std::copy(bytes.begin(), bytes.end(), region.begin() + offset);
      mDataRecords.emplace_back(offset, uint32_t(bytes.size()));
      if (mFaults.count(SimFault::StatusInData)) out.push_back(appPacket(74, Out().u16(1).bytes));
      return;
    }
    case 45: {  // region complete
      const auto region = uint16_t(int16_t(in.u16()));
      if (int(region) != mUploadingRegion) return;
      mUploadingRegion = -1;
      mComplete.insert(region);
      if (mRegionComplete) mRegionComplete(region, mRegions[region]);
      return;
    }
    case 980: {  // region size
      const uint8_t region = in.u8();
      uint32_t size = 0;
      if (mRegions.count(region)) size = uint32_t(mRegions[region].size());
      else if (mData.regionSizes.count(region)) size = mData.regionSizes[region];
      out.push_back(appPacket(981, Out().u32(size).u32(0).u8(0).bytes));
      return;
    }
    case 932: {  // region checksum
      const uint8_t region = in.u8();
      in.u8();
      in.u16();
      const uint32_t low = in.u32(), high = in.u32();
      const uint64_t length = uint64_t(high) << 32 | low;
      const std::vector<uint8_t>& bytes = mRegions[region];
      uint32_t sum = 0;
      for (size_t i = 0; i < bytes.size() && i < length; ++i) sum += bytes[i];
      out.push_back(appPacket(937, Out().u32(uint32_t(length / 2)).u32(0).u32(0).u32(0).u8(0).bytes));
      out.push_back(appPacket(937, Out().u32(uint32_t(length)).u32(0).u32(0).u32(0).u8(0).bytes));
      out.push_back(appPacket(993, Out().u16(0).u8(region).u8(0).u32(high).u32(low).u32(0).u32(sum).bytes));
      return;
    }
    case 89: {  // Qftp request of the computer
      const uint16_t type = in.u16();
      in.u16(), in.u16();
      const std::string path = in.text();
      if (!in.ok()) return;
      if (type == 0) {
        auto file = mData.files.find(path);
        if (file == mData.files.end()) {
          out.push_back(appPacket(92, Out().u16(3).text("No such file").bytes));
          return;
        }
        out.push_back(appPacket(91, Out().u32(kQftpLimit).bytes));
        const std::vector<uint8_t>& bytes = file->second;
        uint8_t sequence = 0;
        for (size_t at = 0; at < bytes.size(); at += kQftpBlock) {
          const size_t count = std::min(kQftpBlock, bytes.size() - at);
          Out block;
          block.u8(sequence++).raw(std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + count)));
          out.push_back(appPacket(90, block.bytes));
        }
      } else {
        Qftp qftp;
        qftp.reading = true;
        qftp.path = path;
        mQftp = std::move(qftp);
        out.push_back(appPacket(91, Out().u32(kQftpLimit).bytes));
      }
      return;
    }
    case 90: {  // Qftp block
      if (!mQftp || !mQftp->reading) return;
      const uint8_t sequence = in.u8();
      const std::vector<uint8_t> bytes = in.rest();
      if (!in.ok() || sequence == mQftp->lastSequence) return;
      mQftp->lastSequence = sequence;
      mQftp->bytes.insert(mQftp->bytes.end(), bytes.begin(), bytes.end());
      if (bytes.size() < kQftpBlock) {
        if (mQftp->deviceStarted) mQftpReceived[mQftp->path] = mQftp->bytes;
        else mData.files[mQftp->path] = mQftp->bytes;
        mQftp.reset();
      }
      return;
    }
    case 91: {  // the computer accepts the device's request
      if (!mQftp || !mQftp->deviceStarted) return;
      if (mQftp->reading) return;  // the computer's blocks follow
      uint8_t sequence = 0;
      const std::vector<uint8_t> bytes = mQftp->bytes;
      for (size_t at = 0; at < bytes.size(); at += kQftpBlock) {
        const size_t count = std::min(kQftpBlock, bytes.size() - at);
        Out block;
        block.u8(sequence++).raw(std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + count)));
        out.push_back(appPacket(90, block.bytes));
      }
      mQftp.reset();
      return;
    }
    case 92:  // the computer refuses the device's request
      if (mQftp && mQftp->deviceStarted) mQftp.reset();
      return;
    default: return;  // IOP commands and anything else: noted in Received only
  }
}

void SimPacketDevice::Command(uint16_t command, std::vector<std::vector<uint8_t>>& out) {
  SimPackets fitness;
  if (mFitness.Command(command, fitness)) {
    for (const auto& [id, payload] : fitness) out.push_back(appPacket(id, payload));
    return;
  }
  switch (command) {
    case 14: out.push_back(appPacket(38, Out().u32(mData.unitId).bytes)); return;
    case 151: {
      Out inventory;
      for (const SimRegion& region : mData.inventory) {
        inventory.u8(region.id).u8(0).u16(region.version).u32(region.flags);
        partNumber(inventory, region.expected);
        partNumber(inventory, region.current);
        inventory.text(region.description);
      }
      out.push_back(appPacket(247, inventory.bytes));
      return;
    }
    case 5: {
      Out time;
      time.u8(mData.month).u8(mData.day).u16(mData.year).u16(mData.hour).u8(mData.minute).u8(mData.second);
      out.push_back(appPacket(14, time.bytes));
      return;
    }
    case 1: {
      const auto [satellite, trailing] = almanacLayout(mData.protocols);
      out.push_back(appPacket(27, Out().u16(uint16_t(mData.almanac.size())).bytes));
      for (const SimAlmanacEntry& entry : mData.almanac) {
        Out record;
        if (satellite) record.u8(entry.satellite);
        record.u16(uint16_t(entry.week));
        for (float parameter : entry.parameters) record.f32(parameter);
        if (trailing) record.u8(entry.trailing);
        out.push_back(appPacket(31, record.bytes));
      }
      out.push_back(appPacket(12, Out().u16(1).bytes));
      return;
    }
    case 685: out.push_back(appPacket(1523, Out().u32(mData.disconnectTimeout).bytes)); return;
    case 644: out.push_back(appPacket(645, Out().u32(0).u32(0).u32(0).bytes)); return;
    case 63: out.push_back(appPacket(64, Out().u16(0).u32(0).bytes)); return;
    default: return;
  }
}

// ---- The device folder.

bool LoadPacketDevice(const std::string& folder, SimPacketDeviceData& data, std::string* error) {
  namespace fs = std::filesystem;
  using nlohmann::json;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  std::ifstream in(fs::path(folder) / "device.json");
  if (!in) return fail("no device.json in " + folder);
  json doc = json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return fail("device.json is not a JSON object");
  try {
    data.unitId = doc.value("unitId", data.unitId);
    data.productId = doc.value("productId", data.productId);
    data.softwareVersion = doc.value("softwareVersion", data.softwareVersion);
    if (doc.contains("descriptions")) data.descriptions = doc["descriptions"].get<std::vector<std::string>>();
    if (doc.contains("protocols")) {
      if (doc["protocols"].is_null()) data.protocols.reset();
      else data.protocols = doc["protocols"].get<std::string>();
    }
    if (doc.contains("productDataExt")) data.productDataExt = doc["productDataExt"].get<std::vector<std::string>>();
    if (doc.contains("packetSizeReply")) {
      if (doc["packetSizeReply"].is_null()) data.packetSizeReply.reset();
      else data.packetSizeReply = doc["packetSizeReply"].get<uint32_t>();
    }
    for (const json& r : doc.value("inventory", json::array())) {
      SimRegion region;
      region.id = r.value("region", uint8_t(0));
      region.version = r.value("version", uint16_t(0));
      region.flags = r.value("flags", uint32_t(0));
      region.current = r.value("current", "");
      region.expected = r.value("expected", "");
      region.description = r.value("description", "");
      data.inventory.push_back(region);
    }
    data.unitName = doc.value("unitName", data.unitName);
    data.reenumerateOnUpload = doc.value("reenumerateOnUpload", false);
    if (doc.contains("pvt")) {
      const json& p = doc["pvt"];
      SimPvt pvt;
      pvt.fix = p.value("fix", uint16_t(3));
      pvt.latitude = p.value("latitude", 0.0);
      pvt.longitude = p.value("longitude", 0.0);
      pvt.alt = p.value("alt", 0.0f);
      pvt.mslHeight = p.value("mslHeight", 0.0f);
      pvt.timeOfWeek = p.value("timeOfWeek", 0.0);
      pvt.days = p.value("days", 0);
      pvt.leapSeconds = p.value("leapSeconds", int16_t(0));
      data.pvt = pvt;
    }
    for (const json& a : doc.value("almanac", json::array())) {
      SimAlmanacEntry entry;
      entry.satellite = a.value("satellite", uint8_t(0));
      entry.week = a.value("week", int16_t(0));
      const auto parameters = a.value("parameters", std::vector<float>());
      for (size_t i = 0; i < parameters.size() && i < 10; ++i) entry.parameters[i] = parameters[i];
      data.almanac.push_back(entry);
    }
    if (doc.contains("fitness")) LoadFitness(doc["fitness"], data.fitness);
  } catch (const json::exception& e) {
    return fail(std::string("device.json: ") + e.what());
  }
  std::error_code ec;
  const fs::path files = fs::path(folder) / "files";
  for (auto it = fs::recursive_directory_iterator(files, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream file(it->path(), std::ios::binary);
    data.files[fs::relative(it->path(), files).generic_string()] =
        std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }
  return true;
}

}  // namespace usbsim
