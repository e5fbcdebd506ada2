// The generated listener that hands each callback to the function its owner set: callbacks
// decoded from their wire bytes reach the function of their own selector (the two forms of an
// overloaded callback each their own), a callback without a function is dropped, and nothing is
// called once the owner is gone.
#include "client/IPC/FunctionListener.h"
#include "core/IPC/IPCProtocols.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "ipc-coder/IPCCoder.h"

#include <QObject>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Runs one callback through the dispatcher as the client does with what the service sends.
bool deliver(IPCClientProtocol& listener, const char* selector, const Coder& arguments) {
  Decoder decoder(arguments.data());
  return ipc::dispatchClientCallback(listener, QByteArrayView(selector), decoder);
}

// A progress of this name as a progress callback begins: what it is the progress of follows.
Coder progressNamed(const QString& name) {
  MutableDeviceOpProgress progress;
  progress.setDisplayName(name);
  Coder coder;
  coder.codeRecord(progress.copy());
  return coder;
}

Coder progressFor(const QString& name, quint32 device) {
  Coder coder = progressNamed(name);
  coder.codeUInt32(device);
  return coder;
}

Coder progressForCard(const QString& name, const QString& card) {
  Coder coder = progressNamed(name);
  coder.codeString(card);
  return coder;
}

Coder deviceWithUnit(quint32 unitID) {
  ClientDevice::Fields fields;
  fields.unitID = unitID;
  Coder coder;
  coder.codeRecord(ClientDevice(fields));
  return coder;
}

TEST(FunctionListenerTest, EachCallbackReachesTheFunctionOfItsSelector) {
  QObject owner;
  FunctionListener listener(&owner);
  QStringList heard;
  listener.onUpdateProgressForDevice = [&](const DeviceOpProgress& progress, quint32 device) {
    heard << QStringLiteral("device %1 %2").arg(progress.displayName()).arg(device);
  };
  listener.onUpdateProgressForUpdatableSdCard = [&](const DeviceOpProgress& progress, const QString& card) {
    heard << QStringLiteral("card %1 %2").arg(progress.displayName(), card);
  };
  listener.onDeviceConnected = [&](const ClientDevice& device) {
    heard << QStringLiteral("connected %1").arg(device.unitID());
  };

  ASSERT_TRUE(deliver(listener, "updateProgress:forDevice:", progressFor(QStringLiteral("maps"), 7)));
  ASSERT_TRUE(deliver(listener, "updateProgress:forUpdatableSdCard:",
                      progressForCard(QStringLiteral("charts"), QStringLiteral("card-1"))));
  ASSERT_TRUE(deliver(listener, "deviceConnected:", deviceWithUnit(42)));
  // Callbacks nobody set a function for are dropped; the state callback of the same shape as
  // the progress one does not reach the progress function.
  ASSERT_TRUE(deliver(listener, "updateStateChanged:forDevice:", progressFor(QStringLiteral("state"), 7)));
  ASSERT_TRUE(deliver(listener, "deviceDisconnected:", deviceWithUnit(42)));

  EXPECT_EQ(heard, (QStringList{QStringLiteral("device maps 7"), QStringLiteral("card charts card-1"),
                                QStringLiteral("connected 42")}));
}

TEST(FunctionListenerTest, NothingIsCalledOnceTheOwnerIsGone) {
  auto owner = std::make_unique<QObject>();
  FunctionListener listener(owner.get());
  int calls = 0;
  listener.onDeviceConnected = [&](const ClientDevice&) { ++calls; };
  ASSERT_TRUE(deliver(listener, "deviceConnected:", deviceWithUnit(1)));
  owner.reset();
  ASSERT_TRUE(deliver(listener, "deviceConnected:", deviceWithUnit(2)));
  EXPECT_EQ(calls, 1);
}

TEST(FunctionListenerTest, WithoutAnOwnerTheFunctionsAreCalledWhileSet) {
  FunctionListener listener(nullptr);
  int calls = 0;
  listener.onDeviceConnected = [&](const ClientDevice&) { ++calls; };
  ASSERT_TRUE(deliver(listener, "deviceConnected:", deviceWithUnit(1)));
  listener.onDeviceConnected = nullptr;
  ASSERT_TRUE(deliver(listener, "deviceConnected:", deviceWithUnit(2)));
  EXPECT_EQ(calls, 1);
}

}  // namespace
