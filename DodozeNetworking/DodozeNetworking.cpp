#include "DodozeNetworking/DodozeNetworking.h"

#include "DodozeNetworking/NetworkThread.h"
#include "DodozeNetworking/TransferHelpers.h"
#include "platform/HappensBefore.h"
#include "platform/UserDefaults.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cmath>

namespace dodozenetworking {

// ---- errors

namespace DodozeNetworkingError {

Error errorObject(qint64 code, const QString& message) {
  return Error(QString::fromLatin1(kDodozeNetworkingErrorDomainKey), code,
               QVariantMap{{QString::fromLatin1(kMessageKey), message}});
}

Error make(DodozeNetworkingErrorCase errorCase, const Error& carriedError) {
  Error error(QString::fromLatin1(kDodozeNetworkingErrorTypeDomain), qint64(errorCase));
  const QString text = carriedError.userInfo().value(QString::fromLatin1(kMessageKey)).toString();
  error.userInfo().insert(QString::fromLatin1(kLocalizedDescriptionKey),
                          text.isEmpty() ? carriedError.localizedDescription() : text);
  error.setUnderlyingError(carriedError);
  return error;
}

Error make(DodozeNetworkingErrorCase errorCase, qint64 code, const QString& message) {
  return make(errorCase, errorObject(code, message));
}

std::optional<DodozeNetworkingErrorCase> caseOf(const Error& error) {
  if (error.domain() != QLatin1String(kDodozeNetworkingErrorTypeDomain)) return std::nullopt;
  if (error.code() < qint64(DodozeNetworkingErrorCase::requestFailed) ||
      error.code() > qint64(DodozeNetworkingErrorCase::value))
    return std::nullopt;
  return DodozeNetworkingErrorCase(error.code());
}

const Error* carried(const Error& error) { return error.underlyingError(); }

QString message(const Error& error) {
  const Error* inner = carried(error);
  return inner ? inner->userInfo().value(QString::fromLatin1(kMessageKey)).toString() : QString();
}

Error bridged(const Error& error) {
  const auto errorCase = caseOf(error);
  // An error of another kind travels as "requestFailed".
  return Error(QString::fromLatin1(kDodozeNetworkingErrorTypeDomain),
               qint64(errorCase.value_or(DodozeNetworkingErrorCase::requestFailed)));
}

}  // namespace DodozeNetworkingError

// ---- requests and answers

QNetworkRequest URLRequest::networkRequest() const {
  QNetworkRequest r(url);
  for (const auto& [name, value] : headers) r.setRawHeader(name, value);
  if (std::isfinite(timeoutInterval) && timeoutInterval > 0) {
    r.setTransferTimeout(int(std::min(timeoutInterval * 1000.0, 2147483647.0)));
  }
  r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  return r;
}

std::optional<Error> validateResponse(const std::optional<HTTPURLResponse>& response,
                                      const std::optional<Error>& error) {
  using enum DodozeNetworkingErrorCase;
  if (error) return DodozeNetworkingError::make(requestFailed, *error);
  if (!response) {
    return DodozeNetworkingError::make(
        badResponse, 100, QStringLiteral("DodozeNetworkingError - Unable to read response as HTTPURLResponse."));
  }
  if (!kHTTPSuccessRange.contains(response->statusCode)) {
    return DodozeNetworkingError::make(
        httpError, response->statusCode,
        QStringLiteral("DodozeNetworkingError - Status Code: ") + QString::number(response->statusCode));
  }
  return std::nullopt;
}

QString md5(const QByteArray& data) {
  return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
}

qint64 DodozeNetworking::maxBodyBytes() {
  if (platform::UserDefaults::standardDomain().isEmpty()) return kDefaultMaxBodyBytes;
  const qint64 value = platform::UserDefaults::standard().integerForKey(QString::fromLatin1(kMaxBodyBytesKey));
  return value > 0 ? value : kDefaultMaxBodyBytes;
}

// ---- operations

Promise<QByteArray> DodozeNetworking::sendDataRequest(const URLRequest& request, CacheLength cacheLength,
                                                      std::optional<bool> noCache, QNetworkAccessManager* session) {
  if (noCache.has_value() && !*noCache) {
    if (auto body = RequestCache::shared().getCachedResponse(request)) return Promise<QByteArray>::fulfilled(*body);
  }
  Promise<QByteArray> promise;
  const qint64 limit = maxBodyBytes();
  auto start = [promise, request, cacheLength, limit](QNetworkAccessManager& manager) {
    QNetworkReply* reply = detail::send(manager, request, request.httpBody);
    auto tooLarge = std::make_shared<bool>(false);
    detail::limitBody(reply, limit, [tooLarge] { *tooLarge = true; });
    QObject::connect(reply, &QNetworkReply::finished, reply, [promise, request, cacheLength, reply, tooLarge] {
      reply->deleteLater();
      if (*tooLarge) {
        promise.reject(DodozeNetworkingError::make(
            DodozeNetworkingErrorCase::downloadFailed, 100,
            QStringLiteral("DodozeNetworkingError - Response data exceeds the size limit.")));
        return;
      }
      const auto response = detail::responseOf(reply);
      if (auto error = validateResponse(response, detail::transportErrorOf(reply))) {
        promise.reject(*error);
        return;
      }
      CachedURLResponse record;
      record.response = *response;
      record.data = reply->readAll();
      record.userInfo.insert(QString::fromLatin1(kCacheDateKey), cacheLength.expirationDate());
      RequestCache::shared().cacheResponse(record, request);
      promise.fulfill(record.data);
    });
  };
  if (session) {
    platform::hb::invokeQueued(session, [session, start] { start(*session); });
  } else {
    detail::onNetworkThread(std::move(start));
  }
  return promise;
}

Promise<QByteArray> DodozeNetworking::sendUploadRequest(const URLRequest& request, const QByteArray& data,
                                                        std::weak_ptr<ProgressDelegate> progressDelegate) {
  return std::make_shared<detail::UploadHelper>(request, data, std::move(progressDelegate))->startUpload();
}

Promise<QByteArray> DodozeNetworking::sendDownloadRequest(const URLRequest& request, std::optional<QString> md5,
                                                          std::weak_ptr<ProgressDelegate> progressDelegate) {
  return std::make_shared<detail::DownloadHelper>(request, std::move(md5), std::move(progressDelegate))
      ->startDownload();
}

// ---- bridged forms

namespace {

// A promise that settles with the native one, its errors cut to the case number.
Promise<QByteArray> bridge(const Promise<QByteArray>& native) {
  Promise<QByteArray> bridged;
  native.whenSettledDirect([bridged](const Promise<QByteArray>::Result& result) {
    if (result.index() == 1) {
      bridged.fulfill(std::get<1>(result));
    } else {
      bridged.reject(DodozeNetworkingError::bridged(std::get<2>(result)));
    }
  });
  return bridged;
}

}  // namespace

Promise<QByteArray> DodozeNetworking::sendDataRequest(const URLRequest& request, double cacheLength, bool noCache) {
  return bridge(sendDataRequest(request, CacheLength::custom(cacheLength), noCache, nullptr));
}

Promise<QByteArray> DodozeNetworking::sendUploadRequestObjc(const URLRequest& request, const QByteArray& data,
                                                            std::weak_ptr<ProgressDelegate> progressDelegate) {
  return bridge(sendUploadRequest(request, data, std::move(progressDelegate)));
}

Promise<QByteArray> DodozeNetworking::sendDownloadRequestObjc(const URLRequest& request,
                                                              const std::optional<QString>& md5,
                                                              std::weak_ptr<ProgressDelegate> progressDelegate) {
  return bridge(sendDownloadRequest(request, md5, std::move(progressDelegate)));
}

}  // namespace dodozenetworking
