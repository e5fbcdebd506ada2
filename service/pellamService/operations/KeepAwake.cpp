#include "service/pellamService/operations/KeepAwake.h"

#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QUuid>

namespace {

constexpr int kInhibitTimeoutMs = 5000;

class LogindSleepLock : public SleepLock {
 public:
  explicit LogindSleepLock(QDBusUnixFileDescriptor fd) : mFd(std::move(fd)) {}
  // QDBusUnixFileDescriptor closes its descriptor, which ends the inhibitor lock.

 private:
  QDBusUnixFileDescriptor mFd;
};

}  // namespace

LogindSleepInhibitor::LogindSleepInhibitor() : mConnectionName() {}

LogindSleepInhibitor::LogindSleepInhibitor(const QString& busAddress)
    : mConnectionName(QStringLiteral("ostrel-inhibitor-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  QDBusConnection::connectToBus(busAddress, mConnectionName);
}

LogindSleepInhibitor::~LogindSleepInhibitor() {
  if (!mConnectionName.isEmpty()) QDBusConnection::disconnectFromBus(mConnectionName);
}

std::unique_ptr<SleepLock> LogindSleepInhibitor::acquire(const QString& who, const QString& why) {
  std::lock_guard lock(mMutex);
  if (mUnavailable) return nullptr;
  QDBusConnection bus = mConnectionName.isEmpty() ? QDBusConnection::systemBus() : QDBusConnection(mConnectionName);
  if (!bus.isConnected()) {
    mUnavailable = true;
    DLOG_WARN("No system bus ({}); the computer may sleep while operations run", bus.lastError().message());
    return nullptr;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
  call << QStringLiteral("idle:sleep") << who << why << QStringLiteral("block");
  const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kInhibitTimeoutMs);
  if (!reply.isValid()) {
    const QDBusError::ErrorType type = reply.error().type();
    if (type == QDBusError::ServiceUnknown || type == QDBusError::Disconnected) {
      mUnavailable = true;
      DLOG_WARN("logind is not available ({}); the computer may sleep while operations run", reply.error().message());
    } else {
      DLOG_WARN("logind refused the sleep inhibitor: {}", reply.error().message());
    }
    return nullptr;
  }
  if (!reply.value().isValid()) return nullptr;
  return std::make_unique<LogindSleepLock>(reply.value());
}
