#pragma once
// The desktop's Secret Service (org.freedesktop.secrets) spoken directly on the session bus,
// for the generic items the keychain library keeps there: schema "org.qt.keychain", attributes
// server (the keychain service), user (the account) and type ("base64": the data in base64;
// items of type "plaintext" are read as they are), labelled with the service, in the default
// collection. Items the keychain library wrote are read here and the other way round.
// Secrets travel encrypted (dh-ietf1024-sha256-aes128-cbc-pkcs7) unless the Secret Service
// offers no encrypted session. Locked items and collections are unlocked through the Secret
// Service's prompt. Each run of the Secret Service is first asked a search before anything else
// (see greet()). Not thread-safe: one thread makes and uses an object; it runs no event loop of
// its own outside the calls.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDeadlineTimer>
#include <QString>

class SecretServiceClient {
 public:
  enum class Status {
    Ok,
    NotFound,
    // The item or its collection stays locked (the Secret Service refused to unlock it).
    Denied,
    // The user dismissed the Secret Service's prompt.
    DeniedByUser,
    // No answer before the deadline.
    NoAnswer,
    // Any other failure of the bus or the Secret Service.
    Failed,
  };
  struct Outcome {
    Status status = Status::Failed;
    QString text;
    QByteArray data;
  };

  // The name the Secret Service owns on the bus.
  static const QString kServiceName;

  explicit SecretServiceClient(const QDBusConnection& bus);
  ~SecretServiceClient();
  SecretServiceClient(const SecretServiceClient&) = delete;
  SecretServiceClient& operator=(const SecretServiceClient&) = delete;

  // Whether a Secret Service runs on the bus or the bus starts one when asked.
  static bool isOffered(const QDBusConnection& bus);

  // Each call ends by `deadline`.
  Outcome read(const QString& service, const QString& account, QDeadlineTimer deadline);
  Outcome write(const QString& service, const QString& account, const QByteArray& data, QDeadlineTimer deadline);
  // A missing item is no failure.
  Outcome remove(const QString& service, const QString& account, QDeadlineTimer deadline);

  // The algorithm of the open session ("dh-ietf1024-sha256-aes128-cbc-pkcs7" or "plain"),
  // empty before the first call that needed one.
  const QString& transport() const { return mAlgorithm; }

 private:
  struct Call;
  bool greet(const QString& service, const QString& account, Call& call);
  bool openSession(Call& call);
  bool unlock(QList<QDBusObjectPath>* items, Call& call);
  bool search(const QString& service, const QString& account, const QString& type, QList<QDBusObjectPath>* items,
              Call& call);
  bool prompt(const QDBusObjectPath& path, Call& call);

  QDBusConnection mBus;
  // The unique bus name of the Secret Service that has answered on this connection.
  QString mAnsweredBy;
  QDBusObjectPath mSession;
  QString mAlgorithm;
  QByteArray mKey;
};
