// The uploads of the upload sync: activity matches, upload order, one upload at a time with the
// acknowledgements of earlier files beside it, the judging of each answer, finished files and the
// end of the operation.

#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "UtilLib/DateAdditions.h"
#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/NetworkThread.h"
#include "core/consent/ConsentRecords.h"
#include "core/updates/InstallRecords.h"
#include "core/util/DodozeBundles.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "service/pellamService/query/sync/ActivityQueries.h"
#include "service/pellamService/query/sync/UploadHosts.h"
#include "service/pellamService/util/SafePaths.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

const QString kActivityDataType = QStringLiteral("FIT_TYPE_4");
const QString kFitnessHistoryDataType = QStringLiteral("FitnessHistory");
constexpr qint64 kStatusAccepted = 202;
constexpr qint64 kStatusCreated = 201;

bool isActivityType(const QString& name) { return name == kActivityDataType || name == kFitnessHistoryDataType; }

QString clientText(const char* key) { return DodozeBundles::getClientLocalizedString(QString::fromLatin1(key)); }

}  // namespace

QString SyncUploadOperation::friendlyErrorMessageForResponseCode(qint64 code) {
  switch (code) {
    case kVastelActivityAcknowledgementError: return QString();
    case kHttpStatusUnauthorized: return clientText("ErrorCodeUnauthorized");
    case kHttpStatusForbidden: return clientText("ErrorCodeForbidden");
    case kHttpStatusNotAcceptable:
    case kHttpStatusUnsupportedMediaType: return clientText("ErrorCodeUnsupportedFile");
    case kHttpStatusPayloadTooLarge:
    case kVastelSyncFileTooLargeError: return clientText("ErrorCodeExceedsSizeLimit");
    default: return clientText("ErrorCodeInvalidFile");
  }
}

QDateTime SyncUploadOperation::now() const {
  return mEnvironment.clock ? mEnvironment.clock() : QDateTime::currentDateTimeUtc();
}

void SyncUploadOperation::after(int milliseconds, platform::Block block) {
  if (mEnvironment.after) {
    // The block joins the loop's other steps on the request thread, wherever the wait ends.
    mEnvironment.after(milliseconds, [block = std::move(block)]() mutable { webnet::async(std::move(block)); });
    return;
  }
  // A timer of the request thread, where the answers of the uploads are judged: the block sends
  // the next request.
  webnet::asyncAfter(milliseconds, std::move(block));
}

// ---- Requests on the connection

template <typename Result>
void SyncUploadOperation::send(const std::shared_ptr<ServerRequestDelegate>& query, QueryCompletion<Result> completion,
                               DelegateQueue queue, std::shared_ptr<webnet::KeptConnection> connection) {
  auto op = self();
  quint64 key = 0;
  {
    std::lock_guard lock(mRequestMutex);
    key = ++mLastRequestKey;
  }
  auto sent = sendQuery<Result>(
      query,
      [op, key, completion = std::move(completion)](const std::optional<Result>& result,
                                                    const std::optional<Error>& error) {
        {
          std::lock_guard lock(op->mRequestMutex);
          // Ended before it was kept (it failed before it was sent): not to be kept then.
          if (!op->mServerRequests.remove(key)) op->mEndedRequests.insert(key);
        }
        completion(result, error);
      },
      std::move(queue), connection ? std::move(connection) : mConnection);
  std::lock_guard lock(mRequestMutex);
  if (!mEndedRequests.remove(key)) mServerRequests.insert(key, std::move(sent));
}

// ---- Records of finished files

// Writes the records of finished files on a thread of its own, so that the next upload goes out
// while the disk takes the last record in. Each record is on the disk (appended and flushed)
// before the copy of its file is removed; records that come while a flush runs share the next
// one. A copy whose record could not be written stays: the next sync sends it again and is told
// that the service has it.
class SyncUploadOperation::RecordWriter {
 public:
  explicit RecordWriter(QString deviceFolder) : mDeviceFolder(std::move(deviceFolder)) {}
  ~RecordWriter() { finish(); }
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void add(const QString& dataType, const QString& name, const QString& copy) {
    std::lock_guard lock(mMutex);
    mPending.append({dataType, name, copy});
    if (!mThread.joinable()) mThread = std::thread([this] { run(); });
    mWake.notify_one();
  }

