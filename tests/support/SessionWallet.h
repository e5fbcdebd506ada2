#pragma once
// A session bus of the test's own (dbus-daemon on a socket in a private folder) with the
// desktop's wallet on it (tools/walletsim), so the programs a test starts, and the test itself,
// keep their sign-in tokens in one place as they do on a desktop. Both end with the object.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace ostrel::test {

class SessionWallet {
 public:
  SessionWallet();
  ~SessionWallet();
  SessionWallet(const SessionWallet&) = delete;
  SessionWallet& operator=(const SessionWallet&) = delete;

  bool isRunning() const { return !mAddress.isEmpty(); }
  // Why it is not running.
  const QString& failure() const { return mFailure; }
  const QString& busAddress() const { return mAddress; }
  // Points a program's environment at the bus (DBUS_SESSION_BUS_ADDRESS), in a Plasma session
  // (XDG_CURRENT_DESKTOP, KDE_SESSION_VERSION), whose keychain is the wallet.
  void addTo(QProcessEnvironment& environment) const;
  // Points this process at the bus; call before it first uses the session bus.
  void useInThisProcess() const;
  // Puts an item in the wallet (the folder is the keychain service, the key its account).
  bool put(const QString& folder, const QString& key, const QByteArray& value);
  // The items as "<folder>/<key>".
  QStringList entries();

 private:
  QString command(const QByteArray& line, const QByteArray& until);

  QTemporaryDir mFolder;
  QProcess mBus;
  QProcess mWallet;
  QString mAddress;
  QString mFailure;
};

}  // namespace ostrel::test
