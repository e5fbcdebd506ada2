#include "core/oauth/Keychain.h"

#include "core/oauth/SecretServiceClient.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QDBusConnection>
#include <QDBusError>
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

  // The direct route's outcome in the keychain library's terms.
  static Result resultOf(const SecretServiceClient::Outcome& outcome) {
    using Status = SecretServiceClient::Status;
    Result result;
    result.finished = outcome.status != Status::NoAnswer;
    result.text = outcome.text;
    result.data = outcome.data;
    switch (outcome.status) {
      case Status::Ok: result.error = QKeychain::NoError; break;
      case Status::NotFound: result.error = QKeychain::EntryNotFound; break;
      case Status::Denied: result.error = QKeychain::AccessDenied; break;
      case Status::DeniedByUser: result.error = QKeychain::AccessDeniedByUser; break;
      case Status::NoAnswer:
      case Status::Failed: result.error = QKeychain::OtherError; break;
    }
    return result;
  }

  // Where the jobs go, chosen at the first one (on the keychain thread). A Plasma session keeps
  // its secrets in its wallet, which the keychain library reaches; elsewhere the Secret Service
  // is asked directly, and the keychain library is left to find another store where the bus has
  // no Secret Service.
  enum class Route { Undecided, NoBus, Direct, Library };
  Route route = Route::Undecided;
  QString busName;
  QString busError;
  std::unique_ptr<SecretServiceClient> client;

  ~Impl() {
    if (!busName.isEmpty()) QDBusConnection::disconnectFromBus(busName);
  }

  void chooseRoute() {
    if (route != Route::Undecided) return;
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'));
    if (desktops.contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
      route = Route::Library;
      return;
    }
    busName = QStringLiteral("ostrel-keychain-%1").arg(quintptr(this), 0, 16);
    const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName);
    if (!bus.isConnected()) {
      route = Route::NoBus;
      busError = bus.lastError().message();
    } else if (SecretServiceClient::isOffered(bus)) {
      route = Route::Direct;
      client = std::make_unique<SecretServiceClient>(bus);
      return;
    } else {
      route = Route::Library;
    }
    QDBusConnection::disconnectFromBus(busName);
    busName.clear();
  }

  enum class Operation { Read, Write, Remove };

  // Runs one job on the keychain thread, on the chosen route.
  Result perform(Operation operation, const QString& service, const QString& account, const QByteArray& data) {
    Result result;
    bool direct = false;
    queue.sync([&] {
      chooseRoute();
      if (route == Route::NoBus) {
        result.finished = true;
        result.text = busError;
        direct = true;
      } else if (route == Route::Direct) {
        const QDeadlineTimer deadline(30000);
        const SecretServiceClient::Outcome outcome =
            operation == Operation::Read    ? client->read(service, account, deadline)
            : operation == Operation::Write ? client->write(service, account, data, deadline)
                                            : client->remove(service, account, deadline);
        result = resultOf(outcome);
        direct = true;
      }
    });
    if (direct) return result;
    return run([&]() -> QKeychain::Job* {
      switch (operation) {
        case Operation::Read: {
          auto* job = new QKeychain::ReadPasswordJob(service);
          job->setKey(account);
          return job;
        }
        case Operation::Write: {
          auto* job = new QKeychain::WritePasswordJob(service);
          job->setKey(account);
          job->setBinaryData(data);
          return job;
        }
        case Operation::Remove: break;
      }
      auto* job = new QKeychain::DeletePasswordJob(service);
      job->setKey(account);
      return job;
    });
  }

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
  const auto result = d->perform(Impl::Operation::Read, service, account, {});
  if (result.finished && result.error == QKeychain::NoError) return result.data;
  if (result.finished && result.error == QKeychain::EntryNotFound) return std::nullopt;
  if (d->switchToMemory(result)) return d->memory.read(service, account, error);
  Impl::fail(result, error);
  return std::nullopt;
}

bool SecretServiceKeychain::write(const QString& service, const QString& account, const QByteArray& data,
                                  const QString& label, Error* error) {
  if (d->fallback) return d->memory.write(service, account, data, label, error);
  const auto result = d->perform(Impl::Operation::Write, service, account, data);
  if (result.finished && result.error == QKeychain::NoError) return true;
  if (d->switchToMemory(result)) return d->memory.write(service, account, data, label, error);
  Impl::fail(result, error);
  return false;
}

bool SecretServiceKeychain::remove(const QString& service, const QString& account, Error* error) {
  if (d->fallback) return d->memory.remove(service, account, error);
  const auto result = d->perform(Impl::Operation::Remove, service, account, {});
  if (result.finished && (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound)) return true;
  if (d->switchToMemory(result)) return d->memory.remove(service, account, error);
  Impl::fail(result, error);
  return false;
}
