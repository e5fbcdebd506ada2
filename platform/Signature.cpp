#include "platform/Signature.h"

#include <QFile>
#include <fcntl.h>
#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

namespace platform {

namespace {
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
std::unique_ptr<EVP_PKEY, PkeyFree> readP256PublicKey(const QByteArray& pem) {
  if (pem.isEmpty()) return nullptr;
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
  if (!bio) return nullptr;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_EC) return nullptr;
  char group[64] = {};
  size_t length = 0;
  if (EVP_PKEY_get_utf8_string_param(key.get(), "group", group, sizeof group, &length) != 1) return nullptr;
  if (QByteArray(group, static_cast<qsizetype>(length)) != "prime256v1") return nullptr;
  return key;
}

QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Keys and signatures are a few hundred bytes.
  return file.read(64 * 1024);
}
}  // namespace

SignatureCheck verifyFileSignature(int fd, const QByteArray& signature, const QByteArray& publicKeyPem) {
  const auto key = readP256PublicKey(publicKeyPem);
  if (!key) return SignatureCheck::BadKey;
  if (signature.isEmpty()) return SignatureCheck::NoSignature;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return SignatureCheck::BadKey;
  std::unique_ptr<char[]> buffer(new char[1 << 20]);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), 1 << 20);
    if (n < 0) return SignatureCheck::Unreadable;
    if (n == 0) break;
    if (EVP_DigestVerifyUpdate(ctx.get(), buffer.get(), static_cast<size_t>(n)) != 1) return SignatureCheck::Invalid;
  }
  const int result = EVP_DigestVerifyFinal(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                                           static_cast<size_t>(signature.size()));
  return result == 1 ? SignatureCheck::Valid : SignatureCheck::Invalid;
}

SignatureCheck verifyFileSignature(const QString& path, const QString& signaturePath, const QString& publicKeyPath) {
  const QByteArray signature = readSmallFile(signaturePath);
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SignatureCheck::Unreadable;
  const SignatureCheck check = verifyFileSignature(fd, signature, readSmallFile(publicKeyPath));
  ::close(fd);
  return check;
}

const char* signatureCheckText(SignatureCheck check) {
  switch (check) {
    case SignatureCheck::Valid: return "valid";
    case SignatureCheck::BadKey: return "no usable public key";
    case SignatureCheck::NoSignature: return "no signature";
    case SignatureCheck::Unreadable: return "unreadable file";
    case SignatureCheck::Invalid: return "signature does not match";
  }
  return "unknown";
}

}  // namespace platform
