#pragma once
// Writing a file whole or not at all, the one way the programs replace a file of theirs
// (settings, records, property lists, downloads, files copied from a device).
//
// The bytes go to a new temporary file in the target's folder. Every write, the last flush,
// the sync to the disk and the close are checked, and only when all of them succeeded is the
// temporary file renamed over the target. On any failure the target stays as it was, byte for
// byte, the temporary file is removed, the failure is logged, and the Error says what failed and
// why (POSIX domain, the errno as code: ENOSPC for a full disk).
//
// QSaveFile is not used: on Qt 6.4 its commit() can report success after its buffered write
// failed with ENOSPC at close, and rename an empty file over the old one.
//
//   platform::WholeFile file(path);
//   if (!file.open(error)) return false;
//   while (...) if (!file.write(chunk, error)) return false;
//   return file.commit(error);   // the destructor removes what was not committed
//
// A target that is a symbolic link is written where the link points, and the link stays. The
// new file keeps the mode of the file it replaces; a new one gets 0666 less the umask, or the
// mode asked for.

#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

namespace platform {

class WholeFile {
 public:
  // The steps a write goes through, in order; each can fail.
  enum class Step {
    Create,  // the temporary file (and, when asked, the missing parent folders)
    Write,   // a write of buffered bytes while the file is being written
    Flush,   // the write of the bytes still buffered, at commit
    Sync,    // fsync of the temporary file
    Close,
    Rename,  // the temporary file over the target
  };
  static QString stepName(Step step);

  // How far a commit takes the file: to the disk (synced before the rename, and the folder after),
  // or into the page cache only (renamed into place unsynced: other programs read it at once; for
  // a file written again, synced, a moment later, so that the caller need not wait for the disk).
  enum class Durability { kSynced, kPageCache };

  // `mode` applies to a new file only (-1: 0666 less the umask); a replaced file keeps its own.
  explicit WholeFile(const QString& path, int mode = -1, Durability durability = Durability::kSynced);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  // Makes the temporary file; with `createParents` the target's missing folders first.
  bool open(Error* error = nullptr, bool createParents = true);
  bool write(const char* data, qint64 size, Error* error = nullptr);
  bool write(const QByteArray& data, Error* error = nullptr) { return write(data.constData(), data.size(), error); }
  // Flushes, syncs, closes and renames into place. False, with the target untouched, when any
  // step (or an earlier write) failed.
  bool commit(Error* error = nullptr);
  // The steps of a commit before the rename (flush, sync, close), so that the rename alone is
  // left for commit(): a writer may sync outside a lock that it takes only to rename.
  bool prepare(Error* error = nullptr);
  // Removes the temporary file; the target stays.
  void cancel();

  const QString& path() const { return mPath; }
  bool isOpen() const { return mFd >= 0; }

  // The whole file in one call.
  static bool write(const QString& path, const QByteArray& data, Error* error = nullptr, int mode = -1);
  // The file at `source` copied whole to `destination` (a new file, or over the old one).
  static bool copy(const QString& source, const QString& destination, Error* error = nullptr, int mode = -1);

  // The temporary files a killed program left in the folder (".<name>.XXXXXX.tmp") are removed.
  static void removeStrayTemporaryFiles(const QString& folder);
  // Whether a file name is such a temporary file's.
  static bool isStrayTemporaryName(const QString& name);

  // For tests: asked before each system call of a step with the target's path and the temporary
  // file's (empty before it is made); an errno it returns makes that call fail with it, as a
  // full disk would. Empty to end. The hook replaced has ended its calls when this returns; a
  // hook must not wait for the thread that replaces it.
  using FaultHook = std::function<int(Step step, const QString& path, const QString& temporaryPath)>;
  static void setFaultHookForTesting(FaultHook hook);

 private:
  bool fail(Step step, int err, Error* error);
  bool drain(Step step, const char* data, qint64 size, Error* error);
  void removeTemporary();

  QString mPath;    // the target as given
  QString mTarget;  // where the bytes go: the target, or where its link points
  QString mTemporary;
  int mMode;
  Durability mDurability;
  bool mPrepared = false;
  int mFd = -1;
  QByteArray mBuffer;
  bool mFailed = false;
  Error mError;
};

}  // namespace platform