  // Returns once every record added is written and its copy handled. The operation's own steps
  // call add and finish one after another.
  void finish() {
    {
      std::lock_guard lock(mMutex);
      if (!mThread.joinable()) return;
      mStopping = true;
    }
    mWake.notify_one();
    mThread.join();
    std::lock_guard lock(mMutex);
    mThread = std::thread();
    mStopping = false;
  }

 private:
  struct Entry {
    QString dataType;
    QString name;
    QString copy;
  };

  void run() {
    platform::setCurrentThreadName(QStringLiteral("SyncRecords"));
    std::unique_lock lock(mMutex);
    for (;;) {
      mWake.wait(lock, [this] { return mStopping || !mPending.isEmpty(); });
      if (mPending.isEmpty()) return;
      const QList<Entry> batch = std::exchange(mPending, {});
      lock.unlock();
      write(batch);
      lock.lock();
    }
  }

  void write(const QList<Entry>& batch) const {
    QHash<QString, QStringList> names;
    for (const Entry& entry : batch) names[entry.dataType].append(entry.name);
    QSet<QString> written;
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
      if (upload_records::add(mDeviceFolder, it.key(), it.value())) written.insert(it.key());
    }
    for (const Entry& entry : batch) {
      if (written.contains(entry.dataType)) safelyRemoveItemAtPath(entry.copy);
      else DLOG_WARN("Keeping the copy {}: its upload record could not be written", entry.copy);
    }
  }

  const QString mDeviceFolder;
  std::mutex mMutex;
  std::condition_variable mWake;
  QList<Entry> mPending;   // guarded by mMutex
  bool mStopping = false;  // guarded by mMutex
  std::thread mThread;
};

// ---- Matches and upload order

void SyncUploadOperation::checkForMatches() {
  QStringList ids;
  for (const SyncUploadFilePtr& file : mUploadFiles.allValues()) {
    if (!isActivityType(file->uploadDataTypeName()) || file->status() == kSyncUploadStatusFailed) continue;
    BasicFitParser parser;
    Error ignored;
    if (!parser.parseIdentityFromPath(file->computerPath(), &ignored)) continue;
    const QString id = QString::number(parser.startTime());
    file->setExternalId(id);
    ids.append(id);
  }
  if (ids.isEmpty()) {
    auto op = self();
    platform::dispatchGlobal([op] { op->uploadWithMatches(std::nullopt); });
    return;
  }
  DLOG_INFO("[{}] Getting sync matches", logPrefix());
  askForMatches(GetMatchesDelegate::batches(unitID(), ids), 0, std::nullopt);
}

// One batch of ids at a time; the answers join. A batch that fails ends the asking: the ids of it
// and of the batches after it count as new, as every id does when the first batch fails.
void SyncUploadOperation::askForMatches(QList<QStringList> batches, qsizetype index,
                                        std::optional<MatchesResponse> answered) {
  if (isCanceled()) return;
  auto op = self();
  if (index >= batches.size()) {
    platform::dispatchGlobal([op, answered] { op->uploadWithMatches(answered); });
    return;
  }
  platform::dispatchMain([op, batches = std::move(batches), index, answered = std::move(answered)] {
    op->send<MatchesResponse>(
        std::make_shared<GetMatchesDelegate>(op->unitID(), batches.at(index)),
        [op, batches, index, answered](const std::optional<MatchesResponse>& matches,
                                       const std::optional<Error>& error) {
          if (error || !matches) {
            DLOG_WARN("Getting sync matches failed: {}. Continuing.",
                      error ? error->localizedDescription() : QString());
            platform::dispatchGlobal([op, answered] { op->uploadWithMatches(answered); });
            return;
          }
          MatchesResponse joined = answered.value_or(MatchesResponse());
          joined.merge(*matches);
          platform::dispatchGlobal([op, batches, index, joined] { op->askForMatches(batches, index + 1, joined); });
        },
        ServerRequest::defaultDelegateQueue());
  });
}

