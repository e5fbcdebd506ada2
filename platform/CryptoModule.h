#pragma once
// The table of digests, keyed digests, random bytes and signature checks that the crypto module
// (crypto-openssl.so, in lib/dodoze-ostrel/modules) hands out. The module is the only code that
// calls OpenSSL, so that a program loads libcrypto the first time it needs it and not at start.
// Plain C types only: the module links nothing of the project.
#include <cstddef>

extern "C" {

inline constexpr const char* kCryptoModuleName = "crypto-openssl.so";
inline constexpr const char* kCryptoModuleEntry = "ostrel_crypto_table";
// Raised whenever the table changes shape: a module of another build is refused.
inline constexpr int kCryptoModuleVersion = 1;

// The digest algorithms, numbered as platform::Digest::Algorithm.
enum OstrelCryptoDigest { OstrelCryptoMd5 = 0, OstrelCryptoSha1 = 1, OstrelCryptoSha256 = 2 };

// The signature check results, numbered as platform::SignatureCheck.
enum OstrelCryptoCheck {
  OstrelCryptoValid = 0,
  OstrelCryptoBadKey = 1,
  OstrelCryptoNoSignature = 2,
  OstrelCryptoUnreadable = 3,
  OstrelCryptoInvalid = 4
};

inline constexpr std::size_t kCryptoMaxDigestSize = 64;

struct OstrelCryptoTable {
  int version;
  // A digest context, started; null when the digest could not be started.
  void* (*digestNew)(int algorithm);
  void (*digestFree)(void* context);
  void (*digestUpdate)(void* context, const void* data, std::size_t size);
  // Writes the digest (at most kCryptoMaxDigestSize bytes) and starts the context again; returns
  // its length, or -1 when the context could not be started again.
  int (*digestFinish)(void* context, unsigned char* out);
  // A keyed digest context (MD5 or SHA1), started with the key; null when it could not be.
  void* (*hmacNew)(int algorithm, const unsigned char* key, std::size_t keySize);
  void (*hmacFree)(void* context);
  void (*hmacUpdate)(void* context, const void* data, std::size_t size);
  // Writes the keyed digest (at most kCryptoMaxDigestSize bytes); returns its length, or -1.
  int (*hmacFinish)(void* context, unsigned char* out);
  // 1 when count random bytes were written.
  int (*randomBytes)(unsigned char* out, int count);
  // Checks an ECDSA P-256 SHA-256 signature of everything readable from fd against a PEM public
  // key; an OstrelCryptoCheck.
  int (*verifyFileSignature)(int fd, const unsigned char* signature, std::size_t signatureSize, const char* pem,
                             std::size_t pemSize);
};

using OstrelCryptoTableEntry = const OstrelCryptoTable* (*)();
}

namespace platform {
// The module's table, the module loaded at the first call (once, whichever thread asks first).
// A module that is missing or of another build is a fault of the installation: the program logs
// why and aborts.
const OstrelCryptoTable& cryptoModule();
}  // namespace platform
