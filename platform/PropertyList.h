#pragma once
// XML property lists: dictionaries (QVariantMap), arrays (QVariantList), strings, integers
// (qint64, or quint64 above its range), reals, booleans, dates (QDateTime, UTC) and data
// (QByteArray). Writes go to a temporary file in the same folder that is renamed into place,
// so a failed write never leaves a half-written list behind.

#include "platform/Error.h"
#include "platform/WholeFile.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace platform {

inline constexpr const char kPropertyListErrorDomain[] = "PropertyListErrorDomain";

enum PropertyListErrorCode : qint64 {
  kPropertyListMalformedError = 1,        // the XML is not a property list
  kPropertyListUnwritableValueError = 2,  // a value no property list can hold
  kPropertyListNotDictionaryError = 3,    // the top level is not a dictionary
  kPropertyListWriteFailedError = 4,      // the file could not be written
};

class PropertyList {
 public:
  // The value of a list; an invalid QVariant, with the reason in `error`, when it cannot be read.
  static QVariant fromData(const QByteArray& xml, Error* error = nullptr);
  // The list's bytes; empty, with the reason in `error`, for a value no list can hold.
  static QByteArray toData(const QVariant& value, Error* error = nullptr);

  static QVariant read(const QString& path, Error* error = nullptr);
  // Reads a list whose top level is a dictionary; nothing when it cannot.
  static std::optional<QVariantMap> readDictionary(const QString& path, Error* error = nullptr);
  // Reads a dictionary list and falls back to an empty dictionary when the file is missing or
  // unreadable; an unreadable file is logged and left untouched.
  static QVariantMap readDictionaryOrEmpty(const QString& path);
  // The same for a list that the caller is about to write over: a file that is there but does
  // not read as a dictionary is first copied to "<path>.corrupt" (replacing an older copy).
  static QVariantMap readDictionaryForRewrite(const QString& path);

  // Writes atomically (temporary file + rename). Creates missing parent folders when asked.
  static bool write(const QString& path, const QVariant& value, bool createParents = true, Error* error = nullptr,
                    WholeFile::Durability durability = WholeFile::Durability::kSynced);
  // An error pointer in the place of `createParents` is a mistake, not a flag.
  static bool write(const QString& path, const QVariant& value, Error* error) = delete;

  // Deepest nesting of arrays and dictionaries a read accepts.
  static constexpr int kMaxDepth = 256;
};

}  // namespace platform
