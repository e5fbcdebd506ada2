#include "platform/UserDefaults.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StandardPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <deque>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

std::mutex gRegistryMutex;
QString gStandardDomain = QStringLiteral("com.dodoze.vastel");

std::map<QString, std::unique_ptr<UserDefaults>>& registry() {
  static std::map<QString, std::unique_ptr<UserDefaults>> r;
  return r;
}

qint64 fileStamp(const QString& path) {
  struct stat st {};
  if (stat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + (qint64(st.st_size) << 40) + 1;
}

// An advisory lock on "<file>.lock" held for one read-modify-write.
class FileLock {
 public:
  explicit FileLock(const QString& path) {
    mFd = ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (mFd >= 0) flock(mFd, LOCK_EX);
  }
  ~FileLock() {
    if (mFd >= 0) {
      flock(mFd, LOCK_UN);
      ::close(mFd);
    }
  }

 private:
  int mFd = -1;
};

}  // namespace

// The one thread that writes the defaults of every domain, in the order their writes were asked
// for. It starts with the first write and ends with the process, after the writes still asked
// for; from then on a write is made by the thread that asks for it.
class DefaultsWriter {
 public:
  static DefaultsWriter& shared() {
    static DefaultsWriter writer;
    return writer;
  }
  ~DefaultsWriter() {
    {
      std::lock_guard lock(mMutex);
      mEnding = true;
    }
    mChanged.notify_all();
    if (mThread.joinable()) mThread.join();
  }

  // False once the writer has ended: the caller writes itself.
  bool schedule(UserDefaults* defaults) {
    {
      std::lock_guard lock(mMutex);
      if (mEnding) return false;
      mQueue.push_back(defaults);
      if (!mThread.joinable()) {
        mThread = std::thread([this] { run(); });
        // The application object's end waits for the writes, before the program's other
        // shutdown routines and its static objects go.
        if (QCoreApplication::instance()) qAddPostRoutine(UserDefaults::synchronizeAll);
      }
    }
    mChanged.notify_all();
    return true;
  }
  // Waits until every write asked for so far has been made.
  void drain() {
    std::unique_lock lock(mMutex);
    if (mThread.joinable() && std::this_thread::get_id() == mThread.get_id()) return;
    mChanged.wait(lock, [this] { return mQueue.empty() && !mWriting; });
  }

 private:
  void run() {
    setCurrentThreadName(QStringLiteral("UserDefaults"));
    std::unique_lock lock(mMutex);
    for (;;) {
      mChanged.wait(lock, [this] { return !mQueue.empty() || mEnding; });
      if (mQueue.empty()) return;
      UserDefaults* next = mQueue.front();
      mQueue.pop_front();
      mWriting = true;
      lock.unlock();
      next->writePending();
      lock.lock();
      mWriting = false;
      mChanged.notify_all();
    }
  }

  std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<UserDefaults*> mQueue;
  bool mWriting = false;
  bool mEnding = false;
  std::thread mThread;
};

UserDefaults::UserDefaults(const QString& domain)
    : mDomain(domain), mPath(configDirectory() + QStringLiteral("/Dodoze/") + domain + QStringLiteral(".plist")) {}

UserDefaults::~UserDefaults() { synchronize(); }

UserDefaults& UserDefaults::standard() { return forDomain(standardDomain()); }

void UserDefaults::setStandardDomain(const QString& domain) {
  std::lock_guard lock(gRegistryMutex);
  gStandardDomain = domain;
}

QString UserDefaults::standardDomain() {
  std::lock_guard lock(gRegistryMutex);
  return gStandardDomain;
}

UserDefaults& UserDefaults::forDomain(const QString& domain) {
  std::lock_guard lock(gRegistryMutex);
  auto& slot = registry()[domain];
  if (!slot) slot = std::make_unique<UserDefaults>(domain);
  return *slot;
}

void UserDefaults::reloadIfChanged() const {
  const qint64 stamp = fileStamp(mPath);
  if (stamp == mStamp) return;
  mStamp = stamp;
  mValues.clear();
  if (stamp != 0) {
    Error error;
    if (auto read = PropertyList::readDictionary(mPath, &error)) mValues = *read;
    else DLOG_ERROR("User defaults {} are unreadable, using defaults: {}", mPath, error.localizedDescription());
  }
  // The changes still to be written stay on top of what another program wrote.
  for (const Change& change : mWriting) change(mValues);
  for (const Change& change : mPending) change(mValues);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
  std::lock_guard lock(mMutex);
  for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) mRegistered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const {
  std::lock_guard lock(mMutex);
  return mRegistered;
}

