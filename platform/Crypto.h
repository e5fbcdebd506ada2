#pragma once
// Digests and keyed digests over OpenSSL (loaded at the first use), random bytes from the kernel,
// and hex text.

#include <QByteArray>
#include <QString>
#include <memory>

namespace platform {

QByteArray md5(const QByteArray& data);
QByteArray sha1(const QByteArray& data);
QByteArray sha256(const QByteArray& data);
QByteArray hmacMd5(const QByteArray& key, const QByteArray& data);
QByteArray hmacSha1(const QByteArray& key, const QByteArray& data);
QByteArray randomBytes(int count);

// Lower-case hexadecimal text, two digits per byte.
QString toHex(const QByteArray& bytes);

// Compares two byte strings in time that does not depend on where they differ.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

// A digest fed piece by piece (files, streams, message components).
class Digest {
 public:
  enum class Algorithm { MD5, SHA1, SHA256 };
  explicit Digest(Algorithm algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;
  void update(const char* data, qsizetype size);
  void update(const QByteArray& data) { update(data.constData(), data.size()); }
  // The digest of everything fed so far; the digest then starts again, empty.
  QByteArray finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// A keyed digest fed piece by piece.
class Hmac {
 public:
  enum class Algorithm { MD5, SHA1 };
  Hmac(Algorithm algorithm, const QByteArray& key);
  ~Hmac();
  Hmac(const Hmac&) = delete;
  Hmac& operator=(const Hmac&) = delete;
  void update(const char* data, qsizetype size);
  void update(const QByteArray& data) { update(data.constData(), data.size()); }
  QByteArray finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// The MD5 of a file's content, read in chunks; empty when the file cannot be read.
QByteArray md5OfFile(const QString& path);

}  // namespace platform
