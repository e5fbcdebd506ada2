#pragma once
// Files on the computer that device work must not lose: digests read in pieces (never a whole
// file in memory), data forced to the disk before its original goes, and folders opened beneath
// a root without following links out of it.

#include "platform/Error.h"

#include <QString>
#include <atomic>
#include <optional>

namespace computer_files {

// Bytes read at a time for digests.
inline constexpr qint64 kDigestChunk = 1 << 20;

// The MD5 (lower-case hex) of what the descriptor reads from its current offset to the end;
// `pulse`, when given, is counted up after each piece read.
std::optional<QString> md5OfDescriptor(int fd, int* err, std::atomic<quint64>* pulse = nullptr);
// The size of a regular file of the computer; none for anything else (a link is not followed).
std::optional<quint64> regularFileSize(const QString& path);
// The MD5 of a regular file of the computer; a link at the last component is refused.
std::optional<QString> md5OfFile(const QString& path, Error* error);
// Forces the file's data (and, with `folderToo`, its folder's entry) to the disk.
bool syncFile(const QString& path, bool folderToo, Error* error);
// Forces a folder's entries to the disk.
bool syncFolder(const QString& folder, Error* error);
// Forces everything written to the file system that holds `folder` to the disk (syncfs).
bool syncFileSystem(const QString& folder, Error* error);
// An error of the POSIX domain for `errno` and a path.
Error posixError(int err, const QString& path);

}  // namespace computer_files
