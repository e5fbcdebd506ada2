#include "WIN/WIN_File.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "THR/THR_Progress.h"
#include "WIN/WIN_Path.h"
#include "WIN/WIN_Resource.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unicode/uchar.h>
#include <unistd.h>

namespace win {

namespace {

std::string utf8(const std::wstring& path) { return glo::string(path, Utf8Encoding()); }
std::wstring wide(const std::string& text) { return glo::wstring(text, Utf8Encoding()); }

bool statOf(const std::wstring& path, struct stat& st) { return ::stat(utf8(path).c_str(), &st) == 0; }
bool lstatOf(const std::wstring& path, struct stat& st) { return ::lstat(utf8(path).c_str(), &st) == 0; }
// A real folder, not a link to one.
bool isRealDirectory(const std::wstring& path) {
  struct stat st {};
  return lstatOf(path, st) && S_ISDIR(st.st_mode);
}
bool existsNoFollow(const std::wstring& path) {
  struct stat st {};
  return lstatOf(path, st);
}

std::wstring withSlash(const std::wstring& folder) {
  return !folder.empty() && (folder.back() == L'/' || folder.back() == L'\\') ? folder : folder + L"/";
}

std::wstring parentOf(const std::wstring& path) {
  std::wstring p = path;
  while (p.size() > 1 && p.back() == L'/') p.pop_back();
  const size_t slash = p.rfind(L'/');
  if (slash == std::wstring::npos) return L".";
  return slash == 0 ? L"/" : p.substr(0, slash);
}

wchar_t fold(wchar_t c) { return wchar_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)); }

bool wildcard(const wchar_t* name, const wchar_t* pattern) {
  // Iterative "*" and "?" matching with one backtrack point.
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*pattern == L'?' || (*pattern && *pattern != L'*' && fold(*pattern) == fold(*name))) {
      ++pattern;
      ++name;
    } else if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == 0;
}

struct statvfs volumeOf(const std::wstring& path) {
  std::wstring target = path;
  if (!existsNoFollow(target)) {
    target = parentOf(path);
    if (!existsNoFollow(target)) throw fil::FileNotFound_t(__FILE__, __LINE__, target);
  }
  struct statvfs vfs {};
  if (::statvfs(utf8(target).c_str(), &vfs) != 0) throw fil::FileNotFound_t(__FILE__, __LINE__, target);
  return vfs;
}

std::wstring fixedDecimals(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, value);
  return wide(text);
}

std::optional<std::wstring> gBundleIdentifier;

}  // namespace

// ---- directory search

class FoundFileImpl_t {
 public:
  void Open(const std::wstring& path) {
    mEntries.clear();
    mIndex = 0;
    const size_t slash = path.rfind(L'/');
    mPattern = slash == std::wstring::npos ? path : path.substr(slash + 1);
    mDirectory = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    if (mDirectory.empty()) mDirectory = slash == 0 ? L"/" : L".";
    if (DIR* dir = ::opendir(utf8(mDirectory).c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        mEntries.push_back(wide(name));
      }
      ::closedir(dir);
    }
    skipToMatch();
  }
  void Close() {
    mEntries.clear();
    mIndex = 0;
  }
  bool IsValid() const { return mIndex < mEntries.size(); }
  void Next() {
    glo::Assert(IsValid(), __FILE__, __LINE__);
    ++mIndex;
    skipToMatch();
  }
  const std::wstring& Name() const {
    glo::Assert(IsValid(), __FILE__, __LINE__);
    return mEntries[mIndex];
  }
  std::wstring FullPath() const { return withSlash(mDirectory) + Name(); }

 private:
  void skipToMatch() {
    while (mIndex < mEntries.size() && !MatchesPattern(mEntries[mIndex], mPattern)) ++mIndex;
  }
  std::wstring mPattern;
  std::wstring mDirectory;
  std::vector<std::wstring> mEntries;
  size_t mIndex = 0;
};

bool MatchesPattern(const std::wstring& name, const std::wstring& pattern) {
  return wildcard(name.c_str(), pattern.c_str());
}

