#pragma once
// The names of files the TCX writers put into a folder the caller names: the name cleaned of the
// characters file names may not hold (< > ? * : " / \ |), so it stays inside that folder; a name
// that cleans to "", "." or ".." becomes "_".

#include <set>
#include <string>

namespace fdb {

// directory + cleaned name + extension, or, while a file of that name exists, the name with a
// counter of at least three digits before the extension ("000", "001", ...).
std::wstring DeviceFileName(const std::wstring& directory, const std::wstring& name, const std::wstring& extension);
// directory + cleaned name + extension, whether or not the file exists.
std::wstring HistoryDeviceFileName(const std::wstring& directory, const std::wstring& name,
                                   const std::wstring& extension);
// HistoryDeviceFileName, or, when an earlier file of the same call took that path (listed in
// `taken`), the next free counter form among those; the path returned is added to `taken`.
std::wstring HistoryDeviceFileName(const std::wstring& directory, const std::wstring& name,
                                   const std::wstring& extension, std::set<std::wstring>& taken);

}  // namespace fdb
