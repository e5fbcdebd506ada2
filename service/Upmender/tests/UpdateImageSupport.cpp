#include "service/Upmender/tests/UpdateImageSupport.h"

#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace ostrel::test {

struct SigningKey::Impl {
  EVP_PKEY* key = nullptr;
};

SigningKey::SigningKey() : d(std::make_unique<Impl>()) {
  d->key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
  if (!d->key) throw std::runtime_error("cannot make a test key");
}

SigningKey::~SigningKey() { EVP_PKEY_free(d->key); }

QByteArray SigningKey::publicKeyPem() const {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PUBKEY(bio, d->key);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  QByteArray pem(data, size);
  BIO_free(bio);
  return pem;
}

QByteArray SigningKey::signFile(const QString& path) const {
  const QByteArray content = readFile(path);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  QByteArray signature;
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, d->key) == 1 &&
      EVP_DigestSignUpdate(ctx, content.constData(), static_cast<size_t>(content.size())) == 1 &&
      EVP_DigestSignFinal(ctx, nullptr, &length) == 1) {
    signature.resize(static_cast<qsizetype>(length));
    if (EVP_DigestSignFinal(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length) == 1)
      signature.resize(static_cast<qsizetype>(length));
    else signature.clear();
  }
  EVP_MD_CTX_free(ctx);
  if (signature.isEmpty()) throw std::runtime_error("cannot sign");
  return signature;
}

void SigningKey::writeSignature(const QString& path) const { writeFile(path + QStringLiteral(".sig"), signFile(path)); }

ImageEntry scriptEntry(const QString& name, const QString& body) {
  return {name, ImageEntry::Kind::File, (QStringLiteral("#!/bin/sh\n") + body + QLatin1Char('\n')).toUtf8(), 0755};
}

void writeImage(const QString& path, const QList<ImageEntry>& entries) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  archive* out = archive_write_new();
  archive_write_add_filter_gzip(out);
  archive_write_set_format_pax_restricted(out);
  if (archive_write_open_filename(out, QFile::encodeName(path).constData()) != ARCHIVE_OK)
    throw std::runtime_error("cannot write image");
  for (const ImageEntry& e : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, QFile::encodeName(e.name).constData());
    archive_entry_set_perm(entry, static_cast<mode_t>(e.mode));
    switch (e.kind) {
      case ImageEntry::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, e.data.size());
        break;
      case ImageEntry::Kind::Folder: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case ImageEntry::Kind::Link:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, e.data.constData());
        break;
      case ImageEntry::Kind::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case ImageEntry::Kind::HardLink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, e.data.constData());
        break;
    }
    archive_write_header(out, entry);
    if (e.kind == ImageEntry::Kind::File && !e.data.isEmpty())
      archive_write_data(out, e.data.constData(), static_cast<size_t>(e.data.size()));
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
}

void makeProgramFolder(const QString& folder, const QString& tag, const QString& marker,
                       const QByteArray& publicKeyPem) {
  const QString client = folder + QStringLiteral("/bin/dodoze-ostrel");
  writeFile(client, QStringLiteral("#!/bin/sh\necho 'client %1' > '%2'\n").arg(tag, marker).toUtf8());
  QFile::setPermissions(client, QFile::permissions(client) | QFileDevice::ExeOwner);
  writeFile(folder + QStringLiteral("/share/dodoze-ostrel/app-update-signing-key.pem"), publicKeyPem);
}

QList<ImageEntry> programImageEntries(const QString& appName, const QString& tag, const QString& marker,
                                      const QByteArray& publicKeyPem, bool withService) {
  QList<ImageEntry> entries{
      {appName, ImageEntry::Kind::Folder, {}, 0755},
      {appName + QStringLiteral("/bin"), ImageEntry::Kind::Folder, {}, 0755},
      scriptEntry(appName + QStringLiteral("/bin/dodoze-ostrel"),
                  QStringLiteral("echo 'client %1' > '%2'").arg(tag, marker)),
      {appName + QStringLiteral("/share/dodoze-ostrel/version.txt"), ImageEntry::Kind::File, tag.toUtf8(), 0644},
      {appName + QStringLiteral("/bin/ostrel"), ImageEntry::Kind::Link, "dodoze-ostrel", 0777},
      {appName + QStringLiteral("/share/dodoze-ostrel/app-update-signing-key.pem"), ImageEntry::Kind::File,
       publicKeyPem, 0644},
  };
  if (withService)
    entries.append(scriptEntry(appName + QStringLiteral("/bin/dodoze-ostrel-service"),
                               QStringLiteral("echo 'service %1' > '%2'").arg(tag, marker)));
  return entries;
}

}  // namespace ostrel::test
