#include "service/pellamService/updates/manifest/DownloadManifest.h"

#include "UtilLib/SafeXML.h"
#include "UtilLib/StringAdditions.h"
#include "UtilLib/URLAdditions.h"
#include "core/updates/UpdateKey.h"
#include "download-manager/DownloadManager/Util/DestinationPath.h"
#include "platform/Log.h"
#include "platform/TransferPace.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kFetchTimeoutMs = 60000;

// The text of the first child element of that name; a null string when there is none.
QString childText(const xmlNode* file, const char* name) {
  const xmlNode* child = firstChildElement(file, name);
  return child ? xmlStringValue(child) : QString();
}

std::optional<QByteArray> fetch(const QUrl& url) {
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(kFetchTimeoutMs);
  QNetworkReply* reply = manager.get(request);
  platform::watchTransferPace(reply, kFetchTimeoutMs / 1000.0);
  QByteArray body;
  bool tooLarge = false;
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    body += reply->readAll();
    if (body.size() > kMaximumSafeXMLSize) {
      tooLarge = true;
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  if (reply->isRunning()) loop.exec();
  body += reply->readAll();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const bool ok = !tooLarge && reply->error() == QNetworkReply::NoError &&
                  (!status.isValid() || (status.toInt() >= 200 && status.toInt() <= 299));
  if (const auto slow = platform::transferTooSlow(*reply))
    DLOG_WARN("The download manifest {} came too slowly: {}", url.toString(QUrl::RemoveQuery),
              platform::transferTooSlowError(*slow).localizedDescription());
  delete reply;
  if (!ok) return std::nullopt;
  return body;
}

}  // namespace

ManifestEntry::ManifestEntry(const QUrl& url, const QString& path, const QString& md5, quint64 sizeKB)
    : mSourceUrl(url), mRelativePath(stringByAppendingPath(path, url.fileName())), mMd5(md5), mFileSizeKB(sizeKB) {}

bool operator==(const ManifestEntry& a, const ManifestEntry& b) {
  return a.mRelativePath == b.mRelativePath && a.mSourceUrl == b.mSourceUrl && a.mMd5 == b.mMd5 &&
         a.mFileSizeKB == b.mFileSizeKB;
}

quint64 ManifestEntry::hash() const {
  quint64 h = 1;
  h = h * 31 + stringHash(mRelativePath);
  h = h * 31 + stringHash(mSourceUrl.toString(QUrl::FullyEncoded));
  h = h * 31 + stringHash(mMd5);
  h = h * 31 + mFileSizeKB;
  return h;
}

std::optional<DownloadManifest> DownloadManifest::withContentsOfUrl(const QUrl& url, const QUrl& host) {
  if (url.isEmpty()) return std::nullopt;
  const auto data = fetch(url);
  if (!data) return std::nullopt;
  return withData(*data, host);
}

std::optional<DownloadManifest> DownloadManifest::withData(const QByteArray& xml, const QUrl& host) {
  const XmlDocument document = parseSafeXML(xml);
  if (!document) return std::nullopt;
  const auto files = selectNodes(document.get(), "//File");
  if (files.isEmpty()) return std::nullopt;

  QList<std::shared_ptr<ManifestEntry>> entries;
  qint64 total = 0;
  for (const xmlNode* file : files) {
    bool sizeOk = false;
    const qint64 size = std::max<qint64>(0, childText(file, "Size").trimmed().toLongLong(&sizeOk));
    const QString source = childText(file, "SourceUrl");
    const auto url =
        !source.isNull() ? safeURLWithString(source) : safeURLWithString(childText(file, "RelativeUrl"), host);
    if (!url) continue;
    const QString extension = QFileInfo(url->path()).suffix();
    if (extension == QLatin1String("cab") || extension == QLatin1String("msi")) continue;
    auto entry = std::make_shared<ManifestEntry>(*url, childText(file, "RelativeDLPath"), childText(file, "MD5"),
                                                 sizeOk ? quint64(size) : 0);
    if (url->fileName().isEmpty() || !isSafeRelativePath(entry->relativePath())) {
      DLOG_WARN("Refusing a download manifest whose entry {} would leave the download folder", entry->relativePath());
      return std::nullopt;
    }
    entries.append(entry);
    total += sizeOk ? size : 0;
  }
  return DownloadManifest(std::move(entries), total);
}

MultithreadedDownloader::ManifestReader DownloadManifest::fileReader() {
  return [](const QUrl& manifest, const QUrl& host) -> std::optional<QList<FileInfoPtr>> {
    const auto read = withContentsOfUrl(manifest, host);
    if (!read) return std::nullopt;
    QList<FileInfoPtr> files;
    for (const auto& entry : read->files()) files.append(entry);
    return files;
  };
}