FoundFile_t::FoundFile_t() : mImpl(std::make_unique<FoundFileImpl_t>()) {}
FoundFile_t::FoundFile_t(const std::wstring& path) : FoundFile_t() { Open(path); }
FoundFile_t::~FoundFile_t() = default;
void FoundFile_t::Open(const std::wstring& path) { mImpl->Open(path); }
void FoundFile_t::Close() { mImpl->Close(); }
bool FoundFile_t::IsValid() const { return mImpl->IsValid(); }
FoundFile_t& FoundFile_t::operator++() {
  mImpl->Next();
  return *this;
}
std::wstring FoundFile_t::Name() const { return mImpl->Name(); }
bool FoundFile_t::IsDirectory() const { return win::IsDirectory(mImpl->FullPath()); }
uint64_t FoundFile_t::Size() const { return FileSize(mImpl->FullPath()); }
glo::Time_t FoundFile_t::ModificationDate() const { return FileModificationDate(mImpl->FullPath()); }
glo::Time_t FoundFile_t::CreationDate() const {
  // The birth time where the file system keeps one, else the modification date.
  struct statx st {};
  if (::statx(AT_FDCWD, utf8(mImpl->FullPath()).c_str(), 0, STATX_BTIME | STATX_MTIME, &st) == 0 &&
      (st.stx_mask & STATX_BTIME))
    return glo::Time_t(int64_t(st.stx_btime.tv_sec));
  return FileModificationDate(mImpl->FullPath());
}

// ---- tests, sizes, dates

bool FileExists(const std::wstring& path) {
  struct stat st {};
  return statOf(path, st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::wstring& path) {
  struct stat st {};
  return statOf(path, st) && S_ISDIR(st.st_mode);
}

bool IsDirectory(const std::wstring& path) { return DirectoryExists(path); }

bool IsDirectoryEmpty(const std::wstring& path) {
  glo::Assert(!path.empty(), __FILE__, __LINE__);
  const std::wstring folder = withSlash(path);
  bool empty = true;
  for (FoundFile_t found(folder + L"*"); found.IsValid(); ++found) {
    const std::wstring entry = folder + found.Name();
    if (!isRealDirectory(entry)) return false;
    if (!IsDirectoryEmpty(entry)) empty = false;
  }
  return empty;
}

uint64_t FileSize(const std::wstring& path) {
  struct stat st {};
  return statOf(path, st) ? uint64_t(st.st_size) : 0;
}

uint64_t DirectorySize(const std::wstring& path) {
  uint64_t total = 0;
  const std::wstring folder = withSlash(path);
  for (FoundFile_t found(folder + L"*"); found.IsValid(); ++found) {
    const std::wstring entry = folder + found.Name();
    struct stat st {};
    if (!lstatOf(entry, st)) continue;
    if (S_ISDIR(st.st_mode)) total += DirectorySize(entry);
    else total += uint64_t(st.st_size);
  }
  return total;
}

glo::Time_t FileModificationDate(const std::wstring& path) {
  struct stat st {};
  if (!statOf(path, st)) return glo::Time_t(int64_t(0));
  if (st.st_mtim.tv_sec < 0) {
    Log(L"File modification date out of range ");
    return glo::Time_t(int64_t(0));
  }
  return glo::Time_t(int64_t(st.st_mtim.tv_sec));
}

bool SetFileCreationTimeStamp(const std::wstring&, const glo::Time_t&) { return false; }

bool SetFileWriteTimeStamp(const std::wstring& path, const glo::Time_t& time) {
  struct timespec times[2];
  times[0].tv_nsec = UTIME_OMIT;
  times[0].tv_sec = 0;
  times[1].tv_sec = time_t(time.Seconds());
  times[1].tv_nsec = 0;
  return ::utimensat(AT_FDCWD, utf8(path).c_str(), times, 0) == 0;
}

std::wstring FileSizeString(uint64_t bytes) {
  const uint64_t u = OsVersionIsSnowLeopardOrGreater() ? 1000 : 1024;
  const uint64_t k = (bytes + u / 2) / u;
  if (k <= 999) return ResourceString(L"win", L"IDS_WIN_2", std::to_wstring(k), __FILE__, __LINE__);
  if (k <= 999999)
    return ResourceString(L"win", L"IDS_WIN_3", fixedDecimals(double(bytes) / double(u * u), k < 10000 ? 2 : 1),
                          __FILE__, __LINE__);
  return ResourceString(L"win", L"IDS_WIN_10", fixedDecimals(double(bytes) / double(u * u * u), k < 10000000 ? 2 : 1),
                        __FILE__, __LINE__);
}

// ---- folders

bool CreateDirectory(const std::wstring& path) {
  if (DirectoryExists(path)) return false;
  if (::mkdir(utf8(path).c_str(), 0777) == 0) return true;
  if (errno == EROFS) throw fil::FileWriteProtectError_t(__FILE__, __LINE__, path);
  throw FileError_t(__FILE__, __LINE__, path);
}

bool CreateDirectoryEx(const std::wstring& path) {
  if (DirectoryExists(path)) return false;
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(utf8(path)), error);
  if (!error && DirectoryExists(path)) return true;
  if (!error) {
    glo::Blackbox().Add("CreateDirectory Failed: " + utf8(path));
    throw FileError_t(__FILE__, __LINE__, path);
  }
  if (error.value() == EROFS) {
    glo::Blackbox().Add("CreateDirectory Failed with VolumeReadOnlyError: " + utf8(path));
    throw fil::FileWriteProtectError_t(__FILE__, __LINE__, path);
  }
  glo::Blackbox().Add("CreateDirectory Failed with error " + std::to_string(error.value()) + ", '" + error.message() +
                      "' for path: " + utf8(path));
  throw FileError_t(__FILE__, __LINE__, path);
}

