#include "core/IPC/IPCAuthDelegate.h"

#include "core/IPC/IPCSettings.h"
#include "platform/Crypto.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace {

constexpr int kBlockSize = 64;  // of MD5

// One digest context per thread, reused for every message.
EVP_MD_CTX* threadContext() {
  struct Holder {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Holder() { EVP_MD_CTX_free(ctx); }
  };
  thread_local Holder holder;
  return holder.ctx;
}

}  // namespace

// The MD5 states after the key padded with the inner and the outer constant (RFC 2104).
struct IPCAuthDelegate::Prepared {
  EVP_MD_CTX* inner = EVP_MD_CTX_new();
  EVP_MD_CTX* outer = EVP_MD_CTX_new();

  explicit Prepared(QByteArray key) {
    if (key.size() > kBlockSize) key = platform::md5(key);
    key.resize(kBlockSize, '\0');
    QByteArray innerPad(kBlockSize, '\0'), outerPad(kBlockSize, '\0');
    for (int i = 0; i < kBlockSize; ++i) {
      innerPad[i] = char(key[i] ^ 0x36);
      outerPad[i] = char(key[i] ^ 0x5c);
    }
    if (!inner || !outer || EVP_DigestInit_ex(inner, EVP_md5(), nullptr) != 1 ||
        EVP_DigestInit_ex(outer, EVP_md5(), nullptr) != 1 ||
        EVP_DigestUpdate(inner, innerPad.constData(), kBlockSize) != 1 ||
        EVP_DigestUpdate(outer, outerPad.constData(), kBlockSize) != 1) {
      EVP_MD_CTX_free(inner);
      EVP_MD_CTX_free(outer);
      throw std::runtime_error("hmac init failed");
    }
  }
  ~Prepared() {
    EVP_MD_CTX_free(inner);
    EVP_MD_CTX_free(outer);
  }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
};

IPCAuthDelegate::IPCAuthDelegate() : IPCAuthDelegate(IPCSettings::fromUserDefaults().key) {}

IPCAuthDelegate::IPCAuthDelegate(const QByteArray& key) : mPrepared(std::make_shared<const Prepared>(key)) {}

QByteArray IPCAuthDelegate::authenticationDataForComponents(const QList<QByteArrayView>& components) const {
  EVP_MD_CTX* ctx = threadContext();
  unsigned char innerDigest[EVP_MAX_MD_SIZE];
  unsigned int innerSize = 0;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!ctx || EVP_MD_CTX_copy_ex(ctx, mPrepared->inner) != 1) return {};
  for (const QByteArrayView& component : components)
    if (!component.isEmpty()) EVP_DigestUpdate(ctx, component.data(), size_t(component.size()));
  if (EVP_DigestFinal_ex(ctx, innerDigest, &innerSize) != 1 || EVP_MD_CTX_copy_ex(ctx, mPrepared->outer) != 1 ||
      EVP_DigestUpdate(ctx, innerDigest, innerSize) != 1 || EVP_DigestFinal_ex(ctx, digest, &size) != 1)
    return {};
  return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(size));
}

bool IPCAuthDelegate::authenticateComponents(const QList<QByteArrayView>& components, const QByteArray& data) const {
  return platform::constantTimeEquals(authenticationDataForComponents(components), data);
}
