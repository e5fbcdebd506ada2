#include "download-manager/DownloadManager/FileDownloadOperation.h"

#include "UtilLib/StringAdditions.h"
#include "download-manager/DownloadManager/DownloadErrors.h"
#include "download-manager/DownloadManager/Transfer/HttpTransfer.h"
#include "download-manager/DownloadManager/Util/AkamaiToken.h"
#include "download-manager/DownloadManager/Util/DestinationPath.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"
#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/Log.h"
#include "platform/TransferPace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <mutex>

using namespace DownloadErrors;

namespace {

// The bytes one download may fetch, in sizes of its file: the file once and as much again thrown
// away. Only transfers that start over reach it: a cut transfer without validators cannot be
// resumed, so each retry fetches the file from its first byte again. Checksum retries, bounded
// by the failover hosts, are not stopped by it.
constexpr quint64 kMaximumFetchedFileSizes = 2;

// The object on the networking thread that queued work is delivered to; it lives until
// shutdownNetworking().
std::mutex gNetworkingMutex;
QObject* gNetworkingContext = nullptr;  // guarded by gNetworkingMutex

QObject* networkingContext() {
  std::lock_guard lock(gNetworkingMutex);
  if (!gNetworkingContext) {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("Dodoze-Networking"));
    gNetworkingContext = new QObject;
    gNetworkingContext->moveToThread(thread);
    thread->start();
    platform::hb::invokeQueued(gNetworkingContext,
                               [] { platform::setCurrentThreadName(QStringLiteral("Dodoze-Networking")); });
    // A program that does not end the thread itself (the service does, at its shutdown) has it
    // ended while the application object is still whole: a Qt thread must not run on while the
    // application object is destroyed. The dispatch queues stop first, as their blocks may wait
    // for this thread.
    qAddPostRoutine([] {
      platform::stopDispatchQueues();
      FileDownloadOperation::shutdownNetworking();
    });
  }
  return gNetworkingContext;
}

// "bytes a-b/total" of a Content-Range header; total -1 when given as "*".
struct ContentRange {
  qint64 first = -1;
  qint64 last = -1;
  qint64 total = -1;
};

// A number of digits only (no sign, no spaces); -1 when it is not one.
qint64 digitsValue(const QByteArray& text) {
  if (text.isEmpty()) return -1;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? value : -1;
}

std::optional<ContentRange> parseContentRange(const QByteArray& header) {
  const QByteArray text = header.trimmed();
  if (!text.startsWith("bytes") || text.size() < 6 || (text.at(5) != ' ' && text.at(5) != '\t')) return std::nullopt;
  const QByteArray spec = text.mid(5).trimmed();
  const qsizetype dash = spec.indexOf('-');
  const qsizetype slash = spec.indexOf('/');
  if (dash <= 0 || slash <= dash + 1) return std::nullopt;
  ContentRange range;
  range.first = digitsValue(spec.left(dash));
  range.last = digitsValue(spec.mid(dash + 1, slash - dash - 1));
  const QByteArray total = spec.mid(slash + 1);
  range.total = total == "*" ? -1 : digitsValue(total);
  if (range.first < 0 || range.last < range.first || (total != "*" && range.total < 0)) return std::nullopt;
  return range;
}

// What a download makes of an answer to its request, asked from `requestedOffset` (-1: the whole
// file) of a file of `knownTotal` bytes (-1: not known). Bytes are appended only to a 206 that
// starts where the partial file ends and names the same total; any other 206, a 416 to a range
// and every status outside 2xx are refused. The transfer thread writes the body by this rule, and
// the networking thread, hearing the head, reads the same answer from it.
struct AnswerUse {
  enum class Refusal { None, OtherRange, RangeRefused, UnexpectedPartial, Status };
  HttpTransfer::BodyUse use = HttpTransfer::BodyUse::Refused;
  Refusal refusal = Refusal::None;
  std::optional<ContentRange> range;
};

