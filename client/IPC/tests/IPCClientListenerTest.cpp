// The client end without a service: setting up fails and every forward sends nothing and gives
// the empty value of its result.

#include "client/IPC/IPCClient.h"
#include "core/IPC/ServiceStatus.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"

#include <gtest/gtest.h>

TEST(IPCClientTest, WithoutServiceEveryForwardGivesTheEmptyValue) {
  IPCClient client(IPCClient::Options{QStringLiteral("/nonexistent/ipc-socket"), {}, IPCSettings{}});
  EXPECT_FALSE(client.setupConnection());
  EXPECT_EQ(client.service(), nullptr);
  EXPECT_FALSE(client.getManagedDeviceWithID(5).has_value());
  EXPECT_FALSE(client.startBackupForDevice(5).has_value());
  EXPECT_FALSE(client.eject(5));
  EXPECT_EQ(client.getUpdatableSdCardCapacity(QStringLiteral("card")), 0u);
  EXPECT_EQ(client.getServiceStatus(), ServiceStatus());
  EXPECT_TRUE(client.startKinexaSync(5, true).isEmpty());
  client.cancelAllOperations();  // one-way: nothing to send it on, nothing happens
}