void EnsureValidPath(const std::wstring& path) {
  if (FileExists(path)) return;
  const WPath_t parts(path);
  const std::wstring folder = parts.Drive() + parts.Dir();
  if (!folder.empty() && !DirectoryExists(folder)) CreateDirectoryEx(folder);
}

void EnsureValidPath(const std::wstring& base, const std::wstring& relative) {
  if (!DirectoryExists(base)) throw FileError_t(__FILE__, __LINE__, base);
  EnsureValidPath(base + relative);
}

bool RemoveFile(const std::wstring& path) {
  struct stat st {};
  if (!lstatOf(path, st) || S_ISDIR(st.st_mode)) return false;
  if (::unlink(utf8(path).c_str()) == 0) return true;
  glo::Blackbox().Add(std::string("Error removing file: ") + std::strerror(errno) + "\n");
  throw glo::FileError_t(__FILE__, __LINE__, path);
}

void CopyBundle(const std::wstring& source, const std::wstring& destination) {
  EnsureValidPath(destination);
  if (!isRealDirectory(source))
    throw glo::Exception_t(
        __FILE__, __LINE__,
        LocalizedString(L"WIN_mac", L"There was a problem opening the file to be transferred to the device."));
  // The bundle's whole contents must fit, not just its folder entry.
  if (!SufficientSpaceOnVolume(DirectorySize(source), destination))
    throw glo::Exception_t(
        __FILE__, __LINE__,
        LocalizedString(L"WIN_mac", L"There is not enough free space on the volume to continue with the update."));
  std::error_code error;
  if (existsNoFollow(destination)) {
    std::filesystem::remove_all(std::filesystem::path(utf8(destination)), error);
    if (error)
      throw glo::Exception_t(
          __FILE__, __LINE__,
          LocalizedString(L"WIN_mac", L"There was a problem deleting a pre-existing file on the device."));
  }
  std::filesystem::copy(std::filesystem::path(utf8(source)), std::filesystem::path(utf8(destination)),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, error);
  if (error) throw glo::Exception_t(__FILE__, __LINE__, wide(error.message()));
}

std::wstring TempPath() {
  static const std::wstring path = [] {
    const std::string folder = PrivateTemporaryFolder();
    return wide(folder.empty() ? std::string() : folder + "/");
  }();
  return path;
}