AnswerUse answerUse(const HttpHead& head, qint64 requestedOffset, qint64 knownTotal) {
  using Use = HttpTransfer::BodyUse;
  using Refusal = AnswerUse::Refusal;
  const int status = head.status;
  if (requestedOffset > 0 && status == 206) {
    const auto range = parseContentRange(head.field("Content-Range"));
    const bool sameTotal = range && (range->total < 0 || knownTotal < 0 || range->total == knownTotal);
    if (!range || range->first != requestedOffset || !sameTotal) return {Use::Refused, Refusal::OtherRange, range};
    return {Use::Appended, Refusal::None, range};
  }
  if (requestedOffset > 0 && status == 416) return {Use::Refused, Refusal::RangeRefused, std::nullopt};
  if (status == 206) return {Use::Refused, Refusal::UnexpectedPartial, std::nullopt};
  if (status < 200 || status > 299) return {Use::Refused, Refusal::Status, std::nullopt};
  return {Use::Whole, Refusal::None, std::nullopt};
}

// Retry-After as seconds or an HTTP date; -1 when absent or unreadable.
qint64 retryAfterSeconds(const QByteArray& header) {
  const QByteArray text = header.trimmed();
  if (text.isEmpty()) return -1;
  bool ok = false;
  const qint64 seconds = text.toLongLong(&ok);
  if (ok) return seconds < 0 ? -1 : seconds;
  const QDateTime when =
      QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
  if (!when.isValid()) return -1;
  QDateTime utc = when;
  utc.setTimeSpec(Qt::UTC);
  return std::max<qint64>(0, QDateTime::currentDateTimeUtc().secsTo(utc));
}

}  // namespace

QThread* FileDownloadOperation::delegateThread() { return networkingContext()->thread(); }

void FileDownloadOperation::shutdownNetworking() {
  QObject* context = nullptr;
  {
    std::lock_guard lock(gNetworkingMutex);
    context = std::exchange(gNetworkingContext, nullptr);
  }
  if (!context) return;
  QThread* thread = context->thread();
  platform::hb::invokeQueued(context, [context, thread] {
    delete context;
    platform::hb::release(thread);
    thread->quit();
  });
  thread->wait();
  platform::hb::acquire(thread);
  delete thread;
  // No callback can run any more: the transfers still under way end, then their threads.
  HttpTransfer::shutdownThreads();
}

std::shared_ptr<FileDownloadOperation> FileDownloadOperation::create(
    const FileInfoPtr& info, const QString& baseDirectory, const QList<QUrl>& failoverHosts, bool overwrite,
    int segments, bool validate, const std::weak_ptr<DownloadManager>& manager, const DownloadOptions& options) {
  auto* operation =
      new FileDownloadOperation(info, baseDirectory, failoverHosts, overwrite, segments, validate, manager, options);
  operation->moveToThread(delegateThread());
  // The object belongs to the networking thread and is deleted there.
  return std::shared_ptr<FileDownloadOperation>(operation, [](FileDownloadOperation* op) {
    platform::hb::release(op);  // acquired by the destructor, which deleteLater() runs there
    op->deleteLater();
  });
}

FileDownloadOperation::FileDownloadOperation(const FileInfoPtr& info, const QString& baseDirectory,
                                             const QList<QUrl>& failoverHosts, bool overwrite, int segments,
                                             bool validate, const std::weak_ptr<DownloadManager>& manager,
                                             const DownloadOptions& options)
    : mInfo(info),
      mFilePath(safeDestinationPath(baseDirectory, info->relativePath()).value_or(QString())),
      mPartialPath(mFilePath.isEmpty() ? QString() : ResumeDataCacheManager::partialPathForFilePath(mFilePath)),
      mTokenizedUrl(AkamaiToken::urlByAppendingAkamaiToken(info->sourceUrl())),
      mFailoverHosts(failoverHosts),
      mOverwrite(overwrite),
      mCheckMd5(validate),
      mDesiredSegmentCount(segments),
      mOpKey(nsGuid()),
      mManager(manager),
      mOptions(options),
      mMaxAttempts(options.maxAttempts) {
  mStallTimer = new QTimer(this);
  mStallTimer->setSingleShot(true);
  connect(mStallTimer, &QTimer::timeout, this, &FileDownloadOperation::onStalled);
  mRetryTimer = new QTimer(this);
  mRetryTimer->setSingleShot(true);
  connect(mRetryTimer, &QTimer::timeout, this, &FileDownloadOperation::startAttempt);
}