void SyncUploadOperation::uploadWithMatches(const std::optional<MatchesResponse>& matches) {
  mUploadDelegates.clear();
  mOpenRequests.clear();
  QList<SyncUploadFilePtr> others, monitoring, daily;
  for (const SyncUploadFilePtr& file : mUploadFiles.allValues()) {
    const qint32 fitType = file->containerFitType();
    (fitType == kFitTypeMonitoring ? monitoring : fitType == kFitTypeMonitoringDaily ? daily : others).append(file);
  }
  auto byUniqueId = [](const SyncUploadFilePtr& a, const SyncUploadFilePtr& b) {
    return a->uniqueId().value_or(QString()) < b->uniqueId().value_or(QString());
  };
  std::stable_sort(others.begin(), others.end(), byUniqueId);
  std::stable_sort(monitoring.begin(), monitoring.end(), byUniqueId);
  std::stable_sort(daily.begin(), daily.end(), byUniqueId);

  for (const SyncUploadFilePtr& file : others + monitoring + daily) {
    if (file->status() == kSyncUploadStatusFailed) continue;
    const QString& type = file->uploadDataTypeName();
    const QString uid = file->uniqueId().value_or(QString());
    if (!isActivityType(type)) {
      const auto md5 = md5ForFileAtPath(file->computerPath());
      if (md5 && file->oldMD5() && *md5 == *file->oldMD5()) {
        DLOG_INFO("[{}] Singleton file already uploaded {} ({})", logPrefix(), uid, type);
        onUploadCompleted(file);
        file->setStatus(kSyncUploadStatusFinished);
        raiseProgress(mProgressPerFile * 0.5);
        continue;
      }
    } else if (matches && file->externalId()) {
      const auto match = matches->matches().constFind(*file->externalId());
      if (match != matches->matches().constEnd() && !match->isNew()) {
        DLOG_INFO("[{}] Not a new file; Skipping file {}", logPrefix(), uid);
        onActivityFileCompleted(file);
        file->setStatus(kSyncUploadStatusFinished);
        raiseProgress(mProgressPerFile * 0.5);
        continue;
      }
    }
    const auto& locations = file->responseDataType()->uploadLocations();
    const auto refused = std::find_if(locations.begin(), locations.end(), [](const UploadSettingsUploadLocation& l) {
      return !upload_hosts::isAllowed(QUrl(l.url()));
    });
    if (refused != locations.end()) {
      const QUrl url(refused->url());
      DLOG_ERROR("[{}] Not uploading {}: {}", logPrefix(), uid, upload_hosts::refusalMessage(url));
      file->setStatus(kSyncUploadStatusFailed);
      file->setError(vastelError(kVastelRequestRefusedError, upload_hosts::refusalMessage(url)));
      raiseProgress(mProgressPerFile * 0.5);
      continue;
    }
    int ordinary = 0;
    for (const UploadSettingsUploadLocation& location : locations) {
      auto request =
          location.requiresAuthentication() && mOAuth
              ? std::make_shared<UploadDelegate>(unitID(), file, location.url(), *mOAuth,
                                                 location.requiresUserConsent())
              : std::make_shared<UploadDelegate>(unitID(), file, location.url(), location.requiresUserConsent());
      if (request->isAnalyticUpload()) {
        mUploadDelegates.prepend(request);
      } else {
        mUploadDelegates.append(request);
        ++ordinary;
      }
    }
    mOpenRequests.insert(uid, ordinary);
    const qint32 fitType = file->containerFitType();
    if (fitType == kFitTypeMonitoring || fitType == kFitTypeMonitoringDaily) mLastFile = file;
  }
  // The loop's steps run on the request thread, one after another.
  auto op = self();
  webnet::async([op] { op->uploadToNextLocation(); });
}

// ---- One upload at a time, the acknowledgements beside it

// Sends the next request when no upload is out: at once after an upload whose file waits for its
// acknowledgement, so that the connection carries the next upload while the status check waits
// the time the service asked; a wellness file waits until every earlier file is acknowledged (so
// the service has them all, as when each file went alone). Once no request is left and no
// acknowledgement goes on, the uploads end.
void SyncUploadOperation::uploadToNextLocation() {
  if (isCanceled() || mUploadsStopped || mUploadOut) return;
  if (mUploadDelegates.isEmpty()) {
    if (mAcknowledging > 0) return;
    mUploadsStopped = true;
    // Off the request thread: it deletes files from the device and flushes the records.
    auto op = self();
    platform::dispatchGlobal([op] { op->endUploads(); });
    return;
  }
  if (mAcknowledging >= kMostFilesAcknowledging) return;
  const qint32 fitType = mUploadDelegates.first()->uploadFile()->containerFitType();
  if (mAcknowledging > 0 && (fitType == kFitTypeMonitoring || fitType == kFitTypeMonitoringDaily)) return;
  const std::shared_ptr<UploadDelegate> request = mUploadDelegates.takeFirst();
  mUploadOut = true;
  // A request that fails before it is sent answers at once, within this call: the one after it
  // then goes at the next turn of the request thread, so that a run of such failures does not nest.
  static thread_local bool tSending = false;
  if (tSending) {
    auto op = self();
    webnet::async([op, request] { op->sendRequest(request); });
    return;
  }
  tSending = true;
  sendRequest(request);
  tSending = false;
}

