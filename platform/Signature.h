#pragma once
// Detached ECDSA P-256 signatures over SHA-256, checked against a pinned public key (PEM).
// The file is read in chunks, never whole.

#include <QByteArray>
#include <QString>

namespace platform {

enum class SignatureCheck {
  Valid,
  // The key file is missing, unreadable or not a P-256 public key.
  BadKey,
  // The signature file is missing, unreadable or empty.
  NoSignature,
  // The file cannot be read.
  Unreadable,
  // The signature does not match the file and the key.
  Invalid,
};

// Checks the DER signature `signature` of everything readable from `fd` (from its current
// position to its end) with the PEM public key in `publicKeyPem`.
SignatureCheck verifyFileSignature(int fd, const QByteArray& signature, const QByteArray& publicKeyPem);

// The same for files named by path.
SignatureCheck verifyFileSignature(const QString& path, const QString& signaturePath, const QString& publicKeyPath);

// Text for log lines.
const char* signatureCheckText(SignatureCheck check);

}  // namespace platform