FileDownloadOperation::~FileDownloadOperation() {
  platform::hb::acquire(this);
  // Nothing of the transfer reaches this object, or its file, once stop() has returned.
  if (mTransfer) mTransfer->stop();
}

void FileDownloadOperation::start() {
  if (QThread::currentThread() == thread()) {
    // On the networking thread already (the queue starts the next download as one ends).
    startOnThread();
    return;
  }
  auto self = shared_from_this();
  platform::hb::invokeQueued(this, [self] { self->startOnThread(); });
}

void FileDownloadOperation::cancel() {
  auto self = shared_from_this();
  platform::hb::invokeQueued(this, [self] { self->cancelOnThread(); });
}

bool FileDownloadOperation::removeInterestedParty() {
  if (mInterestedParties <= 0 || mFinished.load()) return false;
  if (--mInterestedParties > 0) return false;
  mCancelled = true;
  return true;
}

void FileDownloadOperation::forceCancel() {
  mCancelled = true;
  cancel();
}

QUrl FileDownloadOperation::urlForCurrentAttempt() const {
  QUrl url = mTokenizedUrl;
  if (mAttempts != 0 && !mFailoverHosts.isEmpty()) {
    url = AkamaiToken::urlByReplacingHost(mTokenizedUrl,
                                          mFailoverHosts.at(int((mAttempts - 1) % quint64(mFailoverHosts.size()))));
  }
  DLOG_INFO("Current download URL: {}", AkamaiToken::redactedUrlString(url));
  return url;
}

void FileDownloadOperation::startOnThread() {
  if (mFinished) return;
  if (mCancelled) {
    finish(Outcome::Cancelled);
    return;
  }
  mAttempts = 0;
  mExecuting = true;
  if (mFilePath.isEmpty()) {
    fail(Error::errorWithDomain(
        QString::fromLatin1(kPOSIXErrorDomain), EINVAL,
        QStringLiteral("Refusing to download %1 outside its download folder").arg(mInfo->relativePath())));
    return;
  }
  if (!mOverwrite && QFileInfo::exists(mFilePath)) {
    fail(Error::posix(EEXIST, mFilePath));
    return;
  }
  if (!QDir().mkpath(QFileInfo(mFilePath).absolutePath())) {
    fail(Error::posix(EACCES, QFileInfo(mFilePath).absolutePath()));
    return;
  }
  startAttempt();
}