void SyncUploadOperation::sendRequest(const std::shared_ptr<UploadDelegate>& request) {
  if (isCanceled()) return;
  const SyncUploadFilePtr file = request->uploadFile();
  file->setStatus(kSyncUploadStatusUploading);
  if (file == mLastFile) request->setIsLastFile(true);
  publishFiles();
  auto op = self();
  send<UploadResponse>(request,
                       [op, request](const std::optional<UploadResponse>& response, const std::optional<Error>& error) {
                         op->judgeAnswer(request, response, error);
                       });
}

void SyncUploadOperation::uploadEnded(const std::shared_ptr<UploadDelegate>& request,
                                      const std::optional<Error>& failure, bool fileFailed, qint64 status, bool held) {
  mUploadOut = false;
  requestEnded(request, failure, fileFailed, status, held);
}

void SyncUploadOperation::judgeAnswer(const std::shared_ptr<UploadDelegate>& request,
                                      const std::optional<UploadResponse>& response,
                                      const std::optional<Error>& error) {
  const SyncUploadFilePtr file = request->uploadFile();
  if (!response) {
    DLOG_ERROR("[{}] Upload Response was nil for file {}: {}", logPrefix(), file->computerPath(),
               error ? error->localizedDescription() : QString());
    uploadEnded(request, error, true);
    return;
  }
  const qint64 status = response->responseCode();
  if (response->analyticUpload()) {
    DLOG_INFO("[{}] Upload file ({}) uploaded as analytic. ({})", logPrefix(), file->displayName(), status);
    mUploadOut = false;
    uploadToNextLocation();
    return;
  }
  switch (status) {
    case kHttpStatusConflict:
      DLOG_INFO("[{}] Upload file ({}) already exists ({}), skipping", logPrefix(), file->displayName(), status);
      uploadEnded(request, std::nullopt, false, status, true);
      return;
    case kHttpStatusUnauthorized:
    case kHttpStatusForbidden:
      DLOG_ERROR("401 or 403 response received, may need new OAuth token.");
      uploadEnded(request,
                  vastelError(kVastelNoFitnessSignInError, QStringLiteral("The fitness service refused the sign-in.")),
                  true);
      return;
    case kHttpStatusPreconditionFailed: {
      // Nothing more is sent; the failure ends the operation off the request thread.
      mUploadsStopped = true;
      auto op = self();
      platform::dispatchGlobal([op] { op->consentRevoked(); });
      return;
    }
    default: judgeImportFailures(request, *response, error); return;
  }
}

void SyncUploadOperation::consentRevoked() {
  DLOG_INFO("412 response received, user has revoked consent.");
  if (mEnvironment.recheckConsents) {
    CheckConsentsRequest recheck;
    recheck.capabilities = mDevice->capabilities();
    recheck.unitId = unitID();
    recheck.supportsKinexa = mDevice->isSupportedByKinexa();
    recheck.cache = false;
    recheck.consentTypes = {kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload};
    mEnvironment.recheckConsents(recheck);
  }
  operationFailed(
      vastelError(kVastelConsentNotGrantedError, QStringLiteral("The upload needs a consent that is not given.")));
}

