#include "platform/Signature.h"

#include "platform/CryptoModule.h"

#include <QFile>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {
QByteArray readSmallFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // Keys and signatures are a few hundred bytes.
  return file.read(64 * 1024);
}
}  // namespace

SignatureCheck verifyFileSignature(int fd, const QByteArray& signature, const QByteArray& publicKeyPem) {
  const int check = cryptoModule().verifyFileSignature(
      fd, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
      publicKeyPem.constData(), size_t(publicKeyPem.size()));
  switch (check) {
    case OstrelCryptoValid: return SignatureCheck::Valid;
    case OstrelCryptoBadKey: return SignatureCheck::BadKey;
    case OstrelCryptoNoSignature: return SignatureCheck::NoSignature;
    case OstrelCryptoUnreadable: return SignatureCheck::Unreadable;
    default: return SignatureCheck::Invalid;
  }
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
