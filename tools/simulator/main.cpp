// dodoze-simulator: a local stand-in for the maker's web services.
//   dodoze-simulator [--port N] [--fixtures DIR]
// Serves on 127.0.0.1 only and prints the port it listens on as its first line.

#include "SimulatorServer.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <thread>

int main(int argc, char** argv) {
  simulator::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (arg == "--fixtures" && i + 1 < argc) {
      options.fixtures = argv[++i];
    } else if (arg == "--help") {
      std::cout << "usage: dodoze-simulator [--port N] [--fixtures DIR]\n";
      return 0;
    } else {
      std::cerr << "dodoze-simulator: unknown argument " << arg << "\n";
      return 2;
    }
  }

  // SIGINT and SIGTERM stop the server from a thread of its own.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  simulator::SimulatorServer server(options);
  for (const auto& module : simulator::SimulatorServer::routeModules()) module(server);
  const int port = server.bind();
  if (port <= 0) {
    std::cerr << "dodoze-simulator: cannot bind 127.0.0.1:" << options.port << "\n";
    return 1;
  }
  std::cout << port << std::endl;

  std::thread waiter([signals, &server] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  const bool served = server.listen();
  // The waiter must not outlive the server it stops: wake it if serving ended on its own (a
  // signal to a waiter that has already returned is dropped), then wait for it.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return served ? 0 : 1;
}