void SyncUploadOperation::judgeImportFailures(const std::shared_ptr<UploadDelegate>& request,
                                              const UploadResponse& response, const std::optional<Error>& error) {
  const SyncUploadFilePtr file = request->uploadFile();
  const auto capabilities = mDevice->capabilities();
  const qint64 status = response.responseCode();
  for (const UploadOutcome& outcome : response.detailedImportResult().failures()) {
    for (const UploadMessage& message : outcome.messages()) {
      if (message.code() == kUploadMessageAlreadyExists) {
        DLOG_INFO("[{}] Upload file ({}) already exists (202), skipping", logPrefix(), file->displayName());
        uploadEnded(request, std::nullopt, false, status, true);
        return;
      }
      if (message.code() == kUploadStatusNotActiveTracker) {
        if (!capabilities || !capabilities->isTrunnelfit()) continue;
        DLOG_INFO("419 response received, activity files uploaded but the device is not the active activity tracker");
        if (!mDevice->hasSeenActivityTrackerError() && mDevice->isDualFitnessWellness()) {
          DLOG_INFO(
              "Activity tracker error should be displayed (only once) for hybrid device, but treat upload as "
              "success");
          displaySyncError();
          platform::NotificationCenter::defaultCenter().post(kUploadSucceededShowActivityTrackingErrorNotification,
                                                             QVariantMap{{kNotificationUnitIDKey, unitID()}});
          uploadEnded(request, std::nullopt, false, status);
        } else if (!mDevice->hasSeenActivityTrackerError()) {
          displaySyncError();
          uploadEnded(request, vastelError(kVastelActivityTrackerConflictError, message.content()), true);
        } else {
          DLOG_INFO("Activity tracker error already displayed for hybrid device, treating upload as success");
          uploadEnded(request, std::nullopt, false, status);
        }
        return;
      }
      DLOG_WARN("[{}] Upload file ({}) refused: {} {}", logPrefix(), file->displayName(), message.code(),
                message.content());
      uploadEnded(request, refusal(message.content(), status), true);
      return;
    }
  }
  if (error) {
    uploadEnded(request, error, true);
    return;
  }
  if (status == kHttpStatusBadRequest || status == kHttpStatusNotAcceptable || status == kHttpStatusPayloadTooLarge ||
      status == kHttpStatusUnsupportedMediaType) {
    // Refused without a message of why: the status says it (the file is not taken as it is).
    DLOG_WARN("[{}] Upload file ({}) refused with status {}", logPrefix(), file->displayName(), status);
    uploadEnded(request, refusal(QString(), status), true);
    return;
  }
  auto op = self();
  if (request->isLastFile()) {
    // The last file's checks go alone, before the end.
    checkHasMultiTracker(response, [op, request, status] { op->uploadEnded(request, std::nullopt, false, status); });
  } else if (response.statusUrl() && response.statusUrl()->contains(QLatin1String("activity-service"))) {
    // The file waits for its acknowledgement beside the next uploads.
    ++mAcknowledging;
    mUploadOut = false;
    ackActivityFitFile(response, request, now(), [op, request, status](const std::optional<Error>& failure) {
      --op->mAcknowledging;
      op->requestEnded(request, failure, failure.has_value(), status);
    });
    uploadToNextLocation();
  } else {
    uploadEnded(request, std::nullopt, false, status);
  }
}

// ---- Acknowledgements

void SyncUploadOperation::pollStatus(const QUrl& url, qint64 delayMs, std::function<void(qint64 status)> answer) {
  auto op = self();
  const int wait = int(delayMs >= 1 ? std::min<qint64>(delayMs, 60000) : 1000);
  auto poll = [op, url, answer = std::move(answer)] {
    if (op->isComplete()) return;
    op->send<qint64>(
        std::make_shared<ActivityStatusDelegate>(url, op->mOAuth.value_or(OAuthInfo())),
        [answer](const std::optional<qint64>& status, const std::optional<Error>&) { answer(status.value_or(0)); },
        ServerRequest::requestThreadQueue(), op->mStatusConnection);
  };
  after(wait, std::move(poll));
}

void SyncUploadOperation::ackActivityFitFile(const UploadResponse& response,
                                             const std::shared_ptr<UploadDelegate>& request, const QDateTime& ackStart,
                                             std::function<void(const std::optional<Error>& failure)> done) {
  const QString url = response.statusUrl().value_or(QString());
  if (url.isEmpty()) {
    done(std::nullopt);
    return;
  }
  const SyncUploadFilePtr file = request->uploadFile();
  if (double(ackStart.msecsTo(now())) / 1000.0 >= mEnvironment.acknowledgementWindow) {
    // Not confirmed in time: the file stays pending (not recorded, its copy kept) and the next
    // sync sends it again, when the service answers that it has it.
    DLOG_WARN("[{}] Activity fit file ({}) not acknowledged within {} seconds; it stays pending", logPrefix(),
              file->displayName(), mEnvironment.acknowledgementWindow);
    done(vastelError(kVastelActivityAcknowledgementError,
                     QStringLiteral("The fitness service has not confirmed the activity yet.")));
    return;
  }
  if (!upload_hosts::isAllowed(QUrl(url))) {
    DLOG_ERROR("[{}] Not following the status of {}: {}", logPrefix(), file->displayName(),
               upload_hosts::refusalMessage(QUrl(url)));
    done(vastelError(kVastelRequestRefusedError, upload_hosts::refusalMessage(QUrl(url))));
    return;
  }
  auto op = self();
  pollStatus(QUrl(url), response.delayTime(), [op, response, request, ackStart, done](qint64 status) {
    if (status == kStatusAccepted) {
      op->ackActivityFitFile(response, request, ackStart, done);
      return;
    }
    DLOG_INFO("[{}] Activity fit file ({}) ack response code: {}", op->logPrefix(),
              request->uploadFile()->displayName(), status);
    if (status == kStatusCreated) done(std::nullopt);
    else done(vastelError(kVastelActivityAcknowledgementError, QString()));
  });
}