void FileDownloadOperation::startAttempt() {
  if (mCancelled || mFinished) return;
  mAttemptError.reset();
  mResponseAccepted = false;
  mResumeSaved = false;
  mDiscardPartialOnFailure = false;
  mCheckingKeptPartial = false;
  mRetryAfterMs = -1;
  mRequestedOffset = -1;
  mAttemptUrl = urlForCurrentAttempt();

  if (!mResumeLoaded && mOptions.keepResumeData) {
    // After a restart (or an earlier failed or cancelled operation) the store knows the partial file.
    mResumeLoaded = true;
    if (const auto stored = ResumeDataCacheManager::getResumeDataForFilePath(mFilePath)) {
      mETag = stored->value(QString::fromLatin1(ResumeDataCacheManager::kETagKey)).toString();
      mLastModified = stored->value(QString::fromLatin1(ResumeDataCacheManager::kLastModifiedKey)).toString();
      mTotalSize = stored->value(QString::fromLatin1(ResumeDataCacheManager::kTotalSizeKey), -1).toLongLong();
    }
  }
  // A weak ETag cannot make a range conditional; the date can.
  const QString validator = (!mETag.isEmpty() && !mETag.startsWith(QLatin1String("W/"))) ? mETag : mLastModified;
  // A queue that keeps nothing to resume from starts every attempt at the first byte, and so does
  // a partial file without a validator (which is not even looked at: its folder is busy with the
  // other transfers' files).
  const QFileInfo partial(mPartialPath);
  const qint64 partialSize = mOptions.keepResumeData && !validator.isEmpty() && partial.isFile() ? partial.size() : 0;

  if (partialSize > 0 && partialSize == mTotalSize && !validator.isEmpty()) {
    // The partial file already holds every byte (the program ended between the last byte and
    // the rename): it is checked and put in place without asking the server again. One that
    // fails its check is thrown away and fetched anew.
    DLOG_INFO("The partial download of {} is complete; checking it", mFilePath);
    mCheckingKeptPartial = true;
    auto self = shared_from_this();
    platform::hb::invokeQueued(this, [self] { self->endAttempt(std::nullopt); });
    return;
  }

  QList<std::pair<QByteArray, QByteArray>> fields;
  if (partialSize > 0 && !validator.isEmpty()) {
    mRequestedOffset = partialSize;
    fields.append({"Range", "bytes=" + QByteArray::number(partialSize) + "-"});
    fields.append({"If-Range", validator.toLatin1()});
  }
  // The destination is chosen before any byte arrives: the partial file, which the transfer
  // thread opens once the answer is taken (emptied for a whole file, appended to for a range)
  // and leaves alone when the answer is refused.
  HttpTransfer::Body body;
  body.path = mPartialPath;
  body.use = [offset = mRequestedOffset, total = mTotalSize](const HttpHead& head) {
    const AnswerUse answer = answerUse(head, offset, total);
    HttpTransfer::BodyRule rule{answer.use, -1};
    if (answer.use == HttpTransfer::BodyUse::Whole) rule.fileSize = head.contentLength;
    if (answer.use == HttpTransfer::BodyUse::Appended)
      rule.fileSize = answer.range->total >= 0 ? answer.range->total : total;
    return rule;
  };
  // Once whole, the body is checked against its MD5 and put in place off this thread; this
  // thread hears how it went (onTransferSettled).
  if (hashesWhileWriting()) body.expectedMd5 = mInfo->md5();
  body.keptBytes = std::max<qint64>(0, mRequestedOffset);
  body.digestQueueLimit = mOptions.digestQueueLimit;
  body.destination = mFilePath;
  body.overwrite = mOverwrite;
  // Every callback runs here, on the networking thread; the transfer thread moves the bytes.
  HttpTransfer::Listener listener;
  listener.responded = [this](const HttpHead& head) { onTransferResponded(head); };
  listener.wrote = [this](quint64 length) { onTransferWrote(length); };
  listener.ended = [this](const std::optional<Error>& error) { onTransferEnded(error); };
  listener.settled = [this](const HttpTransfer::Settlement& settlement) { onTransferSettled(settlement); };
  mTransfer = HttpTransfer::start(mAttemptUrl, std::move(fields), std::move(body), this, std::move(listener));
  // A transfer that only drips is cut as one that stalls is.
  const auto limit = platform::TransferSpeedLimit::ofProgram().forTimeout(mOptions.stallTimeoutMs / 1000.0);
  if (limit.isOn()) {
    mPace = new platform::TransferPace(
        limit, [this, limit] { onTooSlow(limit); }, this);
  }
  mSinceData.start();
  mStallTimer->start(mOptions.stallTimeoutMs);
}