std::wstring MainBundleIdentifier() {
  if (!gBundleIdentifier) gBundleIdentifier = wide(ApplicationInfo().bundleIdentifier);
  return *gBundleIdentifier;
}

void MainBundleIdentifier(const std::wstring& identifier) { gBundleIdentifier = identifier; }

bool SufficientSpaceOnVolume(uint64_t bytes, const std::wstring& path) {
  uint64_t free = 0;
  struct statvfs vfs {};
  if (::statvfs(utf8(parentOf(path)).c_str(), &vfs) == 0) free = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  struct stat st {};
  if (lstatOf(path, st) && S_ISREG(st.st_mode)) free += uint64_t(st.st_size);
  return free >= bytes;
}

uint64_t GetFreeDiskSpacePath(const std::wstring& path) {
  const struct statvfs vfs = volumeOf(path);
  return uint64_t(vfs.f_bavail) * vfs.f_frsize;
}
uint64_t GetFreeDiskSpace(const std::wstring& path) { return GetFreeDiskSpacePath(path); }
uint64_t GetDiskCapacity(const std::wstring& path) {
  const struct statvfs vfs = volumeOf(path);
  return uint64_t(vfs.f_blocks) * vfs.f_frsize;
}
uint64_t GetUsedDiskSpace(const std::wstring& path) { return GetDiskCapacity(path) - GetFreeDiskSpacePath(path); }

// ---- file utilities

bool RemoveFolderAndContents(const std::wstring& folder) {
  if (!isRealDirectory(folder)) return false;
  std::error_code error;
  std::filesystem::remove_all(std::filesystem::path(utf8(folder)), error);
  if (error) throw glo::FileError_t(__FILE__, __LINE__, wide(error.message()));
  return true;
}

void RemoveFolderAndContents(const std::wstring& folder, uint32_t attributes, thr::Progress_t* progress) {
  glo::Assert(!folder.empty(), __FILE__, __LINE__);
  const std::wstring base = withSlash(folder);
  for (FoundFile_t found(base + L"*"); found.IsValid(); ++found) {
    const std::wstring entry = base + found.Name();
    if (isRealDirectory(entry)) {
      RemoveFolderAndContents(entry, attributes, progress);
      continue;
    }
    StripFileAttributes(entry, attributes);
    struct stat st {};
    const uint64_t size = lstatOf(entry, st) ? uint64_t(st.st_size) : 0;
    if (existsNoFollow(entry) && ::unlink(utf8(entry).c_str()) != 0) throw FileError_t(__FILE__, __LINE__, entry);
    if (progress) {
      if (size > 0xFFFFFFFFull) throw glo::OutOfRange_t(__FILE__, __LINE__);
      progress->Increment(uint32_t(size));
    }
  }
  if (existsNoFollow(base) && ::rmdir(utf8(base).c_str()) != 0) throw FileError_t(__FILE__, __LINE__, folder);
}

bool RemoveFolder(const std::wstring& folder) { return RemoveFolderAndContents(folder); }

// There is no locked flag here: nothing to strip or add.
void StripFileAttributes(const std::wstring&, uint32_t) {}
void AddFileAttributes(const std::wstring&, uint32_t) {}
bool FileIsReadOnly(const std::wstring&) { return false; }
bool MakeFileWritable(const std::wstring& path) { return existsNoFollow(path); }

bool RemoveFile(const std::wstring& path, uint32_t attributes) {
  StripFileAttributes(path, attributes);
  return RemoveFile(path);
}

bool RemoveFiles(const std::wstring& folder, const std::wstring& extension) {
  glo::Assert(!folder.empty() && !extension.empty(), __FILE__, __LINE__);
  const std::wstring base = withSlash(folder);
  const std::wstring pattern = extension[0] == L'.' ? L"*" + extension : L"*." + extension;
  bool all = true;
  for (FoundFile_t found(base + pattern); found.IsValid(); ++found) {
    const std::wstring entry = base + found.Name();
    if (isRealDirectory(entry)) continue;
    if (!RemoveFile(entry)) all = false;
  }
  return all;
}

