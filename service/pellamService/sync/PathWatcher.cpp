#include "service/pellamService/sync/PathWatcher.h"

#include "platform/Log.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <chrono>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

constexpr uint32_t kFileEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_ATTRIB;

void appendOnce(QStringList& list, const QString& path) {
  if (!list.contains(path)) list.append(path);
}

}  // namespace

struct PathWatcher::Stream {
  QStringList paths;
  std::weak_ptr<PathWatcherDelegate> delegate;
  double latency = 5.0;
  int inotify = -1;
  int wake = -1;
  QHash<int, QString> folders;  // the worker thread's once it runs

  ~Stream() {
    if (inotify >= 0) ::close(inotify);
    if (wake >= 0) ::close(wake);
  }

  // Watches the folder and every folder below it; the files met are added to `found`.
  void watchTree(const QString& folder, QStringList* found) {
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink()) return;
    const int wd =
        ::inotify_add_watch(inotify, QFile::encodeName(folder).constData(), kFileEvents | IN_DONT_FOLLOW | IN_ONLYDIR);
    if (wd < 0) {
      DLOG_WARN("PathWatcher: cannot watch {}: {}", folder, strerror(errno));
      return;
    }
    folders.insert(wd, folder);
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
      const QString path = entries.next();
      const QFileInfo info = entries.fileInfo();
      if (info.isDir() && !info.isSymLink()) {
        watchTree(path, found);
      } else if (found) {
        appendOnce(*found, path);
      }
    }
  }

  void readEvents(QStringList& batch) {
    alignas(struct inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t length = ::read(inotify, buffer, sizeof buffer);
      if (length <= 0) return;
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += ssize_t(sizeof(struct inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          DLOG_WARN("PathWatcher: events were lost; looking at every folder again");
          for (auto it = folders.cbegin(); it != folders.cend(); ++it) ::inotify_rm_watch(inotify, it.key());
          folders.clear();
          for (const QString& path : paths) watchTree(path, &batch);
          continue;
        }
        if (event->mask & IN_IGNORED) {
          folders.remove(event->wd);
          continue;
        }
        const auto folder = folders.constFind(event->wd);
        if (folder == folders.constEnd() || event->len == 0) continue;
        const QString path = *folder + QLatin1Char('/') + QFile::decodeName(event->name);
        if (event->mask & IN_ISDIR) {
          // A folder made (or moved) in: watched from now on, with the files it already holds.
          if (event->mask & (IN_CREATE | IN_MOVED_TO)) watchTree(path, &batch);
          continue;
        }
        appendOnce(batch, path);
      }
    }
  }

  void run() {
    using Clock = std::chrono::steady_clock;
    QStringList batch;
    std::optional<Clock::time_point> deadline;
    for (;;) {
      int timeout = -1;
      if (deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        timeout = int(std::max<qint64>(0, left));
      }
      pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      if (fds[1].revents & POLLIN) return;
      if (ready > 0 && (fds[0].revents & POLLIN)) {
        readEvents(batch);
        if (!batch.isEmpty() && !deadline)
          deadline = Clock::now() + std::chrono::milliseconds(qint64(latency * 1000.0));
      }
      if (deadline && Clock::now() >= *deadline) {
        deadline.reset();
        QStringList delivered;
        delivered.swap(batch);
        if (delivered.isEmpty()) continue;
        if (const auto target = delegate.lock()) target->pathsDidChange(delivered);
      }
    }
  }
};

PathWatcher::PathWatcher(QStringList paths, std::weak_ptr<PathWatcherDelegate> delegate, bool, double latencySeconds)
    : mPaths(std::move(paths)), mDelegate(std::move(delegate)), mLatency(latencySeconds) {
  startWatching();
}

PathWatcher::~PathWatcher() { stopWatching(); }

void PathWatcher::startWatching() {
  if (mThread.joinable()) return;
  auto stream = std::make_shared<Stream>();
  stream->paths = mPaths;
  stream->delegate = mDelegate;
  stream->latency = mLatency;
  stream->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stream->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (stream->inotify < 0 || stream->wake < 0) {
    DLOG_ERROR("PathWatcher: no file-system events: {}", strerror(errno));
    return;
  }
  for (const QString& path : mPaths) stream->watchTree(path, nullptr);
  mStream = stream;
  mThread = std::thread([stream] { stream->run(); });
}

void PathWatcher::stopWatching() {
  if (!mThread.joinable()) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(mStream->wake, &one, sizeof one);
  // The delegate may let go of the watcher from inside its own callback: the thread then ends
  // on its own, keeping what it uses.
  if (mThread.get_id() == std::this_thread::get_id()) {
    mThread.detach();
  } else {
    mThread.join();
  }
  mStream.reset();
}

void PathWatcher::fsDidChange(const QStringList& paths) {
  if (const auto delegate = mDelegate.lock()) delegate->pathsDidChange(paths);
}
