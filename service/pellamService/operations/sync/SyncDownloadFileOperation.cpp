#include "service/pellamService/operations/sync/SyncDownloadFileOperation.h"

#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/KinexaRegistration/KinexaRegistrationQueries.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/TransferPace.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "platform/WholeFile.h"
#include "service/pellamService/operations/sync/QueuedMessageDeliveries.h"
#include "service/pellamService/operations/sync/SyncTokens.h"
#include "service/pellamService/query/sync/UploadHosts.h"
#include "service/pellamService/util/TransferUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {

DeviceOperationOptions optionsFor() {
  DeviceOperationOptions options;
  options.userInitiated = false;
  return options;
}

Error refusedAddress(const QUrl& url) {
  return vastelError(kVastelDownloadFailedError, upload_hosts::refusalMessage(url));
}

}  // namespace

OperationToken SyncDownloadFileOperation::tokenFor(quint32 unitID, quint64 messageID) {
  return operation_tokens::syncDownloadFile(unitID, messageID);
}

std::shared_ptr<SyncDownloadFileOperation> SyncDownloadFileOperation::create(std::shared_ptr<XMLDevice> device,
                                                                             DeviceFileMessage message,
                                                                             SyncDownloadEnvironment environment,
                                                                             Error* error) {
  if (!device) return nullptr;
  Error readError;
  const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(device->unitID(), &readError);
  if (!oauth) {
    DLOG_ERROR("Error retrieving OAuth info for device: {}, {}", device->unitID(), readError.localizedDescription());
    if (error) *error = TransferUtil::populateError(readError, message);
    return nullptr;
  }
  return std::shared_ptr<SyncDownloadFileOperation>(
      new SyncDownloadFileOperation(std::move(device), std::move(message), std::move(environment), *oauth));
}

SyncDownloadFileOperation::SyncDownloadFileOperation(std::shared_ptr<XMLDevice> device, DeviceFileMessage message,
                                                     SyncDownloadEnvironment environment, OAuthInfo oauth)
    : AbstractDeviceOperation(device, tokenFor(device->unitID(), message.messageID()), optionsFor()),
      mMessage(std::move(message)),
      mEnvironment(std::move(environment)),
      mDevice(std::move(device)),
      mOAuth(std::move(oauth)),
      mLocalFile(mMessage.messageUrl().isLocalFile()),
      mDelivery(mLocalFile || !mMessage.needsAck()
                    ? nullptr
                    : QueuedMessageDeliveries::shared().join(mDevice->unitID(), mMessage.messageID())) {
  setOperationName(mMessage.displayName());
  if (mLocalFile) {
    mLocalPath = mMessage.messageUrl().toLocalFile();
    mCalculator = ProcessorProgressCalculator::createWithUnitID(mDevice->unitID(), 0, 0,
                                                                quint64(QFileInfo(mLocalPath).size()) / 1024, this);
    changePhase(kPhaseCopying);
  } else {
    mLocalDir = QDir(NonVol::deviceCachePath(mDevice->unitID())).filePath(kPendingSyncDownloadsFolderName);
    mLocalPath =
        QDir(mLocalDir).filePath(QStringLiteral("download_%1.%2").arg(mMessage.uniqueID(), mMessage.fileExtension()));
    mCalculator = ProcessorProgressCalculator::createWithStages(mDevice->unitID(), true, false, true, this);
    addBarrier(kBarrierDownloadPending);
  }
  ProgressInfo info = progress().info();
  info.syncFileType = mMessage.fileType();
  info.syncIsLocalFile = mLocalFile;
  setOperationInfo(info);
}

SyncDownloadFileOperation::~SyncDownloadFileOperation() = default;

std::shared_ptr<SyncDownloadFileOperation> SyncDownloadFileOperation::self() {
  return std::static_pointer_cast<SyncDownloadFileOperation>(shared_from_this());
}

QString SyncDownloadFileOperation::fileName() const {
  std::lock_guard lock(mMutex);
  return mFileName;
}

std::shared_ptr<DeviceAgent> SyncDownloadEnvironment::agentFor(const MountPointPtr& mountPoint) const {
  return agents ? agents(mountPoint) : DeviceIO::sharedInstance().agentFor(mountPoint);
}

