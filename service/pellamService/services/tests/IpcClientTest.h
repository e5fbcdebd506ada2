#pragma once
// A fixture for calls over the real IPC connection: the service's server with the areas a test
// gives, and the user-interface program's client on a thread of its own with a listener, plus
// the simulator of the web tests.

#include "service/pellamService/ipc/tests/ClientOverIPC.h"
#include "service/pellamService/services/tests/ServiceTestSupport.h"

#include <memory>

namespace servicetest {

class IpcClientTest : public webtest::SimulatorTest, protected ipctest::ClientOverIPC {
 protected:
  // Starts the server for the areas and connects the client, which registers the listener.
  void startServer(ipc::ServiceAreas areas, std::shared_ptr<IPCClientListener> listener) {
    ASSERT_TRUE(serve(std::move(areas), listener));
  }
  void TearDown() override {
    settle();
    stopServing();
    webtest::SimulatorTest::TearDown();
  }
};

}  // namespace servicetest
