// walletsim: the desktop's wallet on the session bus for the tests and the demo, where no
// desktop runs. It serves the programs' keychain (their sign-in tokens) from memory and prints
// "ready" once it is registered on the bus named by $DBUS_SESSION_BUS_ADDRESS. Standard input
// takes "put <folder> <key> <base64 value>" (an entry put in, answered "ok"), "list" (the
// entries, one "<folder>/<key>" a line, then "end") and "quit"; its end quits too.

#include "WalletService.h"
#include "core/util/OstrelConstants.h"
#include "platform/CommandLine.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  platform::CommandLine commandLine(
      QStringLiteral("walletsim"), kOstrelShortVersion,
      QStringLiteral(
          "The desktop's wallet on the session bus ($DBUS_SESSION_BUS_ADDRESS), kept in memory, for the "
          "tests and the demo. Standard input takes \"put <folder> <key> <base64>\", \"list\" and \"quit\"."));
  const QCommandLineOption quietOption(QStringLiteral("quiet"), QStringLiteral("Answers no command but list."));
  commandLine.addOption(quietOption);
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;
  QCoreApplication app(argc, argv);

  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::cerr << "walletsim: no session bus: " << bus.lastError().message().toStdString() << "\n";
    return 1;
  }
  WalletService wallet;
  if (!bus.registerObject(QString::fromLatin1(WalletService::kObjectPath), &wallet, QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QString::fromLatin1(WalletService::kServiceName))) {
    std::cerr << "walletsim: cannot register on the session bus: " << bus.lastError().message().toStdString() << "\n";
    return 1;
  }
  std::cout << "ready" << std::endl;

  const bool quiet = commandLine.isSet(quietOption);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      app.quit();
      return;
    }
    pending.append(buffer, size_t(n));
    size_t end;
    while ((end = pending.find('\n')) != std::string::npos) {
      const QStringList words =
          QString::fromStdString(pending.substr(0, end)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
      pending.erase(0, end + 1);
      if (words.isEmpty()) continue;
      if (words.first() == QLatin1String("quit")) {
        app.quit();
        return;
      }
      if (words.first() == QLatin1String("list")) {
        for (const QString& entry : wallet.entries()) std::cout << entry.toStdString() << "\n";
        std::cout << "end" << std::endl;
      } else if (words.first() == QLatin1String("put") && words.size() == 4) {
        wallet.put(words.at(1), words.at(2), QByteArray::fromBase64(words.at(3).toLatin1()));
        if (!quiet) std::cout << "ok" << std::endl;
      } else {
        std::cerr << "walletsim: unknown command\n";
      }
    }
  });
  return app.exec();
}
