#pragma once
// One file to download: where it comes from, where it goes below the download folder, its MD5
// and size. File records are shared objects: the downloader hands the very record a caller gave
// it back when that file is in place.

#include <QString>
#include <QUrl>
#include <memory>

class FileInfo {
 public:
  virtual ~FileInfo() = default;

  // Where the file is fetched from; the CDN token is appended to it.
  virtual QUrl sourceUrl() const = 0;
  // The destination below the download folder (never absolute, never leaving it).
  virtual QString relativePath() const = 0;
  // The expected MD5 as hexadecimal text, compared without regard to case; a null string
  // means none was given, an empty one that there is nothing to check.
  virtual QString md5() const = 0;
  // The size in units of 1,024 bytes, rounded down.
  virtual quint64 fileSizeKB() const = 0;
  // An identifier the creator attaches to find its own bookkeeping again.
  virtual QString downloadId() const = 0;
  virtual void setDownloadId(const QString& downloadId) = 0;

 protected:
  FileInfo() = default;
  FileInfo(const FileInfo&) = default;
  FileInfo& operator=(const FileInfo&) = default;
};

using FileInfoPtr = std::shared_ptr<FileInfo>;
