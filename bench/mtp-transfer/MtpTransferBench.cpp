// MTP transfer benchmark: our PTP/MTP initiator (mtp-io over the libusb form of the USB seam)
// against Debian's libmtp, an independent initiator, on the same device: usbsim's MTP watch on a
// fake USB bus (umockdev's usbfs emulation), which both reach through libusb and the same bridge.
//
// Four cases, each side doing the same work from the same start state:
//   write-big    one file (64 MiB unless said) sent to the device's storage root
//   read-big     that file got back into a local file
//   write-many   files of 100 KB (500 unless said) sent to the root
//   read-many    the root listed, then each of those files got back into a local file
// Every run is a process of its own under umockdev-wrapper (the device, its bus and one session
// of one side), timed from the first transfer to the last one's end; the session's opening is
// left out. Runs go in a new random order each round, after a sync, with a fresh device folder;
// the sources stay in the page cache for both. After each run, outside its timing, what it wrote
// (on the device or locally) is compared byte for byte with the sources; a failed run or a wrong
// file is counted apart and not timed. After every round it prints min/median/max seconds per
// side, the ratio of the medians (libmtp / ours: 1 or more means ours is at least as fast), the
// peak resident growth of a run over its idle size (the responder in the same process counts for
// both) and the load.
//
//   mtp_transfer [--rounds N] [--big-mib M] [--many N]    the comparison (5 rounds, 64, 500)
//   mtp_transfer --run SIDE CASE FOLDER         one run (ours or libmtp), under umockdev-wrapper

#include "../support/StdFigures.h"
#include "SimMtpUsbfs.h"
#include "mtp-io/MtpDevice.h"
#include "usb-io/LibusbBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <libmtp.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kInternal = 0x00010001;
constexpr uint64_t kManySize = 100 * 1000;
const char* const kCases[] = {"write-big", "read-big", "write-many", "read-many"};
const char* const kSides[] = {"ours", "libmtp"};

void writePattern(const fs::path& path, uint64_t size, uint8_t seed) {
  std::vector<char> block(1 << 20);
  for (size_t i = 0; i < block.size(); ++i) block[i] = char(i * 7 + seed + (i >> 11));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (uint64_t left = size; left > 0;) {
    const auto n = std::streamsize(std::min<uint64_t>(left, block.size()));
    out.write(block.data(), n);
    left -= uint64_t(n);
  }
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0 && line.size() > std::strlen(key) && line[std::strlen(key)] == ':')
      return std::strtol(line.c_str() + std::strlen(key) + 1, nullptr, 10);
  return -1;
}

// The peak resident size starts again from the present one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The files a write sends, or a read gets, with their names on the device.
struct Work {
  std::vector<std::pair<fs::path, std::string>> sends;
  fs::path readInto;
};

