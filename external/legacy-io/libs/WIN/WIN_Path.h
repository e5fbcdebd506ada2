#pragma once
// The application's folders, facts about the computer and the desktop. Folders follow the XDG
// layout the rest of the system uses (platform::StandardPaths): the application-support folder is
// $XDG_DATA_HOME (~/.local/share), caches $XDG_CACHE_HOME (~/.cache), and the private temporary
// folder lives in $XDG_RUNTIME_DIR (or a 0700 folder of our own under $TMPDIR). System facts come
// from uname, /proc and /sys; the desktop is reached through xdg-open with an argument list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace win {

enum DomainMask_t : uint32_t { eUserDomain = 1, eLocalDomain = 2, eNetworkDomain = 4, eAllDomains = 0xFFFF };

std::vector<std::wstring> AppSupportPaths(const std::wstring& subFolder, uint32_t domainMask);
std::vector<std::wstring> AllAppSupportPaths(const std::wstring& subFolder);
std::optional<std::wstring> UsersAppSupportPath(const std::wstring& subFolder);
std::optional<std::wstring> LocalAppSupportPath(const std::wstring& subFolder);
std::optional<std::wstring> NetworkAppSupportPath(const std::wstring& subFolder);
std::wstring AppDataPath(const std::wstring& subFolder);
std::wstring ApplicationFolder();
std::wstring UserHomePath(const std::wstring& relative);
std::optional<std::wstring> PosixUserHomePath();
std::wstring ApplicationCachePath(const std::wstring& subFolder);
std::wstring AppTempPath();
std::wstring AppResourcesPath();
std::wstring AppResourcePath(const std::wstring& fileName);
std::wstring AppResourcePathNonLocalized(const std::wstring& fileName);
// The folders whose spelling GetFilenameOnDisk keeps as they are.
std::vector<std::wstring> KnownFolders();
// The private temporary folder's path (no trailing "/"); empty when no safe folder can be had.
std::string PrivateTemporaryFolder();

// Every supported system is newer than these.
inline bool OsVersionIsLeopardOrGreater() { return true; }
inline bool OsVersionIsLionOrGreater() { return true; }
inline bool OsVersionIsMountainLionOrGreater() { return true; }
inline bool OsVersionIsMavericksOrGreater() { return true; }

// /proc and /sys are read under this root ("" for the real ones); tests point it elsewhere.
void SetSystemRoot(const std::string& root);
bool Is64bitKernel();
uint32_t NumberOfProcessors();
uint32_t NumberOfPhysicalProcessors();
float ProcessorSpeedInGHz();
uint64_t RamSizeKilobytes();
std::wstring ProcessorType();
std::wstring MachineModel();
std::wstring OsStr();
std::wstring ProcessorStr();
bool LaptopIsRunningOnBattery();
bool IsAppSandboxed();
bool IsFilePathAccessible(const std::wstring& path, int accessMode);

void* MainWindow();
bool IsAppModal();
float MainScreenScaleFactor();
bool OpenFile(const std::wstring& path, const std::optional<std::wstring>& application, bool deactivate);
// Text without "://" gets "https://" in front.
bool OpenLink(const std::wstring& text);
// "mailto:" with each part percent-encoded.
bool SendEmail(const std::wstring& address, const std::wstring& subject, const std::wstring& body);
// RFC 3986 percent-encoding of the UTF-8 bytes (unreserved characters kept).
std::string PercentEncode(const std::string& text);

}  // namespace win
