#pragma once
// File operations that tolerate what is already done: removing what is not there, creating a
// folder that exists, writing into folders that do not exist yet.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QVariantMap>

// True when nothing is left at the path afterwards; removes folders with their contents.
bool safelyRemoveItemAtPath(const QString& path, Error* error = nullptr);
// True when the folder was made or something already exists at the path.
bool safelyCreateDirectoryAtPath(const QString& path, bool withIntermediateDirectories = true, Error* error = nullptr);
// Copies (folders with their contents) or moves; with overwrite the destination goes first, but
// a file that replaces a file does so whole (platform/WholeFile.h): the old one stays until the
// new one is complete.
bool copyItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error = nullptr);
bool moveItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error = nullptr);
// The same, creating the destination's missing parent folders first.
bool safelyCopyItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error = nullptr);
bool safelyMoveItemAtPath(const QString& source, const QString& destination, bool overwrite, Error* error = nullptr);
// 0 when nothing exists; a folder counts the regular files at any depth below it.
quint64 sizeOfItemAtPath(const QString& path);
// Free bytes of the volume holding the path, or of its nearest existing parent.
quint64 freeSpaceOnVolumeContainingPath(const QString& path, Error* error = nullptr);
// True only when a folder exists at the path.
bool directoryExistsAtPath(const QString& path);
bool fileExistsAtPath(const QString& path);

// Writes after creating missing parent folders. Every write is whole or not at all
// (platform/WholeFile.h), `atomically` or not: a failed write leaves the old file as it was.
bool safelyWriteToFile(const QByteArray& data, const QString& path, bool atomically, Error* error = nullptr);
bool safelyWriteToFile(const QVariantMap& dictionary, const QString& path, bool atomically, Error* error = nullptr);
bool safelyWriteToFile(const QString& text, const QString& path, bool atomically, QStringConverter::Encoding encoding,
                       Error* error = nullptr);
