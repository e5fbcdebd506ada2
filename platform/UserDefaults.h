#pragma once
// User defaults: one persistent dictionary per domain (a program's identifier), kept as a
// property list in $XDG_CONFIG_HOME/Dodoze/<domain>.plist, plus defaults registered in memory
// at start-up. A value stored in the domain wins over a registered default.
//
// Reads notice changes that another program made to the file; writes are read-modify-write
// under a lock file, so two programs writing one domain do not lose each other's keys.
// A file that cannot be parsed is logged, treated as empty, and kept aside as
// "<domain>.plist.corrupt" before it is first written over.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>
#include <mutex>

namespace platform {

class UserDefaults {
 public:
  explicit UserDefaults(const QString& domain);
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  // The calling program's own domain; set once with setStandardDomain() at start-up.
  static UserDefaults& standard();
  static void setStandardDomain(const QString& domain);
  static QString standardDomain();
  // Another program's persistent domain (shared instances, one per domain).
  static UserDefaults& forDomain(const QString& domain);

  const QString& domain() const { return mDomain; }
  QString filePath() const { return mPath; }

  void registerDefaults(const QVariantMap& defaults);
  QVariantMap registeredDefaults() const;

  // The stored value, else the registered default, else an invalid QVariant.
  QVariant objectForKey(const QString& key) const;
  bool hasKey(const QString& key) const { return objectForKey(key).isValid(); }
  // True only when the key is stored in the domain (registered defaults do not count).
  bool hasPersistentKey(const QString& key) const;

  QString stringForKey(const QString& key) const;
  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  QVariantMap dictionaryForKey(const QString& key) const;
  QVariantList arrayForKey(const QString& key) const;
  QDateTime dateForKey(const QString& key) const;

  void setObject(const QVariant& value, const QString& key);
  void setBool(bool value, const QString& key) { setObject(value, key); }
  void setInteger(qint64 value, const QString& key) { setObject(value, key); }
  void setString(const QString& value, const QString& key) { setObject(value, key); }
  void removeObjectForKey(const QString& key);

  QVariantMap persistentDomain() const;
  void setPersistentDomain(const QVariantMap& domain);

 private:
  void reloadIfChanged() const;
  void update(const std::function<void(QVariantMap&)>& change);

  QString mDomain;
  QString mPath;
  mutable std::recursive_mutex mMutex;
  QVariantMap mRegistered;
  mutable QVariantMap mValues;
  mutable qint64 mStamp = -1;  // modification time and size of the file last read
  mutable bool mCorrupt = false;
};

}  // namespace platform
