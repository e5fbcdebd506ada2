#include "core/oauth/SecretServiceClient.h"

#include "platform/Log.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QMessageAuthenticationCode>
#include <QTimer>
#include <gcrypt.h>
#include <mutex>

namespace {

const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kSchema = QStringLiteral("org.qt.keychain");
const QString kDhAlgorithm = QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7");
const QString kPlainAlgorithm = QStringLiteral("plain");

// The second Oakley group (RFC 2409, 1024 bits), generator 2.
constexpr char kPrimeHex[] =
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3CD"
    "3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F"
    "24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
constexpr int kPrimeBytes = 128;
constexpr int kAesBlock = 16;

using Attributes = QMap<QString, QString>;

void initializeCrypto() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Another library of the process may have set it up already; then this only checks the version.
    if (!gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P)) {
      gcry_check_version(GCRYPT_VERSION);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    } else {
      gcry_check_version(nullptr);
    }
  });
}

// An unsigned big-endian number of exactly `size` bytes (zeros in front).
QByteArray numberBytes(gcry_mpi_t number, int size) {
  size_t length = 0;
  gcry_mpi_print(GCRYMPI_FMT_USG, nullptr, 0, &length, number);
  if (length > size_t(size)) return {};
  QByteArray bytes(size, '\0');
  gcry_mpi_print(GCRYMPI_FMT_USG, reinterpret_cast<unsigned char*>(bytes.data()) + (size - int(length)), length,
                 &length, number);
  return bytes;
}

gcry_mpi_t numberFrom(const QByteArray& bytes) {
  gcry_mpi_t number = nullptr;
  if (gcry_mpi_scan(&number, GCRYMPI_FMT_USG, bytes.constData(), size_t(bytes.size()), nullptr) != 0) return nullptr;
  return number;
}

// HKDF with SHA-256, no salt and no info, 16 bytes of output.
QByteArray deriveKey(const QByteArray& shared) {
  const QByteArray pseudoRandom =
      QMessageAuthenticationCode::hash(shared, QByteArray(32, '\0'), QCryptographicHash::Sha256);
  return QMessageAuthenticationCode::hash(QByteArray(1, '\x01'), pseudoRandom, QCryptographicHash::Sha256)
      .left(kAesBlock);
}

void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty()) std::fill(bytes.begin(), bytes.end(), '\0');
  bytes.clear();
}

// A secret as the Secret Service passes it: (session, parameters, value, content type).
struct Secret {
  QDBusObjectPath session;
  QByteArray parameters;
  QByteArray value;
  QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret) {
  argument.beginStructure();
  argument << secret.session << secret.parameters << secret.value << secret.contentType;
  argument.endStructure();
  return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret) {
  argument.beginStructure();
  argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
  argument.endStructure();
  return argument;
}

void registerTypes() {
  static std::once_flag once;
  std::call_once(once, [] {
    qDBusRegisterMetaType<Secret>();
    qDBusRegisterMetaType<Attributes>();
  });
}

// Waits for a prompt's end.
class PromptWaiter : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  bool dismissed = false;
  QDBusVariant result;
  QEventLoop loop;

 public slots:
  void completed(bool wasDismissed, const QDBusVariant& value) {
    done = true;
    dismissed = wasDismissed;
    result = value;
    loop.quit();
  }
};

bool isError(const QDBusMessage& reply, const char* name) {
  return reply.type() == QDBusMessage::ErrorMessage && reply.errorName() == QLatin1String(name);
}

QList<QDBusObjectPath> pathsOf(const QVariant& value) {
  if (value.canConvert<QDBusArgument>()) return qdbus_cast<QList<QDBusObjectPath>>(value.value<QDBusArgument>());
  return value.value<QList<QDBusObjectPath>>();
}

bool isNone(const QDBusObjectPath& path) { return path.path().isEmpty() || path.path() == QLatin1String("/"); }

}  // namespace

const QString SecretServiceClient::kServiceName = QStringLiteral("org.freedesktop.secrets");

struct SecretServiceClient::Call {
  QDeadlineTimer deadline;
  Outcome outcome;
  QDBusVariant promptResult;

