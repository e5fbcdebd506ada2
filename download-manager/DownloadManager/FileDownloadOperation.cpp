#include "download-manager/DownloadManager/FileDownloadOperation.h"

#include "UtilLib/StringAdditions.h"
#include "core/Shared/Query/NetworkThread.h"
#include "download-manager/DownloadManager/DownloadErrors.h"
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
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <mutex>

using namespace DownloadErrors;

namespace {

constexpr qint64 kChunkSize = 256 * 1024;
// The bytes one download may fetch, in sizes of its file: the file once and as much again thrown
// away. Only transfers that start over reach it: a cut transfer without validators cannot be
// resumed, so each retry fetches the file from its first byte again. Checksum retries, bounded
// by the failover hosts, are not stopped by it.
constexpr quint64 kMaximumFetchedFileSizes = 2;

// The object on the networking thread that queued work is delivered to, and the thread's one
// access manager; both live until DownloadManager::shutdownNetworking().
std::mutex gNetworkingMutex;
QObject* gNetworkingContext = nullptr;            // guarded by gNetworkingMutex
QNetworkAccessManager* gAccessManager = nullptr;  // touched on the networking thread only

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
    // application object is destroyed. Its exit step comes after the dispatch queues', as their
    // blocks may wait for this thread.
    platform::atExit(platform::ExitStep::Networking, [] { FileDownloadOperation::shutdownNetworking(); });
  }
  return gNetworkingContext;
}

// One access manager for every transfer, made on the networking thread.
QNetworkAccessManager* networkAccessManager() {
  if (!gAccessManager) {
    gAccessManager = new QNetworkAccessManager;
    gAccessManager->setAutoDeleteReplies(false);
    gAccessManager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  }
  return gAccessManager;
}

// "bytes a-b/total" of a Content-Range header; total -1 when given as "*".
struct ContentRange {
  qint64 first = -1;
  qint64 last = -1;
  qint64 total = -1;
};

std::optional<ContentRange> parseContentRange(const QByteArray& header) {
  static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
  const auto match = pattern.match(QString::fromLatin1(header));
  if (!match.hasMatch()) return std::nullopt;
  ContentRange range;
  range.first = match.captured(1).toLongLong();
  range.last = match.captured(2).toLongLong();
  range.total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
  if (range.last < range.first) return std::nullopt;
  return range;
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
  // The manager and its open replies end on their own thread, then the thread ends.
  platform::hb::invokeQueued(context, [context, thread] {
    delete gAccessManager;
    gAccessManager = nullptr;
    delete context;
    platform::hb::release(thread);
    thread->quit();
  });
  thread->wait();
  platform::hb::acquire(thread);
  delete thread;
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
  if (mReply) {
    mReply->disconnect(this);
    delete mReply.data();  // stops the request
  }
}

void FileDownloadOperation::start() {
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
  mBuffer.resize(kChunkSize);
  startAttempt();
}

void FileDownloadOperation::startAttempt() {
  if (mCancelled || mFinished) return;
  mAttemptError.reset();
  mResponseAccepted = false;
  mWaitingForDigest = false;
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
  // A queue that keeps nothing to resume from starts every attempt at the first byte.
  const qint64 partialSize =
      mOptions.keepResumeData && QFileInfo(mPartialPath).isFile() ? QFileInfo(mPartialPath).size() : 0;
  // A weak ETag cannot make a range conditional; the date can.
  const QString validator = (!mETag.isEmpty() && !mETag.startsWith(QLatin1String("W/"))) ? mETag : mLastModified;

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

  QNetworkRequest request(mAttemptUrl);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(10);
  request.setTransferTimeout(0);  // the stall timer below decides
  // Bytes as stored: Qt unpacks compressed bodies only when it asked for them itself.
  request.setRawHeader("Accept-Encoding", "identity");
  if (partialSize > 0 && !validator.isEmpty()) {
    mRequestedOffset = partialSize;
    request.setRawHeader("Range", "bytes=" + QByteArray::number(partialSize) + "-");
    request.setRawHeader("If-Range", validator.toLatin1());
  }
  mReply = networkAccessManager()->get(request);
  // A transfer that only drips is cut as one that stalls is.
  platform::watchTransferPace(mReply, mOptions.stallTimeoutMs / 1000.0);
  mReply->setReadBufferSize(mOptions.readBufferSize);
  connect(mReply, &QNetworkReply::readyRead, this, &FileDownloadOperation::onReadyRead);
  connect(mReply, &QNetworkReply::finished, this, &FileDownloadOperation::onReplyFinished);
  mStallTimer->start(mOptions.stallTimeoutMs);
}

