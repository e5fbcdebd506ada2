#include "platform/UserDefaults.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/StandardPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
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

UserDefaults::UserDefaults(const QString& domain)
    : mDomain(domain), mPath(configDirectory() + QStringLiteral("/Dodoze/") + domain + QStringLiteral(".plist")) {}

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
  mCorrupt = false;
  if (stamp == 0) {
    mValues.clear();
    return;
  }
  Error error;
  auto read = PropertyList::readDictionary(mPath, &error);
  if (!read) {
    DLOG_ERROR("User defaults {} are unreadable, using defaults: {}", mPath, error.localizedDescription());
    mValues.clear();
    mCorrupt = true;
    return;
  }
  mValues = *read;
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

void UserDefaults::update(const std::function<void(QVariantMap&)>& change) {
  std::lock_guard lock(mMutex);
  QDir().mkpath(QFileInfo(mPath).absolutePath());
  FileLock fileLock(mPath);
  mStamp = -1;
  reloadIfChanged();
  if (mCorrupt) {
    const QString aside = mPath + QStringLiteral(".corrupt");
    QFile::remove(aside);
    if (QFile::rename(mPath, aside)) DLOG_WARN("Kept the unreadable user defaults as {}", aside);
    mCorrupt = false;
  }
  change(mValues);
  if (Error err; !PropertyList::write(mPath, mValues, true, &err)) {
    DLOG_ERROR("Cannot save user defaults {}: {}", mPath, err.localizedDescription());
  }
  mStamp = fileStamp(mPath);
}

void UserDefaults::setObject(const QVariant& value, const QString& key) {
  if (!value.isValid()) {
    removeObjectForKey(key);
    return;
  }
  update([&](QVariantMap& values) { values.insert(key, value); });
}

void UserDefaults::removeObjectForKey(const QString& key) {
  update([&](QVariantMap& values) { values.remove(key); });
}

QVariantMap UserDefaults::persistentDomain() const {
  std::lock_guard lock(mMutex);
  reloadIfChanged();
  return mValues;
}

void UserDefaults::setPersistentDomain(const QVariantMap& domain) {
  update([&](QVariantMap& values) { values = domain; });
}

}  // namespace platform
