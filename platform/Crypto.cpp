#include "platform/Crypto.h"

#include "platform/CryptoModule.h"
#include "platform/IoBuffer.h"

#include <QFile>
#include <cerrno>
#include <stdexcept>
#include <sys/random.h>

namespace platform {

namespace {
QByteArray oneShot(Digest::Algorithm a, const QByteArray& data) {
  Digest d(a);
  d.update(data);
  return d.finish();
}

int moduleDigest(Digest::Algorithm a) {
  switch (a) {
    case Digest::Algorithm::MD5: return OstrelCryptoMd5;
    case Digest::Algorithm::SHA1: return OstrelCryptoSha1;
    case Digest::Algorithm::SHA256: return OstrelCryptoSha256;
  }
  return OstrelCryptoMd5;
}
}  // namespace

struct Digest::Impl {
  const OstrelCryptoTable* crypto = nullptr;
  void* context = nullptr;
};

Digest::Digest(Algorithm algorithm) : d(std::make_unique<Impl>()) {
  d->crypto = &cryptoModule();
  d->context = d->crypto->digestNew(moduleDigest(algorithm));
  if (!d->context) throw std::runtime_error("digest init failed");
}

Digest::~Digest() { d->crypto->digestFree(d->context); }

void Digest::update(const char* data, qsizetype size) {
  if (size > 0) d->crypto->digestUpdate(d->context, data, size_t(size));
}

QByteArray Digest::finish() {
  unsigned char out[kCryptoMaxDigestSize];
  const int length = d->crypto->digestFinish(d->context, out);
  if (length < 0) throw std::runtime_error("digest init failed");
  return QByteArray(reinterpret_cast<const char*>(out), length);
}

struct Hmac::Impl {
  const OstrelCryptoTable* crypto = nullptr;
  void* context = nullptr;
};

Hmac::Hmac(Algorithm algorithm, const QByteArray& key) : d(std::make_unique<Impl>()) {
  d->crypto = &cryptoModule();
  d->context = d->crypto->hmacNew(algorithm == Algorithm::MD5 ? OstrelCryptoMd5 : OstrelCryptoSha1,
                                  reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()));
  if (!d->context) throw std::runtime_error("hmac init failed");
}

Hmac::~Hmac() { d->crypto->hmacFree(d->context); }

void Hmac::update(const char* data, qsizetype size) {
  if (size > 0) d->crypto->hmacUpdate(d->context, data, size_t(size));
}

QByteArray Hmac::finish() {
  unsigned char out[kCryptoMaxDigestSize];
  const int length = d->crypto->hmacFinish(d->context, out);
  if (length < 0) return {};
  return QByteArray(reinterpret_cast<const char*>(out), length);
}

QByteArray md5(const QByteArray& data) { return oneShot(Digest::Algorithm::MD5, data); }
QByteArray sha1(const QByteArray& data) { return oneShot(Digest::Algorithm::SHA1, data); }
QByteArray sha256(const QByteArray& data) { return oneShot(Digest::Algorithm::SHA256, data); }

QByteArray hmacMd5(const QByteArray& key, const QByteArray& data) {
  Hmac h(Hmac::Algorithm::MD5, key);
  h.update(data);
  return h.finish();
}

QByteArray hmacSha1(const QByteArray& key, const QByteArray& data) {
  Hmac h(Hmac::Algorithm::SHA1, key);
  h.update(data);
  return h.finish();
}

// From the kernel's generator, which OpenSSL's seeds from as well: random bytes (a nonce, a
// temporary file's name) load no crypto library.
QByteArray randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  for (qsizetype done = 0; done < out.size();) {
    const ssize_t n = ::getrandom(out.data() + done, size_t(out.size() - done), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("no random bytes");
    done += n;
  }
  return out;
}

QString toHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  // Every byte is looked at whatever the earlier ones were; the difference is only looked at
  // once, at the end.
  volatile unsigned char difference = 0;
  for (qsizetype i = 0; i < a.size(); ++i) difference = difference | (a.constData()[i] ^ b.constData()[i]);
  return difference == 0;
}

QByteArray md5OfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  Digest d(Digest::Algorithm::MD5);
  constexpr qint64 kPiece = 1 << 20;
  const IoBuffer buffer = makeIoBuffer(size_t(kPiece));
  for (;;) {
    const qint64 n = f.read(buffer.get(), kPiece);
    if (n < 0) return {};
    if (n == 0) break;
    d.update(buffer.get(), n);
  }
  return d.finish();
}

}  // namespace platform
