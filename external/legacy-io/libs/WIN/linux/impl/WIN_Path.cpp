#include "WIN/WIN_Path.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Misc.h"
#include "WIN/WIN_Resource.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace win {

namespace {

std::string utf8(const std::wstring& path) { return glo::string(path, Utf8Encoding()); }
std::wstring wide(const std::string& text) { return glo::wstring(text, Utf8Encoding()); }

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string home() {
  const std::string h = env("HOME");
  if (!h.empty()) return h;
  if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
  return "/";
}

std::string xdg(const char* name, const char* fallback) {
  const std::string value = env(name);
  return !value.empty() && value[0] == '/' ? value : home() + "/" + fallback;
}

bool isPrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string makePrivateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return isPrivateFolder(path) ? path : std::string();
}

std::mutex gRootMutex;
std::string gSystemRoot;
std::string systemPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(gRootMutex);
  return gSystemRoot + path;
}

std::string readFirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The values of "key : value" lines of /proc/cpuinfo for one key.
std::vector<std::string> cpuinfo(const std::string& key) {
  std::ifstream in(systemPath("/proc/cpuinfo"));
  std::vector<std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
    if (name != key) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    values.push_back(value);
  }
  return values;
}

std::wstring withSubFolder(const std::string& base, const std::wstring& subFolder) {
  std::wstring path = wide(base) + L"/Dodoze";
  if (!subFolder.empty()) path += L"/" + subFolder;
  return path;
}

std::string resourcesFolder() {
  const ApplicationInfo_t info = ApplicationInfo();
  if (!info.resourcesFolder.empty()) return info.resourcesFolder;
  std::string bundle = info.bundleFolder;
  if (bundle.empty()) bundle = utf8(ApplicationFolder());
  std::error_code error;
  const auto share =
      std::filesystem::weakly_canonical(std::filesystem::path(bundle) / ".." / "share" / "dodoze-ostrel", error);
  return error ? bundle + "/../share/dodoze-ostrel" : share.string();
}

}  // namespace

std::vector<std::wstring> AppSupportPaths(const std::wstring& subFolder, uint32_t domainMask) {
  std::vector<std::wstring> paths;
  auto add = [&](const std::wstring& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  };
  if (domainMask & eUserDomain) add(withSubFolder(xdg("XDG_DATA_HOME", ".local/share"), subFolder));
  if (domainMask & eLocalDomain) {
    std::string dirs = env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    std::stringstream list(dirs);
    for (std::string dir; std::getline(list, dir, ':');)
      if (!dir.empty() && dir[0] == '/') add(withSubFolder(dir, subFolder));
  }
  return paths;
}

std::vector<std::wstring> AllAppSupportPaths(const std::wstring& subFolder) {
  return AppSupportPaths(subFolder, eAllDomains);
}

namespace {
std::optional<std::wstring> firstOf(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return std::nullopt;
  return paths.front();
}
}  // namespace

std::optional<std::wstring> UsersAppSupportPath(const std::wstring& s) {
  return firstOf(AppSupportPaths(s, eUserDomain));
}
std::optional<std::wstring> LocalAppSupportPath(const std::wstring& s) {
  return firstOf(AppSupportPaths(s, eLocalDomain));
}
std::optional<std::wstring> NetworkAppSupportPath(const std::wstring& s) {
  return firstOf(AppSupportPaths(s, eNetworkDomain));
}

std::wstring AppDataPath(const std::wstring& subFolder) { return UsersAppSupportPath(subFolder).value_or(L"") + L"/"; }

std::wstring ApplicationFolder() {
  const ApplicationInfo_t info = ApplicationInfo();
  if (!info.bundleFolder.empty()) return wide(info.bundleFolder);
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? L"." : wide(exe.parent_path().string());
}

std::wstring UserHomePath(const std::wstring& relative) { return wide(home()) + L"/" + relative + L"/"; }

std::optional<std::wstring> PosixUserHomePath() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return std::nullopt;
  return glo::wstring(found->pw_dir, SystemEncoding()) + L"/";
}

std::wstring ApplicationCachePath(const std::wstring& subFolder) {
  std::wstring path = wide(xdg("XDG_CACHE_HOME", ".cache")) + L"/" + MainBundleIdentifier();
  if (!subFolder.empty()) path += L"/" + subFolder;
  return path + L"/";
}

std::wstring AppTempPath() {
  static const std::wstring path = TempPath() + AppMetaData().ProductName() + L"/";
  CreateDirectory(path);
  return path;
}

std::wstring AppResourcesPath() { return wide(resourcesFolder()) + L"/"; }

std::wstring AppResourcePath(const std::wstring& fileName) {
  const std::string folder = resourcesFolder();
  std::vector<std::string> candidates;
  std::string language = env("LANGUAGE");
  if (language.empty()) language = env("LC_ALL");
  if (language.empty()) language = env("LANG");
  language = language.substr(0, language.find_first_of(":._@"));
  if (!language.empty()) {
    candidates.push_back(folder + "/" + language + ".lproj/" + utf8(fileName));
    candidates.push_back(folder + "/" + language.substr(0, language.find('_')) + ".lproj/" + utf8(fileName));
  }
  candidates.push_back(folder + "/en.lproj/" + utf8(fileName));
  candidates.push_back(folder + "/" + utf8(fileName));
  for (const auto& candidate : candidates) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0) return wide(candidate);
  }
  return {};
}

