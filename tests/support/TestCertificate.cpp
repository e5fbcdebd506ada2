#include "tests/support/TestCertificate.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace ostrel::test {
namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

QByteArray contents(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? QByteArray(data, int(size)) : QByteArray();
}

bool addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  const Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  return extension && X509_add_ext(certificate, extension.get(), -1) == 1;
}

}  // namespace

TestCertificate TestCertificate::forLoopback() {
  const Key key(EVP_EC_gen("P-256"));
  const Certificate certificate(X509_new());
  if (!key || !certificate) return {};
  X509_set_version(certificate.get(), 2);
  // Each certificate names itself apart (serial number and organization): a process that trusts
  // several finds each one's issuer by its own name.
  const quint64 serial = QRandomGenerator::system()->generate64() >> 2;
  ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 24 * 3600);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  const QByteArray organization = "Ostrel test " + QByteArray::number(serial, 16);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(organization.constData()),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  if (!addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1") ||
      !addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE") ||
      X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
    return {};
  const Bio certificateOut(BIO_new(BIO_s_mem()));
  const Bio keyOut(BIO_new(BIO_s_mem()));
  if (!certificateOut || !keyOut || PEM_write_bio_X509(certificateOut.get(), certificate.get()) != 1 ||
      PEM_write_bio_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    return {};
  return {contents(certificateOut.get()), contents(keyOut.get())};
}

void TestCertificate::trustInThisProcess() const {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(QSslCertificate::fromData(certificatePem, QSsl::Pem));
  QSslConfiguration::setDefaultConfiguration(configuration);
}

bool TestCertificate::writeAuthorityFolder(const QString& folder) const {
  const Bio in(BIO_new_mem_buf(certificatePem.constData(), int(certificatePem.size())));
  const Certificate certificate(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!certificate || !QDir().mkpath(folder)) return false;
  const QString name = QStringLiteral("%1.0").arg(X509_subject_name_hash(certificate.get()), 8, 16, QLatin1Char('0'));
  QFile file(folder + QLatin1Char('/') + name);
  return file.open(QIODevice::WriteOnly) && file.write(certificatePem) == certificatePem.size();
}

}  // namespace ostrel::test
