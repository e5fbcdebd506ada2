// A user-interface stand-in for the IPC tests: connects to the socket given as the first
// argument with the version given as the second, says "registered" and waits.
// With "--tool" as the third argument it is a tool instead: it connects without registering,
// asks for the service status once, says "called" and ends, closing its connection.
// Exit codes: 2 no connection, 3 told to terminate, 4 service lost.

#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 3) return 1;
  const bool tool = argc > 3 && QByteArray(argv[3]) == "--tool";
  IPCClient client(IPCClient::Options{QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), {}, !tool});
  client.setTerminateHandler([] { std::_Exit(3); });
  client.setServiceLostHandler([] { std::_Exit(4); });
  if (!client.setupConnection()) return 2;
  if (tool) {
    client.service()->getServiceStatus();
    std::printf("called\n");
    return 0;
  }
  std::printf("registered\n");
  std::fflush(stdout);
  return app.exec();
}
