#include "core/oauth/Keychain.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <qt6keychain/keychain.h>

namespace {

QString itemKey(const QString& service, const QString& account) { return service + QChar(0x1F) + account; }

}  // namespace

Expected<std::optional<QByteArray>> MemoryKeychain::read(const QString& service, const QString& account) {
  std::lock_guard lock(mMutex);
  const auto it = mItems.constFind(itemKey(service, account));
  if (it == mItems.constEnd()) return std::optional<QByteArray>();
  return std::optional<QByteArray>(*it);
}

OptionalError MemoryKeychain::write(const QString& service, const QString& account, const QByteArray& data, const QString&) {
  std::lock_guard lock(mMutex);
  mItems.insert(itemKey(service, account), data);
  return std::nullopt;
}

OptionalError MemoryKeychain::remove(const QString& service, const QString& account) {
  std::lock_guard lock(mMutex);
  mItems.remove(itemKey(service, account));
  return std::nullopt;
}

struct SecretServiceKeychain::Impl {
  platform::DispatchQueue queue{QStringLiteral("Keychain")};
  std::atomic<bool> fallback{false};
  MemoryKeychain memory;

  // Runs a job to its end on the keychain thread; returns its error and error text.
  QPair<QKeychain::Error, QString> run(QKeychain::Job* job) {
    QPair<QKeychain::Error, QString> result{QKeychain::OtherError, QString()};
    queue.sync([&] {
      job->setAutoDelete(false);
      job->setInsecureFallback(false);  // never a clear-text file
      QEventLoop loop;
      QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
      QTimer::singleShot(30000, &loop, &QEventLoop::quit);
      job->start();
      loop.exec();
      result = {job->error(), job->errorString()};
    });
    return result;
  }

  // True when the error says the Secret Service is not there: the rest of the run then keeps
  // tokens in memory.
  bool switchToMemory(QKeychain::Error error, const QString& text) {
    if (error != QKeychain::NoBackendAvailable && error != QKeychain::NotImplemented &&
        !(error == QKeychain::OtherError &&
          (text.contains(QLatin1String("D-Bus"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("dbus"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("secret"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("not available"), Qt::CaseInsensitive))))
      return false;
    if (!fallback.exchange(true))
      DLOG_WARN("Keychain: no Secret Service is running ({}); sign-in tokens are kept in memory only until the program ends",
                text);
    return true;
  }

  static Error error(QKeychain::Error code, const QString& text) {
    return Error::errorWithDomain(QString::fromLatin1(kKeychainErrorDomain), qint64(code), text);
  }
};

SecretServiceKeychain::SecretServiceKeychain() : d(std::make_unique<Impl>()) {}
SecretServiceKeychain::~SecretServiceKeychain() = default;

bool SecretServiceKeychain::usesMemoryFallback() const { return d->fallback; }

Expected<std::optional<QByteArray>> SecretServiceKeychain::read(const QString& service, const QString& account) {
  if (d->fallback) return d->memory.read(service, account);
  auto* job = new QKeychain::ReadPasswordJob(service);
  job->setKey(account);
  const auto [code, text] = d->run(job);
  const QByteArray data = job->binaryData();
  d->queue.async([job] { delete job; });
  if (code == QKeychain::NoError) return std::optional<QByteArray>(data);
  if (code == QKeychain::EntryNotFound) return std::optional<QByteArray>();
  if (d->switchToMemory(code, text)) return d->memory.read(service, account);
  return Impl::error(code, text);
}

OptionalError SecretServiceKeychain::write(const QString& service, const QString& account, const QByteArray& data,
                                           const QString& label) {
  if (d->fallback) return d->memory.write(service, account, data, label);
  auto* job = new QKeychain::WritePasswordJob(service);
  job->setKey(account);
  job->setBinaryData(data);
  const auto [code, text] = d->run(job);
  d->queue.async([job] { delete job; });
  if (code == QKeychain::NoError) return std::nullopt;
  if (d->switchToMemory(code, text)) return d->memory.write(service, account, data, label);
  return Impl::error(code, text);
}

OptionalError SecretServiceKeychain::remove(const QString& service, const QString& account) {
  if (d->fallback) return d->memory.remove(service, account);
  auto* job = new QKeychain::DeletePasswordJob(service);
  job->setKey(account);
  const auto [code, text] = d->run(job);
  d->queue.async([job] { delete job; });
  if (code == QKeychain::NoError || code == QKeychain::EntryNotFound) return std::nullopt;
  if (d->switchToMemory(code, text)) return d->memory.remove(service, account);
  return Impl::error(code, text);
}
