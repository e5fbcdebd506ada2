// dodoze-simulator: a local stand-in for the maker's web services.
//   dodoze-simulator [--port N] [--fixtures DIR] [--tcp-nodelay]
// Serves on 127.0.0.1 only and prints the port it listens on as its first line.

#include "SimulatorServer.h"
#include "core/util/OstrelConstants.h"
#include "platform/CommandLine.h"

#include <QFile>
#include <csignal>
#include <cstring>
#include <iostream>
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
  commandLine.addOption(portOption);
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

  std::thread waiter([stopSignals, &server] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
  });
  const bool served = server.listen();
  // The waiter must not outlive the server it stops: wake it if serving ended on its own (a
  // signal to a waiter that has already returned is dropped), then wait for it.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return served ? 0 : 1;
}