bool FileDownloadOperation::acceptResponse() {
  const QVariant statusAttribute = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const int status = statusAttribute.isValid() ? statusAttribute.toInt() : 200;
  const qint64 retryAfter = retryAfterSeconds(mReply->rawHeader("Retry-After"));
  if (retryAfter >= 0) mRetryAfterMs = int(std::min<qint64>(retryAfter, mOptions.maxRetryAfterSeconds) * 1000);

  const bool success = status >= 200 && status <= 299;
  bool append = false;
  if (mRequestedOffset > 0 && status == 206) {
    const auto range = parseContentRange(mReply->rawHeader("Content-Range"));
    const bool sameTotal = range && (range->total < 0 || mTotalSize < 0 || range->total == mTotalSize);
    if (!range || range->first != mRequestedOffset || !sameTotal) {
      DLOG_WARN("Discarding partial download of {}: the server answered a different range", mFilePath);
      mDiscardPartialOnFailure = true;
      mAttemptError = urlError(kURLErrorBadServerResponse,
                               QStringLiteral("The server answered a different byte range."), mAttemptUrl);
      return false;
    }
    append = true;
    if (range->total >= 0) mTotalSize = range->total;
  } else if (mRequestedOffset > 0 && status == 416) {
    // The partial file does not fit the file on the server: start over on the next attempt.
    mDiscardPartialOnFailure = true;
    mAttemptError =
        urlError(kURLErrorBadServerResponse, QStringLiteral("The server refused the byte range."), mAttemptUrl);
    return false;
  } else if (!success || status == 206) {
    mAttemptError =
        status == 206 ? urlError(kURLErrorBadServerResponse, QStringLiteral("Unexpected partial answer."), mAttemptUrl)
                      : httpStatusError(status, mAttemptUrl);
    return false;
  }

  const QString etag = QString::fromLatin1(mReply->rawHeader("ETag"));
  const QString lastModified = QString::fromLatin1(mReply->rawHeader("Last-Modified"));
  if (!append) {
    // A whole file: its validators and size replace whatever the partial file had.
    mETag = etag;
    mLastModified = lastModified;
    const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
    mTotalSize = length.isValid() ? length.toLongLong() : -1;
  } else {
    if (!etag.isEmpty()) mETag = etag;
    if (!lastModified.isEmpty()) mLastModified = lastModified;
  }
  if (mTotalSize > 0) mAnnouncedSize = mTotalSize;
  mFile.setFileName(mPartialPath);
  const QIODevice::OpenMode mode =
      QIODevice::WriteOnly | QIODevice::Unbuffered | (append ? QIODevice::Append : QIODevice::Truncate);
  if (!mFile.open(mode)) {
    mAttemptError = Error::posix(EACCES, mPartialPath);
    return false;
  }
  mBytesDownloaded = append ? quint64(mRequestedOffset) : 0;
  if (hashesWhileWriting()) {
    // The digest follows the partial file from its first byte, kept bytes included.
    mPartialMd5 = std::make_unique<GrowingFileMd5>(mPartialPath, mOptions.digestQueueLimit);
    if (append) mPartialMd5->written(mRequestedOffset);
  }
  mResponseAccepted = true;
  if (auto manager = mManager.lock()) manager->onDownloadProgress(*this, mBytesDownloaded);
  return true;
}

bool FileDownloadOperation::writeAvailable(bool drain) {
  bool wrote = false;
  for (;;) {
    const qint64 available = std::min<qint64>(kChunkSize, mReply->bytesAvailable());
    if (available <= 0) break;
    // While the digest keeps up, its worker reads the bytes back and this thread, which carries
    // every transfer, does no more than without the check. Once the digest is behind, the worker
    // bounds this transfer: the blocks go to it as they are, so it does not read them back.
    const bool handOver = mPartialMd5 && mPartialMd5->behind();
    if (handOver && !drain && !mPartialMd5->hasRoomFor(available)) {
      // The bytes wait in the reply (whose buffer is bounded, so the sender waits too) rather
      // than being read back from the file by the digest later.
      waitForDigest();
      break;
    }
    // A block handed over goes to the digest as it is, so it is read into a buffer of its own.
    QByteArray block;
    char* into = mBuffer.data();
    if (handOver) {
      block = mPartialMd5->block(available);
      into = block.data();
    }
    const qint64 n = mReply->read(into, available);
    if (n <= 0) break;
    if (mFile.write(into, n) != n) {
      mAttemptError = Error::posix(errno ? errno : EIO, mPartialPath);
      return false;
    }
    mBytesDownloaded += quint64(n);
    mBytesFetched += quint64(n);
    if (handOver) {
      block.truncate(n);
      mPartialMd5->append(std::move(block));
    } else if (mPartialMd5) {
      mPartialMd5->written(qint64(mBytesDownloaded));
    }
    wrote = true;
  }
  if (wrote) {
    // The resume data go first: a program killed as soon as it has been told of the progress
    // still finds them at its next start.
    if (mOptions.keepResumeData && !mResumeSaved && mFile.size() >= mOptions.resumeSaveThreshold) saveResumeData();
    if (auto manager = mManager.lock()) manager->onDownloadProgress(*this, mBytesDownloaded);
  }
  return true;
}

