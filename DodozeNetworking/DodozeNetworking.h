#pragma once
// The networking library: data requests whose answers are kept in the response cache, uploads
// and downloads with progress reports, and an MD5 check of downloaded content. Every
// operation takes the caller's request unchanged, returns at once and settles its promise
// later, on the library's network thread "DodozeNetworking" (or on the thread of the
// caller's QNetworkAccessManager); callers pick the thread of their handlers on the promise.
//
// Every failure rejects with an error of DodozeNetworkingErrors.h. A transfer whose answer
// has a status outside 200...299 fails with httpError and that status, uploads and downloads
// included. Bodies held in memory stop at maxBodyBytes().

#include "DodozeNetworking/DodozeNetworkingErrors.h"
#include "DodozeNetworking/Promise.h"
#include "DodozeNetworking/RequestCache.h"
#include "DodozeNetworking/URLRequest.h"

#include <QByteArray>
#include <QString>
#include <concepts>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace dodozenetworking {

inline constexpr char kMaxBodyBytesKey[] = "DodozeNetworkingMaxBodyBytes";
inline constexpr qint64 kDefaultMaxBodyBytes = 256LL * 1024 * 1024;

// Byte progress of one transfer, reported on the network thread; a delegate that updates a
// window moves the work to the main thread itself. Transfers hold delegates weakly.
class ProgressDelegate {
 public:
  virtual ~ProgressDelegate() = default;
  // The bytes moved so far and the bytes expected in all (0 when the total is unknown).
  virtual void progressChangedWithTotalBytesTransferred(quint64 totalBytesTransferred,
                                                        quint64 totalBytesToTransfer) = 0;
};

class DodozeNetworking {
 public:
  // A data request. With noCache false, an unexpired cached body is handed back at once and
  // nothing is sent; with true or without a value the request always goes out. Every
  // successful answer is stored with `cacheLength`. `session`, when given, runs the request
  // on its own thread as it is configured.
  static Promise<QByteArray> sendDataRequest(const URLRequest& request,
                                             CacheLength cacheLength = CacheLength::defaultLength(),
                                             std::optional<bool> noCache = false,
                                             QNetworkAccessManager* session = nullptr);
  // Sends `data` as the body (with the request's method); fulfilled with the answer's body.
  static Promise<QByteArray> sendUploadRequest(const URLRequest& request, const QByteArray& data,
                                               std::weak_ptr<ProgressDelegate> progressDelegate = {});
  // Fulfilled with the content; with an expected MD5 (hex, either case) only when it matches.
  static Promise<QByteArray> sendDownloadRequest(const URLRequest& request, std::optional<QString> md5 = std::nullopt,
                                                 std::weak_ptr<ProgressDelegate> progressDelegate = {});

  // The bridged forms: the lifetime in seconds and a plain flag; rejections carry only the
  // type's domain and the case number (DodozeNetworkingError::bridged()).
  static Promise<QByteArray> sendDataRequest(const URLRequest& request, double cacheLength, bool noCache);
  static Promise<QByteArray> sendUploadRequestObjc(const URLRequest& request, const QByteArray& data,
                                                   std::weak_ptr<ProgressDelegate> progressDelegate = {});
  static Promise<QByteArray> sendDownloadRequestObjc(const URLRequest& request, const std::optional<QString>& md5,
                                                     std::weak_ptr<ProgressDelegate> progressDelegate = {});

  // The setting kMaxBodyBytesKey of the program's user defaults, else kDefaultMaxBodyBytes.
  static qint64 maxBodyBytes();
};

// The three operations every implementation offers as class operations.
template <typename T>
concept DodozeNetworkingProtocol = requires(const URLRequest& request, const QByteArray& data,
                                            std::weak_ptr<ProgressDelegate> delegate) {
  {
    T::sendDataRequest(request, CacheLength::none(), std::optional<bool>(), nullptr)
    } -> std::same_as<Promise<QByteArray>>;
  { T::sendUploadRequest(request, data, delegate) } -> std::same_as<Promise<QByteArray>>;
  { T::sendDownloadRequest(request, std::optional<QString>(), delegate) } -> std::same_as<Promise<QByteArray>>;
};
static_assert(DodozeNetworkingProtocol<DodozeNetworking>);

// The outcome of an exchange before its body is looked at: a transport error gives
// requestFailed, no HTTP answer badResponse, a status outside 200...299 httpError.
std::optional<Error> validateResponse(const std::optional<HTTPURLResponse>& response,
                                      const std::optional<Error>& error);

// The MD5 of the bytes as 32 capital hexadecimal digits.
QString md5(const QByteArray& data);

}  // namespace dodozenetworking