  bool fail(Status status, const QString& text) {
    outcome.status = status;
    outcome.text = text;
    return false;
  }
  // A failed reply as the outcome.
  bool fail(const QDBusMessage& reply) {
    if (isError(reply, "org.freedesktop.DBus.Error.NoReply") || isError(reply, "org.freedesktop.DBus.Error.Timeout"))
      return fail(Status::NoAnswer, reply.errorMessage());
    if (isError(reply, "org.freedesktop.Secret.Error.IsLocked")) return fail(Status::Denied, reply.errorMessage());
    return fail(Status::Failed, reply.errorMessage());
  }
  QDBusMessage send(QDBusConnection& bus, const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments) {
    return sendTo(bus, kServiceName, path, interface, method, arguments);
  }
  QDBusMessage sendTo(QDBusConnection& bus, const QString& destination, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments) {
    if (deadline.hasExpired())
      return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
                                       QStringLiteral("no answer in time"));
    QDBusMessage message = QDBusMessage::createMethodCall(destination, path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, int(std::max<qint64>(1, deadline.remainingTime())));
  }
};

SecretServiceClient::SecretServiceClient(const QDBusConnection& bus) : mBus(bus) { registerTypes(); }

SecretServiceClient::~SecretServiceClient() { wipe(mKey); }

bool SecretServiceClient::isOffered(const QDBusConnection& bus) {
  if (!bus.isConnected() || !bus.interface()) return false;
  if (bus.interface()->isServiceRegistered(kServiceName)) return true;
  return bus.interface()->activatableServiceNames().value().contains(kServiceName);
}

// gnome-keyring takes a caller in (by its bus name) when the caller's first message comes, but
// may handle that message before it has: a search then answers that SearchItems is not
// implemented, and a session opened then is kept for no caller (gnome-keyring 42 may even end
// on it). Once it has answered a call it knows the caller. So the first call to each run of the
// Secret Service (each unique name that owns its name) is a search, harmless then, asked once
// more after that answer. A new run has none of the old run's sessions.
bool SecretServiceClient::greet(const QString& service, const QString& account, Call& call) {
  const QDBusMessage owner =
      call.sendTo(mBus, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"), {kServiceName});
  // No owner yet: the bus starts the Secret Service for the search.
  const QString running = owner.type() == QDBusMessage::ReplyMessage && !owner.arguments().isEmpty()
                              ? owner.arguments().first().toString()
                              : QString();
  if (!running.isEmpty() && running == mAnsweredBy) return true;
  if (!mAnsweredBy.isEmpty()) {
    mSession = QDBusObjectPath();
    wipe(mKey);
  }
  mAnsweredBy.clear();
  const Attributes attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), account}};
  for (int attempt = 1;; ++attempt) {
    const QDBusMessage reply = call.send(mBus, kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                                         {QVariant::fromValue(attributes)});
    if (reply.type() == QDBusMessage::ReplyMessage) {
      mAnsweredBy = reply.service();
      return true;
    }
    if (attempt > 1 || !isError(reply, "org.freedesktop.DBus.Error.UnknownMethod")) return call.fail(reply);
    DLOG_INFO(
        "Keychain: the Secret Service answered the first search before it had taken this program in ({}); "
        "asking once more",
        reply.errorMessage());
  }
}