void FileDownloadOperation::waitForDigest() {
  if (mWaitingForDigest) return;
  mWaitingForDigest = true;
  const std::weak_ptr<FileDownloadOperation> weak = weak_from_this();
  mPartialMd5->whenRoom([weak] {
    if (const auto self = weak.lock()) platform::hb::invokeQueued(self.get(), [self] { self->onDigestRoom(); });
  });
}

void FileDownloadOperation::onDigestRoom() {
  mWaitingForDigest = false;
  if (!mReply || !mResponseAccepted) return;  // the attempt has ended meanwhile
  mStallTimer->start(mOptions.stallTimeoutMs);
  if (!writeAvailable()) endAttempt(mAttemptError);
}

void FileDownloadOperation::onReadyRead() {
  if (!mReply) return;
  if (!mResponseAccepted && !acceptResponse()) {
    endAttempt(mAttemptError);
    return;
  }
  mStallTimer->start(mOptions.stallTimeoutMs);
  if (!writeAvailable()) endAttempt(mAttemptError);
}

void FileDownloadOperation::onReplyFinished() {
  if (!mReply) return;
  if (const auto slow = platform::transferTooSlow(*mReply)) {
    DLOG_WARN("Less than {} bytes a second for {} s from {}; cutting the transfer", slow->bytesPerSecond, slow->seconds,
              AkamaiToken::redactedUrlString(mAttemptUrl));
    // The bytes that came stay for the next attempt.
    if (mResponseAccepted) writeAvailable(true);
    endAttempt(tooSlowError(*slow, mAttemptUrl));
    return;
  }
  const QNetworkReply::NetworkError code = mReply->error();
  const bool answered = mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
  if (!mResponseAccepted && (answered || code == QNetworkReply::NoError)) {
    if (!acceptResponse()) {
      endAttempt(mAttemptError);
      return;
    }
  }
  if (mResponseAccepted && !writeAvailable(true)) {
    endAttempt(mAttemptError);
    return;
  }
  if (code != QNetworkReply::NoError) {
    endAttempt(networkError(code, mAttemptUrl));
    return;
  }
  endAttempt(std::nullopt);
}

void FileDownloadOperation::onStalled() {
  if (!mReply) return;
  DLOG_WARN("No data for {} ms from {}; cutting the transfer", mOptions.stallTimeoutMs,
            AkamaiToken::redactedUrlString(mAttemptUrl));
  endAttempt(urlError(kURLErrorTimedOut, urlErrorDescription(kURLErrorTimedOut), mAttemptUrl));
}

void FileDownloadOperation::endAttempt(std::optional<Error> error) {
  mStallTimer->stop();
  dropReply();
  closeFile();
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
  // The answer goes ahead of the other downloads' data waiting on the networking thread: the
  // download ends, and the next one starts, as soon as its digest is known.
  auto self = shared_from_this();
  auto hand = [self](std::optional<QString> actual) {
    platform::hb::invokeUrgent(self.get(), [self, actual] { self->onVerified(actual); });
  };
  // The digest was worked out while the file was written: only the last blocks are left.
  if (mPartialMd5) {
    auto md5 = std::move(mPartialMd5);
    md5->finish(QFileInfo(mPartialPath).size(), hand);
    return;
  }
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
    dropReply();
    closeFile();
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
  closeFile();
  mPartialMd5.reset();
  if (mPartialPath.isEmpty()) return;
  QFile::remove(mPartialPath);
  ResumeDataCacheManager::clearCacheForFilePath(mFilePath);
  mETag.clear();
  mLastModified.clear();
  mTotalSize = -1;
}

void FileDownloadOperation::dropReply() {
  if (!mReply) return;
  QNetworkReply* reply = mReply;
  mReply = nullptr;
  reply->disconnect(this);
  webnet::discardReply(reply);
}

void FileDownloadOperation::closeFile() {
  if (mFile.isOpen()) mFile.close();
}
