#pragma once
// The service's operation callbacks for a window that follows operations: the percent changes
// go to the window's updateProgress(progress, unitID), the state changes to its
// updateStateChanged(progress, unitID). The window is held weakly.

#include "client/IPC/IPCClient.h"

#include <QPointer>

template <class Window>
class OperationWindowListener final : public IPCClientListener {
 public:
  explicit OperationWindowListener(Window* window) : mWindow(window) {}
  void updateProgress(const DeviceOpProgress& progress, quint32 device) override {
    if (mWindow) mWindow->updateProgress(progress, device);
  }
  void updateStateChanged(const DeviceOpProgress& progress, quint32 device) override {
    if (mWindow) mWindow->updateStateChanged(progress, device);
  }

 private:
  QPointer<Window> mWindow;
};
