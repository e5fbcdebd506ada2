#include "FDB/FDB_FileNames.h"

#include "WIN/WIN_File.h"

#include <cstdio>
#include <functional>

namespace fdb {

namespace {

std::wstring cleaned(const std::wstring& name) {
  const std::wstring clean = win::RemoveInvalidFilenameCharacters(name);
  if (clean.empty() || clean == L"." || clean == L"..") return L"_";
  return clean;
}

std::wstring counter(unsigned n) {
  wchar_t text[16];
  std::swprintf(text, 16, L"%03u", n);
  return text;
}

// base + extension, or base + counter + extension while `taken` says so.
std::wstring firstFree(const std::wstring& base, const std::wstring& extension,
                       const std::function<bool(const std::wstring&)>& taken) {
  std::wstring candidate = base + extension;
  for (unsigned n = 0; taken(candidate); ++n) candidate = base + counter(n) + extension;
  return candidate;
}

}  // namespace

std::wstring DeviceFileName(const std::wstring& directory, const std::wstring& name, const std::wstring& extension) {
  return firstFree(directory + cleaned(name), extension,
                   [](const std::wstring& path) { return win::FileExists(path); });
}

std::wstring HistoryDeviceFileName(const std::wstring& directory, const std::wstring& name,
                                   const std::wstring& extension) {
  return directory + cleaned(name) + extension;
}

std::wstring HistoryDeviceFileName(const std::wstring& directory, const std::wstring& name,
                                   const std::wstring& extension, std::set<std::wstring>& taken) {
  const std::wstring path = firstFree(directory + cleaned(name), extension,
                                      [&](const std::wstring& candidate) { return taken.count(candidate) > 0; });
  taken.insert(path);
  return path;
}

}  // namespace fdb
