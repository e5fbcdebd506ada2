#pragma once
// Tells a delegate when the contents of a folder change or the folder is moved. Changes are
// gathered for a latency (1.0 s) after the first one and reported once; the folder's new path
// after a move is read from its open descriptor. The delegate is called through the program's
// main-thread poster when one is installed, else on the watcher's own thread.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace win {

class FolderWatcher_t;

class FolderWatcherDelegate_t {
 public:
  virtual ~FolderWatcherDelegate_t() = default;
  virtual void FolderContentsChanged(FolderWatcher_t& watcher) = 0;
  virtual void FolderMoved(FolderWatcher_t& watcher, const std::string& newPath) = 0;
};

class FolderWatcher_t {
 public:
  // Starts watching at once; a folder that cannot be opened gives no calls. The delegate is not
  // owned and must outlive the watcher (or its Shutdown).
  FolderWatcher_t(FolderWatcherDelegate_t* delegate, const std::string& path, double latencySeconds = 1.0);
  ~FolderWatcher_t();
  FolderWatcher_t(const FolderWatcher_t&) = delete;
  FolderWatcher_t& operator=(const FolderWatcher_t&) = delete;

  // Stops watching; no delegate call starts after it returns.
  void Shutdown();
  std::string Path() const;
  void SetPath(const std::string& path);
  FolderWatcherDelegate_t* Delegate() const { return mDelegate; }
  int FileDescriptor() const { return mFileDescriptor; }

 private:
  struct Shared_t;
  void run();
  void report();

  FolderWatcherDelegate_t* mDelegate;
  mutable std::mutex mPathMutex;
  std::string mPath;
  int mFileDescriptor = -1;
  int mNotify = -1;
  int mWake[2] = {-1, -1};
  double mLatency;
  std::shared_ptr<Shared_t> mShared;
  std::thread mThread;
};

}  // namespace win
