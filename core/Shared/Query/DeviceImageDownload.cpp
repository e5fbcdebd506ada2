#include "core/Shared/Query/DeviceImageDownload.h"

#include "core/Shared/Query/NetworkThread.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/URLRequest.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QNetworkReply>
#include <future>

namespace {

bool acceptableContentType(const QVariant& header) {
  if (!header.isValid()) return true;
  const QString type = header.toString().section(QLatin1Char(';'), 0, 0).trimmed().toLower();
  return type.isEmpty() || type == QLatin1String("image/png") || type == QLatin1String("image/jpeg") ||
         type == QLatin1String("image/jpg") || type == QLatin1String("application/octet-stream");
}

}  // namespace

bool DeviceImageDownload::isAcceptableAddress(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() && ServerUtil::isAcceptableOverride(url);
}

QString DeviceImageDownload::imageType(const QByteArray& data) {
  static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
  if (data.startsWith(png)) return QStringLiteral("png");
  if (data.size() >= 3 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xD8 && quint8(data[2]) == 0xFF) {
    return QStringLiteral("jpg");
  }
  return {};
}

std::optional<DeviceImageDownload::Image> DeviceImageDownload::fetch(const QUrl& url, Error* error, qint64 maxBytes) {
  if (!isAcceptableAddress(url)) {
    vastelError(kVastelRequestRefusedError, QStringLiteral("Refused device image address (https needed)"))
        .assignTo(error);
    return std::nullopt;
  }

  struct Outcome {
    QByteArray data;
    std::optional<Error> error;
  };
  auto promise = std::make_shared<std::promise<Outcome>>();
  std::future<Outcome> future = promise->get_future();
  webnet::async([url, maxBytes, promise] {
    QNetworkReply* reply =
        webnet::send(URLRequest(url, URLRequest::CachePolicy::UseProtocolCachePolicy, kTimeoutSeconds));
    auto tooLarge = std::make_shared<bool>(false);
    auto refusedType = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, tooLarge, refusedType] {
      const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
      if (length.isValid() && length.toLongLong() > maxBytes) {
        *tooLarge = true;
        reply->abort();
      } else if (!acceptableContentType(reply->header(QNetworkRequest::ContentTypeHeader))) {
        *refusedType = true;
        reply->abort();
      }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes, tooLarge](qint64 received, qint64) {
                       if (received > maxBytes) {
                         *tooLarge = true;
                         reply->abort();
                       }
                     });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, url, maxBytes, tooLarge, refusedType, promise] {
      reply->deleteLater();
      Outcome outcome;
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      if (*tooLarge) {
        outcome.error =
            vastelError(kVastelImageTooLargeError, QStringLiteral("Device image larger than %1 bytes").arg(maxBytes));
      } else if (*refusedType) {
        outcome.error =
            vastelError(kVastelImageTypeError, QStringLiteral("Device image of another type than PNG or JPEG"));
      } else if (status != 0 && status != 200) {
        outcome.error = Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain), status,
                                               QStringLiteral("Device image answered with status %1").arg(status));
      } else if (reply->error() != QNetworkReply::NoError) {
        outcome.error = webnet::transportError(reply);
      } else if (!isAcceptableAddress(reply->url())) {
        outcome.error =
            vastelError(kVastelRequestRefusedError, QStringLiteral("Refused device image address after a redirect"));
      } else {
        outcome.data = reply->readAll();
        if (outcome.data.size() > maxBytes) {
          outcome.error =
              vastelError(kVastelImageTooLargeError, QStringLiteral("Device image larger than %1 bytes").arg(maxBytes));
          outcome.data.clear();
        }
      }
      promise->set_value(std::move(outcome));
    });
  });
  Outcome outcome = future.get();
  if (outcome.error) {
    outcome.error->assignTo(error);
    return std::nullopt;
  }
  const QString type = imageType(outcome.data);
  if (type.isEmpty()) {
    vastelError(kVastelImageTypeError, QStringLiteral("Device image of another type than PNG or JPEG")).assignTo(error);
    return std::nullopt;
  }
  return Image{outcome.data, type};
}
