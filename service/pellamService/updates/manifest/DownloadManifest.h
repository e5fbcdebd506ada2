#pragma once
// Download manifests: XML documents that list the files of one deliverable (a map, a chart or
// another content package). Every "File" element is one file: its URL ("SourceUrl", else
// "RelativeUrl" resolved against the download host), destination folder ("RelativeDLPath"),
// MD5 and size in kilobytes. Files whose URL ends in "cab" or "msi" are left out.
//
// The document is parsed with DTD loading, entity expansion and network access off. A
// manifest whose entries would write outside the download folder (an absolute folder, "..",
// or a URL without a file name) is refused as a whole.

#include "download-manager/DownloadManager/FileInfo.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"

#include <QByteArray>
#include <QList>
#include <QUrl>
#include <memory>
#include <optional>

class ManifestEntry final : public FileInfo {
 public:
  // The relative path is the folder joined with the URL's last path component.
  ManifestEntry(const QUrl& url, const QString& path, const QString& md5, quint64 sizeKB);

  QUrl sourceUrl() const override { return mSourceUrl; }
  QString relativePath() const override { return mRelativePath; }
  QString md5() const override { return mMd5; }
  quint64 fileSizeKB() const override { return mFileSizeKB; }
  QString downloadId() const override { return mDownloadId; }
  void setDownloadId(const QString& downloadId) override { mDownloadId = downloadId; }

  // Equal relative paths, URLs, MD5 texts and sizes (the download id does not count).
  friend bool operator==(const ManifestEntry& a, const ManifestEntry& b);
  // ((((1·31 + h(path))·31 + h(url))·31 + h(md5))·31 + size), wrapping at 64 bits.
  quint64 hash() const;

 private:
  QUrl mSourceUrl;
  QString mRelativePath;
  QString mMd5;
  quint64 mFileSizeKB = 0;
  QString mDownloadId;
};

class DownloadManifest {
 public:
  // Fetches and reads the manifest; blocks the calling thread for the fetch. Nothing when the
  // URL is empty, the document cannot be fetched or parsed, or it has no "File" element.
  static std::optional<DownloadManifest> withContentsOfUrl(const QUrl& url, const QUrl& host);
  // The same for a document already in memory.
  static std::optional<DownloadManifest> withData(const QByteArray& xml, const QUrl& host);

  const QList<std::shared_ptr<ManifestEntry>>& files() const { return mFileList; }
  qint64 totalExpectedKB() const { return mTotalSizeKB; }

  // The manifest reader the parallel downloader takes.
  static MultithreadedDownloader::ManifestReader fileReader();

 private:
  DownloadManifest(QList<std::shared_ptr<ManifestEntry>> files, qint64 totalSizeKB)
      : mFileList(std::move(files)), mTotalSizeKB(totalSizeKB) {}

  QList<std::shared_ptr<ManifestEntry>> mFileList;
  qint64 mTotalSizeKB = 0;
};
