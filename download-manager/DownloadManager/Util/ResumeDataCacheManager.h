#pragma once
// The persistent store of resume data: one dictionary in the service's user defaults under
// "ResumeDataCacheKey", from destination path to what is needed to continue that download (the
// partial file beside the destination, the validators the server gave, the total size).
// An entry lives only as long as its partial file: one whose file is gone is dropped when it
// is next looked up and by cleanUpCache(). Entries survive restarts of the program.

#include <QString>
#include <QVariantMap>
#include <optional>

class ResumeDataCacheManager {
 public:
  static constexpr char kResumeDataCacheKey[] = "ResumeDataCacheKey";

  // Keys of one entry.
  static constexpr char kPartialPathKey[] = "PartialPath";
  static constexpr char kUrlKey[] = "URL";
  static constexpr char kETagKey[] = "ETag";
  static constexpr char kLastModifiedKey[] = "LastModified";
  static constexpr char kTotalSizeKey[] = "TotalSize";

  ResumeDataCacheManager() = delete;

  // Where the bytes of an unfinished download of `filePath` are kept until they are verified.
  static QString partialPathForFilePath(const QString& filePath);

  // Stores the entry under the path, only while its partial file exists; it is in the settings
  // file when this returns.
  static void storeResumeData(const QVariantMap& data, const QString& filePath);
  // The stored entry when its partial file exists; otherwise the entry is removed.
  static std::optional<QVariantMap> getResumeDataForFilePath(const QString& filePath);
  static bool hasResumeDataForFilePath(const QString& filePath) {
    return getResumeDataForFilePath(filePath).has_value();
  }
  static void clearCacheForFilePath(const QString& filePath);
  // Removes every entry whose partial file no longer exists.
  static void cleanUpCache();
};