bool SecretServiceClient::openSession(Call& call) {
  if (!isNone(mSession)) return true;
  initializeCrypto();
  gcry_mpi_t prime = nullptr;
  gcry_mpi_scan(&prime, GCRYMPI_FMT_HEX, kPrimeHex, 0, nullptr);
  gcry_mpi_t generator = gcry_mpi_set_ui(nullptr, 2);
  QByteArray privateBytes(kPrimeBytes, '\0');
  gcry_randomize(privateBytes.data(), size_t(privateBytes.size()), GCRY_STRONG_RANDOM);
  gcry_mpi_t own = numberFrom(privateBytes);
  wipe(privateBytes);
  gcry_mpi_mod(own, own, prime);
  gcry_mpi_t ownPublic = gcry_mpi_new(0);
  gcry_mpi_powm(ownPublic, generator, own, prime);
  const QByteArray publicBytes = numberBytes(ownPublic, kPrimeBytes);
  const auto release = [&](gcry_mpi_t peer) {
    gcry_mpi_release(peer);
    gcry_mpi_release(ownPublic);
    gcry_mpi_release(own);
    gcry_mpi_release(generator);
    gcry_mpi_release(prime);
  };

  QDBusMessage reply = call.send(mBus, kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                                 {kDhAlgorithm, QVariant::fromValue(QDBusVariant(publicBytes))});
  if (isError(reply, "org.freedesktop.DBus.Error.NotSupported")) {
    // A Secret Service without encrypted sessions: the bus is the only way to it.
    release(nullptr);
    reply = call.send(mBus, kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                      {kPlainAlgorithm, QVariant::fromValue(QDBusVariant(QString()))});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return call.fail(reply);
    mSession = reply.arguments().at(1).value<QDBusObjectPath>();
    mAlgorithm = kPlainAlgorithm;
    mKey.clear();
    return true;
  }
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
    release(nullptr);
    return call.fail(reply);
  }
  const QByteArray peerBytes = reply.arguments().at(0).value<QDBusVariant>().variant().toByteArray();
  gcry_mpi_t peer = numberFrom(peerBytes);
  gcry_mpi_t top = gcry_mpi_new(0);
  gcry_mpi_sub_ui(top, prime, 1);
  const bool valid = peer && gcry_mpi_cmp_ui(peer, 1) > 0 && gcry_mpi_cmp(peer, top) < 0;
  gcry_mpi_release(top);
  if (!valid) {
    release(peer);
    return call.fail(Status::Failed, QStringLiteral("the Secret Service sent no usable public key"));
  }
  gcry_mpi_t shared = gcry_mpi_new(0);
  gcry_mpi_powm(shared, peer, own, prime);
  QByteArray sharedBytes = numberBytes(shared, kPrimeBytes);
  gcry_mpi_release(shared);
  release(peer);
  mKey = deriveKey(sharedBytes);
  wipe(sharedBytes);
  mSession = reply.arguments().at(1).value<QDBusObjectPath>();
  mAlgorithm = kDhAlgorithm;
  return true;
}

namespace {

// AES-128-CBC over `data` in place (whole blocks).
bool runCipher(const QByteArray& key, const QByteArray& iv, QByteArray* data, bool encrypt) {
  gcry_cipher_hd_t cipher = nullptr;
  bool ok = gcry_cipher_open(&cipher, GCRY_CIPHER_AES128, GCRY_CIPHER_MODE_CBC, 0) == 0 &&
            gcry_cipher_setkey(cipher, key.constData(), size_t(key.size())) == 0 &&
            gcry_cipher_setiv(cipher, iv.constData(), size_t(iv.size())) == 0;
  if (ok && encrypt) ok = gcry_cipher_encrypt(cipher, data->data(), size_t(data->size()), nullptr, 0) == 0;
  else if (ok) ok = gcry_cipher_decrypt(cipher, data->data(), size_t(data->size()), nullptr, 0) == 0;
  gcry_cipher_close(cipher);
  return ok;
}

// The secret of `plain` for the session (`key` empty for a plain session).
bool encryptFor(const QDBusObjectPath& session, const QByteArray& key, const QByteArray& plain, Secret* secret) {
  secret->session = session;
  secret->contentType = QStringLiteral("text/plain");
  if (key.isEmpty()) {
    secret->value = plain;
    return true;
  }
  secret->parameters = QByteArray(kAesBlock, '\0');
  gcry_create_nonce(secret->parameters.data(), kAesBlock);
  const int padding = kAesBlock - plain.size() % kAesBlock;
  secret->value = plain + QByteArray(padding, char(padding));
  const bool ok = runCipher(key, secret->parameters, &secret->value, true);
  if (!ok) wipe(secret->value);
  return ok;
}

bool decryptWith(const QByteArray& key, const Secret& secret, QByteArray* plain) {
  if (key.isEmpty()) {
    *plain = secret.value;
    return true;
  }
  if (secret.parameters.size() != kAesBlock || secret.value.isEmpty() || secret.value.size() % kAesBlock != 0)
    return false;
  QByteArray value = secret.value;
  bool ok = runCipher(key, secret.parameters, &value, false);
  const int padding = ok ? int(uchar(value.back())) : 0;
  ok = ok && padding >= 1 && padding <= kAesBlock;
  for (int i = 1; ok && i <= padding; ++i) ok = int(uchar(value.at(value.size() - i))) == padding;
  if (ok) *plain = value.left(value.size() - padding);
  wipe(value);
  return ok;
}

}  // namespace

