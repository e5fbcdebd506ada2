// The crypto module: every OpenSSL call of the programs, behind the table of CryptoModule.h.

#include "platform/CryptoModule.h"
#include "platform/IoBuffer.h"

#include <cstring>
#include <memory>
#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <unistd.h>

namespace {

// Each digest's implementation, looked up once: a digest started from EVP_md5() and the like
// looks its implementation up again at every start, which costs more than hashing a short text.
const EVP_MD* fetched(const char* name, const EVP_MD* legacy) {
  const EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  return md ? md : legacy;
}

const EVP_MD* mdFor(int algorithm) {
  switch (algorithm) {
    case OstrelCryptoSha1: {
      static const EVP_MD* const md = fetched("SHA1", EVP_sha1());
      return md;
    }
    case OstrelCryptoSha256: {
      static const EVP_MD* const md = fetched("SHA256", EVP_sha256());
      return md;
    }
    default: {
      static const EVP_MD* const md = fetched("MD5", EVP_md5());
      return md;
    }
  }
}

struct DigestContext {
  EVP_MD_CTX* ctx;
  const EVP_MD* md;
};

void* digestNew(int algorithm) {
  auto* context = new DigestContext{EVP_MD_CTX_new(), mdFor(algorithm)};
  if (!context->ctx || EVP_DigestInit_ex(context->ctx, context->md, nullptr) != 1) {
    EVP_MD_CTX_free(context->ctx);
    delete context;
    return nullptr;
  }
  return context;
}

void digestFree(void* context) {
  auto* c = static_cast<DigestContext*>(context);
  if (!c) return;
  EVP_MD_CTX_free(c->ctx);
  delete c;
}

void digestUpdate(void* context, const void* data, std::size_t size) {
  EVP_DigestUpdate(static_cast<DigestContext*>(context)->ctx, data, size);
}

int digestFinish(void* context, unsigned char* out) {
  auto* c = static_cast<DigestContext*>(context);
  static_assert(EVP_MAX_MD_SIZE <= kCryptoMaxDigestSize);
  unsigned int length = 0;
  EVP_DigestFinal_ex(c->ctx, out, &length);
  if (EVP_DigestInit_ex(c->ctx, c->md, nullptr) != 1) return -1;
  return int(length);
}

struct HmacContext {
  EVP_MAC* mac;
  EVP_MAC_CTX* ctx;
};

void hmacFree(void* context) {
  auto* c = static_cast<HmacContext*>(context);
  if (!c) return;
  EVP_MAC_CTX_free(c->ctx);
  EVP_MAC_free(c->mac);
  delete c;
}

void* hmacNew(int algorithm, const unsigned char* key, std::size_t keySize) {
  auto* context = new HmacContext{EVP_MAC_fetch(nullptr, "HMAC", nullptr), nullptr};
  context->ctx = context->mac ? EVP_MAC_CTX_new(context->mac) : nullptr;
  char digestName[16];
  std::strcpy(digestName, algorithm == OstrelCryptoMd5 ? "MD5" : "SHA1");
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                         OSSL_PARAM_construct_end()};
  static const unsigned char kEmpty = 0;
  if (!context->ctx || EVP_MAC_init(context->ctx, keySize ? key : &kEmpty, keySize, params) != 1) {
    hmacFree(context);
    return nullptr;
  }
  return context;
}

void hmacUpdate(void* context, const void* data, std::size_t size) {
  EVP_MAC_update(static_cast<HmacContext*>(context)->ctx, static_cast<const unsigned char*>(data), size);
}

int hmacFinish(void* context, unsigned char* out) {
  std::size_t length = 0;
  if (EVP_MAC_final(static_cast<HmacContext*>(context)->ctx, out, &length, kCryptoMaxDigestSize) != 1) return -1;
  return int(length);
}

int randomBytes(unsigned char* out, int count) { return RAND_bytes(out, count) == 1 ? 1 : 0; }

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// Only an EC key on the P-256 curve is accepted.
std::unique_ptr<EVP_PKEY, PkeyFree> readP256PublicKey(const char* pem, std::size_t pemSize) {
  if (pemSize == 0) return nullptr;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem, static_cast<int>(pemSize)));
  if (!bio) return nullptr;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return nullptr;
  char group[64] = {};
  std::size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key.get(), "group", group, sizeof group, &length) != 1) return nullptr;
  if (length != std::strlen("prime256v1") || std::memcmp(group, "prime256v1", length) != 0) return nullptr;
  return key;
}

int verifyFileSignature(int fd, const unsigned char* signature, std::size_t signatureSize, const char* pem,
                        std::size_t pemSize) {
  // A file that came without its signature is told as such, whatever the key it would be checked with.
  if (signatureSize == 0) return OstrelCryptoNoSignature;
  const auto key = readP256PublicKey(pem, pemSize);
  if (!key) return OstrelCryptoBadKey;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return OstrelCryptoBadKey;
  const platform::IoBuffer buffer = platform::makeIoBuffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), 1 << 20);
    if (n < 0) return OstrelCryptoUnreadable;
    if (n == 0) break;
    if (EVP_DigestVerifyUpdate(ctx.get(), buffer.get(), static_cast<std::size_t>(n)) != 1) return OstrelCryptoInvalid;
  }
  return EVP_DigestVerifyFinal(ctx.get(), signature, signatureSize) == 1 ? OstrelCryptoValid : OstrelCryptoInvalid;
}

const OstrelCryptoTable kTable = {kCryptoModuleVersion, digestNew,   digestFree,         digestUpdate,
                                  digestFinish,         hmacNew,     hmacFree,           hmacUpdate,
                                  hmacFinish,           randomBytes, verifyFileSignature};

}  // namespace

extern "C" __attribute__((visibility("default"))) const OstrelCryptoTable* ostrel_crypto_table() { return &kTable; }
