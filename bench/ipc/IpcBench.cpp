// The IPC connection against a plain Unix socket moving the same bytes, in the same run:
//   call     a synchronous getServiceStatus from the client (this thread) to the service (a
//            thread of its own, with its event loop), against an echo: the same call frame
//            written over a socket pair to a thread that reads it whole and writes back the
//            bytes of the reply frame, which this thread reads whole.
//   one-way  1000 callbacks (deviceConnectionFailed) from the service's thread to a listener of
//            the client, against the same 1000 frames written one write each by a thread over a
//            socket pair and read whole by this thread.
// Every round runs each of the four once, in a random order; min/median/max of the rounds are
// printed with the ratio of the medians. Goals: the call at most 1.5x the echo, the one-way
// callbacks at least half the plain socket's rate.
//
//   build/bench/ipc_bench [rounds]      (default 15)

#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"
#include "ipc-coder/IPCCoder.h"
#include "service/pellamService/ipc/IPCServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kCallsPerSample = 2000;
constexpr int kCallbacksPerSample = 1000;

// The service's own calls, answered at once.
struct IdleService : ipc::ServiceCallsStub {
  ServiceStatus getServiceStatus() override { return {}; }
  void cancelAllOperations() override {}
};

// The service on a thread of its own.
struct ServiceThread {
  QTemporaryDir folder;
  QThread thread;
  QObject context;
  IPCServer* server = nullptr;
  std::shared_ptr<ClientProxy> proxy = std::make_shared<ClientProxy>();

  ServiceThread() {
    context.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &context,
        [this] {
          IPCServer::Options options;
          options.settings = IPCSettings{};
          options.socketPath = folder.filePath(QStringLiteral("service"));
          ipc::ServiceAreas areas;
          areas.service = std::make_shared<IdleService>();
          server = new IPCServer(std::move(areas), proxy, options);
        },
        Qt::BlockingQueuedConnection);
  }
  ~ServiceThread() {
    QMetaObject::invokeMethod(
        server, [this] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
};

struct Counter : IPCClientListener {
  std::atomic<int> count{0};
  void deviceConnectionFailed(quint32) override { ++count; }
};

const IPCAuthDelegate& auth() {
  static const IPCAuthDelegate delegate(IPCSettings::builtInKey());
  return delegate;
}

bool readExactly(int fd, char* out, size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(fd, out, size);
    if (n <= 0) return false;
    out += n;
    size -= size_t(n);
  }
  return true;
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Nanoseconds per call of `work`, run `count` times.
double nanosecondsEach(int count, const std::function<void()>& work) {
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < count; ++i) work();
  return double(timer.nsecsElapsed()) / count;
}

struct Sides {
  ServiceThread service;
  IPCClient client{IPCClient::Options{service.folder.filePath(QStringLiteral("service")), {}, IPCSettings{}}};
  std::shared_ptr<Counter> counter = std::make_shared<Counter>();
  QByteArray callFrame = IPCFrame{IPCFrameKind::Call, 1, "getServiceStatus", {}}.encode(auth());
  QByteArray replyFrame;
  QList<QByteArray> callbackFrames;

  Sides() {
    if (!client.setupConnection()) std::abort();
    client.registerListener(counter);
    Coder status;
    status.encodeRecord(ServiceStatus());
    replyFrame = IPCFrame{IPCFrameKind::Reply, 1, "getServiceStatus", status.data()}.encode(auth());
    for (int i = 0; i < kCallbacksPerSample; ++i) {
      Coder unit;
      unit.encodeUInt32(quint32(i));
      callbackFrames.append(
          IPCFrame{IPCFrameKind::OneWay, quint32(i), "deviceConnectionFailed:", unit.data()}.encode(auth()));
    }
  }

  double ipcCall() {
    return nanosecondsEach(kCallsPerSample, [this] { (void)client.getServiceStatus(); });
  }