bool SecretServiceClient::prompt(const QDBusObjectPath& path, Call& call) {
  PromptWaiter waiter;
  mBus.connect(kServiceName, path.path(), kPromptInterface, QStringLiteral("Completed"), &waiter,
               SLOT(completed(bool, QDBusVariant)));
  const QDBusMessage reply = call.send(mBus, path.path(), kPromptInterface, QStringLiteral("Prompt"), {QString()});
  if (reply.type() != QDBusMessage::ReplyMessage) {
    mBus.disconnect(kServiceName, path.path(), kPromptInterface, QStringLiteral("Completed"), &waiter,
                    SLOT(completed(bool, QDBusVariant)));
    return call.fail(reply);
  }
  if (!waiter.done) {
    QTimer::singleShot(std::max<qint64>(1, call.deadline.remainingTime()), &waiter.loop, &QEventLoop::quit);
    waiter.loop.exec();
  }
  mBus.disconnect(kServiceName, path.path(), kPromptInterface, QStringLiteral("Completed"), &waiter,
                  SLOT(completed(bool, QDBusVariant)));
  if (!waiter.done) return call.fail(Status::NoAnswer, QStringLiteral("the Secret Service's prompt got no answer"));
  if (waiter.dismissed) return call.fail(Status::DeniedByUser, QStringLiteral("the prompt was dismissed"));
  call.promptResult = waiter.result;
  return true;
}

bool SecretServiceClient::unlock(QList<QDBusObjectPath>* items, Call& call) {
  const QDBusMessage reply =
      call.send(mBus, kServicePath, kServiceInterface, QStringLiteral("Unlock"), {QVariant::fromValue(*items)});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return call.fail(reply);
  const auto promptPath = reply.arguments().at(1).value<QDBusObjectPath>();
  if (isNone(promptPath)) {
    const QList<QDBusObjectPath> unlocked = pathsOf(reply.arguments().at(0));
    if (unlocked.isEmpty()) return call.fail(Status::Denied, QStringLiteral("the item stays locked"));
    *items = unlocked;
    return true;
  }
  return prompt(promptPath, call);
}

bool SecretServiceClient::search(const QString& service, const QString& account, const QString& type,
                                 QList<QDBusObjectPath>* items, Call& call) {
  const Attributes attributes{
      {QStringLiteral("server"), service}, {QStringLiteral("user"), account}, {QStringLiteral("type"), type}};
  const QDBusMessage reply = call.send(mBus, kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                                       {QVariant::fromValue(attributes)});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) return call.fail(reply);
  *items = pathsOf(reply.arguments().at(0));
  if (!items->isEmpty()) return true;
  *items = pathsOf(reply.arguments().at(1));
  return items->isEmpty() || unlock(items, call);
}

SecretServiceClient::Outcome SecretServiceClient::read(const QString& service, const QString& account,
                                                       QDeadlineTimer deadline) {
  Call call{deadline, {}, {}};
  if (!greet(service, account, call)) return call.outcome;
  for (const QString& type : {QStringLiteral("base64"), QStringLiteral("plaintext")}) {
    QList<QDBusObjectPath> items;
    if (!search(service, account, type, &items, call)) return call.outcome;
    if (items.isEmpty()) continue;
    if (!openSession(call)) return call.outcome;
    const QDBusMessage reply = call.send(mBus, items.first().path(), kItemInterface, QStringLiteral("GetSecret"),
                                         {QVariant::fromValue(mSession)});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
      if (isError(reply, "org.freedesktop.Secret.Error.NoSession")) mSession = QDBusObjectPath();
      call.fail(reply);
      return call.outcome;
    }
    const auto secret = qdbus_cast<Secret>(reply.arguments().at(0).value<QDBusArgument>());
    QByteArray plain;
    if (!decryptWith(mKey, secret, &plain)) {
      call.fail(Status::Failed, QStringLiteral("the Secret Service's answer could not be decrypted"));
      return call.outcome;
    }
    call.outcome.status = Status::Ok;
    call.outcome.data = type == QLatin1String("base64") ? QByteArray::fromBase64(plain) : plain;
    wipe(plain);
    return call.outcome;
  }
  call.outcome.status = Status::NotFound;
  call.outcome.text = QStringLiteral("Entry not found");
  return call.outcome;
}

