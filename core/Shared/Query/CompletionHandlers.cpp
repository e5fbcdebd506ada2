#include "core/Shared/Query/CompletionHandlers.h"

#include "core/Shared/Query/NetworkThread.h"
#include "platform/FileErrors.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"
#include "platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryFile>

namespace {

bool isSuccess(int status) { return status == 200 || status == 204; }

Error statusError(int status) {
  return Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain), status,
                                QStringLiteral("The server answered with HTTP status %1.").arg(status));
}

// The download's temporary file could not take what came.
Error unwrittenError(const QFileDevice& file) {
  return Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileWriteOutOfSpaceError,
                                QStringLiteral("The download could not be written: %1").arg(file.errorString()));
}

// At the response: a status other than 200 and 204 stops the transfer and is reported once.
template <class State, class Fail>
void stopOnFailedStatus(QNetworkReply* reply, const std::shared_ptr<State>& state, Fail fail) {
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [state, reply, fail] {
    const auto response = webnet::responseOf(reply);
    if (state->done || !response || isSuccess(response->statusCode)) return;
    state->done = true;
    webnet::discardReply(reply);
    fail(*response);
  });
}

// Forgets the handler, so nothing is reported, and stops the transfer on the network thread.
template <class Handler, class State>
void cancelTransfer(std::mutex& mutex, Handler& handler, const std::shared_ptr<State>& state) {
  {
    std::lock_guard lock(mutex);
    handler = nullptr;
  }
  webnet::async([state] {
    state->done = true;
    if (state->reply) state->reply->abort();
  });
}

}  // namespace

struct URLConnection::State {
  QPointer<QNetworkReply> reply;  // network thread only
  bool done = false;              // network thread only
};

std::shared_ptr<URLConnection> URLConnection::connectionWithRequest(const URLRequest& request, Handler handler,
                                                                    DelegateQueue queue) {
  std::shared_ptr<URLConnection> connection(new URLConnection());
  connection->mHandler = std::move(handler);
  connection->mQueue = std::move(queue);
  auto state = std::make_shared<State>();
  connection->mState = state;
  webnet::async([connection, state, request] {
    QNetworkReply* reply = webnet::send(request);
    state->reply = reply;
    stopOnFailedStatus(reply, state, [connection](const HTTPURLResponse& response) {
      connection->deliver(response, std::nullopt, statusError(response.statusCode));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [connection, state, reply] {
      reply->deleteLater();
      if (state->done) return;
      state->done = true;
      const auto response = webnet::responseOf(reply);
      if (!response) {
        connection->deliver(std::nullopt, std::nullopt, webnet::transportError(reply));
      } else if (!isSuccess(response->statusCode)) {
        connection->deliver(response, std::nullopt, statusError(response->statusCode));
      } else {
        const QByteArray body = reply->readAll();
        connection->deliver(response, response->statusCode == 200 ? std::optional<QByteArray>(body) : std::nullopt,
                            std::nullopt);
      }
    });
  });
  return connection;
}

void URLConnection::deliver(const std::optional<HTTPURLResponse>& response, const std::optional<QByteArray>& body,
                            const std::optional<Error>& error) {
  Handler handler;
  {
    std::lock_guard lock(mMutex);
    handler = std::exchange(mHandler, nullptr);
  }
  if (!handler) return;
  mQueue([handler, response, body, error] { handler(response, body, error); });
}

void URLConnection::cancel() { cancelTransfer(mMutex, mHandler, mState); }

struct URLDownload::State {
  QPointer<QNetworkReply> reply;
  std::unique_ptr<QTemporaryFile> file;
  bool done = false;
};

std::shared_ptr<URLDownload> URLDownload::downloadWithRequest(const URLRequest& request, const QString& destination,
                                                              bool allowOverwrite, Handler handler,
                                                              DelegateQueue queue) {
  std::shared_ptr<URLDownload> download(new URLDownload());
  download->mDestination = destination;
  download->mAllowOverwrite = allowOverwrite;
  download->mHandler = std::move(handler);
  download->mQueue = std::move(queue);
  auto state = std::make_shared<State>();
  download->mState = state;
  webnet::async([download, state, request] {
    state->file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/ostrel-download-XXXXXX"));
    if (!state->file->open()) {
      state->done = true;
      download->finish(Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileWriteNoPermissionError,
                                              QStringLiteral("Cannot make a temporary file for the download.")),
                       {});
      return;
    }
    QNetworkReply* reply = webnet::send(request);
    state->reply = reply;
    stopOnFailedStatus(reply, state, [download](const HTTPURLResponse& response) {
      download->finish(statusError(response.statusCode), {});
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [download, state, reply] {
      if (state->done) return;
      const QByteArray bytes = reply->readAll();
      if (state->file->write(bytes) == bytes.size()) return;
      // A write that fails (a full disk) ends the download: what follows would leave a gap.
      state->done = true;
      reply->abort();
      download->finish(unwrittenError(*state->file), {});
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [download, state, reply] {
      reply->deleteLater();
      if (state->done) return;
      state->done = true;
      if (!webnet::responseOf(reply)) {
        download->finish(webnet::transportError(reply), {});
        return;
      }
      const QByteArray rest = reply->readAll();
      if (state->file->write(rest) != rest.size() || !state->file->flush()) {
        download->finish(unwrittenError(*state->file), {});
        return;
      }
      state->file->setAutoRemove(false);
      const QString temporary = state->file->fileName();
      state->file.reset();
      download->finish(std::nullopt, temporary);
    });
  });
  return download;
}

QString URLDownload::destination() const {
  std::lock_guard lock(mMutex);
  return mDestination;
}

void URLDownload::finish(const std::optional<Error>& error, const QString& temporaryFile) {
  Handler handler;
  QString destination;
  bool overwrite = false;
  {
    std::lock_guard lock(mMutex);
    handler = std::exchange(mHandler, nullptr);
    destination = mDestination;
    overwrite = mAllowOverwrite;
  }
  std::optional<Error> result = error;
  if (!result && !temporaryFile.isEmpty()) {
    // Into place: the finished file replaces the destination only as a whole.
    if (destination.isEmpty()) {
      result = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileNoSuchFileError,
                                      QStringLiteral("The download has no destination."));
    } else if (QFileInfo::exists(destination) && !overwrite) {
      result = Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileWriteFileExistsError,
                                      QStringLiteral("The destination exists."));
    } else {
      if (Error moved; !platform::WholeFile::copy(temporaryFile, destination, &moved)) {
        Error failure = Error::errorWithDomain(
            QString::fromLatin1(kCocoaErrorDomain),
            moved.is(QString::fromLatin1(kPOSIXErrorDomain), ENOSPC) ? kFileWriteOutOfSpaceError
                                                                     : kFileWriteUnknownError,
            QStringLiteral("The download could not be moved into place: %1").arg(moved.localizedDescription()));
        failure.setUnderlyingError(moved);
        result = failure;
      }
    }
  }
  if (!temporaryFile.isEmpty()) QFile::remove(temporaryFile);
  if (!handler) return;
  auto self = shared_from_this();
  mQueue([handler, self, result] { handler(*self, result); });
}

void URLDownload::cancel() { cancelTransfer(mMutex, mHandler, mState); }
