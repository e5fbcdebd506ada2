#pragma once
// Files on the computer that device work must not lose: digests read in pieces (never a whole
// file in memory), data forced to the disk before its original goes, and folders opened beneath
// a root without following links out of it.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/Error.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace computer_files {

// Bytes read at a time for digests.
inline constexpr qint64 kDigestChunk = 1 << 20;

// The MD5 (lower-case hex) of what the descriptor reads from its current offset to the end;
// `pulse`, when given, is counted up after each piece read.
std::optional<QString> md5OfDescriptor(int fd, int* err, std::atomic<quint64>* pulse = nullptr);
// The size of a regular file of the computer; none for anything else (a link is not followed).
std::optional<quint64> regularFileSize(const QString& path);
// The MD5 of a regular file of the computer; a link at the last component is refused.
std::optional<QString> md5OfFile(const QString& path, Error* error);
// Forces the file's data (and, with `folderToo`, its folder's entry) to the disk.
bool syncFile(const QString& path, bool folderToo, Error* error);
// Forces a folder's entries to the disk.
bool syncFolder(const QString& folder, Error* error);
// Forces everything written to the file system that holds `folder` to the disk (syncfs).
bool syncFileSystem(const QString& folder, Error* error);
// An error of the POSIX domain for `errno` and a path.
Error posixError(int err, const QString& path);

// The most descriptors all flushers of the process hold open at once: a quarter of the process's
// open-file limit as it is when asked, at least kFewestFlushDescriptors and never more than
// kMostFlushDescriptors, whatever the number of files handed in.
inline constexpr int kFewestFlushDescriptors = 8;
inline constexpr int kMostFlushDescriptors = 256;
int flushDescriptorBudget();

// Forces files and folders to the disk on threads of its own while the caller goes on, each as
// soon as it is handed in. The flushes overlap with the caller's work and with each other: the
// file system commits the flushes that wait at the same time together, where one flush after the
// other would each wait for a commit of its own. The threads start with the first item; when none
// can be started, the items are flushed on the caller's thread as they come. The descriptors of
// the items waiting and under way count against the process's budget (flushDescriptorBudget):
// when it is spent, handing in waits until a flush (of any flusher) has closed its descriptor, so
// a backup or restore of any number of files stays within the open-file limit.
class Flusher {
 public:
  static constexpr int kThreads = 4;

  Flusher() = default;
  // Waits for the flushes under way.
  ~Flusher();
  Flusher(const Flusher&) = delete;
  Flusher& operator=(const Flusher&) = delete;

  // Forces the file or folder open as `fd` (for reading) to the disk (fsync), then closes it;
  // `path` names it in an error.
  void add(UniqueFd fd, const QString& path);
  // The same for the computer's file at `path` (a link at its last component is refused); a file
  // that cannot be opened counts as a failed flush.
  void addFile(const QString& path);
  // The same for the computer's folder at `path`.
  void addFolder(const QString& path);
  // Waits for every flush handed in so far; false with the error of the first one handed in that
  // failed.
  bool finish(Error* error);

 private:
  struct Item {
    UniqueFd fd;
    QString path;
    quint64 order = 0;
    int err = 0;            // the open failed
    bool budgeted = false;  // its descriptor counts against the budget
  };
  void start();
  void serve();
  void flush(Item item);
  // Hands the item to the threads (`reserved`: its room in the budget is taken already), or
  // flushes it here when there are none.
  void queue(Item item, bool reserved = false);
  // Whether the items are flushed on the caller's thread (no thread could be started).
  bool flushesHere();
  // Opens the file or folder for addFile() and addFolder() once the budget has room.
  void addOpened(const QString& path, int flags);

  std::mutex mMutex;
  std::condition_variable mWork;
  std::condition_variable mIdle;
  std::deque<Item> mItems;
  std::vector<std::thread> mThreads;
  quint64 mNext = 0;
  int mBusy = 0;
  bool mStarted = false;
  bool mStopping = false;
  quint64 mFailedAt = 0;  // the order of the first failure, plus one; 0: none
  Error mFailure;
};

}  // namespace computer_files
