#pragma once
// The MD5 of a file on disk, read in chunks (files are never loaded whole).

#include <QString>
#include <optional>

// 32 lowercase hexadecimal characters, or nothing when the file cannot be opened or read.
std::optional<QString> md5ForFileAtPath(const QString& path);