bool FileDownloadOperation::acceptResponse(const HttpHead& head) {
  using Refusal = AnswerUse::Refusal;
  const qint64 retryAfter = retryAfterSeconds(head.field("Retry-After"));
  if (retryAfter >= 0) mRetryAfterMs = int(std::min<qint64>(retryAfter, mOptions.maxRetryAfterSeconds) * 1000);

  // The same rule the transfer thread wrote the body by (or did not).
  const AnswerUse answer = answerUse(head, mRequestedOffset, mTotalSize);
  switch (answer.refusal) {
    case Refusal::OtherRange:
      DLOG_WARN("Discarding partial download of {}: the server answered a different range", mFilePath);
      mDiscardPartialOnFailure = true;
      mAttemptError = urlError(kURLErrorBadServerResponse,
                               QStringLiteral("The server answered a different byte range."), mAttemptUrl);
      return false;
    case Refusal::RangeRefused:
      // The partial file does not fit the file on the server: start over on the next attempt.
      mDiscardPartialOnFailure = true;
      mAttemptError =
          urlError(kURLErrorBadServerResponse, QStringLiteral("The server refused the byte range."), mAttemptUrl);
      return false;
    case Refusal::UnexpectedPartial:
      mAttemptError = urlError(kURLErrorBadServerResponse, QStringLiteral("Unexpected partial answer."), mAttemptUrl);
      return false;
    case Refusal::Status: mAttemptError = httpStatusError(head.status, mAttemptUrl); return false;
    case Refusal::None: break;
  }
  const bool append = answer.use == HttpTransfer::BodyUse::Appended;
  if (append && answer.range->total >= 0) mTotalSize = answer.range->total;

  const QString etag = QString::fromLatin1(head.field("ETag"));
  const QString lastModified = QString::fromLatin1(head.field("Last-Modified"));
  if (!append) {
    // A whole file: its validators and size replace whatever the partial file had.
    mETag = etag;
    mLastModified = lastModified;
    mTotalSize = head.contentLength;
  } else {
    if (!etag.isEmpty()) mETag = etag;
    if (!lastModified.isEmpty()) mLastModified = lastModified;
  }
  if (mTotalSize > 0) mAnnouncedSize = mTotalSize;
  mBytesDownloaded = append ? quint64(mRequestedOffset) : 0;
  mResponseAccepted = true;
  if (auto manager = mManager.lock()) manager->onDownloadProgress(*this, mBytesDownloaded);
  return true;
}

void FileDownloadOperation::onTransferResponded(const HttpHead& head) {
  if (!acceptResponse(head)) endAttempt(mAttemptError);
}

void FileDownloadOperation::onTransferWrote(quint64 length) {
  // The stall timer is not moved for every piece: when it fires, it looks how long the transfer
  // has been quiet.
  mSinceData.start();
  if (mPace) mPace->moved(qint64(length));
  mBytesDownloaded += length;
  mBytesFetched += length;
  // The resume data go first: a program killed as soon as it has been told of the progress
  // still finds them at its next start.
  if (mOptions.keepResumeData && !mResumeSaved && qint64(mBytesDownloaded) >= mOptions.resumeSaveThreshold)
    saveResumeData();
  if (auto manager = mManager.lock()) manager->onDownloadProgress(*this, mBytesDownloaded);
}

void FileDownloadOperation::onTransferEnded(const std::optional<Error>& error) {
  if (error) {
    endAttempt(error);
    return;
  }
  // The body is whole; its settlement comes next. Nothing more is sent or written meanwhile.
  mStallTimer->stop();
  stopPace();
}

void FileDownloadOperation::onTransferSettled(const HttpTransfer::Settlement& settlement) {
  dropTransfer();
  if (mFinished) return;
  if (settlement.placed) {
    // In place (a cancel that came after that has left it so: the download had ended).
    ResumeDataCacheManager::clearCacheForFilePath(mFilePath);
    finish(Outcome::Succeeded);
    return;
  }
  if (mCancelled) return;
  if (!settlement.matched) {
    onVerified(settlement.md5);
    return;
  }
  discardPartial();
  fail(Error::posix(settlement.renameError, mFilePath));
}

void FileDownloadOperation::onTooSlow(const platform::TransferSpeedLimit& limit) {
  if (!mTransfer || mTransfer->bodyWhole()) return;
  DLOG_WARN("Less than {} bytes a second for {} s from {}; cutting the transfer", limit.bytesPerSecond, limit.seconds,
            AkamaiToken::redactedUrlString(mAttemptUrl));
  // The bytes that came stay for the next attempt.
  endAttempt(tooSlowError(limit, mAttemptUrl));
}

