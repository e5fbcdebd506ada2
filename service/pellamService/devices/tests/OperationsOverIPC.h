// The operation calls over the real IPC connection: the fixture of the device manager's tests,
// and an operation service on the process-wide device I/O serving the operation area through
// the real server to the real client on a thread of its own.
#pragma once

#include "service/pellamService/app/ServiceAdapters.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/ipc/tests/ClientOverIPC.h"
#include "service/pellamService/operations/service/OperationCallsAdapter.h"
#include "service/pellamService/operations/service/OperationService.h"

#include <QThreadPool>

namespace devmgrtest {

class OperationsOverIPC : public ManagerFixture, protected ipctest::ClientOverIPC {
 protected:
  void TearDown() override {
    stopServing();
    platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
    ManagerFixture::TearDown();
  }

  // Serves the operation area over the manager (started before) and connects the client, whose
  // callbacks go to `listener`; false when the client did not connect.
  bool serveAndConnect(const std::shared_ptr<IPCClientListener>& listener) {
    progress = std::make_shared<ClientProxyProgress>(proxy);
    operations = std::make_shared<OperationService>(progress, &DeviceIO::sharedInstance(), nullptr, nullptr);
    ipc::ServiceAreas areas;
    areas.operation = std::make_shared<OperationCallsAdapter>(operations, manager);
    return serve(std::move(areas), listener);
  }

  std::shared_ptr<ClientProxyProgress> progress;  // the operation service holds it weakly
  std::shared_ptr<OperationService> operations;
};

}  // namespace devmgrtest
