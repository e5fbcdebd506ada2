#pragma once
// User defaults: one persistent dictionary per domain (a program's identifier), kept as a
// property list in $XDG_CONFIG_HOME/Dodoze/<domain>.plist, plus defaults registered in memory
// at start-up. A value stored in the domain wins over a registered default.
//
// Reads notice changes that another program made to the file; writes are read-modify-write
// under a lock file, so two programs writing one domain do not lose each other's keys.
// A file that cannot be parsed is logged, treated as empty, and kept aside as
// "<domain>.plist.corrupt" before it is first written over.
//
// No caller waits for the disk: a change is in the object's values at once, and one thread of
// the defaults' own writes it to the file (whole or not at all, platform/WholeFile.h) a moment
// later, with every change made meanwhile in the same write. Another program, or another object
// of the domain, sees a change once it is written: synchronize() waits for that, and so do an
// object that goes and the program's end (the application object's, or the process's). A value
// set to what is stored already writes nothing.
//
// A value another program reads from the file when it needs it (the service reads settings of
// the user interface's) is set with Written::kAtOnce: the file holds it when the call returns,
// written into the page cache by the caller, while the write that syncs it to the disk still
// goes on the defaults' own thread, so that no caller (the interface's thread among them) waits
// for the disk.

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <condition_variable>
#include <functional>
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

  // When a change reaches the file: a moment later, or before the call returns (see above).
  enum class Written { kSoon, kAtOnce };
  void setObject(const QVariant& value, const QString& key, Written written = Written::kSoon);
  void setBool(bool value, const QString& key, Written written = Written::kSoon) { setObject(value, key, written); }
  void setInteger(qint64 value, const QString& key, Written written = Written::kSoon) {
    setObject(value, key, written);
  }
  void setString(const QString& value, const QString& key, Written written = Written::kSoon) {
    setObject(value, key, written);
  }
  void removeObjectForKey(const QString& key, Written written = Written::kSoon);

  QVariantMap persistentDomain() const;
  void setPersistentDomain(const QVariantMap& domain);

  // Waits until every change made so far is in the file (a batch's too), or its write has
  // failed (logged; the change goes with the next write).
  void synchronize();
  // The same for every domain of the program.
  static void synchronizeAll();

  // Holds the domain's writes while it lives: the changes made meanwhile go out in one write as
  // it goes (a program's start, whose parts each store a value). synchronize() and the program's
  // end do not wait for it.
  class Batch {
   public:
    explicit Batch(UserDefaults& defaults);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    UserDefaults& mDefaults;
  };

  ~UserDefaults();

 private:
  friend class DefaultsWriter;
  using Change = std::function<void(QVariantMap&)>;
  void reloadIfChanged() const;
  void update(Change change, Written written = Written::kSoon);
  // The file's values (under the lock file): an unreadable file is kept aside and counts as empty.
  QVariantMap readFileLocked();
  // Writes every change not yet written into the file now, unsynced (on the caller's thread).
  void writeVisible();
  // Under mMutex: true when the changes not yet written need a write asked for (none is waiting
  // for the writer); marks it asked for.
  bool needsWriteLocked();
  // Hands the write to the writer, or makes it here once the writer has ended.
  void askForWrite();
  // Writes the changes not yet written (on the writer's thread).
  void writePending();

  QString mDomain;
  QString mPath;
  mutable std::recursive_mutex mMutex;
  QVariantMap mRegistered;
  mutable QVariantMap mValues;  // the file's values with the changes not yet written on top
  mutable qint64 mStamp = -1;   // modification time and size of the file last read
  QList<Change> mPending;       // made since the last write began
  QList<Change> mWriting;       // in the write under way
  quint64 mChanges = 0;         // changes made
  quint64 mWritten = 0;         // changes whose write has ended
  quint64 mWritesAsked = 0;     // writes handed to the writer (or made at once)
  quint64 mWritesEnded = 0;     // of them, ended
  bool mQueued = false;         // a write is waiting for the writer
  int mBatches = 0;             // batches holding the writes
  std::condition_variable_any mWrittenChanged;
};

}  // namespace platform