  double echo() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    std::thread peer([this, fd = fds[1]] {
      QByteArray in(callFrame.size(), '\0');
      while (readExactly(fd, in.data(), size_t(in.size())))
        if (!writeAll(fd, replyFrame.constData(), size_t(replyFrame.size()))) break;
    });
    QByteArray back(replyFrame.size(), '\0');
    const double ns = nanosecondsEach(kCallsPerSample, [&] {
      writeAll(fds[0], callFrame.constData(), size_t(callFrame.size()));
      readExactly(fds[0], back.data(), size_t(back.size()));
    });
    ::shutdown(fds[0], SHUT_RDWR);
    peer.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return ns;
  }

  // Callbacks per second.
  double ipcOneWay() {
    counter->count = 0;
    QElapsedTimer timer;
    timer.start();
    QMetaObject::invokeMethod(&service.context, [this] {
      for (int i = 0; i < kCallbacksPerSample; ++i) service.proxy->deviceConnectionFailed(quint32(i));
    });
    while (counter->count < kCallbacksPerSample) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    return kCallbacksPerSample * 1e9 / double(timer.nsecsElapsed());
  }

  double plainOneWay() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    qsizetype total = 0;
    for (const QByteArray& frame : callbackFrames) total += frame.size();
    QElapsedTimer timer;
    timer.start();
    std::thread sender([this, fd = fds[1]] {
      for (const QByteArray& frame : callbackFrames) writeAll(fd, frame.constData(), size_t(frame.size()));
    });
    QByteArray in(64 * 1024, '\0');
    for (qsizetype got = 0; got < total;) {
      const ssize_t n = ::read(fds[0], in.data(), size_t(in.size()));
      if (n <= 0) break;
      got += n;
    }
    const double rate = kCallbacksPerSample * 1e9 / double(timer.nsecsElapsed());
    sender.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return rate;
  }
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void printRow(const char* name, const char* unit, const std::vector<double>& values) {
  std::printf("%-32s %12.0f %12.0f %12.0f  %s\n", name, *std::min_element(values.begin(), values.end()), median(values),
              *std::max_element(values.begin(), values.end()), unit);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  Sides sides;
  std::vector<double> call, echo, oneWay, plain;
  std::vector<std::function<void()>> runs = {
      [&] { call.push_back(sides.ipcCall()); },
      [&] { echo.push_back(sides.echo()); },
      [&] { oneWay.push_back(sides.ipcOneWay()); },
      [&] { plain.push_back(sides.plainOneWay()); },
  };
  std::mt19937 random{std::random_device{}()};
  // One warm-up round, not counted.
  for (auto& run : runs) run();
  call.clear(), echo.clear(), oneWay.clear(), plain.clear();
  for (int round = 0; round < rounds; ++round) {
    std::shuffle(runs.begin(), runs.end(), random);
    for (auto& run : runs) run();
  }
  std::printf("rounds %d, in random order; %d calls and %d callbacks per sample\n", rounds, kCallsPerSample,
              kCallbacksPerSample);
  std::printf(
      "echo:  the call frame written over a socket pair to a thread that reads it whole and writes back\n"
      "       the reply frame's bytes, read whole here (no event loop, no coding, no digest)\n");
  std::printf(
      "plain: the same callback frames, one write each from a thread over a socket pair, read here\n"
      "       (no event loop, no decoding, no digest check, no listener)\n");
  std::printf("%-32s %12s %12s %12s\n", "", "min", "median", "max");
  printRow("IPC synchronous call", "ns per call", call);
  printRow("plain socket echo", "ns per round trip", echo);
  printRow("IPC one-way callbacks", "per second", oneWay);
  printRow("plain socket, same frames", "per second", plain);
  const double callRatio = median(call) / median(echo);
  const double rateRatio = median(oneWay) / median(plain);
  std::printf("call / echo          %.2f  (goal at most 1.5) %s\n", callRatio, callRatio <= 1.5 ? "met" : "NOT MET");
  std::printf("one-way / plain rate %.2f  (goal at least 0.5) %s\n", rateRatio, rateRatio >= 0.5 ? "met" : "NOT MET");
  return 0;
}