void FileDownloadOperation::onStalled() {
  if (!mTransfer || mTransfer->bodyWhole()) return;
  const qint64 quiet = mSinceData.elapsed();
  if (quiet < mOptions.stallTimeoutMs) {
    mStallTimer->start(int(mOptions.stallTimeoutMs - quiet));
    return;
  }
  DLOG_WARN("No data for {} ms from {}; cutting the transfer", mOptions.stallTimeoutMs,
            AkamaiToken::redactedUrlString(mAttemptUrl));
  endAttempt(urlError(kURLErrorTimedOut, urlErrorDescription(kURLErrorTimedOut), mAttemptUrl));
}

void FileDownloadOperation::endAttempt(std::optional<Error> error) {
  mStallTimer->stop();
  dropTransfer();
  if (mCancelled || mFinished) return;
  if (error) {
    handleFailure(*error);
    return;
  }
  // The transfer says it is complete; a body shorter than announced is a lost connection.
  const qint64 size = QFileInfo(mPartialPath).size();
  if (mTotalSize >= 0 && size != mTotalSize) {
    handleFailure(
        urlError(kURLErrorNetworkConnectionLost, urlErrorDescription(kURLErrorNetworkConnectionLost), mAttemptUrl));
    return;
  }
  verify();
}

void FileDownloadOperation::handleFailure(const Error& error) {
  DLOG_WARN("Download attempt {} of {} failed: {}", mAttempts + 1, mFilePath, error);
  if (mDiscardPartialOnFailure || isChecksumError(error)) discardPartial();
  if (retry(error)) return;
  fail(error);
}

bool FileDownloadOperation::retry(const Error& error) {
  const bool checksum = isChecksumError(error);
  if (!checksum && !isTransient(error)) return false;
  const quint64 limit = checksum ? quint64(mFailoverHosts.size()) : mMaxAttempts;
  const quint64 taken = mAttempts++;
  if (taken >= limit || mCancelled) return false;
  if (!checksum && mAnnouncedSize > 0 && mBytesFetched >= kMaximumFetchedFileSizes * quint64(mAnnouncedSize)) {
    DLOG_WARN(
        "Download of {} stopped: {} bytes fetched over {} attempts for a file of {} bytes (at most {} times "
        "its size); it starts over each time",
        mFilePath, mBytesFetched, taken + 1, mAnnouncedSize, kMaximumFetchedFileSizes);
    return false;
  }
  const int delay = mRetryAfterMs >= 0 ? std::max(mRetryAfterMs, mOptions.retryDelayMs) : mOptions.retryDelayMs;
  DLOG_INFO("Retrying download of {} in {} ms (retry {} of {})", mFilePath, delay, taken + 1, limit);
  mRetryTimer->start(delay);
  return true;
}

bool FileDownloadOperation::hashesWhileWriting() const { return mCheckMd5 && !mInfo->md5().isEmpty(); }

void FileDownloadOperation::verify() {
  if (!hashesWhileWriting()) {
    moveIntoPlace();
    return;
  }
  // A partial file kept whole from before (a transfer settles its own body): the answer goes ahead of the other
  // downloads' data waiting on the networking thread: the download ends, and the next one starts, as soon as its digest
  // is known.
  auto self = shared_from_this();
  auto hand = [self](std::optional<QString> actual) {
    platform::hb::invokeUrgent(self.get(), [self, actual] { self->onVerified(actual); });
  };
  const QString path = mPartialPath;
  platform::dispatchGlobal([path, hand] { hand(md5ForFileAtPath(path)); });
}

