// The listener of a page: the callbacks of the areas the page implements reach it, as decoded
// from the wire, while it lives; the callbacks of other areas and everything after the page has
// gone reach nobody; a lost connection reaches a page that listens for it.

#include "client/IPC/PageListener.h"
#include "core/IPC/IPCProtocols.h"
#include "core/IPC/SharedRecords.h"
#include "ipc-coder/IPCCoder.h"

#include <QObject>
#include <gtest/gtest.h>

namespace {

// What a page heard; it outlives the page.
struct Heard {
  QList<quint32> failed;
  int lost = 0;
};

class DevicePage : public QObject, public ipc::DeviceCallbacks, public ServiceConnectionListener {
 public:
  explicit DevicePage(Heard& heard) : mHeard(heard) {}
  void deviceConnectionFailed(quint32 unitID) override { mHeard.failed << unitID; }
  void serviceConnectionLost() override { ++mHeard.lost; }

 private:
  Heard& mHeard;
};

// A page that listens to the sync area only.
class SyncPage : public QObject, public ipc::SyncCallbacks {
 public:
  void kinexaSyncCompleteForDevice(quint32 unitID) override { synced << unitID; }
  QList<quint32> synced;
};

bool deliver(IPCClientProtocol& listener, const char* selector, quint32 unitID) {
  Coder arguments;
  arguments.encodeUInt32(unitID);
  Decoder decoder(arguments.data());
  return ipc::dispatchClientCallback(listener, selector, decoder);
}

}  // namespace

TEST(PageListenerTest, ThePageGetsTheCallbacksOfItsAreasWhileItLives) {
  registerSharedRecordClasses();
  Heard heard;
  auto* devicePage = new DevicePage(heard);
  auto* syncPage = new SyncPage;
  PageListener toDevicePage(devicePage);
  PageListener toSyncPage(syncPage);

  for (PageListener* listener : {&toDevicePage, &toSyncPage}) {
    ASSERT_TRUE(deliver(*listener, "deviceConnectionFailed:", 7));
    ASSERT_TRUE(deliver(*listener, "kinexaSyncCompleteForDevice:", 8));
    listener->serviceConnectionLost();
  }
  EXPECT_EQ(heard.failed, QList<quint32>{7});
  EXPECT_EQ(heard.lost, 1);
  EXPECT_EQ(syncPage->synced, QList<quint32>{8});

  delete devicePage;
  ASSERT_TRUE(deliver(toDevicePage, "deviceConnectionFailed:", 9));
  toDevicePage.serviceConnectionLost();
  EXPECT_EQ(heard.failed, QList<quint32>{7}) << "the page is gone: nobody hears it";
  EXPECT_EQ(heard.lost, 1);
  ASSERT_TRUE(deliver(toSyncPage, "kinexaSyncCompleteForDevice:", 10));
  EXPECT_EQ(syncPage->synced, (QList<quint32>{8, 10}));
  delete syncPage;
}