Work workOf(const std::string& kind, const fs::path& folder) {
  Work work;
  if (kind == "write-big") work.sends.push_back({folder / "sources" / "big.bin", "big.bin"});
  if (kind == "write-many") {
    for (const auto& entry : fs::directory_iterator(folder / "sources" / "many"))
      work.sends.push_back({entry.path(), entry.path().filename().string()});
    std::sort(work.sends.begin(), work.sends.end());
  }
  work.readInto = folder / "run" / "local";
  return work;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One side's session on the bus: sends and gets, each false on the first failure.
struct OursSide {
  std::shared_ptr<LibusbBackend> backend = LibusbBackend::Create(0x2AD4);
  std::unique_ptr<mtp::Device> device;
  bool open() {
    if (!backend) return false;
    const auto records = backend->ListDevices();
    mtp::ErrorEntry why;
    if (records.size() == 1) device = mtp::Device::Open(*backend, records[0], &why);
    if (!device) std::cerr << "ours: " << why.text << "\n";
    return bool(device);
  }
  bool send(const fs::path& source, const std::string& name) {
    FILE* in = std::fopen(source.c_str(), "rb");
    if (!in) return false;
    mtp::File file;
    file.storageId = kInternal;
    file.parentId = ptp::kRootParent;
    file.name = name;
    file.size = fs::file_size(source);
    const int rc = device->SendFile(file, [in](uint8_t* out, size_t room) { return std::fread(out, 1, room, in); }, {});
    std::fclose(in);
    return rc == 0;
  }
  bool readAll(const fs::path& into) {
    for (const mtp::File& file : device->GetFilesAndFolders(kInternal, ptp::kRootParent)) {
      if (file.kind() == mtp::FileKind::Folder) continue;
      FILE* out = std::fopen((into / file.name).c_str(), "wb");
      if (!out) return false;
      const int rc = device->GetFile(
          file.itemId, [out](const uint8_t* data, size_t count) { return std::fwrite(data, 1, count, out) == count; },
          {});
      if (std::fclose(out) != 0 || rc != 0) return false;
    }
    return true;
  }
};

struct LibmtpSide {
  LIBMTP_raw_device_t* raw = nullptr;
  int count = 0;
  LIBMTP_mtpdevice_t* device = nullptr;
  ~LibmtpSide() {
    if (device) LIBMTP_Release_Device(device);
    std::free(raw);
  }
  bool open() {
    LIBMTP_Init();
    if (LIBMTP_Detect_Raw_Devices(&raw, &count) == LIBMTP_ERROR_NONE && count == 1)
      device = LIBMTP_Open_Raw_Device_Uncached(&raw[0]);
    return device != nullptr;
  }
  bool send(const fs::path& source, const std::string& name) {
    LIBMTP_file_t* file = LIBMTP_new_file_t();
    file->filename = strdup(name.c_str());
    file->filesize = fs::file_size(source);
    file->filetype = LIBMTP_FILETYPE_UNKNOWN;
    file->parent_id = 0;
    file->storage_id = kInternal;
    const int rc = LIBMTP_Send_File_From_File(device, source.c_str(), file, nullptr, nullptr);
    LIBMTP_destroy_file_t(file);
    return rc == 0;
  }
  bool readAll(const fs::path& into) {
    bool ok = true;
    LIBMTP_file_t* files = LIBMTP_Get_Files_And_Folders(device, kInternal, LIBMTP_FILES_AND_FOLDERS_ROOT);
    while (files) {
      LIBMTP_file_t* next = files->next;
      if (ok && files->filetype != LIBMTP_FILETYPE_FOLDER)
        ok = LIBMTP_Get_File_To_File(device, files->item_id, (into / files->filename).c_str(), nullptr, nullptr) == 0;
      LIBMTP_destroy_file_t(files);
      files = next;
    }
    return ok;
  }
};

template <typename Side>
int runSide(const std::string& kind, const fs::path& folder) {
  Side side;
  if (!side.open()) return 1;
  const Work work = workOf(kind, folder);
  fs::create_directories(work.readInto);
  const long idle = statusKiB("VmRSS");
  resetPeak();
  const auto start = std::chrono::steady_clock::now();
  bool ok = true;
  for (const auto& [source, name] : work.sends) ok = ok && side.send(source, name);
  if (work.sends.empty()) ok = side.readAll(work.readInto);
  const double seconds = secondsSince(start);
  const long peak = statusKiB("VmHWM");
  if (!ok) return 1;
  std::cout << "RESULT " << seconds << " " << (peak - idle) << std::endl;
  return 0;
}

// One run: the device on its bus with a fresh storage folder (the read cases find their files
// there), and one side's session.
int runOne(const std::string& sideName, const std::string& kind, const fs::path& folder) {
  if (!usbsim::SimMtpUsbfs::UnderWrapper()) {
    std::cerr << "mtp_transfer: --run needs umockdev-wrapper\n";
    return 2;
  }
  usbsim::SimMtpDeviceData data;
  data.storages = {{kInternal, 3, "Internal Storage", "", (folder / "run" / "internal").string(), 8ull << 30}};
  auto device = std::make_shared<usbsim::SimMtpDevice>(data);
  usbsim::SimMtpUsbfs bus(device);
  if (!bus.Active()) return 1;
  return sideName == "ours" ? runSide<OursSide>(kind, folder) : runSide<LibmtpSide>(kind, folder);
}

// The device's storage before a run: the description file, and for a read the files to get
// (hard links to the sources, so every run starts alike).
void prepareRun(const std::string& kind, const fs::path& folder) {
  const fs::path internal = folder / "run" / "internal";
  fs::remove_all(folder / "run");
  fs::create_directories(internal / "Dodoze");
  std::ofstream(internal / "Dodoze" / "DodozeDevice.xml") << "<Device/>";
  if (kind == "read-big") fs::create_hard_link(folder / "sources" / "big.bin", internal / "big.bin");
  if (kind == "read-many")
    for (const auto& entry : fs::directory_iterator(folder / "sources" / "many"))
      fs::create_hard_link(entry.path(), internal / entry.path().filename());
}

// Whether the two files hold the same bytes.
bool sameFile(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::file_size(a, error) != fs::file_size(b, error) || error) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), std::streamsize(p.size()));
    y.read(q.data(), std::streamsize(q.size()));
    if (x.gcount() != y.gcount() || std::memcmp(p.data(), q.data(), size_t(x.gcount())) != 0) return false;
  }
  return x.eof() && y.eof();
}

// Whether a run left what it should: the sources on the device after a write, in the local
// folder after a read (said when not).
bool checkRun(const std::string& kind, const fs::path& folder) {
  const bool big = kind.ends_with("big");
  const fs::path into = kind.starts_with("write") ? folder / "run" / "internal" : folder / "run" / "local";
  std::vector<fs::path> sources;
  if (big) sources.push_back(folder / "sources" / "big.bin");
  else
    for (const auto& entry : fs::directory_iterator(folder / "sources" / "many")) sources.push_back(entry.path());
  for (const fs::path& source : sources)
    if (!sameFile(source, into / source.filename())) {
      std::cerr << "mtp_transfer: " << kind << " left a wrong or missing " << source.filename() << "\n";
      return false;
    }
  return true;
}

