// A program that ends with work pending, for the dispatch tests: the last owner of a dispatch
// queue is a block still posted to the main thread, and the queue's thread is in a block that
// waits for a thread of its own kind of networking, which a shutdown routine of the program ends.
//   dispatch_exit_probe ordered   the networking routine stops the queues first (the block is served)
//   dispatch_exit_probe stuck     it does not: the block waits for a thread that has ended
// Prints "served" when the block got its answer; the exit code is 0 when the program ended.
//   dispatch_exit_probe steps     routines of the exit steps added in the reverse of their order,
//                                 a queue made after them: prints each step as it runs, with
//                                 whether the queue's thread still ran then

#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

bool gOrdered = false;
std::atomic<bool> gTeardownBegun{false};
std::atomic<bool> gNetworkingEnded{false};
QThread* gNetworking = nullptr;
QObject* gNetworkingContext = nullptr;

void stopNetworking() {
  gTeardownBegun = true;
  if (gOrdered) platform::stopDispatchQueues();
  QThread* thread = gNetworking;
  platform::hb::invokeQueued(gNetworkingContext, [thread] { thread->quit(); });
  thread->wait();
  gNetworkingEnded = true;
}

struct Owner {
  platform::DispatchQueue queue{QStringLiteral("probe.queue")};
};

int steps(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  static platform::DispatchQueue* queue = nullptr;
  const auto tell = [](const char* step) {
    std::printf("%s %s\n", step, queue->thread()->isRunning() ? "queue running" : "queue stopped");
  };
  platform::atExit(platform::ExitStep::Networking, [tell] { tell("networking"); });
  platform::atExit(platform::ExitStep::WebRequests, [tell] { tell("requests"); });
  platform::atExit(platform::ExitStep::DeviceThreads, [tell] { tell("devices"); });
  queue = new platform::DispatchQueue(QStringLiteral("probe.steps"));
  queue->async([] {});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "steps") == 0) return steps(argc, argv);
  gOrdered = argc > 1 && std::strcmp(argv[1], "ordered") == 0;
  QCoreApplication app(argc, argv);
  auto owner = std::make_shared<Owner>();
  gNetworking = new QThread;
  gNetworkingContext = new QObject;
  gNetworkingContext->moveToThread(gNetworking);
  gNetworking->start();
  qAddPostRoutine(stopNetworking);  // after the queue was made: it runs first
  owner->queue.async([] {
    const std::atomic<bool>& ready = gOrdered ? gTeardownBegun : gNetworkingEnded;
    while (!ready) QThread::msleep(1);
    platform::hb::invokeBlocking(gNetworkingContext, [] { std::printf("served\n"); });
  });
  platform::dispatchMain([owner] {});
  owner.reset();
  return 0;
}