void SyncDownloadFileOperation::fail(const Error& error) {
  operationFailed(TransferUtil::populateError(error, mMessage));
}

void SyncDownloadFileOperation::transferProgressSent(quint64 sent, quint64 total, double speedKB) {
  mCalculator->onTransferProgress(sent, total, speedKB);
}

// ---- Download

void SyncDownloadFileOperation::onStart() {
  const QFileInfo local(mLocalPath);
  if (local.isFile() && local.size() > 0) {
    finishDownloadTask();
    return;
  }
  if (mLocalFile) {
    fail(vastelError(kVastelNothingToTransferError, QStringLiteral("The file to send to the device is empty.")));
    return;
  }
  if (mMessage.groupName() == kProtectedMessageGroup) {
    const Error error = vastelError(kVastelAppCannotInstallError, QStringLiteral("This file may not be installed."));
    const QString name = mMessage.displayName();
    const quint64 id = mMessage.messageID();
    sendQuery(std::make_shared<RemoveAppFromKinexaQueueDelegate>(unitID(), id, mOAuth),
              [name, id](const std::optional<Error>& removeError) {
                if (removeError)
                  DLOG_WARN("Failed to remove App Named:{} with message Id:{}l (Error Code: {})", name, id,
                            removeError->code());
              });
    fail(error);
    return;
  }
  if (Error error; !safelyCreateDirectoryAtPath(mLocalDir, true, &error)) {
    DLOG_WARN("Error creating directory for sync item at path: {}", mLocalDir);
    DLOG_WARN("{}", error.localizedDescription());
    fail(error);
    return;
  }
  if (!upload_hosts::isAllowed(mMessage.messageUrl())) {
    DLOG_WARN("[{}] Not downloading message {}: {}", logPrefix(), mMessage.messageID(),
              upload_hosts::refusalMessage(mMessage.messageUrl()));
    fail(refusedAddress(mMessage.messageUrl()));
    return;
  }
  startDownload();
}

void SyncDownloadFileOperation::startDownload() {
  Error error;
  auto request = query::signedRequest(mMessage.messageUrl(), mOAuth, unitID(), "SyncDownloadFileOperation", &error);
  if (!request) {
    fail(error);
    return;
  }
  request->setHttpMethod("GET");
  request->prepare();
  mCalculator->onDownloadStarted();
  auto op = self();
  webnet::async([op, request = *request] {
    if (op->isComplete()) return;
    QNetworkRequest req(request.url());
    for (const auto& [name, value] : request.allHeaderFields()) req.setRawHeader(name, value);
    req.setTransferTimeout(int(std::max(1.0, request.timeoutInterval()) * 1000));
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // The file is whole or not there: a full disk fails the download, never leaves it short.
    op->mPartFile = std::make_unique<platform::WholeFile>(op->mLocalPath);
    op->mDownloaded = 0;
    if (Error error; !op->mPartFile->open(&error)) {
      op->fail(error);
      return;
    }
    QNetworkReply* reply = webnet::manager().get(req);
    platform::watchTransferPace(reply, request.timeoutInterval());
    op->mReply = reply;
    QObject::connect(reply, &QNetworkReply::redirected, reply, [op, reply](const QUrl& target) {
      if (upload_hosts::isAllowed(target)) {
        emit reply->redirectAllowed();
        return;
      }
      DLOG_WARN("[{}] Not following the redirect of message {}: {}", op->logPrefix(), op->mMessage.messageID(),
                upload_hosts::refusalMessage(target));
      op->mReply = nullptr;
      reply->disconnect();
      webnet::discardReply(reply);
      op->mPartFile->cancel();
      op->mCalculator->onDownloadEnded();
      op->fail(refusedAddress(target));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [op, reply] {
      const QByteArray chunk = reply->readAll();
      if (Error error; !op->mPartFile->write(chunk, &error)) {
        op->mReply = nullptr;
        reply->disconnect();
        webnet::discardReply(reply);
        op->mCalculator->onDownloadEnded();
        op->fail(error);
        return;
      }
      op->mDownloaded += quint64(chunk.size());
      op->mCalculator->onDownloadProgress(quint64(chunk.size()));
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [op, reply] { op->downloadFinished(reply); });
  });
}

void SyncDownloadFileOperation::downloadFinished(QNetworkReply* reply) {
  mReply = nullptr;
  const QByteArray rest = reply->readAll();
  Error written;
  const bool restWritten = mPartFile->write(rest, &written);
  mDownloaded += quint64(rest.size());
  const auto response = webnet::responseOf(reply);
  const Error transport = webnet::transportError(reply);
  reply->disconnect();
  webnet::discardReply(reply);
  if (isComplete()) {
    mPartFile->cancel();
    return;
  }
  if (!response) {
    mPartFile->cancel();
    mCalculator->onDownloadEnded();
    fail(transport);
    return;
  }
  const int status = response->statusCode;
  if (!restWritten) {
    mCalculator->onDownloadEnded();
    fail(written);
    return;
  }
  const quint64 size = mDownloaded;
  if (status == 204 || status == 404 || (status == 200 && size == 0)) {
    DLOG_INFO("[{}] Nothing to deliver for message {} (HTTP {})", logPrefix(), mMessage.messageID(), status);
    mPartFile->cancel();
    mSilentAck.store(true);
    finishDownloadTask();
    return;
  }
  if (status < 200 || status > 299 || size == 0) {
    mPartFile->cancel();
    mCalculator->onDownloadEnded();
    fail(Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain), status,
                                QStringLiteral("The fitness service answered %1 for a queued file.").arg(status)));
    return;
  }
  if (!mPartFile->commit(&written)) {
    mCalculator->onDownloadEnded();
    fail(written);
    return;
  }
  finishDownloadTask();
}