struct Figures {
  std::vector<double> seconds;
  long peakKiB = 0;
  int failed = 0;
};

std::string wrapperPath() {
  for (const char* candidate : {"/usr/bin/umockdev-wrapper", "/usr/local/bin/umockdev-wrapper"})
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}

int compare(const std::string& self, int rounds, uint64_t bigSize, int manyCount) {
  const std::string wrapper = wrapperPath();
  if (wrapper.empty()) {
    std::cerr << "mtp_transfer: umockdev-wrapper is missing (Debian package umockdev)\n";
    return 2;
  }
  char pattern[] = "/tmp/mtp-transfer-XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path folder = pattern;
  fs::create_directories(folder / "sources" / "many");
  writePattern(folder / "sources" / "big.bin", bigSize, 3);
  for (int i = 0; i < manyCount; ++i)
    writePattern(folder / "sources" / "many" / ("f" + std::to_string(i) + ".bin"), kManySize, uint8_t(i));

  std::map<std::string, Figures> figures;  // "case side"
  std::mt19937 random(std::random_device{}());
  int failures = 0;
  std::printf(
      "MTP transfers over libusb and umockdev's usbfs bridge to usbsim's MTP watch, %d rounds;\n"
      "big file %llu MiB, %d files of %llu bytes; peer: libmtp doing the same sends and gets\n",
      rounds, static_cast<unsigned long long>(bigSize >> 20), manyCount, static_cast<unsigned long long>(kManySize));
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::pair<std::string, std::string>> runs;
    for (const char* kind : kCases)
      for (const char* side : kSides) runs.push_back({kind, side});
    std::shuffle(runs.begin(), runs.end(), random);
    for (const auto& [kind, side] : runs) {
      prepareRun(kind, folder);
      std::system("sync");
      const std::string command =
          "'" + wrapper + "' '" + self + "' --run " + side + " " + kind + " '" + folder.string() + "' 2>/dev/null";
      FILE* out = popen(command.c_str(), "r");
      std::string said;
      char line[512];
      while (out && std::fgets(line, sizeof line, out)) said += line;
      const int status = out ? pclose(out) : -1;
      const auto at = said.rfind("RESULT ");
      Figures& f = figures[std::string(kind) + " " + side];
      if (status != 0 || at == std::string::npos || !checkRun(kind, folder)) {
        std::cerr << "mtp_transfer: the " << side << " run of " << kind << " failed\n";
        ++failures;
        ++f.failed;
        continue;
      }
      std::istringstream result(said.substr(at + 7));
      double seconds = 0;
      long peak = 0;
      result >> seconds >> peak;
      f.seconds.push_back(seconds);
      f.peakKiB = std::max(f.peakKiB, peak);
    }
    std::printf(
        "after round %d of %d (load %s; min / median / max; ratio = libmtp median / ours; peak = resident\n"
        "growth over idle):\n",
        round + 1, rounds, bench_support::loadAverageOf().c_str());
    for (const char* kind : kCases) {
      const Figures& ours = figures[std::string(kind) + " ours"];
      const Figures& peer = figures[std::string(kind) + " libmtp"];
      std::printf("  %-11s ours   %s  peak %5.1f MiB  failed %d\n", kind,
                  bench_support::spreadOf(ours.seconds, "no successful run").c_str(), ours.peakKiB / 1024.0,
                  ours.failed);
      std::printf("  %-11s libmtp %s  peak %5.1f MiB  failed %d", kind,
                  bench_support::spreadOf(peer.seconds, "no successful run").c_str(), peer.peakKiB / 1024.0,
                  peer.failed);
      if (!ours.seconds.empty() && !peer.seconds.empty())
        std::printf("  ratio %.2f", bench_support::medianOf(peer.seconds) / bench_support::medianOf(ours.seconds));
      std::printf("\n");
    }
    std::fflush(stdout);
  }
  fs::remove_all(folder);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "--run") return runOne(args[1], args[2], args[3]);
  int rounds = 5;
  uint64_t bigMiB = 64;
  int many = 500;
  for (size_t i = 0; i < args.size(); i += 2) {
    const int value = i + 1 < args.size() ? std::atoi(args[i + 1].c_str()) : 0;
    if (value > 0 && args[i] == "--rounds") rounds = value;
    else if (value > 0 && args[i] == "--big-mib") bigMiB = uint64_t(value);
    else if (value > 0 && args[i] == "--many") many = value;
    else {
      std::cerr << "usage: mtp_transfer [--rounds N] [--big-mib M] [--many N] | --run ours|libmtp CASE FOLDER\n";
      return 2;
    }
  }
  return compare(fs::canonical("/proc/self/exe").string(), rounds, bigMiB << 20, many);
}
