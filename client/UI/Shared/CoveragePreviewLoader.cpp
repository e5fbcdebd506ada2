#include "client/UI/Shared/CoveragePreviewLoader.h"

#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/TransferPace.h"
#include "platform/UserDefaults.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

const QString CoveragePreviewLoader::kAllowedHostsKey = QStringLiteral("CoverageImageAllowedHosts");

namespace {

bool isLoopback(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool startsWith(const QByteArray& bytes, const QByteArray& magic) { return bytes.startsWith(magic); }

}  // namespace

CoveragePreviewLoader::CoveragePreviewLoader(QStringList allowedHosts, QObject* parent)
    : QObject(parent), mAllowedHosts(std::move(allowedHosts)), mNetwork(new QNetworkAccessManager(this)) {}

CoveragePreviewLoader::~CoveragePreviewLoader() = default;

QStringList CoveragePreviewLoader::allowedHostsFromSettings() {
  const QVariantList configured = platform::UserDefaults::standard().arrayForKey(kAllowedHostsKey);
  QStringList hosts;
  for (const QVariant& host : configured) hosts << host.toString().toLower();
  if (!configured.isEmpty()) return hosts;
  for (const QUrl& base : {ServerUtil::serverURL(), ServerUtil::servicesURL(), ServerUtil::staticCdnBaseUrl(),
                           ServerUtil::dodozeBaseUrl(), ServerUtil::myDodozeBaseUrl()}) {
    const QString host = base.host().toLower();
    if (!host.isEmpty() && !hosts.contains(host)) hosts << host;
  }
  return hosts;
}

bool CoveragePreviewLoader::isAllowed(const QUrl& url, const QStringList& allowedHosts) {
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
  const QString scheme = url.scheme().toLower();
  const QString host = url.host().toLower();
  if (scheme == QLatin1String("http")) return isLoopback(host);
  if (scheme != QLatin1String("https")) return false;
  return allowedHosts.contains(host, Qt::CaseInsensitive) || isLoopback(host);
}

QImage CoveragePreviewLoader::decodePicture(const QByteArray& bytes) {
  static const QByteArray kPng("\x89PNG\r\n\x1a\n", 8);
  static const QByteArray kJpeg("\xff\xd8\xff", 3);
  QByteArray format;
  if (startsWith(bytes, kPng)) format = "png";
  else if (startsWith(bytes, kJpeg)) format = "jpeg";
  else return {};
  QImageReader::setAllocationLimit(kAllocationLimitMb);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  return reader.read();
}

void CoveragePreviewLoader::load(int key, const QUrl& url) {
  if (!isAllowed(url, mAllowedHosts)) {
    DLOG_WARN("Refused to read a coverage picture from {}: not an allowed web address", url.toDisplayString());
    return;
  }
  DLOG_INFO("Downloading map region image: {}", url.toDisplayString());
  mQueue.enqueue({key, url});
  startNext();
}

void CoveragePreviewLoader::startNext() {
  while (mInFlight < kMaxConcurrent && !mQueue.isEmpty()) {
    const auto [key, url] = mQueue.dequeue();
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = mNetwork->get(request);
    platform::watchTransferPace(reply, kTimeoutMs / 1000.0);
    ++mInFlight;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
      if (received > kMaxBytes || total > kMaxBytes) reply->abort();
    });
    // An init-capture: clang before 16 cannot capture a structured binding by name.
    connect(reply, &QNetworkReply::finished, this, [this, reply, key = key] { finished(reply, key); });
  }
}

void CoveragePreviewLoader::finished(QNetworkReply* reply, int key) {
  reply->deleteLater();
  --mInFlight;
  const QUrl url = reply->url();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  QImage image;
  if (reply->error() == QNetworkReply::NoError && status == 200) {
    const QByteArray bytes = reply->read(kMaxBytes + 1);
    if (bytes.size() <= kMaxBytes) image = decodePicture(bytes);
  }
  if (image.isNull()) DLOG_WARN("Failed to download map region image: {}", url.toDisplayString());
  else emit previewLoaded(key, image);
  startNext();
  if (pending() == 0) emit idle();
}