bool MoveFile(const std::wstring& from, const std::wstring& to) {
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(utf8(from)), std::filesystem::path(utf8(to)), error);
  if (error && error.value() == EXDEV && !existsNoFollow(to)) {
    error.clear();
    std::filesystem::copy(std::filesystem::path(utf8(from)), std::filesystem::path(utf8(to)),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          error);
    if (!error) std::filesystem::remove_all(std::filesystem::path(utf8(from)), error);
  }
  if (!error) return true;
  Log(L"Error moving file " + from + L" to " + to + L": " + wide(error.message()));
  return false;
}

bool ReplaceFile(const std::wstring& from, const std::wstring& to) {
  if (from == to) return true;
  RemoveFile(to);
  if (MoveFile(from, to)) return true;
  return CopyFile(from, to);
}

bool RenameFile(const std::wstring& from, const std::wstring& to) {
  return ::rename(utf8(from).c_str(), utf8(to).c_str()) == 0;
}

bool CloneTimeStamps(const std::wstring& from, const std::wstring& to) {
  struct stat st {};
  if (!statOf(from, st)) return false;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  return ::utimensat(AT_FDCWD, utf8(to).c_str(), times, 0) == 0;
}

std::wstring MostRecentlyEditedFile(const std::vector<std::wstring>& paths) {
  std::wstring best;
  struct timespec bestTime {};
  bool found = false;
  for (const auto& path : paths) {
    struct stat st {};
    if (!statOf(path, st)) continue;
    const auto& t = st.st_mtim;
    if (!found || t.tv_sec > bestTime.tv_sec || (t.tv_sec == bestTime.tv_sec && t.tv_nsec >= bestTime.tv_nsec)) {
      best = path;
      bestTime = t;
      found = true;
    }
  }
  return best;
}

void TouchFile(const std::wstring& path) { RunProcess({"touch", "--", utf8(path)}, false); }

const std::set<std::wstring>& SystemFolderNameIgnores() {
  static const std::set<std::wstring> names{L"Backups.backupdb", L".Trashes", L".spotlight"};
  return names;
}

namespace {
std::vector<std::wstring> findFiles(const std::wstring& folder, const std::optional<std::wstring>& extension,
                                    uint32_t maxDepth, const std::set<std::wstring>& skip, uint32_t depth) {
  std::vector<std::wstring> result;
  const glo::WNoCaseEqualTo_t equal;
  for (FoundFile_t found(folder + L"*"); found.IsValid(); ++found) {
    const std::wstring name = found.Name();
    const std::wstring entry = folder + name;
    if (isRealDirectory(entry)) {
      if (name == L"." || name == L".." || skip.count(name)) continue;
      if (depth < maxDepth) {
        auto inner = findFiles(entry + L"/", extension, maxDepth, skip, depth + 1);
        result.insert(result.begin(), inner.begin(), inner.end());
      }
      continue;
    }
    if (extension) {
      const size_t dot = name.rfind(L'.');
      if (dot == std::wstring::npos || !equal(name.substr(dot), *extension)) continue;
    }
    result.push_back(entry);
  }
  return result;
}
}  // namespace

std::vector<std::wstring> RecursiveFindFile(const std::wstring& folder, const std::optional<std::wstring>& extension,
                                            uint32_t maxDepth, const std::set<std::wstring>& skip) {
  return findFiles(folder, extension, maxDepth, skip, 1);
}

