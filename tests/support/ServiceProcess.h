#pragma once
// The service program run for one test: started from the build folder, a connection made to it
// once it has loaded the devices it knows, and ended when the test is done (asked first, killed
// when it does not end in time).

#include "client/IPC/IPCClient.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>

namespace ostrel::test {

// Ends a program a test started: asked to end (SIGTERM), killed when it has not within `limit`.
// True when it ended by itself (or was not running).
bool endProgram(QProcess& process, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Connects `ipc` to the running service and waits until the service has loaded its devices.
::testing::AssertionResult connectToService(IPCClient& ipc, std::chrono::milliseconds limit = std::chrono::seconds(30));

// Waits until the service has found the attached device and adds it, as the user's device search
// would.
::testing::AssertionResult addFoundDevice(IPCClient& ipc, quint32 unitID,
                                          std::chrono::milliseconds limit = std::chrono::seconds(20));

class ServiceProcess {
 public:
  ServiceProcess();
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // The environment of the next start (a desktop wallet's session bus, ...).
  void setEnvironment(const QProcessEnvironment& environment) { mProcess.setProcessEnvironment(environment); }

  // Starts bin/dodoze-ostrel-service with the arguments; false when it did not start.
  bool launch(const QStringList& arguments = {});
  // Starts it and connects `ipc` once it has loaded its devices.
  ::testing::AssertionResult start(IPCClient& ipc, std::chrono::milliseconds limit = std::chrono::seconds(30),
                                   const QStringList& arguments = {});
  // Asks it to end; true when it ended by itself within the limit (else it is killed).
  bool stop(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Ends it at once, as a crash would.
  void kill();

  bool isRunning() const { return mProcess.state() != QProcess::NotRunning; }
  QProcess& process() { return mProcess; }

 private:
  QProcess mProcess;
};

}  // namespace ostrel::test