void FileDownloadOperation::onVerified(const std::optional<QString>& actual) {
  if (mCancelled || mFinished) return;
  const QString expected = mInfo->md5();
  if (actual && actual->compare(expected, Qt::CaseInsensitive) == 0) {
    moveIntoPlace();
    return;
  }
  if (mCheckingKeptPartial) {
    // Bytes kept from before that do not match cost no retry: the file is fetched whole.
    DLOG_WARN("The kept partial download of {} does not match its MD5; fetching it anew", mFilePath);
    discardPartial();
    startAttempt();
    return;
  }
  const Error error = checksumError(expected, actual.value_or(QString()), mFilePath);
  DLOG_WARN("ExpectedMD5: {}", expected);
  DLOG_WARN("ActualMD5: {}", actual.value_or(QStringLiteral("NIL LOCAL MD5")));
  DLOG_WARN("MD5 check failed for file {}", mFilePath);
  handleFailure(error);
}

void FileDownloadOperation::customEvent(QEvent* event) { platform::hb::runUrgent(event); }

void FileDownloadOperation::moveIntoPlace() {
  if (!mOverwrite && QFileInfo::exists(mFilePath)) {
    discardPartial();
    fail(Error::posix(EEXIST, mFilePath));
    return;
  }
  // rename() replaces an existing file in one step: readers see the old file or the new one.
  if (::rename(QFile::encodeName(mPartialPath).constData(), QFile::encodeName(mFilePath).constData()) != 0) {
    const int err = errno;
    discardPartial();
    fail(Error::posix(err, mFilePath));
    return;
  }
  ResumeDataCacheManager::clearCacheForFilePath(mFilePath);
  finish(Outcome::Succeeded);
}

void FileDownloadOperation::fail(const Error& error) {
  mError = error;
  keepResumeData();
  finish(Outcome::Failed);
}

void FileDownloadOperation::cancelOnThread() {
  if (mFinished) return;
  mStallTimer->stop();
  mRetryTimer->stop();
  if (mExecuting) {
    if (mTransfer && !mTransfer->stopUnlessPlaced()) {
      // The file was put in place before the cancel reached its transfer: the download has
      // ended, as the settlement on its way says.
      return;
    }
    dropTransfer();
    keepResumeData();
  }
  finish(Outcome::Cancelled);
}

void FileDownloadOperation::finish(Outcome outcome) {
  if (mFinished) return;
  mOutcome = outcome;
  mExecuting = false;
  mFinished = true;
  if (auto manager = mManager.lock()) manager->onOperationFinished(shared_from_this());
}

void FileDownloadOperation::saveResumeData() {
  if (mETag.isEmpty() && mLastModified.isEmpty()) return;
  ResumeDataCacheManager::storeResumeData(
      {{QString::fromLatin1(ResumeDataCacheManager::kPartialPathKey), mPartialPath},
       {QString::fromLatin1(ResumeDataCacheManager::kUrlKey), mInfo->sourceUrl().toString()},
       {QString::fromLatin1(ResumeDataCacheManager::kETagKey), mETag},
       {QString::fromLatin1(ResumeDataCacheManager::kLastModifiedKey), mLastModified},
       {QString::fromLatin1(ResumeDataCacheManager::kTotalSizeKey), mTotalSize}},
      mFilePath);
  mResumeSaved = true;
}

void FileDownloadOperation::keepResumeData() {
  if (mPartialPath.isEmpty()) return;
  const QFileInfo partial(mPartialPath);
  if (mOptions.keepResumeData && partial.isFile() && partial.size() > 0 &&
      (!mETag.isEmpty() || !mLastModified.isEmpty())) {
    saveResumeData();
  } else {
    discardPartial();
  }
}

void FileDownloadOperation::discardPartial() {
  if (mPartialPath.isEmpty()) return;
  QFile::remove(mPartialPath);
  ResumeDataCacheManager::clearCacheForFilePath(mFilePath);
  mETag.clear();
  mLastModified.clear();
  mTotalSize = -1;
}

void FileDownloadOperation::dropTransfer() {
  stopPace();
  if (!mTransfer) return;
  mTransfer->stop();
  mTransfer.reset();
}

void FileDownloadOperation::stopPace() {
  if (!mPace) return;
  mPace->stop();
  mPace->deleteLater();
  mPace = nullptr;
}
