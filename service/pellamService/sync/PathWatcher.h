#pragma once
// Watches folders and everything below them for files that appear or change, and hands the
// changed paths to its delegate in batches: the first change starts a batch, and what changes
// within the latency (5 seconds) arrives with it as one list, each path once. Folders made
// later are watched as they appear, with what they already hold; when the kernel's event queue
// overflowed, the whole tree is walked again and every file in it is reported.
//
// Built on inotify with a watch per folder (the kernel has no recursive watch). Events of the
// process itself are not told apart, so a watcher asked to ignore its own activity reports it
// all the same.
//
// Threads: one worker thread reads the events and calls the delegate; the delegate is held
// weakly, and stopping (or destroying) the watcher joins the thread first.

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class PathWatcherDelegate {
 public:
  virtual ~PathWatcherDelegate() = default;
  virtual void pathsDidChange(const QStringList& paths) = 0;
};

class PathWatcher {
 public:
  // Watching from now on.
  PathWatcher(QStringList paths, std::weak_ptr<PathWatcherDelegate> delegate, bool ignoringOwnActivity,
              double latencySeconds = 5.0);
  ~PathWatcher();
  PathWatcher(const PathWatcher&) = delete;
  PathWatcher& operator=(const PathWatcher&) = delete;

  void startWatching();
  void stopWatching();
  bool isWatching() const { return mThread.joinable(); }
  // Passes the paths to the delegate.
  void fsDidChange(const QStringList& paths);

 private:
  // What the worker thread uses; it outlives the watcher when the delegate lets the watcher go
  // from inside its own callback.
  struct Stream;

  const QStringList mPaths;
  const std::weak_ptr<PathWatcherDelegate> mDelegate;
  const double mLatency;
  std::shared_ptr<Stream> mStream;
  std::thread mThread;
};
