#pragma once
// File-system helpers of the legacy libraries on wide-string paths (UTF-8 to the system):
// directory search with wildcards, existence, sizes and dates, folders, removal, free space,
// and the file utilities (moving, finding, attributes, bitmaps, names, size texts).
//
// Removal and search never follow a symbolic link: a link is an entry of its own. Creation dates
// cannot be set and there is no locked flag: asking for them answers false (a search's creation
// date is the birth time where the file system keeps one).

#include "GLO/GLO_Base.h"
#include "GLO/GLO_Time.h"
#include "WIN/WIN_Misc.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace thr {
class Progress_t;
}

namespace win {

class FoundFileImpl_t;

// A search of one folder for the names matching the last path component ("*" any run, "?" any
// one character, case-insensitive).
class FoundFile_t : public glo::NonCopyable_t {
 public:
  FoundFile_t();
  explicit FoundFile_t(const std::wstring& path);
  virtual ~FoundFile_t();
  void Open(const std::wstring& path);
  void Close();
  bool IsValid() const;
  bool IsReady() const { return true; }
  FoundFile_t& operator++();
  std::wstring Name() const;
  bool IsDirectory() const;
  uint64_t Size() const;
  glo::Time_t ModificationDate() const;
  glo::Time_t CreationDate() const;

 private:
  std::unique_ptr<FoundFileImpl_t> mImpl;
};

// Case-insensitive wildcard match of one name.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern);

bool FileExists(const std::wstring& path);
bool DirectoryExists(const std::wstring& path);
bool IsDirectory(const std::wstring& path);
bool IsDirectoryEmpty(const std::wstring& path);
uint64_t FileSize(const std::wstring& path);
uint64_t DirectorySize(const std::wstring& path);
glo::Time_t FileModificationDate(const std::wstring& path);
bool SetFileCreationTimeStamp(const std::wstring& path, const glo::Time_t& time);
bool SetFileWriteTimeStamp(const std::wstring& path, const glo::Time_t& time);
// A size text from the table "win" (IDS_WIN_2 kilobytes, IDS_WIN_3 megabytes, IDS_WIN_10 gigabytes).
std::wstring FileSizeString(uint64_t bytes);
bool CreateDirectory(const std::wstring& path);
bool CreateDirectoryEx(const std::wstring& path);
void EnsureValidPath(const std::wstring& path);
void EnsureValidPath(const std::wstring& base, const std::wstring& relative);
bool RemoveFile(const std::wstring& path);
void CopyBundle(const std::wstring& source, const std::wstring& destination);
// The per-user private temporary folder (mode 0700, owned by the user), ending in "/".
std::wstring TempPath();
std::wstring MainBundleIdentifier();
void MainBundleIdentifier(const std::wstring& identifier);
bool SufficientSpaceOnVolume(uint64_t bytes, const std::wstring& path);
uint64_t GetFreeDiskSpace(const std::wstring& path);
uint64_t GetFreeDiskSpacePath(const std::wstring& path);
uint64_t GetDiskCapacity(const std::wstring& path);
uint64_t GetUsedDiskSpace(const std::wstring& path);
// Stands for "a system recent enough for decimal size units".
inline bool OsVersionIsSnowLeopardOrGreater() { return true; }

// ---- File utilities.

inline constexpr uint32_t gcReadOnlyAttribute = 1;

bool RemoveFolderAndContents(const std::wstring& folder);
void RemoveFolderAndContents(const std::wstring& folder, uint32_t attributes, thr::Progress_t* progress);
bool RemoveFolder(const std::wstring& folder);
void StripFileAttributes(const std::wstring& path, uint32_t attributes);
bool RemoveFile(const std::wstring& path, uint32_t attributes);
bool RemoveFiles(const std::wstring& folder, const std::wstring& extension);
bool MoveFile(const std::wstring& from, const std::wstring& to);
bool ReplaceFile(const std::wstring& from, const std::wstring& to);
bool RenameFile(const std::wstring& from, const std::wstring& to);
bool CloneTimeStamps(const std::wstring& from, const std::wstring& to);
std::wstring MostRecentlyEditedFile(const std::vector<std::wstring>& paths);
void TouchFile(const std::wstring& path);
const std::set<std::wstring>& SystemFolderNameIgnores();
std::vector<std::wstring> RecursiveFindFile(const std::wstring& folder, const std::optional<std::wstring>& extension,
                                            uint32_t maxDepth,
                                            const std::set<std::wstring>& skip = SystemFolderNameIgnores());
std::wstring GetFilenameOnDisk(const std::wstring& path);
bool FileIsReadOnly(const std::wstring& path);
bool MakeFileWritable(const std::wstring& path);
void AddFileAttributes(const std::wstring& path, uint32_t attributes);
// Reads a bitmap: the header bytes after the 14-byte file header, and the pixel bytes.
void OpenBitmap(const std::wstring& path, std::vector<uint8_t>& header, std::vector<uint8_t>& pixels);
std::wstring RemoveInvalidFilenameCharacters(const std::wstring& name,
                                             std::optional<wchar_t> replacement = std::nullopt);
std::wstring SizeStrForBytes(uint64_t bytes);
Version_t StringToVersion(const std::wstring& text);
// Streams owned by the caller; a file that cannot be opened gives a stream in the failed state.
std::unique_ptr<std::ofstream> CreateOutputFileStream(const std::wstring& path);
std::unique_ptr<std::ifstream> CreateInputFileStream(const std::wstring& path);

}  // namespace win