void SyncDownloadFileOperation::finishDownloadTask() {
  mCalculator->onDownloadEnded();
  auto op = self();
  platform::dispatchGlobal([op] { op->removeBarrier(kBarrierDownloadPending); });
  if (mSilentAck.load()) return;
  BasicFitParser parser;
  Error ignored;
  if (parser.parseFromPath(mLocalPath, &ignored))
    DLOG_INFO("Downloaded file with Kinexa fit_file_id: {}", parser.kinexaFileId());
}

void SyncDownloadFileOperation::onCancel() {
  auto op = self();
  webnet::async([op] {
    QNetworkReply* reply = op->mReply;
    if (!reply) return;
    op->mReply = nullptr;
    reply->disconnect();
    webnet::discardReply(reply);
    if (op->mPartFile) op->mPartFile->cancel();
  });
}

// ---- Write

void SyncDownloadFileOperation::onAllowDeviceAccess() {
  auto op = self();
  platform::dispatchGlobal([op] { op->writeToDevice(); });
}

void SyncDownloadFileOperation::writeToDevice() {
  bool complete = false;
  waitForBarriers(kBarrierDownloadPending, &complete);
  if (complete) return;
  waitForDevice(&complete);
  if (complete) return;
  changePhase(kPhaseCopying);
  if (!mSilentAck.load()) {
    Error error;
    const auto path = TransferUtil::getFilePathOnDevice(*mDevice, mMessage, &error);
    if (!path) {
      if (!mLocalFile) safelyRemoveItemAtPath(mLocalPath);
      operationFailed(error);
      return;
    }
    if (Error mismatch; !appFileMatches(&mismatch)) {
      safelyRemoveItemAtPath(mLocalPath);
      mCalculator->onTransferEnded();
      fail(mismatch);
      return;
    }
    // Another download of the same queued message may have written it already, to the device as
    // it is now.
    const auto onDevice = [this, folder = path->section(QLatin1Char('/'), 0, -2)](const QString& name) {
      const auto current = std::dynamic_pointer_cast<XMLDevice>(device());
      const auto agent = mEnvironment.agentFor(current ? current->mountPoint() : mDevice->mountPoint());
      return agent && agent->fileExistsInternal(folder + QLatin1Char('/') + name);
    };
    if (const std::optional<QString> writtenAs = mDelivery ? mDelivery->claim(onDevice) : std::nullopt) {
      DLOG_INFO("[{}] Message {} is on the device already as {}; not written again", logPrefix(), mMessage.messageID(),
                *writtenAs);
      {
        std::lock_guard lock(mMutex);
        mFileName = *writtenAs;
      }
      safelyRemoveItemAtPath(mLocalPath);
      mCalculator->onTransferEnded();
      changePhase(kPhaseSucceeded);
      return;
    }
    const QString fileName = path->section(QLatin1Char('/'), -1);
    {
      std::lock_guard lock(mMutex);
      mFileName = fileName;
    }
    const TransferObject object = TransferObject::transferObjectWithSource(mLocalPath, *path, kStorageLocationInternal);
    Error writeError;
    bool written = false;
    // A device that leaves during the write is waited for as the kind's leave rule says; once the
    // same device is back, the file is written to it again.
    for (;;) {
      const quint64 since = deviceEvents();
      const auto current = std::dynamic_pointer_cast<XMLDevice>(device());
      const auto agent = mEnvironment.agentFor(current ? current->mountPoint() : mDevice->mountPoint());
      written = agent && agent->transferFile(object, ProgressPtr(self(), this), &writeError);
      if (!agent)
        writeError = vastelError(kVastelDeviceNotConnectedError, QStringLiteral("The device is not connected."));
      if (written || !agent || isComplete() || !deviceLeftSince(agent.get(), since)) break;
      DLOG_WARN("[{}] The device could not be reached during the write; the download waits for it", logPrefix());
      if (!waitForDeviceBack(since, &complete) || complete) break;
    }
    if (mDelivery) written ? mDelivery->delivered(fileName) : mDelivery->released();
    // The download goes either way; a file from the computer only once it is on the device.
    if (!mLocalFile || written) safelyRemoveItemAtPath(mLocalPath);
    mCalculator->onTransferEnded();
    if (!written) {
      fail(writeError);
      return;
    }
  } else {
    mCalculator->onTransferEnded();
  }
  changePhase(kPhaseSucceeded);
  if (mEnvironment.setLastKinexaSync) mEnvironment.setLastKinexaSync(QDateTime::currentDateTimeUtc(), unitID());
  if (mMessage.needsAck() || mSilentAck.load()) acknowledge();
}

