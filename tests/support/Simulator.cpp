#include "tests/support/Simulator.h"

#include "platform/PropertyList.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QVariantMap>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace ostrel::test {

Simulator::Simulator(const QString& fixtures, const QStringList& extraArguments)
    : mProcess(std::make_unique<QProcess>()) {
  start(fixtures, extraArguments);
}

Simulator::Simulator(WithTls, const QString& fixtures) : mProcess(std::make_unique<QProcess>()) {
  mCertificate = TestCertificate::forLoopback();
  mTlsFolder = std::make_unique<QTemporaryDir>();
  if (mCertificate.certificatePem.isEmpty() || !mTlsFolder->isValid()) throw std::runtime_error("no test certificate");
  const QString certificate = mTlsFolder->filePath(QStringLiteral("simulator.crt"));
  const QString key = mTlsFolder->filePath(QStringLiteral("simulator.key"));
  for (const auto& [path, bytes] :
       {std::pair{certificate, mCertificate.certificatePem}, std::pair{key, mCertificate.keyPem}}) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) throw std::runtime_error("cannot write");
  }
  start(fixtures, {QStringLiteral("--tls-cert"), certificate, QStringLiteral("--tls-key"), key});
  mTlsPort = readPort("tls");
}

void Simulator::start(const QString& fixtures, const QStringList& extraArguments) {
  QStringList args{QStringLiteral("--port"), QStringLiteral("0")};
  if (!fixtures.isEmpty()) args << QStringLiteral("--fixtures") << fixtures;
  args << extraArguments;
  mProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // A test that dies without running its destructors (a sanitizer abort, a crash) must not leave
  // the simulator behind: it would keep the test's output open and hold ctest until its time-out.
  const pid_t parent = ::getpid();
  mProcess->setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
  });
  mProcess->start(programPath(QStringLiteral("dodoze-simulator")), args);
  if (!mProcess->waitForStarted(10000)) throw std::runtime_error("simulator did not start");
  mPort = readPort({});
}

quint16 Simulator::readPort(const QByteArray& prefix) {
  // The first line names the port; with TLS the second "tls PORT".
  while (!mProcess->canReadLine()) {
    if (!mProcess->waitForReadyRead(10000)) throw std::runtime_error("simulator printed no port");
  }
  const QByteArray line = mProcess->readLine().trimmed();
  const QList<QByteArray> words = line.split(' ');
  if (!prefix.isEmpty() && words.first() != prefix) throw std::runtime_error("simulator printed no TLS port");
  bool ok = false;
  const quint16 port = quint16(words.last().toUInt(&ok));
  if (!ok || port == 0) throw std::runtime_error("simulator printed no port");
  return port;
}

Simulator::~Simulator() {
  if (mProcess->state() != QProcess::NotRunning) {
    mProcess->terminate();
    if (!mProcess->waitForFinished(3000)) {
      mProcess->kill();
      mProcess->waitForFinished(3000);
    }
  }
}

void Simulator::kill() {
  if (mProcess->state() == QProcess::NotRunning) return;
  mProcess->kill();
  mProcess->waitForFinished(10000);
}

QUrl Simulator::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mPort)); }

QUrl Simulator::tlsUrl(const QString& path) const {
  if (mTlsPort == 0) return {};
  QUrl u(QStringLiteral("https://127.0.0.1:%1").arg(mTlsPort));
  u.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
  return u;
}

QUrl Simulator::url(const QString& path) const {
  QUrl u = baseUrl();
  u.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
  return u;
}

bool Simulator::setRate(const QUrl& baseUrl, qint64 bytesPerSecond) {
  return control(baseUrl, QStringLiteral("/_sim/rate"),
                 QJsonObject{{QStringLiteral("bytesPerSecond"), bytesPerSecond}}) == 204;
}

int Simulator::control(const QUrl& baseUrl, const QString& path, const QJsonObject& body) {
  QNetworkAccessManager network;
  QNetworkRequest request(baseUrl.resolved(QUrl(path)));
  request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply = network.post(request, QJsonDocument(body).toJson());
  waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(10));
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

QJsonObject Simulator::controlState(const QUrl& baseUrl, const QString& path) {
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(baseUrl.resolved(QUrl(path))));
  waitUntil([&] { return reply->isFinished(); }, std::chrono::seconds(10));
  const QJsonObject answer = reply->isFinished() ? QJsonDocument::fromJson(reply->readAll()).object() : QJsonObject{};
  reply->deleteLater();
  return answer;
}

QStringList Simulator::baseUrlKeys() {
  return {QStringLiteral("ArdleyBaseUrl"),
          QStringLiteral("SyncBaseUrl"),
          QStringLiteral("KinexaBaseUrl"),
          QStringLiteral("ITServicesBaseUrl"),
          QStringLiteral("SsoBaseUrl"),
          QStringLiteral("MyDodozeBaseUrl"),
          QStringLiteral("WhiteLabelCheckoutBaseUrl"),
          QStringLiteral("ZantrioStoreBaseUrl"),
          QStringLiteral("GeolocationBaseUrl"),
          QStringLiteral("StaticCdnBaseUrl"),
          QStringLiteral("DodozeBaseUrl"),
          QStringLiteral("RavikBaseUrl"),
          QStringLiteral("MinimumAgeBaseUrl"),
          QStringLiteral("WlcStaticBaseUrl")};
}

void Simulator::writeOverrides(const QString& overridesPath) const {
  QVariantMap overrides = platform::PropertyList::readDictionaryOrEmpty(overridesPath);
  for (const QString& key : baseUrlKeys()) overrides.insert(key, baseUrl().toString() + QLatin1Char('/'));
  if (!platform::PropertyList::write(overridesPath, overrides)) throw std::runtime_error("cannot write overrides");
}

}  // namespace ostrel::test