SecretServiceClient::Outcome SecretServiceClient::write(const QString& service, const QString& account,
                                                        const QByteArray& data, QDeadlineTimer deadline) {
  Call call{deadline, {}, {}};
  if (!greet(service, account, call) || !openSession(call)) return call.outcome;
  Secret secret;
  QByteArray encoded = data.toBase64();
  const bool encrypted = encryptFor(mSession, mKey, encoded, &secret);
  wipe(encoded);
  if (!encrypted) {
    call.fail(Status::Failed, QStringLiteral("the secret could not be encrypted"));
    return call.outcome;
  }
  const Attributes attributes{{QStringLiteral("server"), service},
                              {QStringLiteral("user"), account},
                              {QStringLiteral("type"), QStringLiteral("base64")},
                              {QStringLiteral("xdg:schema"), kSchema}};
  const QVariantMap properties{
      {QStringLiteral("org.freedesktop.Secret.Item.Label"), service},
      {QStringLiteral("org.freedesktop.Secret.Item.Type"), kSchema},
      {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
  QString collection = kDefaultCollection;
  const auto create = [&] {
    return call.send(mBus, collection, kCollectionInterface, QStringLiteral("CreateItem"),
                     {properties, QVariant::fromValue(secret), true});
  };
  QDBusMessage reply = create();
  if (isError(reply, "org.freedesktop.Secret.Error.IsLocked")) {
    QList<QDBusObjectPath> locked{QDBusObjectPath(collection)};
    if (!unlock(&locked, call)) return call.outcome;
    reply = create();
  } else if (isError(reply, "org.freedesktop.Secret.Error.NoSuchObject") ||
             isError(reply, "org.freedesktop.DBus.Error.UnknownObject") ||
             isError(reply, "org.freedesktop.DBus.Error.UnknownMethod")) {
    // No default collection yet: the Secret Service makes one (and asks the user for its password).
    const QVariantMap collectionProperties{
        {QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Default keyring")}};
    const QDBusMessage made = call.send(mBus, kServicePath, kServiceInterface, QStringLiteral("CreateCollection"),
                                        {collectionProperties, QStringLiteral("default")});
    if (made.type() != QDBusMessage::ReplyMessage || made.arguments().size() < 2) {
      call.fail(made);
      return call.outcome;
    }
    collection = made.arguments().at(0).value<QDBusObjectPath>().path();
    const auto promptPath = made.arguments().at(1).value<QDBusObjectPath>();
    if (!isNone(promptPath)) {
      if (!prompt(promptPath, call)) return call.outcome;
      collection = call.promptResult.variant().value<QDBusObjectPath>().path();
    }
    if (collection.isEmpty() || collection == QLatin1String("/")) {
      call.fail(Status::Failed, QStringLiteral("no collection to keep the item in"));
      return call.outcome;
    }
    reply = create();
  }
  wipe(secret.value);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
    if (isError(reply, "org.freedesktop.Secret.Error.NoSession")) mSession = QDBusObjectPath();
    call.fail(reply);
    return call.outcome;
  }
  const auto promptPath = reply.arguments().at(1).value<QDBusObjectPath>();
  if (!isNone(promptPath) && !prompt(promptPath, call)) return call.outcome;
  call.outcome.status = Status::Ok;
  return call.outcome;
}

SecretServiceClient::Outcome SecretServiceClient::remove(const QString& service, const QString& account,
                                                         QDeadlineTimer deadline) {
  Call call{deadline, {}, {}};
  if (!greet(service, account, call)) return call.outcome;
  for (const QString& type : {QStringLiteral("base64"), QStringLiteral("plaintext")}) {
    QList<QDBusObjectPath> items;
    if (!search(service, account, type, &items, call)) return call.outcome;
    for (const QDBusObjectPath& item : items) {
      const QDBusMessage reply = call.send(mBus, item.path(), kItemInterface, QStringLiteral("Delete"), {});
      if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        call.fail(reply);
        return call.outcome;
      }
      const auto promptPath = reply.arguments().at(0).value<QDBusObjectPath>();
      if (!isNone(promptPath) && !prompt(promptPath, call)) return call.outcome;
    }
  }
  call.outcome.status = Status::Ok;
  return call.outcome;
}

#include "SecretServiceClient.moc"
