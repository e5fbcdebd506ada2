#include "WIN/WIN_Misc.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "THR/THR_RunLoop.h"
#include "THR/THR_Stack.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Path.h"

#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace win {

namespace {

// Made while the library is loaded, on the thread that loads it: the program's main thread.
const std::thread::id gLoadingThread = std::this_thread::get_id();
const std::shared_ptr<thr::RunLoop_t> gLoadingThreadLoop = thr::RunLoop_t::Current();

std::mutex gHooksMutex;
MainThreadHooks_t& mainThreadHooks() {
  static MainThreadHooks_t hooks;
  return hooks;
}
ApplicationInfo_t& applicationInfo() {
  static ApplicationInfo_t info;
  return info;
}
DesktopHooks_t& desktopHooks() {
  static DesktopHooks_t hooks;
  return hooks;
}

}  // namespace

std::string CreateGUID() {
  thread_local std::mt19937_64 engine{std::random_device{}()};
  uint8_t bytes[16];
  for (int i = 0; i < 16; i += 8) {
    const uint64_t v = engine();
    for (int j = 0; j < 8; ++j) bytes[i + j] = uint8_t(v >> (8 * j));
  }
  bytes[6] = uint8_t((bytes[6] & 0x0F) | 0x40);
  bytes[8] = uint8_t((bytes[8] & 0x3F) | 0x80);
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
  }
  return out;
}

Version_t::Version_t(const std::string& text) {
  int filled = 0;
  size_t start = 0;
  while (filled < 4 && start <= text.size()) {
    const size_t dot = text.find('.', start);
    const std::string piece = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    start = dot == std::string::npos ? text.size() + 1 : dot + 1;
    size_t i = 0;
    while (i < piece.size() && std::isspace(static_cast<unsigned char>(piece[i]))) ++i;
    if (i < piece.size() && piece[i] == '+') ++i;
    if (i >= piece.size() || piece[i] < '0' || piece[i] > '9') continue;
    unsigned long value = 0;
    for (; i < piece.size() && piece[i] >= '0' && piece[i] <= '9'; ++i) {
      value = value * 10 + unsigned(piece[i] - '0');
      if (value > 0xFFFF) break;
    }
    if (value > 0xFFFF) continue;
    parts[filled++] = uint16_t(value);
  }
}

Version_t::Version_t(const std::wstring& text) : Version_t(glo::string(text, Utf8Encoding())) {}

bool Version_t::LessThan(const Version_t& other) const {
  for (int i = 0; i < 4; ++i)
    if (parts[i] != other.parts[i]) return parts[i] < other.parts[i];
  return false;
}

std::wstring Version_t::Str() const {
  return std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]) + L"." + std::to_wstring(parts[2]) + L"." +
         std::to_wstring(parts[3]);
}

std::wstring Version_t::MajorMinorString() const {
  return std::to_wstring(parts[0]) + L"." + std::to_wstring(parts[1]);
}

std::wstring Version_t::DeviceString() const {
  std::wstring minor = std::to_wstring(parts[1]);
  if (minor.size() < 2) minor = L"0" + minor;
  return std::to_wstring(parts[0]) + L"." + minor;
}

void Version_t::Push(thr::Stack_t& stack) const {
  for (int i = 3; i >= 0; --i) stack << parts[i];
}

void Version_t::Pop(thr::Stack_t& stack) {
  for (int i = 0; i < 4; ++i) stack >> parts[i];
}

thr::Stack_t& operator<<(thr::Stack_t& stack, const Version_t& version) {
  version.Push(stack);
  return stack;
}

thr::Stack_t& operator>>(thr::Stack_t& stack, Version_t& version) {
  version.Pop(stack);
  return stack;
}

WPath_t::WPath_t(const std::wstring& path) {
  const size_t slash = path.rfind(L'/');
  mDir = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  const std::wstring rest = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const size_t dot = rest.rfind(L'.');
  mName = dot == std::wstring::npos ? rest : rest.substr(0, dot);
  mExt = dot == std::wstring::npos ? std::wstring() : rest.substr(dot);
}

SmartTempFile_t::SmartTempFile_t(const std::wstring& prefix, uint32_t flags) : SmartTempFile_t(prefix, L"", flags) {}

std::wstring SmartTempFile_t::RootPath() {
  static const std::wstring path = AppTempPath();
  return path;
}

SmartTempFile_t::SmartTempFile_t(const std::wstring& prefix, const std::wstring& suffix, uint32_t) {
  const std::string folder = glo::string(TempPath(), Utf8Encoding());
  const std::string base = folder + glo::string(prefix, Utf8Encoding()) + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = base + CreateGUID() + glo::string(suffix, Utf8Encoding());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      mPath = glo::wstring(path, Utf8Encoding());
      return;
    }
    if (errno != EEXIST) break;
  }
  throw glo::FileError_t(__FILE__, __LINE__, glo::wstring(base, Utf8Encoding()));
}

SmartTempFile_t::~SmartTempFile_t() {
  if (!mPath.empty()) ::unlink(glo::string(mPath, Utf8Encoding()).c_str());
}