bool SyncDownloadFileOperation::appFileMatches(Error* error) const {
  if (!mMessage.isZantrioApp()) return true;
  const ZantrioAppDetails& details = *mMessage.zantrioAppDetails();
  const qint64 size = QFileInfo(mLocalPath).size();
  if (details.appSize() > 0 && quint64(size) != details.appSize()) {
    DLOG_WARN("[{}] The app {} has {} bytes, the store named {}; not written", logPrefix(), details.appId(), size,
              details.appSize());
    vastelError(kVastelAppCannotInstallError, QStringLiteral("The app file is not the one the store named."))
        .assignTo(error);
    return false;
  }
  if (!details.md5().isEmpty() && md5ForFileAtPath(mLocalPath) != details.md5()) {
    DLOG_WARN("[{}] The MD5 of the app {} is not the store's; not written", logPrefix(), details.appId());
    vastelError(kVastelAppCannotInstallError, QStringLiteral("The app file is not the one the store named."))
        .assignTo(error);
    return false;
  }
  return true;
}

void SyncDownloadFileOperation::acknowledge() {
  const quint64 id = mMessage.messageID();
  const QString prefix = logPrefix();
  // The record stays until the service has answered: a download that reads the queue meanwhile
  // still finds the message there, and must find it delivered.
  sendQuery(std::make_shared<AcknowledgeDeviceMessageDelegate>(unitID(), id, mOAuth),
            [id, prefix, delivery = mDelivery](const std::optional<Error>& error) {
              if (error) {
                DLOG_WARN("Failed to notify Kinexa of success for {}: {}", id, error->localizedDescription());
                if (error->code() == kHttpStatusUnauthorized || error->code() == kHttpStatusForbidden)
                  DLOG_ERROR("401 or 403 response recieved, may need new OAuth token.");
              }
              DLOG_INFO("[{}] Acknowledged Device Message {}", prefix, id);
            });
}
