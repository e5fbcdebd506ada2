#include "DeviceLib/DeviceIO/DeviceReads.h"

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace device_reads {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<qint64> gLimitMs{30'000};
std::atomic<int> gPending{0};

std::mutex& hookMutex() {
  static std::mutex mutex;
  return mutex;
}
using Hook = std::function<void(const QString&, const std::function<void()>&)>;
Hook& hook() {
  static Hook value;
  return value;
}

// What the caller and the read's thread share.
struct Read {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool limitPassed = false;  // a test's stand-in for the clock
  bool ok = false;
  Error error;
};

// How often a waiting caller looks at the progress.
constexpr auto kProgressLook = std::chrono::milliseconds(250);
// How long a reader thread without work waits for the next read before it ends.
constexpr auto kIdleEnd = std::chrono::seconds(10);

std::atomic<int> gThreadsStarted{0};

// The threads the reads run on: a read goes to a thread waiting for work, or to a new one when
// none waits, so a read never waits behind another, and a read that blocks in the kernel keeps
// its thread to itself for as long as it blocks. A thread that finds no work for kIdleEnd ends.
// Never destroyed: a thread still blocked in a read at exit must find it there.
class Readers {
 public:
  static Readers& shared() {
    static Readers* readers = new Readers;
    return *readers;
  }

  // Runs `job` on a reader thread, then `announce` once that thread counts as waiting for work
  // (so a caller woken by it finds the thread free for its next read). Throws std::system_error
  // when a new thread is needed and none can be started.
  void post(std::function<void()> job, std::function<void()> announce) {
    Job work{std::move(job), std::move(announce)};
    std::unique_lock lock(m_mutex);
    if (m_idle > 0) {
      --m_idle;
      m_jobs.push_back(std::move(work));
      lock.unlock();
      m_work.notify_one();
      return;
    }
    lock.unlock();
    std::thread([this, work = std::move(work)]() mutable { serve(std::move(work)); }).detach();
    ++gThreadsStarted;
  }

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> announce;
  };

  void serve(Job job) {
    platform::setCurrentThreadName(QStringLiteral("Device read"));
    for (;;) {
      job.run();
      const std::function<void()> announce = std::move(job.announce);
      job = {};
      {
        std::lock_guard lock(m_mutex);
        ++m_idle;
      }
      if (announce) announce();
      std::unique_lock lock(m_mutex);
      if (!m_work.wait_for(lock, kIdleEnd, [this] { return !m_jobs.empty(); })) {
        --m_idle;
        return;
      }
      // The poster counted this thread out of the idle ones when it queued the job.
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_work;
  std::deque<Job> m_jobs;
  int m_idle = 0;  // threads waiting for work, less the jobs queued for them
};

}  // namespace

std::chrono::milliseconds timeLimit() { return std::chrono::milliseconds(gLimitMs.load()); }
void setTimeLimit(std::chrono::milliseconds limit) { gLimitMs = limit.count(); }
int pending() { return gPending.load(); }
int threadsStarted() { return gThreadsStarted.load(); }

void setReadHookForTests(Hook value) {
  std::lock_guard lock(hookMutex());
  hook() = std::move(value);
}

Error timedOut(const QString& devicePath, std::chrono::milliseconds limit) {
  return Error(QString::fromLatin1(kPOSIXErrorDomain), ETIMEDOUT,
               QVariantMap{{QString::fromLatin1(kLocalizedDescriptionKey),
                            QStringLiteral("The device did not answer within %1 seconds while %2 was read.")
                                .arg(double(limit.count()) / 1000.0)
                                .arg(devicePath)},
                           {QString::fromLatin1(kFilePathErrorKey), devicePath}});
}

bool run(const QString& devicePath, std::function<bool(Error*)> read, Error* error,
         std::shared_ptr<const std::atomic<quint64>> progress, const std::function<void(quint64)>& onProgress) {
  auto shared = std::make_shared<Read>();
  Hook before;
  {
    std::lock_guard lock(hookMutex());
    before = hook();
  }
  ++gPending;
  try {
    auto outcome = std::make_shared<std::pair<bool, Error>>(false, Error());
    Readers::shared().post(
        [shared, outcome, read = std::move(read), before = std::move(before), devicePath] {
          if (before)
            before(devicePath, [&shared] {
              {
                std::lock_guard lock(shared->mutex);
                shared->limitPassed = true;
              }
              shared->ended.notify_all();
            });
          outcome->first = read(&outcome->second);
        },
        [shared, outcome] {
          {
            std::lock_guard lock(shared->mutex);
            shared->done = true;
            shared->ok = outcome->first;
            shared->error = outcome->second;
          }
          shared->ended.notify_all();
          --gPending;
        });
  } catch (const std::system_error& e) {
    --gPending;
    DLOG_ERROR("No thread for the read of [{}]: {}", devicePath, e.what());
    Error::posix(EAGAIN, devicePath).assignTo(error);
    return false;
  }

  const std::chrono::milliseconds limit = timeLimit();
  quint64 seen = progress ? progress->load() : 0;
  Clock::time_point deadline = Clock::now() + limit;
  std::unique_lock lock(shared->mutex);
  while (!shared->done) {
    const Clock::time_point look = progress ? std::min(deadline, Clock::now() + kProgressLook) : deadline;
    shared->ended.wait_until(lock, look, [&] { return shared->done || shared->limitPassed; });
    if (shared->done) break;
    if (progress) {
      if (const quint64 now = progress->load(); now != seen) {
        seen = now;
        deadline = Clock::now() + limit;
        if (onProgress) {
          lock.unlock();
          onProgress(now);
          lock.lock();
        }
        continue;
      }
    }
    if (!shared->limitPassed && Clock::now() < deadline) continue;
    DLOG_WARN("The device did not answer within {} ms while [{}] was read; the read is given up", limit.count(),
              devicePath);
    timedOut(devicePath, limit).assignTo(error);
    return false;
  }
  if (!shared->ok) shared->error.assignTo(error);
  return shared->ok;
}

std::optional<QByteArray> readFile(const QString& path, qint64 limit, Error* error) {
  auto bytes = std::make_shared<QByteArray>();
  auto pulse = std::make_shared<std::atomic<quint64>>(0);
  const bool read = run(
      path,
      [path, limit, bytes, pulse](Error* failure) {
        auto content = readBoundedFile(path, limit, failure, pulse.get());
        if (content) *bytes = std::move(*content);
        return content.has_value();
      },
      error, pulse);
  if (!read) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace device_reads
