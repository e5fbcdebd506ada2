#include "WIN/WIN_FolderWatcher.h"

#include "WIN/WIN_Misc.h"

#include <chrono>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace win {

// What a posted delegate call checks: the watcher may be shut down before the call runs.
struct FolderWatcher_t::Shared_t {
  std::recursive_mutex mutex;  // held while the delegate runs
  bool live = true;
};

FolderWatcher_t::FolderWatcher_t(FolderWatcherDelegate_t* delegate, const std::string& path, double latencySeconds)
    : mDelegate(delegate), mPath(path), mLatency(latencySeconds), mShared(std::make_shared<Shared_t>()) {
  mFileDescriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (mFileDescriptor < 0) return;
  mNotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (mNotify < 0 || ::pipe2(mWake, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // The watch follows the folder itself (inode), so a move is seen as IN_MOVE_SELF.
  const std::string self = "/proc/self/fd/" + std::to_string(mFileDescriptor);
  const uint32_t events = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                          IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR;
  if (::inotify_add_watch(mNotify, self.c_str(), events) < 0) return;
  mThread = std::thread([this] { run(); });
}

FolderWatcher_t::~FolderWatcher_t() {
  Shutdown();
  for (int fd : {mFileDescriptor, mNotify, mWake[0], mWake[1]})
    if (fd >= 0) ::close(fd);
}

void FolderWatcher_t::Shutdown() {
  if (mThread.joinable()) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(mWake[1], &byte, 1);
    if (mThread.get_id() == std::this_thread::get_id()) mThread.detach();
    else mThread.join();
  }
  std::lock_guard<std::recursive_mutex> guard(mShared->mutex);
  mShared->live = false;
}

std::string FolderWatcher_t::Path() const {
  std::lock_guard<std::mutex> guard(mPathMutex);
  return mPath;
}

void FolderWatcher_t::SetPath(const std::string& path) {
  std::lock_guard<std::mutex> guard(mPathMutex);
  mPath = path;
}

void FolderWatcher_t::run() {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> due;  // when gathered changes are reported
  char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
  for (;;) {
    int timeout = -1;
    if (due) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()).count();
      timeout = int(left < 0 ? 0 : left);
    }
    pollfd fds[2] = {{mNotify, POLLIN, 0}, {mWake[0], POLLIN, 0}};
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents) return;
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      while (::read(mNotify, buffer, sizeof(buffer)) > 0) {}
      if (!due)
        due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(mLatency));
    }
    if (due && Clock::now() >= *due) {
      due.reset();
      report();
    }
  }
}

void FolderWatcher_t::report() {
  char target[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(mFileDescriptor);
  const ssize_t n = ::readlink(link.c_str(), target, sizeof(target) - 1);
  if (n <= 0) return;
  const std::string now(target, size_t(n));
  const std::shared_ptr<Shared_t> shared = mShared;
  const bool moved = now != Path();
  auto call = [this, shared, moved, now] {
    std::lock_guard<std::recursive_mutex> guard(shared->mutex);
    if (!shared->live || !mDelegate) return;
    if (moved) mDelegate->FolderMoved(*this, now);
    else mDelegate->FolderContentsChanged(*this);
  };
  if (HasMainThreadPoster()) PerformBlockOnMainThread(std::move(call), false);
  else call();
}

}  // namespace win
