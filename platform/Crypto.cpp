#include "platform/Crypto.h"

#include <QFile>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace platform {

namespace {
// Each digest's implementation, looked up once: a digest started from EVP_md5() and the like
// looks its implementation up again at every start, which costs more than hashing a short text.
const EVP_MD* fetched(const char* name, const EVP_MD* legacy) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md ? md : legacy;
}

const EVP_MD* mdFor(Digest::Algorithm a) {
  switch (a) {
    case Digest::Algorithm::MD5: {
      static const EVP_MD* const md = fetched("MD5", EVP_md5());
      return md;
    }
    case Digest::Algorithm::SHA1: {
      static const EVP_MD* const md = fetched("SHA1", EVP_sha1());
      return md;
    }
    case Digest::Algorithm::SHA256: {
      static const EVP_MD* const md = fetched("SHA256", EVP_sha256());
      return md;
    }
  }
  return EVP_md5();
}

QByteArray oneShot(Digest::Algorithm a, const QByteArray& data) {
  Digest d(a);
  d.update(data);
  return d.finish();
}
}  // namespace

struct Digest::Impl {
  EVP_MD_CTX* ctx = nullptr;
  const EVP_MD* md = nullptr;
};

Digest::Digest(Algorithm algorithm) : d(std::make_unique<Impl>()) {
  d->ctx = EVP_MD_CTX_new();
  d->md = mdFor(algorithm);
  if (!d->ctx || EVP_DigestInit_ex(d->ctx, d->md, nullptr) != 1) throw std::runtime_error("digest init failed");
}

Digest::~Digest() { EVP_MD_CTX_free(d->ctx); }

void Digest::update(const char* data, qsizetype size) {
  if (size > 0) EVP_DigestUpdate(d->ctx, data, size_t(size));
}

QByteArray Digest::finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(d->ctx, out, &len);
  if (EVP_DigestInit_ex(d->ctx, d->md, nullptr) != 1) throw std::runtime_error("digest init failed");
  return QByteArray(reinterpret_cast<const char*>(out), int(len));
}

struct Hmac::Impl {
  EVP_MAC* mac = nullptr;
  EVP_MAC_CTX* ctx = nullptr;
};

Hmac::Hmac(Algorithm algorithm, const QByteArray& key) : d(std::make_unique<Impl>()) {
  d->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  d->ctx = d->mac ? EVP_MAC_CTX_new(d->mac) : nullptr;
  char digestName[16];
  qstrncpy(digestName, algorithm == Algorithm::MD5 ? "MD5" : "SHA1", sizeof digestName);
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                         OSSL_PARAM_construct_end()};
  static const unsigned char kEmpty = 0;
  const auto* keyBytes = key.isEmpty() ? &kEmpty : reinterpret_cast<const unsigned char*>(key.constData());
  if (!d->ctx || EVP_MAC_init(d->ctx, keyBytes, size_t(key.size()), params) != 1) {
    EVP_MAC_CTX_free(d->ctx);
    EVP_MAC_free(d->mac);
    throw std::runtime_error("hmac init failed");
  }
}

Hmac::~Hmac() {
  EVP_MAC_CTX_free(d->ctx);
  EVP_MAC_free(d->mac);
}

void Hmac::update(const char* data, qsizetype size) {
  if (size > 0) EVP_MAC_update(d->ctx, reinterpret_cast<const unsigned char*>(data), size_t(size));
}

QByteArray Hmac::finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t len = 0;
  if (EVP_MAC_final(d->ctx, out, &len, sizeof out) != 1) return {};
  return QByteArray(reinterpret_cast<const char*>(out), qsizetype(len));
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

QByteArray randomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) {
    throw std::runtime_error("no random bytes");
  }
  return out;
}

QString toHex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  if (a.isEmpty()) return true;
  return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

QByteArray md5OfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  Digest d(Digest::Algorithm::MD5);
  QByteArray buffer(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = f.read(buffer.data(), buffer.size());
    if (n < 0) return {};
    if (n == 0) break;
    d.update(buffer.constData(), n);
  }
  return d.finish();
}

}  // namespace platform
