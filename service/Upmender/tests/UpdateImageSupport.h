#pragma once
// Test helpers for update images: a P-256 key pair made for the test, signed gzip-compressed
// tar images with any kind of entry, and fake installed program folders.

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>

namespace ostrel::test {

class SigningKey {
 public:
  SigningKey();
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;
  QByteArray publicKeyPem() const;
  // The DER signature of a file's content.
  QByteArray signFile(const QString& path) const;
  // Writes `path`.sig.
  void writeSignature(const QString& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

struct ImageEntry {
  enum class Kind { File, Folder, Link, CharDevice, HardLink };
  QString name;
  Kind kind = Kind::File;
  // The file's bytes, or the link's target.
  QByteArray data;
  int mode = 0644;
};

// A file entry that is a shell script.
ImageEntry scriptEntry(const QString& name, const QString& body);

// Writes a .tar.gz with the entries in the given order.
void writeImage(const QString& path, const QList<ImageEntry>& entries);

// A program folder at `folder`: bin/dodoze-ostrel (a script that writes "<tag>" to `marker`),
// share/dodoze-ostrel/app-update-signing-key.pem with `publicKeyPem`.
void makeProgramFolder(const QString& folder, const QString& tag, const QString& marker,
                       const QByteArray& publicKeyPem);

// The entries of an image holding program folder `appName` (with the signing key's public half)
// whose programs write their tag ("client <tag>", "service <tag>") to `marker`; without the
// service when `withService` is false.
QList<ImageEntry> programImageEntries(const QString& appName, const QString& tag, const QString& marker,
                                      const QByteArray& publicKeyPem, bool withService = true);

}  // namespace ostrel::test
