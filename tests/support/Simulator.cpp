#include "tests/support/Simulator.h"

#include "platform/PropertyList.h"
#include "tests/support/TestEnv.h"

#include <QVariantMap>
#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <unistd.h>

namespace ostrel::test {

Simulator::Simulator(const QString& fixtures, const QStringList& extraArguments)
    : mProcess(std::make_unique<QProcess>()) {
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
  // The first line names the port.
  while (!mProcess->canReadLine()) {
    if (!mProcess->waitForReadyRead(10000)) throw std::runtime_error("simulator printed no port");
  }
  const QByteArray line = mProcess->readLine().trimmed();
  bool ok = false;
  mPort = quint16(line.split(' ').last().toUInt(&ok));
  if (!ok || mPort == 0) throw std::runtime_error("simulator printed no port");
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

QUrl Simulator::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(mPort)); }

QUrl Simulator::url(const QString& path) const {
  QUrl u = baseUrl();
  u.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
  return u;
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
