#include "tests/support/SessionWallet.h"

#include "tests/support/TestEnv.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace ostrel::test {

namespace {

void dieWithParent(QProcess& process) {
  const pid_t parent = ::getpid();
  process.setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(1);
  });
}

void end(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(3000)) {
    process.kill();
    process.waitForFinished(3000);
  }
}

}  // namespace

SessionWallet::SessionWallet() {
  const QString socket = mFolder.filePath(QStringLiteral("bus"));
  dieWithParent(mBus);
  mBus.start(QStringLiteral("dbus-daemon"),
             {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
              QStringLiteral("--address=unix:path=") + socket});
  if (!mBus.waitForStarted(10000)) {
    mFailure = QStringLiteral("dbus-daemon did not start");
    return;
  }
  while (!mBus.canReadLine()) {
    if (!mBus.waitForReadyRead(10000)) {
      mFailure = QStringLiteral("dbus-daemon printed no address");
      return;
    }
  }
  const QString address = QString::fromUtf8(mBus.readLine().trimmed());

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
  mWallet.setProcessEnvironment(environment);
  mWallet.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  dieWithParent(mWallet);
  mWallet.start(programPath(QStringLiteral("walletsim")), {});
  if (!mWallet.waitForStarted(10000) || command({}, "ready").isNull()) {
    mFailure = QStringLiteral("walletsim did not get ready");
    return;
  }
  mAddress = address;
}

SessionWallet::~SessionWallet() {
  if (mWallet.state() != QProcess::NotRunning) {
    mWallet.write("quit\n");
    mWallet.waitForFinished(3000);
  }
  end(mWallet);
  end(mBus);
}

// The wallet is the desktop's keychain of a Plasma session: the keychain library then takes it
// whatever other keychain libraries the computer has installed.
void SessionWallet::addTo(QProcessEnvironment& environment) const {
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), mAddress);
  environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
  environment.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("5"));
}

void SessionWallet::useInThisProcess() const {
  qputenv("DBUS_SESSION_BUS_ADDRESS", mAddress.toUtf8());
  qputenv("XDG_CURRENT_DESKTOP", "KDE");
  qputenv("KDE_SESSION_VERSION", "5");
}

QString SessionWallet::command(const QByteArray& line, const QByteArray& until) {
  if (!line.isEmpty()) {
    mWallet.write(line + '\n');
    mWallet.waitForBytesWritten(3000);
  }
  QString answer;
  for (;;) {
    while (!mWallet.canReadLine()) {
      if (!mWallet.waitForReadyRead(10000)) return {};
    }
    const QByteArray got = mWallet.readLine().trimmed();
    if (got == until) return answer.isNull() ? QStringLiteral("") : answer;
    answer += QString::fromUtf8(got) + QLatin1Char('\n');
  }
}

bool SessionWallet::put(const QString& folder, const QString& key, const QByteArray& value) {
  if (!isRunning()) return false;
  return !command("put " + folder.toUtf8() + ' ' + key.toUtf8() + ' ' + value.toBase64(), "ok").isNull();
}

QStringList SessionWallet::entries() {
  if (!isRunning()) return {};
  return command("list", "end").split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

}  // namespace ostrel::test