void SyncUploadOperation::checkHasMultiTracker(const UploadResponse& response, std::function<void()> completion) {
  auto op = self();
  send<bool>(std::make_shared<HasMultiTrackerDelegate>(mOAuth.value_or(OAuthInfo())),
             [op, response, completion](const std::optional<bool>& multiple, const std::optional<Error>&) {
               if (multiple.value_or(false)) {
                 DLOG_INFO("[{}] Kinexa account has multiple activity trackers", op->logPrefix());
                 op->ackLastFitFile(response, completion);
               } else {
                 DLOG_INFO("[{}] Kinexa account does not have multiple activity trackers", op->logPrefix());
                 completion();
               }
             });
}

void SyncUploadOperation::ackLastFitFile(const UploadResponse& response, std::function<void()> completion) {
  if (!mAckLastFitFileStart) mAckLastFitFileStart = now();
  const QString url = response.statusUrl().value_or(QString());
  if (url.isEmpty() || double(mAckLastFitFileStart->msecsTo(now())) / 1000.0 >= mEnvironment.acknowledgementWindow) {
    completion();
    return;
  }
  if (!upload_hosts::isAllowed(QUrl(url))) {
    DLOG_ERROR("[{}] Not following the last file's status: {}", logPrefix(), upload_hosts::refusalMessage(QUrl(url)));
    completion();
    return;
  }
  auto op = self();
  pollStatus(QUrl(url), response.delayTime(), [op, response, completion](qint64 status) {
    DLOG_INFO("[{}] Last fit file ack response code: {}", op->logPrefix(), status);
    if (status == kStatusCreated) completion();
    else op->ackLastFitFile(response, completion);
  });
}

// ---- Finished and failed files

void SyncUploadOperation::requestEnded(const std::shared_ptr<UploadDelegate>& request,
                                       const std::optional<Error>& failure, bool fileFailed, qint64 status, bool held) {
  const SyncUploadFilePtr file = request->uploadFile();
  if (fileFailed) {
    file->setStatus(kSyncUploadStatusFailed);
    file->setError(failure);
  }
  const QString uid = file->uniqueId().value_or(QString());
  if (!fileFailed && !held) mTakenAsNew.insert(uid);
  int& open = mOpenRequests[uid];
  if (--open > 0) {
    // The file's other locations are still to answer; its copy stays until they have.
    uploadToNextLocation();
    return;
  }
  if (file->status() == kSyncUploadStatusFailed) {
    raiseProgress(mProgressPerFile * 0.5);
    uploadToNextLocation();
    return;
  }
  finishFileUpload(file, status);
}

void SyncUploadOperation::finishFileUpload(const SyncUploadFilePtr& file, qint64 statusCode) {
  BasicFitParser parser;
  Error ignored;
  // The file is read again only for the log line.
  if (dlog::enabled(dlog::Info) && parser.parseIdentityFromPath(file->computerPath(), &ignored) && parser.isFitFile()) {
    DLOG_INFO(
        "The file[{}] was processed successfully with code: {}.\n(Kinexa upload_date, calendar_date, "
        "fit_file_id):\n({}, {}, {})",
        file->displayName(), statusCode,
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("dd-MMM-yyyy HH:mm:ss")),
        kinexaFormattedString(dateWithTimeIntervalSinceDodozeEpoch(double(parser.startTime()))), parser.kinexaFileId());
  } else {
    DLOG_INFO("The file[{}] was processed successfully with code: {}", file->displayName(), statusCode);
  }
  const auto capabilities = mDevice->capabilities();
  if (capabilities && capabilities->supportsProxyFolder()) copyFileToProxy(file);
  if (isMultiFileType(file->uploadDataTypeName())) onActivityFileCompleted(file);
  else onUploadCompleted(file);
  file->setStatus(kSyncUploadStatusFinished);
  if (mTakenAsNew.contains(file->uniqueId().value_or(QString()))) ++mSentFiles;
  raiseProgress(mProgressPerFile * 0.5);
  uploadToNextLocation();
}

