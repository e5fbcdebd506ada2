#include "core/oauth/Keychain.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <functional>
#include <qt6keychain/keychain.h>

namespace {

QString itemKey(const QString& service, const QString& account) { return service + QChar(0x1F) + account; }

}  // namespace

std::optional<QByteArray> MemoryKeychain::read(const QString& service, const QString& account, Error*) {
  std::lock_guard lock(mMutex);
  const auto it = mItems.constFind(itemKey(service, account));
  if (it == mItems.constEnd()) return std::nullopt;
  return *it;
}

bool MemoryKeychain::write(const QString& service, const QString& account, const QByteArray& data, const QString&,
                           Error*) {
  std::lock_guard lock(mMutex);
  mItems.insert(itemKey(service, account), data);
  return true;
}

bool MemoryKeychain::remove(const QString& service, const QString& account, Error*) {
  std::lock_guard lock(mMutex);
  mItems.remove(itemKey(service, account));
  return true;
}

struct SecretServiceKeychain::Impl {
  platform::DispatchQueue queue{QStringLiteral("Keychain")};
  std::atomic<bool> fallback{false};
  MemoryKeychain memory;

  struct Result {
    bool finished = false;
    QKeychain::Error error = QKeychain::OtherError;
    QString text;
    QByteArray data;
  };

  // Makes the job on the keychain thread (its signals are delivered there) and runs it to its
  // end or for at most 30 seconds.
  Result run(const std::function<QKeychain::Job*()>& makeJob) {
    Result result;
    queue.sync([&] {
      std::unique_ptr<QKeychain::Job> job(makeJob());
      job->setAutoDelete(false);
      job->setInsecureFallback(false);  // never a clear-text file
      QEventLoop loop;
      QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        result.finished = true;
        loop.quit();
      });
      QTimer::singleShot(30000, &loop, &QEventLoop::quit);
      job->start();
      if (!result.finished) loop.exec();
      result.error = job->error();
      result.text = job->errorString();
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job.get())) result.data = read->binaryData();
    });
    return result;
  }

  // True when the answer says the Secret Service cannot be used: the rest of the run then
  // keeps tokens in memory.
  bool switchToMemory(const Result& result) {
    if (result.finished && (result.error == QKeychain::AccessDenied || result.error == QKeychain::AccessDeniedByUser ||
                            result.error == QKeychain::CouldNotDeleteEntry))
      return false;
    if (!fallback.exchange(true)) {
      DLOG_WARN(
          "Keychain: no Secret Service is available ({}); sign-in tokens are kept in memory only until the program "
          "ends",
          result.finished ? result.text : QStringLiteral("no answer"));
    }
    return true;
  }

  // Stores the store's failure where one is asked for.
  static void fail(const Result& result, Error* error) {
    Error::errorWithDomain(QString::fromLatin1(kKeychainErrorDomain), qint64(result.error), result.text)
        .assignTo(error);
  }
};

SecretServiceKeychain::SecretServiceKeychain() : d(std::make_unique<Impl>()) {}
SecretServiceKeychain::~SecretServiceKeychain() = default;

bool SecretServiceKeychain::usesMemoryFallback() const { return d->fallback; }

std::optional<QByteArray> SecretServiceKeychain::read(const QString& service, const QString& account, Error* error) {
  if (d->fallback) return d->memory.read(service, account, error);
  const auto result = d->run([&] {
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    return job;
  });
  if (result.finished && result.error == QKeychain::NoError) return result.data;
  if (result.finished && result.error == QKeychain::EntryNotFound) return std::nullopt;
  if (d->switchToMemory(result)) return d->memory.read(service, account, error);
  Impl::fail(result, error);
  return std::nullopt;
}

bool SecretServiceKeychain::write(const QString& service, const QString& account, const QByteArray& data,
                                  const QString& label, Error* error) {
  if (d->fallback) return d->memory.write(service, account, data, label, error);
  const auto result = d->run([&] {
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(data);
    return job;
  });
  if (result.finished && result.error == QKeychain::NoError) return true;
  if (d->switchToMemory(result)) return d->memory.write(service, account, data, label, error);
  Impl::fail(result, error);
  return false;
}

bool SecretServiceKeychain::remove(const QString& service, const QString& account, Error* error) {
  if (d->fallback) return d->memory.remove(service, account, error);
  const auto result = d->run([&] {
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    return job;
  });
  if (result.finished && (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound)) return true;
  if (d->switchToMemory(result)) return d->memory.remove(service, account, error);
  Impl::fail(result, error);
  return false;
}
