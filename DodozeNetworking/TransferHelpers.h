#pragma once
// Library-internal: one helper per upload or download. It owns the transfer's promise,
// reports byte progress to the caller's delegate while the delegate lives, and settles the
// promise when the transfer ends. The helper lives until its reply is done with.

#include "DodozeNetworking/DodozeNetworking.h"

#include <memory>
#include <optional>

namespace dodozenetworking::detail {

class UploadHelper : public std::enable_shared_from_this<UploadHelper> {
 public:
  UploadHelper(URLRequest request, QByteArray data, std::weak_ptr<ProgressDelegate> progressDelegate);
  // Starts the transfer on the network thread; the promise is still pending.
  Promise<QByteArray> startUpload();

 private:
  Promise<QByteArray> uploadPromise;
  URLRequest request;
  QByteArray data;
  std::weak_ptr<ProgressDelegate> progressDelegate;
  std::optional<QByteArray> responseData;  // absent until the first piece arrives
};

class DownloadHelper : public std::enable_shared_from_this<DownloadHelper> {
 public:
  DownloadHelper(URLRequest request, std::optional<QString> md5, std::weak_ptr<ProgressDelegate> progressDelegate);
  Promise<QByteArray> startDownload();

 private:
  Promise<QByteArray> downloadPromise;
  URLRequest request;
  std::optional<QString> md5;
  std::weak_ptr<ProgressDelegate> progressDelegate;
};

}  // namespace dodozenetworking::detail
