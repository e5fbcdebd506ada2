#include "DodozeNetworking/TransferHelpers.h"

#include "DodozeNetworking/NetworkThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QNetworkReply>
#include <QTemporaryFile>

namespace dodozenetworking::detail {

namespace {

void report(const std::weak_ptr<ProgressDelegate>& delegate, qint64 done, qint64 total) {
  // Resolved anew for each report: a delegate that went away ends the reports only.
  if (const auto d = delegate.lock()) {
    d->progressChangedWithTotalBytesTransferred(quint64(std::max<qint64>(done, 0)),
                                                quint64(std::max<qint64>(total, 0)));
  }
}

// The error that ends a finished transfer before its body counts, or nothing.
std::optional<Error> finishedError(QNetworkReply* reply) {
  return validateResponse(responseOf(reply), transportErrorOf(reply));
}

}  // namespace

// ---- upload

UploadHelper::UploadHelper(URLRequest r, QByteArray d, std::weak_ptr<ProgressDelegate> p)
    : request(std::move(r)), data(std::move(d)), progressDelegate(std::move(p)) {}

Promise<QByteArray> UploadHelper::startUpload() {
  const qint64 limit = DodozeNetworking::maxBodyBytes();
  onNetworkThread([self = shared_from_this(), limit](QNetworkAccessManager& manager) {
    QNetworkReply* reply = send(manager, self->request, self->data);
    auto tooLarge = std::make_shared<bool>(false);
    limitBody(reply, limit, [tooLarge] { *tooLarge = true; });
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [self](qint64 sent, qint64 total) {
      // Qt closes the upload with a report of nothing sent of nothing; it tells nothing.
      if (sent == 0 && total == 0) return;
      report(self->progressDelegate, sent, total);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [self, reply, tooLarge] {
      if (*tooLarge) return;
      const QByteArray piece = reply->readAll();
      if (!self->responseData) {
        self->responseData = piece;
      } else {
        self->responseData->append(piece);
      }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, tooLarge] {
      reply->deleteLater();
      using enum DodozeNetworkingErrorCase;
      if (*tooLarge) {
        self->uploadPromise.reject(DodozeNetworkingError::make(
            uploadFailed, 100, QStringLiteral("DodozeNetworkingError - Response data exceeds the size limit.")));
        return;
      }
      if (auto error = finishedError(reply)) {
        self->uploadPromise.reject(*error);
        return;
      }
      const QByteArray rest = reply->readAll();
      if (!rest.isEmpty()) self->responseData = self->responseData.value_or(QByteArray()) + rest;
      if (!self->responseData || self->responseData->isEmpty()) {
        self->uploadPromise.reject(
            DodozeNetworkingError::make(noData, 100, QStringLiteral("DodozeNetworkingError - Response data is nil")));
        return;
      }
      self->uploadPromise.fulfill(*self->responseData);
    });
  });
  return uploadPromise;
}

// ---- download

DownloadHelper::DownloadHelper(URLRequest r, std::optional<QString> m, std::weak_ptr<ProgressDelegate> p)
    : request(std::move(r)), md5(std::move(m)), progressDelegate(std::move(p)) {}

Promise<QByteArray> DownloadHelper::startDownload() {
  const qint64 limit = DodozeNetworking::maxBodyBytes();
  onNetworkThread([self = shared_from_this(), limit](QNetworkAccessManager& manager) {
    // The content streams into a private temporary file (removed with this object) while
    // its digest is computed.
    struct Sink {
      QTemporaryFile file{QDir::tempPath() + QStringLiteral("/DodozeNetworking-XXXXXX")};
      QCryptographicHash digest{QCryptographicHash::Md5};
      bool writeFailed = false;
      bool tooLarge = false;
    };
    auto sink = std::make_shared<Sink>();
    sink->writeFailed = !sink->file.open();
    QNetworkReply* reply = send(manager, self->request, self->request.httpBody);
    limitBody(reply, limit, [sink] { sink->tooLarge = true; });
    const auto drain = [sink, reply] {
      const QByteArray piece = reply->readAll();
      if (piece.isEmpty() || sink->tooLarge || sink->writeFailed) return;
      sink->digest.addData(piece);
      if (sink->file.write(piece) != piece.size()) sink->writeFailed = true;
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [self, reply](qint64 received, qint64 total) {
      // Without an announced length the total stays unknown, also at the end.
      const bool known = reply->header(QNetworkRequest::ContentLengthHeader).isValid();
      report(self->progressDelegate, received, known ? total : 0);
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, reply, sink, drain] {
      reply->deleteLater();
      using enum DodozeNetworkingErrorCase;
      if (sink->tooLarge) {
        self->downloadPromise.reject(DodozeNetworkingError::make(
            downloadFailed, 100, QStringLiteral("DodozeNetworkingError - Downloaded file exceeds the size limit.")));
        return;
      }
      if (auto error = finishedError(reply)) {
        self->downloadPromise.reject(*error);
        return;
      }
      drain();
      QByteArray content;
      const bool read = !sink->writeFailed && sink->file.flush() && sink->file.seek(0) &&
                        (content = sink->file.readAll()).size() == sink->file.size();
      if (!read) {
        self->downloadPromise.reject(DodozeNetworkingError::make(
            noData, 100, QStringLiteral("DodozeNetworkingError - Unable to read downloaded file.")));
        return;
      }
      if (self->md5) {
        const QString actual = QString::fromLatin1(sink->digest.result().toHex());
        if (actual.toLower() != self->md5->toLower()) {
          self->downloadPromise.reject(DodozeNetworkingError::make(
              md5Mismatch, 100, QStringLiteral("DodozeNetworkingError - File downloaded but md5 mismatched.")));
          return;
        }
      }
      self->downloadPromise.fulfill(content);
    });
  });
  return downloadPromise;
}

}  // namespace dodozenetworking::detail
