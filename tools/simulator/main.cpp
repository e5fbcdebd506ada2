// dodoze-simulator: a local stand-in for the maker's web services.
//   dodoze-simulator [--port N] [--fixtures DIR] [--sdcard-volumes DIR] [--tcp-nodelay] [--live-dates] [--tls-cert PEM
//   --tls-key PEM]
// Serves on 127.0.0.1 only and prints the port it listens on as its first line. With a
// certificate and key (a test makes them) it also serves the same routes over TLS on a free
// port of its own, printed as the second line "tls PORT".

#include "SimulatorServer.h"
#include "core/util/OstrelConstants.h"
#include "platform/CommandLine.h"

#include <QFile>
#include <csignal>
#include <cstring>
#include <iostream>
#include <memory>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
  platform::CommandLine commandLine(QStringLiteral("dodoze-simulator"), kOstrelShortVersion,
                                    QStringLiteral("A local stand-in for the Dodoze web services. It serves on "
                                                   "127.0.0.1 only and prints the port it listens on first."));
  const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("The port to listen on (0: a free one)."),
                                      QStringLiteral("N"), QStringLiteral("0"));
  const QCommandLineOption fixturesOption(QStringLiteral("fixtures"),
                                          QStringLiteral("The folder of fixtures to serve."), QStringLiteral("DIR"));
  const QCommandLineOption noDelayOption(QStringLiteral("tcp-nodelay"),
                                         QStringLiteral("Send small writes at once (TCP_NODELAY), as web servers do."));
  const QCommandLineOption tlsCertOption(QStringLiteral("tls-cert"),
                                         QStringLiteral("Also serve over TLS with this certificate (PEM)."),
                                         QStringLiteral("PEM"));
  const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"),
                                        QStringLiteral("The private key of the TLS certificate (PEM)."),
                                        QStringLiteral("PEM"));
  const QCommandLineOption cardVolumesOption(
      QStringLiteral("sdcard-volumes"),
      QStringLiteral("The folder of the plugged-in map cards: one whose files hold its update is offered none."),
      QStringLiteral("DIR"));
  const QCommandLineOption liveDatesOption(
      QStringLiteral("live-dates"),
      QStringLiteral("Date the marine answers with the time they are made, as the real service does."));
  commandLine.addOption(cardVolumesOption);
  commandLine.addOption(liveDatesOption);
  commandLine.addOption(portOption);
  commandLine.addOption(tlsCertOption);
  commandLine.addOption(tlsKeyOption);
  commandLine.addOption(fixturesOption);
  commandLine.addOption(noDelayOption);
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;
  simulator::Options options;
  bool numeric = false;
  options.port = commandLine.value(portOption).toInt(&numeric);
  if (!numeric || options.port < 0 || options.port > 65535) {
    std::cerr << "dodoze-simulator: --port takes a number from 0 to 65535\n";
    return platform::CommandLine::kUsageExitCode;
  }
  options.fixtures = QFile::encodeName(commandLine.value(fixturesOption)).toStdString();
  options.tcpNoDelay = commandLine.isSet(noDelayOption);
  options.cardVolumes = QFile::encodeName(commandLine.value(cardVolumesOption)).toStdString();
  options.liveDates = commandLine.isSet(liveDatesOption);
  if (commandLine.isSet(tlsCertOption) != commandLine.isSet(tlsKeyOption)) {
    std::cerr << "dodoze-simulator: --tls-cert and --tls-key go together\n";
    return platform::CommandLine::kUsageExitCode;
  }

  // SIGINT and SIGTERM stop the server from a thread of its own.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  simulator::SimulatorServer server(options);
  for (const auto& module : simulator::SimulatorServer::routeModules()) module(server);
  const int port = server.bind();
  if (port <= 0) {
    std::cerr << "dodoze-simulator: cannot bind 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  std::cout << port << std::endl;

  std::unique_ptr<simulator::SimulatorServer> tls;
  std::thread tlsServing;
  if (commandLine.isSet(tlsCertOption)) {
    simulator::Options tlsOptions = options;
    tlsOptions.port = 0;
    tlsOptions.tlsCertificate = QFile::encodeName(commandLine.value(tlsCertOption)).toStdString();
    tlsOptions.tlsKey = QFile::encodeName(commandLine.value(tlsKeyOption)).toStdString();
    tls = std::make_unique<simulator::SimulatorServer>(tlsOptions);
    for (const auto& module : simulator::SimulatorServer::routeModules()) module(*tls);
    const int tlsPort = tls->bind();
    if (tlsPort <= 0) {
      std::cerr << "dodoze-simulator: cannot serve TLS with that certificate and key\n";
      return 1;
    }
    std::cout << "tls " << tlsPort << std::endl;
    tlsServing = std::thread([&tls] { tls->listen(); });
  }

  std::thread waiter([stopSignals, &server, &tls] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
    if (tls) tls->stop();
  });
  const bool served = server.listen();
  if (tls) tls->stop();
  if (tlsServing.joinable()) tlsServing.join();
  // The waiter must not outlive the server it stops: wake it if serving ended on its own (a
  // signal to a waiter that has already returned is dropped), then wait for it.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return served ? 0 : 1;
}