std::wstring GetFilenameOnDisk(const std::wstring& path) {
  if (path.empty() || path == L"/") return path;
  for (const auto& known : KnownFolders())
    if (path == known) return path;
  const bool trailing = path.size() > 1 && path.back() == L'/';
  const std::wstring trimmed = trailing ? path.substr(0, path.size() - 1) : path;
  const size_t slash = trimmed.rfind(L'/');
  const std::wstring name = slash == std::wstring::npos ? trimmed : trimmed.substr(slash + 1);
  std::wstring parent;
  if (slash != std::wstring::npos) parent = slash == 0 ? L"" : GetFilenameOnDisk(trimmed.substr(0, slash));
  FoundFile_t found((slash == std::wstring::npos ? L"" : parent + L"/") + name);
  if (!found.IsValid()) throw fil::FileNotFound_t(__FILE__, __LINE__, path);
  std::wstring out = slash == std::wstring::npos ? found.Name() : parent + L"/" + found.Name();
  if (trailing) out += L"/";
  return out;
}

void OpenBitmap(const std::wstring& path, std::vector<uint8_t>& header, std::vector<uint8_t>& pixels) {
  const int fd = ::open(utf8(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw glo::FileError_t(__FILE__, __LINE__, path);
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  auto readAll = [&](uint8_t* into, size_t count) {
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::read(fd, into + done, count - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    return done == count;
  };
  uint8_t file[14];
  if (!readAll(file, 14)) throw glo::FileError_t(__FILE__, __LINE__, path);
  const uint16_t type = uint16_t(file[0] | file[1] << 8);
  const uint32_t size = uint32_t(file[2]) | uint32_t(file[3]) << 8 | uint32_t(file[4]) << 16 | uint32_t(file[5]) << 24;
  const uint32_t offset =
      uint32_t(file[10]) | uint32_t(file[11]) << 8 | uint32_t(file[12]) << 16 | uint32_t(file[13]) << 24;
  if (type != 0x4D42 || offset < 14) throw glo::FileError_t(__FILE__, __LINE__, path);
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw glo::FileError_t(__FILE__, __LINE__, path);
  const uint64_t realSize = uint64_t(st.st_size);
  // Neither part can be larger than the file itself: the header's numbers make no allocation.
  if (offset > realSize || size < offset || size > realSize) throw glo::FileError_t(__FILE__, __LINE__, path);
  header.assign(offset - 14, 0);
  if (!readAll(header.data(), header.size())) throw glo::FileError_t(__FILE__, __LINE__, path);
  pixels.assign(size - offset, 0);
  if (!readAll(pixels.data(), pixels.size())) throw glo::FileError_t(__FILE__, __LINE__, path);
}

std::wstring RemoveInvalidFilenameCharacters(const std::wstring& name, std::optional<wchar_t> replacement) {
  static const std::wstring kInvalid = L"<>?*:\"/\\|";
  glo::Assert(!replacement || kInvalid.find(*replacement) == std::wstring::npos, __FILE__, __LINE__);
  std::wstring out;
  for (wchar_t c : name) {
    if (kInvalid.find(c) == std::wstring::npos) out += c;
    else if (replacement) out += *replacement;
  }
  return out;
}

std::wstring SizeStrForBytes(uint64_t bytes) {
  const double kb = double(bytes) / 1024.0;
  std::wstring number, label;
  if (kb < 1000) {
    number = fixedDecimals(kb, 0);
    label = L"%@ KB";
  } else if (kb < 10000) {
    number = fixedDecimals(kb / 1024.0, 2);
    label = L"%@ MB";
  } else if (kb < 1000000) {
    number = fixedDecimals(kb / 1024.0, 1);
    label = L"%@ MB";
  } else {
    number = fixedDecimals(kb / 1048576.0, 1);
    label = L"%@ GB";
  }
  std::wstring text = LocalizedString(L"WIN_mac", label);
  const size_t at = text.find(L"%@");
  if (at != std::wstring::npos) text.replace(at, 2, number);
  return text;
}

Version_t StringToVersion(const std::wstring& text) { return Version_t(utf8(text)); }

std::unique_ptr<std::ofstream> CreateOutputFileStream(const std::wstring& path) {
  return std::make_unique<std::ofstream>(utf8(path), std::ios::out | std::ios::trunc | std::ios::binary);
}

std::unique_ptr<std::ifstream> CreateInputFileStream(const std::wstring& path) {
  return std::make_unique<std::ifstream>(utf8(path), std::ios::in | std::ios::binary);
}

}  // namespace win
