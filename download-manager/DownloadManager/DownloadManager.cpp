#include "download-manager/DownloadManager/DownloadManager.h"

#include "download-manager/DownloadManager/FileDownloadOperation.h"
#include "platform/Log.h"

namespace {

std::mutex gSharedMutex;
DownloadOptions gSharedOptions;

// Requests share an operation only when they ask for exactly the same thing.
bool sameRequest(const FileDownloadOperation& op, const QString& filePath, const QString& md5, bool overwrite,
                 bool validate) {
  const QString opMd5 = op.fileInfo()->md5();
  return op.filePath() == filePath && !opMd5.isNull() && !md5.isNull() &&
         opMd5.compare(md5, Qt::CaseInsensitive) == 0 && op.overwriteExistingFile() == overwrite &&
         op.checkMd5() == validate;
}

}  // namespace

std::shared_ptr<DownloadManager> DownloadManager::sharedInstance() {
  static const std::shared_ptr<DownloadManager> instance = [] {
    std::lock_guard lock(gSharedMutex);
    return create(gSharedOptions);
  }();
  return instance;
}

void DownloadManager::setSharedOptions(const DownloadOptions& options) {
  std::lock_guard lock(gSharedMutex);
  gSharedOptions = options;
}

std::shared_ptr<DownloadManager> DownloadManager::create(const DownloadOptions& options) {
  return std::shared_ptr<DownloadManager>(new DownloadManager(options));
}

DownloadManager::DownloadManager(const DownloadOptions& options) : mOptions(options) {
  FileDownloadOperation::delegateThread();
}

DownloadManager::~DownloadManager() {
  // Nothing can report to this queue any more; what still runs is stopped.
  for (const auto& op : mOperations) {
    if (!op->isFinished()) op->forceCancel();
  }
}

void DownloadManager::addDownloadEventDelegate(const std::shared_ptr<DownloadManagerDelegate>& delegate) {
  std::lock_guard lock(mDelegatesMutex);
  const WeakRef<DownloadManagerDelegate> ref(delegate);
  if (!mDelegates.contains(ref)) mDelegates.append(ref);
}

void DownloadManager::removeDownloadEventDelegate(const DownloadManagerDelegate* delegate) {
  std::lock_guard lock(mDelegatesMutex);
  mDelegates.removeIf([delegate](const WeakRef<DownloadManagerDelegate>& ref) { return ref.identity() == delegate; });
}

QList<std::shared_ptr<DownloadManagerDelegate>> DownloadManager::listeners() const {
  QList<WeakRef<DownloadManagerDelegate>> copy;
  {
    std::lock_guard lock(mDelegatesMutex);
    copy = mDelegates;
  }
  QList<std::shared_ptr<DownloadManagerDelegate>> alive;
  for (const auto& ref : copy) {
    if (auto listener = ref.value()) alive.append(std::move(listener));
  }
  return alive;
}

QString DownloadManager::addDownload(const FileInfoPtr& info, const QString& baseDirectory,
                                     const QList<QUrl>& failoverHosts, bool overwrite, bool validate) {
  auto op = FileDownloadOperation::create(info, baseDirectory, failoverHosts, overwrite, 5, validate, weak_from_this(),
                                          mOptions);
  QList<std::shared_ptr<FileDownloadOperation>> startable;
  {
    std::lock_guard lock(mQueueMutex);
    if (!op->filePath().isEmpty()) {
      for (const auto& existing : mOperations) {
        if (!sameRequest(*existing, op->filePath(), info->md5(), overwrite, validate)) continue;
        if (existing->isFinished() || existing->isCancelled()) break;
        existing->addInterestedParty();
        return existing->opKey();
      }
    }
    mOperations.append(op);
    startable = takeStartableLocked();
  }
  for (const auto& next : startable) next->start();
  return op->opKey();
}

void DownloadManager::cancelDownloads(const QSet<QString>& opKeys) {
  QList<std::shared_ptr<FileDownloadOperation>> cancelled;
  {
    std::lock_guard lock(mQueueMutex);
    for (const auto& op : mOperations) {
      if (opKeys.contains(op->opKey()) && op->removeInterestedParty()) cancelled.append(op);
    }
  }
  for (const auto& op : cancelled) op->cancel();
}

// Waiting operations start in the order added while fewer than the maximum run; one whose
// destination another running operation is writing waits for it.
QList<std::shared_ptr<FileDownloadOperation>> DownloadManager::takeStartableLocked() {
  QList<std::shared_ptr<FileDownloadOperation>> startable;
  QSet<QString> busyPaths;
  int running = 0;
  for (const auto& op : mOperations) {
    if (op->isQueuedToRun()) {
      ++running;
      busyPaths.insert(op->filePath());
    }
  }
  for (const auto& op : mOperations) {
    if (running >= mOptions.maxConcurrentDownloads) break;
    if (op->isQueuedToRun()) continue;
    if (!op->filePath().isEmpty() && busyPaths.contains(op->filePath())) continue;
    op->setQueuedToRun();
    busyPaths.insert(op->filePath());
    ++running;
    startable.append(op);
  }
  return startable;
}

int DownloadManager::executingCount() const {
  std::lock_guard lock(mQueueMutex);
  int n = 0;
  for (const auto& op : mOperations) n += op->isExecuting() ? 1 : 0;
  return n;
}

int DownloadManager::operationCount() const {
  std::lock_guard lock(mQueueMutex);
  return int(mOperations.size());
}

void DownloadManager::onDownloadProgress(const FileDownloadOperation& operation, quint64 bytesDownloaded) {
  for (const auto& listener : listeners())
    listener->downloadProgress(operation.opKey(), operation.fileInfo(), bytesDownloaded);
}

void DownloadManager::onOperationFinished(const std::shared_ptr<FileDownloadOperation>& operation) {
  QList<std::shared_ptr<FileDownloadOperation>> startable;
  {
    std::lock_guard lock(mQueueMutex);
    mOperations.removeOne(operation);
    startable = takeStartableLocked();
  }
  // The listeners hear of this end before the next downloads start (which, here on the
  // networking thread, they do at once, and may end at once).
  reportEnd(*operation);
  for (const auto& next : startable) next->start();
}

void DownloadManager::reportEnd(const FileDownloadOperation& operation) {
  const auto all = listeners();
  switch (operation.outcome()) {
    case FileDownloadOperation::Outcome::Succeeded:
      for (const auto& l : all) l->downloadEnded(operation.opKey(), operation.fileInfo());
      break;
    case FileDownloadOperation::Outcome::Failed:
      for (const auto& l : all)
        l->download(operation.opKey(), operation.fileInfo(), operation.error().value_or(Error()));
      break;
    case FileDownloadOperation::Outcome::Cancelled:
    case FileDownloadOperation::Outcome::None:
      for (const auto& l : all) l->downloadCancelled(operation.opKey(), operation.fileInfo());
      break;
  }
}
