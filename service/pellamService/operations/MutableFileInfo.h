#pragma once
// The general file record the operations build, one per file they need downloaded. A new
// record has every value empty or 0; the download id is the creator's own tag.

#include "download-manager/DownloadManager/FileInfo.h"

class MutableFileInfo final : public FileInfo {
 public:
  MutableFileInfo() = default;

  QUrl sourceUrl() const override { return mSourceUrl; }
  void setSourceUrl(const QUrl& url) { mSourceUrl = url; }
  QString relativePath() const override { return mRelativePath; }
  void setRelativePath(const QString& path) { mRelativePath = path; }
  QString md5() const override { return mMd5; }
  void setMd5(const QString& md5) { mMd5 = md5; }
  quint64 fileSizeKB() const override { return mFileSizeKB; }
  void setFileSizeKB(quint64 kilobytes) { mFileSizeKB = kilobytes; }
  QString downloadId() const override { return mDownloadId; }
  void setDownloadId(const QString& downloadId) override { mDownloadId = downloadId; }

  // Sizes that come in bytes are kept as whole kilobytes, rounded down.
  static quint64 kilobytesFromBytes(quint64 bytes) { return bytes / 1024; }

 private:
  QUrl mSourceUrl;
  QString mRelativePath;
  QString mMd5;
  quint64 mFileSizeKB = 0;
  QString mDownloadId;
};