void SyncUploadOperation::onUploadCompleted(const SyncUploadFilePtr& file) {
  const QString record = file->recordName();
  QSet<QString>& records = mCompletedUploads[file->uploadDataTypeName()];
  if (const auto replaced = mReplacedRecords.constFind(record); replaced != mReplacedRecords.cend())
    records.remove(*replaced);
  records.insert(record);
  // On the disk before the copy goes; the whole lists are written once, at the end.
  if (!mRecordWriter) mRecordWriter = std::make_shared<RecordWriter>(mDeviceFolder);
  mRecordWriter->add(file->uploadDataTypeName(), record, file->computerPath());
}

void SyncUploadOperation::onActivityFileCompleted(const SyncUploadFilePtr& file) {
  onUploadCompleted(file);
  if (mDevice->deleteFitnessFilesAfterTransfer().value_or(false) && file->location() == kStorageLocationInternal &&
      file->devicePath())
    mFilesToDelete.append(file);
}

void SyncUploadOperation::copyFileToProxy(const SyncUploadFilePtr& file) {
  QString name = QFileInfo(file->computerPath()).fileName();
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".fit");
  const auto destination = safe_paths::joinUnder(mKinexaUploadsPath, {file->uploadDataTypeName(), name});
  if (!destination) {
    DLOG_WARN("[{}] Not copying {} to the proxy folder: no safe name", logPrefix(), name);
    return;
  }
  safelyCopyItemAtPath(file->computerPath(), *destination, true);
}

void SyncUploadOperation::displaySyncError() {
  if (!mEnvironment.notify) return;
  QString message = clientText("SyncTrayErrorSeeOstrel");
  message.replace(QLatin1String("%@"), mDevice->model());
  mEnvironment.notify(clientText("SyncFailed"), message, 2, unitID());
}

Error SyncUploadOperation::refusal(const QString& reason, qint64 code) {
  return vastelError(kVastelSyncFileRefusedError,
                     reason.trimmed().isEmpty() ? friendlyErrorMessageForResponseCode(code) : reason.trimmed());
}

bool SyncUploadOperation::isRefused(const SyncUploadFile& file) {
  return file.status() == kSyncUploadStatusFailed && file.error() &&
         file.error()->is(QString::fromLatin1(kVastelErrorDomain), kVastelSyncFileRefusedError);
}

bool SyncUploadOperation::isSetAside(const QString& dataType, const QString& record) const {
  return std::any_of(mSetAside.cbegin(), mSetAside.cend(), [&](const set_aside::Entry& entry) {
    return entry.dataType == dataType && entry.record == record;
  });
}

QList<SetAsideUpload> SyncUploadOperation::settleSetAside() {
  const auto published = [](const set_aside::Entry& entry, bool refusedNow) {
    return SetAsideUpload{entry.name, entry.reason, refusedNow};
  };
  QList<set_aside::Entry> kept;
  QList<SetAsideUpload> shown;
  QList<set_aside::Entry> refused;
  for (const SyncUploadFilePtr& file : mUploadFiles.allValues()) {
    if (!isRefused(*file)) continue;
    set_aside::Entry entry{file->uploadDataTypeName(), file->recordName(),
                           file->devicePath() ? file->devicePath()->section(QLatin1Char('/'), -1) : file->displayName(),
                           file->error()->message(), QString()};
    const auto place =
        set_aside::copyPlace(mDeviceFolder, entry.dataType, upload_records::cacheNameOf(file->recordName()));
    if (place && safelyMoveItemAtPath(file->computerPath(), *place, true)) entry.copy = *place;
    else DLOG_WARN("[{}] The copy of the refused file {} stays where it was", logPrefix(), file->computerPath());
    DLOG_WARN("[{}] {} is set aside: {}", logPrefix(), entry.name, entry.reason);
    refused.append(entry);
  }
  const auto sameFile = [](const set_aside::Entry& a, const set_aside::Entry& b) {
    return a.dataType == b.dataType && upload_records::cacheNameOf(a.record) == upload_records::cacheNameOf(b.record);
  };
  for (const set_aside::Entry& entry : std::as_const(mSetAside)) {
    const bool replaced =
        std::any_of(refused.cbegin(), refused.cend(), [&](const set_aside::Entry& r) { return sameFile(r, entry); });
    const bool seen = mSetAsideSeen.contains(entry.dataType + QLatin1Char('\n') + entry.record);
    // Written anew on the device (sent again now) or gone from it: its copy goes too. An entry
    // of a place the search did not reach stays as it was.
    if (replaced || (!seen && !mSearchIncomplete)) {
      const bool copyTaken = std::any_of(refused.cbegin(), refused.cend(),
                                         [&](const set_aside::Entry& r) { return r.copy == entry.copy; });
      if (!entry.copy.isEmpty() && !copyTaken) safelyRemoveItemAtPath(entry.copy);
      continue;
    }
    kept.append(entry);
    if (seen) shown.append(published(entry, false));
  }
  for (const set_aside::Entry& entry : std::as_const(refused)) {
    kept.append(entry);
    shown.append(published(entry, true));
  }
  if (!set_aside::save(mDeviceFolder, kept)) DLOG_WARN("[{}] The files set aside could not be written", logPrefix());
  mSetAside = kept;
  return shown;
}

