#pragma once
// The files the model writes for one workout or one course, for a device transfer to send: in a
// folder of the per-user private temporary folder (mode 0700), each under a name of its own.

#include <string>

namespace fdb {

// Reserves a new empty file (mode 0600, created exclusively, never through a link) in the
// folder of that name, named after `name` cleaned of the characters file names cannot hold (the
// fallback when nothing usable is left), then the suffix; a name already taken gets "-2", "-3"
// and so on before the suffix. win::FileError_t when the folder or no file can be made.
std::wstring ReserveTemporaryFile(const std::wstring& folder, const std::wstring& name, const std::wstring& fallback,
                                  const std::wstring& suffix);

}  // namespace fdb
