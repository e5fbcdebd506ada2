#pragma once
// Starts the local web-service simulator on a free loopback port for one test and points the
// programs' base URLs at it through the overrides property list. With TLS it also serves the
// same routes over https on a second port, with a certificate made for this test alone
// (TestCertificate), which the test trusts in its own process only.

#include "tests/support/TestCertificate.h"

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

namespace ostrel::test {

class Simulator {
 public:
  // Starts tools/simulator with the given fixtures folder (may be empty) and extra arguments.
  explicit Simulator(const QString& fixtures = {}, const QStringList& extraArguments = {});
  // The same, serving over TLS too with a certificate made now.
  struct WithTls {};
  Simulator(WithTls, const QString& fixtures = {});
  ~Simulator();
  Simulator(const Simulator&) = delete;
  Simulator& operator=(const Simulator&) = delete;

  bool isRunning() const { return mPort != 0; }
  // Ends the simulator at once (SIGKILL), as a server that goes down mid-answer; what it kept is
  // gone with it.
  void kill();
  quint16 port() const { return mPort; }
  QUrl baseUrl() const;
  QUrl url(const QString& path) const;
  // Over TLS (0 and an empty address without it).
  quint16 tlsPort() const { return mTlsPort; }
  QUrl tlsUrl(const QString& path) const;
  const TestCertificate& certificate() const { return mCertificate; }

  // Writes overrides.plist so every base URL of the web services points at the simulator.
  void writeOverrides(const QString& overridesPath) const;
  // The keys of the overrides list that hold base URLs.
  static QStringList baseUrlKeys();
  // Sets the rate fault of the simulator at `baseUrl` (POST /_sim/rate): files are served at most
  // this many bytes a second from the next download on (0 lifts it); false when it did not take it.
  static bool setRate(const QUrl& baseUrl, qint64 bytesPerSecond);
  // Posts the JSON to the control endpoint (a path under /_sim/) of the simulator at `baseUrl`;
  // the answer's status, 0 when none came within 10 s.
  static int control(const QUrl& baseUrl, const QString& path, const QJsonObject& body = {});
  // The JSON object a GET of the control endpoint answers (empty when none came within 10 s).
  static QJsonObject controlState(const QUrl& baseUrl, const QString& path);

 private:
  void start(const QString& fixtures, const QStringList& extraArguments);
  quint16 readPort(const QByteArray& prefix);

  std::unique_ptr<QProcess> mProcess;
  quint16 mPort = 0;
  quint16 mTlsPort = 0;
  TestCertificate mCertificate;
  std::unique_ptr<QTemporaryDir> mTlsFolder;
};

}  // namespace ostrel::test
