#pragma once
// The service's callbacks for a wizard page that follows operations to their end: both the
// state changes and the percent changes go to the page's progressUpdated(progress, unitID), a
// device going away to its deviceDisconnected(device). The page is held weakly.

#include "client/IPC/IPCClient.h"

#include <QPointer>

template <class Page>
class ProgressPageListener final : public IPCClientListener {
 public:
  explicit ProgressPageListener(Page* page) : mPage(page) {}
  void updateProgress(const DeviceOpProgress& progress, quint32 unitID) override {
    if (mPage) mPage->progressUpdated(progress, unitID);
  }
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override {
    if (mPage) mPage->progressUpdated(progress, unitID);
  }
  void deviceDisconnected(const ClientDevice& device) override {
    if (mPage) mPage->deviceDisconnected(device);
  }

 private:
  QPointer<Page> mPage;
};
