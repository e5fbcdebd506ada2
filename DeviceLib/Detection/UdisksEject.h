#pragma once
// The eject of a volume through UDisks2 over the system bus, in a module of its own
// (udisks-eject.so, in lib/dodoze-ostrel/modules): the module is the only code of the device
// library that talks D-Bus, so that a program loads Qt's D-Bus library and the bus client the
// first time it ejects a volume and not at start. Plain C types only: the module links nothing
// of the project.
#include <cstddef>

extern "C" {

inline constexpr const char* kUdisksEjectModuleName = "udisks-eject.so";
inline constexpr const char* kUdisksEjectModuleEntry = "ostrel_udisks_eject";

// How the caller logs the note the eject leaves.
enum OstrelEjectNote { OstrelEjectNoNote = 0, OstrelEjectInfo = 1, OstrelEjectWarning = 2 };

// Unmounts the file system of the block device `source` (UTF-8), mounted at `path`, and powers
// its drive off when it has one. Returns 1 once the file system is unmounted (a drive that does
// not power off is only noted), 0 when it is not. `note` (at most `noteSize` bytes, ended by a
// zero byte) says what went wrong, and `*noteKind` how to log it.
using OstrelUdisksEject = int (*)(const char* source, const char* path, char* note, std::size_t noteSize,
                                  int* noteKind);
}