bool CopyFile(const std::wstring& from, const std::wstring& to) {
  if (!FileExists(from)) return false;
  const std::string source = glo::string(from, Utf8Encoding());
  const std::string target = glo::string(to, Utf8Encoding());
  auto copy = [&] {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = out >= 0;
    char buffer[65536];
    while (ok) {
      const ssize_t n = ::read(in, buffer, sizeof(buffer));
      if (n == 0) break;
      if (n < 0) {
        ok = false;
        break;
      }
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::write(out, buffer + done, size_t(n - done));
        ok = w > 0;
        done += w > 0 ? w : 0;
      }
    }
    if (out >= 0 && ::close(out) != 0) ok = false;
    ::close(in);
    return ok;
  };
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) return copy();
  const time_t now = ::time(nullptr);
  char date[64];
  struct tm local {};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S %z", &local);
  const std::string aside = target + date + ".bak";
  if (::rename(target.c_str(), aside.c_str()) != 0) return false;
  if (!copy()) {
    ::unlink(target.c_str());
    ::rename(aside.c_str(), target.c_str());
    return false;
  }
  ::unlink(aside.c_str());
  return true;
}

bool CopyFileDontOverwrite(const std::wstring& from, const std::wstring& to) {
  struct stat st {};
  if (::lstat(glo::string(to, Utf8Encoding()).c_str(), &st) == 0) return false;
  return CopyFile(from, to);
}

bool CopyDir(const std::wstring& from, const std::wstring& to) {
  std::error_code error;
  std::filesystem::copy(glo::string(from, Utf8Encoding()), glo::string(to, Utf8Encoding()),
                        std::filesystem::copy_options::recursive, error);
  if (error) Log(L"Error in win::CopyDir(): " + glo::wstring(error.message(), Utf8Encoding()));
  return !error;
}

std::string LoadCustomResource(const std::wstring& name) {
  const bool escapes = name.empty() || name[0] == L'/' || name == L".." || name.rfind(L"../", 0) == 0 ||
                       name.find(L"/../") != std::wstring::npos ||
                       (name.size() >= 3 && name.compare(name.size() - 3, 3, L"/..") == 0);
  if (escapes) {
    glo::Blackbox().Add("**** Refused resource name\n");
    throw fil::FileNotFound_t(__FILE__, __LINE__, name);
  }
  std::wstring file = name;
  const std::wstring ext = WPath_t(name).Ext();
  if (ext == L".xsd" || ext == L".xsl") file = WPath_t(name).Name() + ext;
  const std::wstring path = AppResourcesPath() + file;
  std::string text;
  std::string error;
  const int fd = ::open(glo::string(path, Utf8Encoding()).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
  } else {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n <= 0) {
        if (n < 0) error = std::strerror(errno);
        break;
      }
      text.append(buffer, size_t(n));
    }
    ::close(fd);
  }
  if (error.empty() && glo::StringWithNString(text, Utf8Encoding())) return text;
  if (error.empty()) error = "not UTF-8 text";
  const std::string line = "**** Error opening resource " + glo::string(path, Utf8Encoding()) + ": " + error + "\n";
  Log(glo::wstring(line, Utf8Encoding()));
  glo::Blackbox().Add(line);
  throw fil::FileNotFound_t(__FILE__, __LINE__, path);
}

void SetMainThreadHooks(MainThreadHooks_t hooks) {
  std::lock_guard<std::mutex> guard(gHooksMutex);
  mainThreadHooks() = std::move(hooks);
}

bool IsMainThread() {
  std::function<bool()> hook;
  {
    std::lock_guard<std::mutex> guard(gHooksMutex);
    hook = mainThreadHooks().isMainThread;
  }
  return hook ? hook() : std::this_thread::get_id() == gLoadingThread;
}

bool HasMainThreadPoster() {
  std::lock_guard<std::mutex> guard(gHooksMutex);
  return bool(mainThreadHooks().postMain);
}

uint32_t GetThreadId() { return uint32_t(::gettid()); }

void PerformBlockOnMainThread(Block_t block, bool waitUntilDone) {
  if (waitUntilDone && IsMainThread()) {
    block();
    return;
  }
  std::function<void(Block_t)> post;
  {
    std::lock_guard<std::mutex> guard(gHooksMutex);
    post = mainThreadHooks().postMain;
  }
  if (!post) post = [](Block_t b) { gLoadingThreadLoop->Post(std::move(b)); };
  if (!waitUntilDone) {
    post(std::move(block));
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post([block = std::move(block), done] {
    try {
      block();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  finished.get();
}

void PerformBlockAfterDelay(Block_t block, double seconds) {
  thr::RunLoop_t::Current()->Post(std::move(block), std::chrono::duration_cast<thr::RunLoop_t::Clock::duration>(
                                                        std::chrono::duration<double>(seconds < 0 ? 0 : seconds)));
}

void SetApplicationInfo(const ApplicationInfo_t& info) {
  std::lock_guard<std::mutex> guard(gHooksMutex);
  applicationInfo() = info;
}

ApplicationInfo_t ApplicationInfo() {
  std::lock_guard<std::mutex> guard(gHooksMutex);
  return applicationInfo();
}

void SetDesktopHooks(DesktopHooks_t hooks) {
  std::lock_guard<std::mutex> guard(gHooksMutex);
  desktopHooks() = std::move(hooks);
}

DesktopHooks_t DesktopHooks() {
  std::lock_guard<std::mutex> guard(gHooksMutex);
  DesktopHooks_t hooks = desktopHooks();
  if (!hooks.mainWindow) hooks.mainWindow = [] { return static_cast<void*>(nullptr); };
  if (!hooks.isAppModal) hooks.isAppModal = [] { return false; };
  if (!hooks.scaleFactor) hooks.scaleFactor = [] { return 1.0f; };
  if (!hooks.open) hooks.open = [](const std::string& target) { return RunProcess({"xdg-open", target}, true) == 0; };
  return hooks;
}

}  // namespace win
