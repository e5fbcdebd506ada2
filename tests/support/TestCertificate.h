#pragma once
// A certificate for the simulator's TLS listener, made afresh by the test that starts it: a new
// P-256 key and a self-signed certificate for 127.0.0.1 (subject and IP address) with a random
// serial number, valid from an hour ago for a day. Nothing of it is kept in the repository or shipped; only the test
// process that trusts it (trustInThisProcess) accepts the simulator's TLS answers.

#include <QByteArray>
#include <QString>

namespace ostrel::test {

struct TestCertificate {
  QByteArray certificatePem;
  QByteArray keyPem;

  // Empty fields when OpenSSL could not make one.
  static TestCertificate forLoopback();
  // Adds the certificate to the trusted authorities of this process's TLS connections (the
  // default TLS configuration of Qt Network), beside the system's.
  void trustInThisProcess() const;
  // Writes the certificate into the folder (made as needed) under the name by which TLS
  // libraries look an authority up in a certificate folder (its subject's hash, ".0"): laid
  // over the system's folder in a mount table of the test's own (PrivateMounts), it is what the
  // programs the test starts trust. False when it cannot be written.
  bool writeAuthorityFolder(const QString& folder) const;
};

}  // namespace ostrel::test
