#include "platform/Dispatch.h"

#include "platform/HappensBefore.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <pthread.h>

namespace platform {

bool isMainThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void dispatchMain(Block block) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    DLOG_WARN("dispatchMain without an application object; running the block in place");
    block();
    return;
  }
  hb::invokeQueued(app, std::move(block));
}

void dispatchMainSync(const Block& block) {
  auto* app = QCoreApplication::instance();
  if (!app || isMainThread()) {
    block();
    return;
  }
  hb::invokeBlocking(app, block);
}

void dispatchMainAfter(int milliseconds, Block block) {
  dispatchMain([milliseconds, block = std::move(block)]() mutable {
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(block));
  });
}

void dispatchGlobal(Block block) { hb::start(*QThreadPool::globalInstance(), std::move(block)); }

void setCurrentThreadName(const QString& name) {
  const QByteArray n = name.toUtf8().left(15);
  pthread_setname_np(pthread_self(), n.constData());
}

DispatchQueue::DispatchQueue(const QString& label) : mLabel(label), mThread(std::make_unique<QThread>()) {
  mThread->setObjectName(label);
  mContext = new QObject;
  mContext->moveToThread(mThread.get());
  // The thread's last act marks its end for the wait in the destructor.
  QThread* thread = mThread.get();
  QObject::connect(
      thread, &QThread::finished, thread, [thread] { hb::release(thread); }, Qt::DirectConnection);
  mThread->start();
  const QString name = label;
  hb::invokeQueued(mContext, [name] { setCurrentThreadName(name); });
}

DispatchQueue::~DispatchQueue() {
  if (isCurrent()) {
    // Destroyed from one of its own blocks: the thread cannot wait for itself.
    DLOG_ERROR("DispatchQueue {} destroyed on its own thread", mLabel);
    mThread->quit();
    mThread.release()->setParent(nullptr);
    return;
  }
  QThread* thread = mThread.get();
  hb::invokeQueued(mContext, [thread] { thread->quit(); });
  // While the application object goes (its destructor deletes the events still posted to the
  // main thread, and one of them may hold the last owner of a queue), the posted quit above is
  // not delivered: the thread's loop is told to end directly, or the wait would never return.
  if (QCoreApplication::closingDown()) mThread->quit();
  mThread->wait();
  hb::acquire(thread);
  // The thread has ended, so its context object can go from here.
  delete mContext;
}

void DispatchQueue::async(Block block) { hb::invokeQueued(mContext, std::move(block)); }

void DispatchQueue::sync(const Block& block) {
  if (isCurrent()) {
    block();
    return;
  }
  hb::invokeBlocking(mContext, block);
}

void DispatchQueue::after(int milliseconds, Block block) {
  async([this, milliseconds, block = std::move(block)]() mutable {
    QTimer::singleShot(milliseconds, mContext, std::move(block));
  });
}

bool DispatchQueue::isCurrent() const { return QThread::currentThread() == mThread.get(); }
QObject* DispatchQueue::context() const { return mContext; }
QThread* DispatchQueue::thread() const { return mThread.get(); }

}  // namespace platform
