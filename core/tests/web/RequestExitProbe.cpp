// A program that leaves the request thread to the end of its application object, as a program
// that never calls webnet::shutdown() does, and makes dispatch queues after the request thread
// started (each new queue registers the application's shutdown anew). Prints whether the request
// thread's access manager was deleted, and on which thread; exit code 0 when the program ended.

#include "core/Shared/Query/NetworkThread.h"
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>
#include <atomic>
#include <cstdio>

int main(int argc, char** argv) {
  std::atomic<bool> deleted{false};
  std::atomic<bool> onItsThread{false};
  {
    QCoreApplication app(argc, argv);
    std::atomic<bool> made{false};
    webnet::async([&] {
      QThread* requests = QThread::currentThread();
      QObject::connect(&webnet::manager(), &QObject::destroyed, [&, requests] {
        onItsThread = QThread::currentThread() == requests;
        deleted = true;
      });
      made = true;
    });
    while (!made) QThread::yieldCurrentThread();
    // Queues made later, one of them still alive at the end.
    { platform::DispatchQueue brief(QStringLiteral("probe.brief")); }
    static platform::DispatchQueue* kept = new platform::DispatchQueue(QStringLiteral("probe.kept"));
    kept->async([] {});
  }
  std::printf("manager deleted: %s, on the request thread: %s\n", deleted ? "yes" : "no", onItsThread ? "yes" : "no");
  return 0;
}