void SyncUploadOperation::endUploads() {
  if (mRecordWriter) mRecordWriter->finish();
  if (progress().phase() == kPhaseFailed || isComplete()) return;
  for (const SyncUploadFilePtr& file : mFilesToDelete) {
    Error error;
    const QString uid = file->uniqueId().value_or(QString());
    if (!agent()->deleteFileAtStorageLocation(kStorageLocationInternal, *file->devicePath(), &error)) {
      DLOG_ERROR("[{}] Failed to delete file #{} ({})", logPrefix(), *file->devicePath(), uid);
      operationFailed(error);
      return;
    }
    DLOG_INFO("[{}] Deleted File #{} ({})", logPrefix(), *file->devicePath(), uid);
    forgetRecord(mCompletedUploads[file->uploadDataTypeName()], uid, file->recordName());
  }
  saveUploadRecords();
  const QList<SetAsideUpload> setAside = settleSetAside();
  ProgressInfo info = progress().info();
  info.syncUploadSetAside = setAside;
  setOperationInfo(info);
  publishFiles(true);

  bool notAllFailed = false;
  QVariantList infos;
  int failed = 0;
  int unauthorized = 0;
  std::optional<Error> lastError;
  for (const SyncUploadFilePtr& file : mUploadFiles.allValues()) {
    if (file->status() != kSyncUploadStatusFailed) {
      notAllFailed = true;
      continue;
    }
    if (isRefused(*file)) {
      // Set aside: no failure of the sync; a partial failure's list names it with the reason.
      notAllFailed = true;
      infos.append(QVariant::fromValue(
          FailedFileInfo{file->displayName(), file->error()->message(), file->uploadDataTypeName(), false}));
      continue;
    }
    const std::optional<Error>& error = file->error();
    if (error && (error->is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntAuthenticationRequired) ||
                  error->is(QString::fromLatin1(kVastelErrorDomain), kVastelActivityTrackerConflictError))) {
      operationFailed(error);
      return;
    }
    const qint64 code = error ? error->code() : 0;
    infos.append(
        QVariant::fromValue(FailedFileInfo{file->displayName(), friendlyErrorMessageForResponseCode(code),
                                           file->uploadDataTypeName(), code == kVastelActivityAcknowledgementError}));
    ++failed;
    if (code == kHttpStatusUnauthorized || code == kHttpStatusForbidden) ++unauthorized;
    lastError = error;
  }
  // The device synced when some file went through (or was set aside): a sync whose every file
  // failed did not, and its date is not the last sync's.
  if (notAllFailed && mEnvironment.setLastKinexaSync)
    mEnvironment.setLastKinexaSync(QDateTime::currentDateTimeUtc(), unitID());
  if (failed == 0) {
    if (!deleteCompletedFiles(mInternalFilesForUpload)) DLOG_INFO("[{}] Failed to delete completed files", logPrefix());
    changePhase(kPhaseSucceeded);
    return;
  }
  if (notAllFailed) {
    const bool allUnauthorized = failed == unauthorized;
    Error error = vastelError(
        allUnauthorized ? kVastelPartialSyncUnauthorizedError : kVastelPartialSyncUploadError,
        allUnauthorized
            ? QStringLiteral("%1 of the files were refused: the fitness service refused the sign-in.").arg(failed)
            : QStringLiteral("%1 of the files could not be uploaded.").arg(failed));
    error.userInfo().insert(QString::fromLatin1(kFailedFileInfosKey), infos);
    operationFailed(error);
    return;
  }
  operationFailed(lastError);
}
