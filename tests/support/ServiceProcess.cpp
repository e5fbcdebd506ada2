#include "tests/support/ServiceProcess.h"

#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "tests/support/TestEnv.h"

#include <csignal>

namespace ostrel::test {

bool endProgram(QProcess& process, std::chrono::milliseconds limit) {
  if (process.state() == QProcess::NotRunning) return true;
  ::kill(pid_t(process.processId()), SIGTERM);
  if (process.waitForFinished(int(limit.count()))) return true;
  process.kill();
  process.waitForFinished(5000);
  return false;
}

::testing::AssertionResult connectToService(IPCClient& ipc, std::chrono::milliseconds limit) {
  if (!waitUntil([&] { return ipc.setupConnection(); }, limit))
    return ::testing::AssertionFailure() << "no connection to the service";
  if (!waitUntil([&] { return !ipc.service()->getServiceStatus().isLoadingDevices(); }, limit))
    return ::testing::AssertionFailure() << "the service is still loading its devices";
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult addFoundDevice(IPCClient& ipc, quint32 unitID, std::chrono::milliseconds limit) {
  const bool found = waitUntil(
      [&] {
        for (const ClientDeviceInfo& info : ipc.service()->getNewDevices())
          if (info.unitID() == unitID) return true;
        return false;
      },
      limit);
  if (!found) return ::testing::AssertionFailure() << "the service did not find device " << unitID;
  if (!ipc.service()->addDevice(unitID)) return ::testing::AssertionFailure() << "device " << unitID << " not added";
  return ::testing::AssertionSuccess();
}

ServiceProcess::ServiceProcess() { mProcess.setProcessChannelMode(QProcess::ForwardedChannels); }

ServiceProcess::~ServiceProcess() { stop(); }

bool ServiceProcess::launch(const QStringList& arguments) {
  mProcess.start(programPath(QStringLiteral("dodoze-ostrel-service")), arguments);
  return mProcess.waitForStarted();
}

::testing::AssertionResult ServiceProcess::start(IPCClient& ipc, std::chrono::milliseconds limit,
                                                 const QStringList& arguments) {
  if (!launch(arguments)) return ::testing::AssertionFailure() << "the service did not start";
  return connectToService(ipc, limit);
}

bool ServiceProcess::stop(std::chrono::milliseconds limit) { return endProgram(mProcess, limit); }

void ServiceProcess::kill() {
  if (mProcess.state() == QProcess::NotRunning) return;
  ::kill(pid_t(mProcess.processId()), SIGKILL);
  mProcess.waitForFinished(10000);
}

}  // namespace ostrel::test
