// Round trip of a small synchronous call (getServiceStatus) over the real socket, against a
// plain Unix-socket echo of the same bytes in the same run; and one-way callbacks per second.
// Goal: the call takes at most three times the echo.

#include "client/IPC/IPCClient.h"
#include "service/pellamService/ipc/IPCServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// The service's own calls, answered at once.
struct IdleService : ipc::ServiceCalls {
  ServiceStatus getServiceStatus() override { return {}; }
};

// The service on a thread of its own.
struct ServiceThread {
  QThread thread;
  IPCServer* server = nullptr;
  std::shared_ptr<ClientProxy> proxy = std::make_shared<ClientProxy>();
  QString path = folder().filePath(QStringLiteral("service"));

  QObject context;

  ServiceThread() {
    context.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &context, [this] {
          IPCServer::Options options;
          options.settings = IPCSettings{};
          options.socketPath = path;
          ipc::ServiceAreas areas;
          areas.service = std::make_shared<IdleService>();
          server = new IPCServer(std::move(areas), proxy, options);
        },
        Qt::BlockingQueuedConnection);
  }
  ~ServiceThread() {
    QMetaObject::invokeMethod(server, [this] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }
};

ServiceThread& service() {
  static ServiceThread s;
  return s;
}

IPCClient& client() {
  static IPCClient* c = [] {
    auto* made = new IPCClient(IPCClient::Options{service().path, {}, IPCSettings{}});
    if (!made->setupConnection()) std::abort();
    return made;
  }();
  return *c;
}

QByteArray callFrame() {
  return IPCFrame{IPCFrameKind::Call, 1, "getServiceStatus", {}}.encode(IPCAuthDelegate(IPCSettings::builtInKey()));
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

void BM_SyncCallRoundTrip(benchmark::State& state) {
  IPCClient& c = client();
  for (auto _ : state) benchmark::DoNotOptimize(c.getServiceStatus());
}
BENCHMARK(BM_SyncCallRoundTrip)->UseRealTime();

// The same bytes over a plain Unix socket to an echo thread and back.
void BM_UnixSocketEcho(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  const QByteArray frame = callFrame();
  std::thread echo([fd = fds[1], size = size_t(frame.size())] {
    QByteArray buffer(qsizetype(size), '\0');
    while (readExactly(fd, buffer.data(), size))
      if (::write(fd, buffer.constData(), size) != ssize_t(size)) break;
  });
  QByteArray back(frame.size(), '\0');
  for (auto _ : state) {
    if (::write(fds[0], frame.constData(), size_t(frame.size())) != frame.size()) break;
    readExactly(fds[0], back.data(), size_t(back.size()));
  }
  ::close(fds[0]);
  echo.join();
  ::close(fds[1]);
}
BENCHMARK(BM_UnixSocketEcho)->UseRealTime();

struct Counter : IPCClientListener {
  std::atomic<int> count{0};
  void deviceConnectionFailed(quint32) override { ++count; }
};

void BM_OneWayCallbacks(benchmark::State& state) {
  IPCClient& c = client();
  auto counter = std::make_shared<Counter>();
  c.registerListener(counter);
  const int batch = 1000;
  for (auto _ : state) {
    counter->count = 0;
    QMetaObject::invokeMethod(service().server, [] {
      for (int i = 0; i < batch; ++i) service().proxy->deviceConnectionFailed(quint32(i));
    });
    while (counter->count < batch) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  }
  state.SetItemsProcessed(state.iterations() * batch);
  c.unregisterListener(counter.get());
}
BENCHMARK(BM_OneWayCallbacks)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
