#pragma once
// The listener of a page, window or other QObject of the user interface. The page implements the
// callbacks of the areas it cares about by deriving from their ipc::<Area>Callbacks (and from
// ServiceConnectionListener to hear the connection drop); the listener, registered with the
// service client, hands it those callbacks while the page lives:
//
//   class MyPage : public QWidget, public ipc::DeviceCallbacks {
//     void deviceConnected(const ClientDevice& device) override;
//   };
//   mListener = std::make_shared<PageListener>(this);
//   client.registerListener(mListener);

#include "client/IPC/IPCAreaListener.h"

#include <type_traits>

class PageListener final : public IPCAreaListener {
 public:
  template <class Page>
  explicit PageListener(Page* page) : IPCAreaListener(page) {
    listenToAreasOf(page);
    if constexpr (std::is_base_of_v<ServiceConnectionListener, Page>)
      mConnection = static_cast<ServiceConnectionListener*>(page);
  }

  void serviceConnectionLost() override {
    if (mConnection && live()) mConnection->serviceConnectionLost();
  }
  void serviceConnectionRestored() override {
    if (mConnection && live()) mConnection->serviceConnectionRestored();
  }

 private:
  ServiceConnectionListener* mConnection = nullptr;
};