std::wstring AppResourcePathNonLocalized(const std::wstring& fileName) { return AppResourcePath(fileName); }

std::vector<std::wstring> KnownFolders() {
  std::vector<std::wstring> folders = AllAppSupportPaths(L"");
  const std::wstring cache = ApplicationCachePath(L"");
  folders.push_back(cache.substr(0, cache.size() - 1));
  const std::string resources = resourcesFolder();
  folders.push_back(wide(resources));
  folders.push_back(wide(resources + "/PlugIns"));
  return folders;
}

std::string PrivateTemporaryFolder() {
  std::string base = env("XDG_RUNTIME_DIR");
  if (base.empty() || !isPrivateFolder(base)) {
    std::string temporary = env("TMPDIR");
    if (temporary.empty()) temporary = "/tmp";
    base = makePrivateFolder(temporary + "/dodoze-runtime-" + std::to_string(::getuid()));
    if (base.empty()) return {};
  }
  return makePrivateFolder(base + "/legacy-tmp");
}

void SetSystemRoot(const std::string& root) {
  std::lock_guard<std::mutex> guard(gRootMutex);
  gSystemRoot = root;
}

bool Is64bitKernel() {
  utsname name{};
  return ::uname(&name) == 0 && std::string(name.machine).find("64") != std::string::npos;
}

uint32_t NumberOfProcessors() {
  const size_t n = cpuinfo("processor").size();
  return n == 0 ? 1 : uint32_t(n);
}

uint32_t NumberOfPhysicalProcessors() {
  const auto packages = cpuinfo("physical id");
  const auto cores = cpuinfo("core id");
  if (packages.empty() || packages.size() != cores.size()) return 1;
  std::set<std::pair<std::string, std::string>> unique;
  for (size_t i = 0; i < packages.size(); ++i) unique.emplace(packages[i], cores[i]);
  return uint32_t(unique.size());
}

float ProcessorSpeedInGHz() {
  const std::string khz = readFirstLine(systemPath("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
  if (!khz.empty()) return float(std::strtod(khz.c_str(), nullptr) / 1e6);
  const auto mhz = cpuinfo("cpu MHz");
  return mhz.empty() ? 0.0f : float(std::strtod(mhz.front().c_str(), nullptr) / 1000.0);
}

uint64_t RamSizeKilobytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long size = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) / 1024 : 0;
}

std::wstring ProcessorType() {
  const auto names = cpuinfo("model name");
  return names.empty() ? std::wstring() : wide(names.front());
}

std::wstring MachineModel() { return wide(readFirstLine(systemPath("/sys/class/dmi/id/product_name"))); }

std::wstring OsStr() {
  utsname name{};
  if (::uname(&name) != 0) return L"Linux";
  unsigned major = 0, minor = 0, patch = 0;
  std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch);
  return wide("Linux " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
              " kernel " + name.sysname + " " + name.release);
}

std::wstring ProcessorStr() {
  utsname name{};
  ::uname(&name);
  return wide(std::string(name.machine) + " ") + MachineModel() + wide(" " + std::string(name.machine) + " ") +
         std::to_wstring(NumberOfProcessors()) + L" CPU(s)";
}

bool LaptopIsRunningOnBattery() {
  const std::string folder = systemPath("/sys/class/power_supply");
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool onBattery = false;
  bool onMains = false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string type = readFirstLine(folder + "/" + name + "/type");
    if (type == "Mains" && readFirstLine(folder + "/" + name + "/online") == "1") onMains = true;
    if (type == "Battery" && readFirstLine(folder + "/" + name + "/status") == "Discharging") onBattery = true;
  }
  ::closedir(dir);
  return onBattery && !onMains;
}

bool IsAppSandboxed() { return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr; }

bool IsFilePathAccessible(const std::wstring& path, int accessMode) {
  return ::access(utf8(path).c_str(), accessMode) == 0;
}

void* MainWindow() { return DesktopHooks().mainWindow(); }
bool IsAppModal() { return DesktopHooks().isAppModal(); }
float MainScreenScaleFactor() { return DesktopHooks().scaleFactor(); }

bool OpenFile(const std::wstring& path, const std::optional<std::wstring>& application, bool) {
  if (!IsFilePathAccessible(path, R_OK)) return false;
  try {
    if (application) return RunProcess({utf8(*application), utf8(path)}, false).has_value();
    return DesktopHooks().open(utf8(path));
  } catch (const glo::Exception_t& error) {
    Log(L"Exception caught in win::OpenFile: " + error.Message());
  } catch (...) {
    Log(L"Exception caught in win::OpenFile");
  }
  return false;
}

bool OpenLink(const std::wstring& text) {
  std::string url = utf8(text);
  if (url.find("://") == std::string::npos) url = "https://" + url;
  return DesktopHooks().open(url);
}

std::string PercentEncode(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool SendEmail(const std::wstring& address, const std::wstring& subject, const std::wstring& body) {
  const std::string url = "mailto:" + PercentEncode(utf8(address)) + "?subject=" + PercentEncode(utf8(subject)) +
                          "&body=" + PercentEncode(utf8(body));
  return DesktopHooks().open(url);
}

}  // namespace win
