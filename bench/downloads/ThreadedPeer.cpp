#include "bench/downloads/ThreadedPeer.h"

#include "platform/Crypto.h"

#include <QString>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace download_bench {

namespace {

constexpr std::size_t kBufferSize = 256 * 1024;

int connectTo(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(std::uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool sendAll(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += std::size_t(n);
  }
  return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

struct Head {
  int status = 0;
  long long length = -1;
  bool close = false;
};

// The status line and the two headers the peer needs, from the header block (without its end).
Head parseHead(const char* text, std::size_t size) {
  Head head;
  const std::string block(text, size);
  std::size_t at = block.find(' ');
  if (at != std::string::npos) head.status = std::atoi(block.c_str() + at + 1);
  for (std::size_t line = block.find("\r\n"); line != std::string::npos;) {
    const std::size_t begin = line + 2;
    const std::size_t end = block.find("\r\n", begin);
    const std::string field = block.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    const std::size_t colon = field.find(':');
    if (colon != std::string::npos) {
      const std::string name = field.substr(0, colon);
      const char* value = field.c_str() + colon + 1;
      while (*value == ' ') ++value;
      if (::strcasecmp(name.c_str(), "Content-Length") == 0) head.length = std::atoll(value);
      if (::strcasecmp(name.c_str(), "Connection") == 0 && ::strcasecmp(value, "close") == 0) head.close = true;
    }
    line = end;
  }
  return head;
}

// What a caller hears of one file as it comes (the rule form's callbacks), from the thread that
// fetches it.
struct FetchHooks {
  std::function<void()> head;                     // the answer's head has come
  std::function<void(std::size_t length)> piece;  // this many more bytes are in the file
};

// One file on the connection `fd`: false when the answer or the file went wrong; `reusable`
// says whether the connection may carry the next request. With `check`, the MD5 is fed as the
// pieces arrive and compared, or, with `digest`, handed back there (in hexadecimal) instead.
bool fetchOne(int fd, int port, const PeerFile& file, bool check, char* buffer, bool* reusable,
              const FetchHooks* hooks = nullptr, std::string* digest = nullptr) {
  *reusable = false;
  if (!sendAll(fd, "GET " + file.target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nAccept-Encoding: identity\r\n\r\n"))
    return false;
  std::size_t filled = 0;
  std::size_t headEnd = 0;
  while (headEnd == 0) {
    if (filled == kBufferSize) return false;
    const ssize_t n = ::recv(fd, buffer + filled, kBufferSize - filled, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    filled += std::size_t(n);
    const void* found = ::memmem(buffer, filled, "\r\n\r\n", 4);
    if (found) headEnd = std::size_t(static_cast<const char*>(found) - buffer) + 4;
  }
  const Head head = parseHead(buffer, headEnd - 4);
  if (head.status != 200 || head.length < 0) return false;
  if (hooks) hooks->head();
  const int out = ::open(file.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return false;
  std::optional<platform::Digest> md5;
  if (check) md5.emplace(platform::Digest::Algorithm::MD5);
  auto take = [&](const char* data, std::size_t size) {
    if (md5) md5->update(data, qsizetype(size));
    if (!writeAll(out, data, size)) return false;
    if (hooks && size > 0) hooks->piece(size);
    return true;
  };
  unsigned long long left = (unsigned long long)(head.length);
  const std::size_t first = std::min<std::size_t>(filled - headEnd, left);
  bool ok = take(buffer + headEnd, first);
  left -= first;
  while (ok && left > 0) {
    const ssize_t n = ::recv(fd, buffer, std::min<unsigned long long>(kBufferSize, left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    ok = take(buffer, std::size_t(n));
    left -= (unsigned long long)(n);
  }
  ok = ::close(out) == 0 && ok;
  if (ok && md5 && digest) *digest = platform::toHex(md5->finish()).toStdString();
  else if (ok && md5) ok = platform::toHex(md5->finish()).toStdString() == file.md5;
  *reusable = ok && !head.close;
  return ok;
}

// One file on the kept-alive connection `*fd` (opened when there is none, closed when it cannot
// carry the next request); a connection the server closed after its last answer is opened anew,
// once. Whether the file arrived whole (and, with `check`, with its digest).
bool fetchOnConnection(int* fd, int port, const PeerFile& file, bool check, char* buffer,
                       const FetchHooks* hooks = nullptr, std::string* digest = nullptr) {
  bool reusable = false;
  bool fetched = false;
  for (int attempt = 0; attempt < 2 && !fetched; ++attempt) {
    if (*fd < 0) *fd = connectTo(port);
    if (*fd < 0) break;
    fetched = fetchOne(*fd, port, file, check, buffer, &reusable, hooks, digest);
    if (!reusable) {
      ::close(*fd);
      *fd = -1;
    }
  }
  return fetched;
}

}  // namespace

double threadedPeerSeconds(int port, const std::vector<PeerFile>& files, int threads, bool check, bool* ok) {
  std::atomic<std::size_t> next{0};
  std::atomic<int> failures{0};
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::vector<char> buffer(kBufferSize);
      int fd = -1;
      for (std::size_t i = next++; i < files.size(); i = next++) {
        if (!fetchOnConnection(&fd, port, files[i], check, buffer.data())) {
          std::fprintf(stderr, "the threaded peer failed on %s\n", files[i].target.c_str());
          ++failures;
        }
      }
      if (fd >= 0) ::close(fd);
    });
  }
  for (auto& worker : workers) worker.join();
  *ok = failures == 0;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

namespace {

// A thread that runs what is posted to it, one call after the other: the rule form's networking
// thread, and its queue of digests.
class Loop {
 public:
  explicit Loop(int threads = 1) {
    for (int t = 0; t < threads; ++t) mThreads.emplace_back([this] { run(); });
  }
  ~Loop() {
    {
      std::lock_guard lock(mMutex);
      mQuit = true;
    }
    mWake.notify_all();
    for (auto& thread : mThreads) thread.join();
  }
  void post(std::function<void()> call) {
    {
      std::lock_guard lock(mMutex);
      mCalls.push_back(std::move(call));
    }
    mWake.notify_one();
  }

 private:
  void run() {
    pthread_setname_np(pthread_self(), "rule-loop");
    std::unique_lock lock(mMutex);
    for (;;) {
      mWake.wait(lock, [this] { return mQuit || !mCalls.empty(); });
      if (mCalls.empty()) return;
      auto call = std::move(mCalls.front());
      mCalls.pop_front();
      lock.unlock();
      call();
      lock.lock();
    }
  }

  std::mutex mMutex;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mCalls;
  bool mQuit = false;
  std::vector<std::thread> mThreads;
};

}  // namespace

double ruleFormSeconds(int port, const std::vector<PeerFile>& files, RuleCheck check, bool* ok) {
  constexpr std::size_t kSlots = 5;
  cpu_set_t cores;
  const int hashers = ::sched_getaffinity(0, sizeof cores, &cores) == 0 ? std::max(1, CPU_COUNT(&cores)) : 4;
  const auto began = std::chrono::steady_clock::now();

  // The networking thread's state, touched there alone.
  std::size_t next = 0;
  std::size_t ended = 0;
  std::vector<unsigned long long> received(files.size(), 0);
  int failures = 0;
  std::mutex doneMutex;
  std::condition_variable doneWake;
  bool done = false;

  // The transfer threads take the files the networking thread hands them.
  std::mutex jobsMutex;
  std::condition_variable jobsWake;
  std::deque<std::size_t> jobs;
  bool quit = false;

  auto networking = std::make_unique<Loop>();
  auto digests = std::make_unique<Loop>(hashers);
  std::function<void(std::size_t)> start;
  // The slot of file `i` is given up once its outcome is known.
  auto release = [&](std::size_t i, bool fine) {
    if (!fine) {
      std::fprintf(stderr, "the rule form failed on %s\n", files[i].target.c_str());
      ++failures;
    }
    if (++ended == files.size()) {
      std::lock_guard lock(doneMutex);
      done = true;
      doneWake.notify_all();
      return;
    }
    if (next < files.size()) start(next++);
  };
  start = [&](std::size_t i) {
    {
      std::lock_guard lock(jobsMutex);
      jobs.push_back(i);
    }
    jobsWake.notify_one();
  };
  // Every callback of a transfer runs on the networking thread.
  auto finished = [&](std::size_t i, bool fetched, const std::string& digest) {
    if (!fetched || check == RuleCheck::None) {
      release(i, fetched);
    } else if (check == RuleCheck::AsItArrives) {
      release(i, digest == files[i].md5);
    } else {
      // The finished file read back and hashed on another queue; its slot is held meanwhile.
      digests->post([&, i] {
        const bool same =
            platform::toHex(platform::md5OfFile(QString::fromStdString(files[i].path))).toStdString() == files[i].md5;
        networking->post([&, i, same] { release(i, same); });
      });
    }
  };

  std::vector<std::thread> transfers;
  for (std::size_t t = 0; t < kSlots; ++t) {
    transfers.emplace_back([&] {
      pthread_setname_np(pthread_self(), "rule-transfer");
      std::vector<char> buffer(kBufferSize);
      int fd = -1;
      for (;;) {
        std::size_t i = 0;
        {
          std::unique_lock lock(jobsMutex);
          jobsWake.wait(lock, [&] { return quit || !jobs.empty(); });
          if (jobs.empty()) break;
          i = jobs.front();
          jobs.pop_front();
        }
        Loop& loop = *networking;
        FetchHooks hooks{[&loop] { loop.post([] {}); },
                         [&loop, &received, i](std::size_t length) {
                           loop.post([&received, i, length] { received[i] += length; });
                         }};
        std::string digest;
        const bool fetched =
            fetchOnConnection(&fd, port, files[i], check == RuleCheck::AsItArrives, buffer.data(), &hooks, &digest);
        loop.post([&finished, i, fetched, digest] { finished(i, fetched, digest); });
      }
      if (fd >= 0) ::close(fd);
    });
  }
  networking->post([&] {
    while (next < std::min(kSlots, files.size())) start(next++);
  });
  {
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  {
    std::lock_guard lock(jobsMutex);
    quit = true;
  }
  jobsWake.notify_all();
  for (auto& transfer : transfers) transfer.join();
  // The loops end while what their calls use is still there.
  digests.reset();
  networking.reset();
  *ok = failures == 0;
  return seconds;
}

}  // namespace download_bench
