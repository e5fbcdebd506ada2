#pragma once
// A plain file record for the download tests and their helper program.

#include "download-manager/DownloadManager/FileInfo.h"

namespace dltest {

class TestFile final : public FileInfo {
 public:
  TestFile(QUrl url, QString relativePath, QString md5, quint64 kilobytes)
      : mUrl(std::move(url)), mRelativePath(std::move(relativePath)), mMd5(std::move(md5)), mKB(kilobytes) {}
  QUrl sourceUrl() const override { return mUrl; }
  QString relativePath() const override { return mRelativePath; }
  QString md5() const override { return mMd5; }
  quint64 fileSizeKB() const override { return mKB; }
  QString downloadId() const override { return mDownloadId; }
  void setDownloadId(const QString& id) override { mDownloadId = id; }

 private:
  QUrl mUrl;
  QString mRelativePath;
  QString mMd5;
  quint64 mKB;
  QString mDownloadId;
};

}  // namespace dltest