QVariant UserDefaults::objectForKey(const QString& key) const {
  std::lock_guard lock(mMutex);
  reloadIfChanged();
  auto it = mValues.constFind(key);
  if (it != mValues.constEnd()) return *it;
  return mRegistered.value(key);
}

bool UserDefaults::hasPersistentKey(const QString& key) const {
  std::lock_guard lock(mMutex);
  reloadIfChanged();
  return mValues.contains(key);
}

QString UserDefaults::stringForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QString) return v.toString();
  if (v.canConvert<QString>() && v.typeId() != QMetaType::QVariantMap && v.typeId() != QMetaType::QVariantList) {
    return v.toString();
  }
  return {};
}

bool UserDefaults::boolForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QString) {
    const QString s = v.toString().trimmed().toLower();
    return s == QLatin1String("yes") || s == QLatin1String("true") || s.toLongLong() != 0;
  }
  return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const {
  const QVariant v = objectForKey(key);
  if (v.typeId() == QMetaType::QString) return qint64(v.toString().trimmed().toDouble());
  return v.toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const { return objectForKey(key).toDouble(); }
QVariantMap UserDefaults::dictionaryForKey(const QString& key) const { return objectForKey(key).toMap(); }
QVariantList UserDefaults::arrayForKey(const QString& key) const { return objectForKey(key).toList(); }
QDateTime UserDefaults::dateForKey(const QString& key) const { return objectForKey(key).toDateTime(); }

void UserDefaults::update(Change change, Written written) {
  bool ask = false;
  {
    std::lock_guard lock(mMutex);
    reloadIfChanged();
    // A change that leaves the values as they are (a value stored again) is not written; one
    // asked for at once still makes the file hold what a write is still to store.
    QVariantMap changed = mValues;
    change(changed);
    if (changed != mValues) {
      mValues = std::move(changed);
      mPending.append(std::move(change));
      ++mChanges;
      // A write waiting for the writer takes this change too; a batch writes it as it goes.
      ask = mBatches == 0 && needsWriteLocked();
    }
    if (mPending.isEmpty() && mWriting.isEmpty()) written = Written::kSoon;
  }
  if (written == Written::kAtOnce) writeVisible();
  if (ask) askForWrite();
}

QVariantMap UserDefaults::readFileLocked() {
  if (fileStamp(mPath) == 0) return {};
  Error error;
  if (auto read = PropertyList::readDictionary(mPath, &error)) return *read;
  const QString aside = mPath + QStringLiteral(".corrupt");
  QFile::remove(aside);
  if (QFile::rename(mPath, aside)) DLOG_WARN("Kept the unreadable user defaults as {}", aside);
  return {};
}

void UserDefaults::writeVisible() {
  QDir().mkpath(QFileInfo(mPath).absolutePath());
  FileLock fileLock(mPath);
  QVariantMap values = readFileLocked();
  {
    std::lock_guard lock(mMutex);
    for (const Change& change : mWriting) change(values);
    for (const Change& change : mPending) change(values);
  }
  // Into the page cache: the writer's write of the same changes syncs them to the disk.
  if (Error err; !PropertyList::write(mPath, values, true, &err, WholeFile::Durability::kPageCache))
    DLOG_ERROR("Cannot save user defaults {}: {}", mPath, err.localizedDescription());
}

bool UserDefaults::needsWriteLocked() {
  if (mQueued || mPending.isEmpty()) return false;
  mQueued = true;
  ++mWritesAsked;
  return true;
}

void UserDefaults::askForWrite() {
  if (!DefaultsWriter::shared().schedule(this)) writePending();
}

UserDefaults::Batch::Batch(UserDefaults& defaults) : mDefaults(defaults) {
  std::lock_guard lock(mDefaults.mMutex);
  ++mDefaults.mBatches;
}

UserDefaults::Batch::~Batch() {
  {
    std::lock_guard lock(mDefaults.mMutex);
    if (--mDefaults.mBatches > 0 || !mDefaults.needsWriteLocked()) return;
  }
  mDefaults.askForWrite();
}

void UserDefaults::writePending() {
  QList<Change> changes;
  quint64 changesMade = 0;
  {
    std::lock_guard lock(mMutex);
    mQueued = false;
    changes = std::exchange(mPending, {});
    mWriting = changes;
    changesMade = mChanges;
  }
  // Read and changed under the lock file, so that the keys another program wrote meanwhile stay.
  // The changes made since this write began go too: a write at once may have put them in the file
  // already, which this write must not take back (they go again with the next write). The new
  // file is synced outside the lock and renamed under it once nothing wrote the file in between
  // (else it is read and changed again): a write at once does not wait for this one's sync. The
  // last try holds the lock throughout. Nobody waits for the object's lock meanwhile.
  QVariantMap values;
  qint64 stamp = 0;
  bool written = false;
  QDir().mkpath(QFileInfo(mPath).absolutePath());
  constexpr int kTries = 3;
  for (int tries = 1; tries <= kTries; ++tries) {
    const bool last = tries == kTries;
    auto fileLock = std::make_unique<FileLock>(mPath);
    values = readFileLocked();
    const qint64 read = fileStamp(mPath);
    for (const Change& change : changes) change(values);
    {
      std::lock_guard lock(mMutex);
      for (const Change& change : mPending) change(values);
    }
    if (!last) fileLock.reset();
    Error err;
    const QByteArray data = PropertyList::toData(values, &err);
    WholeFile file(mPath);
    if (data.isEmpty() || !file.open(&err) || !file.write(data, &err) || !file.prepare(&err)) {
      DLOG_ERROR("Cannot save user defaults {}: {}", mPath, err.localizedDescription());
      break;
    }
    if (!fileLock) fileLock = std::make_unique<FileLock>(mPath);
    if (!last && fileStamp(mPath) != read) continue;  // written meanwhile: read it again
    if (!file.commit(&err)) {
      DLOG_ERROR("Cannot save user defaults {}: {}", mPath, err.localizedDescription());
      break;
    }
    written = true;
    stamp = fileStamp(mPath);
    break;
  }
  std::lock_guard lock(mMutex);
  mWriting.clear();
  // What a failed write did not store goes again with the next one.
  if (!written) mPending = changes + mPending;
  mValues = values;
  for (const Change& change : mPending) change(mValues);
  mStamp = stamp;
  mWritten = changesMade;
  ++mWritesEnded;
  mWrittenChanged.notify_all();
}

void UserDefaults::synchronize() {
  std::unique_lock lock(mMutex);
  const quint64 changesMade = mChanges;
  // What a batch holds goes now (the changes of a write that failed wait for the next change).
  if (mBatches > 0 && needsWriteLocked()) {
    lock.unlock();
    askForWrite();
    lock.lock();
  }
  // The write asked for last has ended too: the writer has let go of the object when this
  // returns (the object's end waits here).
  const quint64 lastWrite = mWritesAsked;
  mWrittenChanged.wait(lock, [&] { return mWritten >= changesMade && mWritesEnded >= lastWrite; });
}

void UserDefaults::synchronizeAll() {
  std::vector<UserDefaults*> domains;
  {
    std::lock_guard lock(gRegistryMutex);
    for (const auto& [name, defaults] : registry()) domains.push_back(defaults.get());
  }
  for (UserDefaults* defaults : domains) defaults->synchronize();
  DefaultsWriter::shared().drain();
}

void UserDefaults::setObject(const QVariant& value, const QString& key, Written written) {
  if (!value.isValid()) {
    removeObjectForKey(key, written);
    return;
  }
  update([key, value](QVariantMap& values) { values.insert(key, value); }, written);
}

void UserDefaults::removeObjectForKey(const QString& key, Written written) {
  update([key](QVariantMap& values) { values.remove(key); }, written);
}

QVariantMap UserDefaults::persistentDomain() const {
  std::lock_guard lock(mMutex);
  reloadIfChanged();
  return mValues;
}

void UserDefaults::setPersistentDomain(const QVariantMap& domain) {
  update([domain](QVariantMap& values) { values = domain; });
}

}  // namespace platform
