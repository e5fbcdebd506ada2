#include "platform/Dispatch.h"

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
  QMetaObject::invokeMethod(app, std::move(block), Qt::QueuedConnection);
}

void dispatchMainSync(const Block& block) {
  auto* app = QCoreApplication::instance();
  if (!app || isMainThread()) {
    block();
    return;
  }
  QMetaObject::invokeMethod(app, block, Qt::BlockingQueuedConnection);
}

void dispatchMainAfter(int milliseconds, Block block) {
  dispatchMain([milliseconds, block = std::move(block)]() mutable {
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), std::move(block));
  });
}

void dispatchGlobal(Block block) { QThreadPool::globalInstance()->start(std::move(block)); }

void setCurrentThreadName(const QString& name) {
  const QByteArray n = name.toUtf8().left(15);
  pthread_setname_np(pthread_self(), n.constData());
}

DispatchQueue::DispatchQueue(const QString& label) : mLabel(label), mThread(std::make_unique<QThread>()) {
  mThread->setObjectName(label);
  mContext = new QObject;
  mContext->moveToThread(mThread.get());
  mThread->start();
  const QString name = label;
  QMetaObject::invokeMethod(mContext, [name] { setCurrentThreadName(name); }, Qt::QueuedConnection);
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
  QMetaObject::invokeMethod(mContext, [thread] { thread->quit(); }, Qt::QueuedConnection);
  mThread->wait();
  // The thread has ended, so its context object can go from here.
  delete mContext;
}

void DispatchQueue::async(Block block) { QMetaObject::invokeMethod(mContext, std::move(block), Qt::QueuedConnection); }

void DispatchQueue::sync(const Block& block) {
  if (isCurrent()) {
    block();
    return;
  }
  QMetaObject::invokeMethod(mContext, block, Qt::BlockingQueuedConnection);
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
