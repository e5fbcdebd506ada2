#pragma once
// The add-device flow in the UI harness: its pages, the search's rows (each on a page of its
// own) and its windows, made for the scenario's device over the fake service.

#include "core/device/ClientDevice.h"

#include <QDialog>
#include <QString>
#include <QWidget>
#include <memory>

class AddDeviceData;
class BannerBar;
class FakeIpcClient;
class FakeWizardDelegate;
class NavigationController;

namespace add_device_harness {

struct Shown {
  bool known = false;  // the name is one of the flow's
  QWidget* page = nullptr;
  std::unique_ptr<QDialog> dialog;
};

// What the harness shows for `pageClass`; `known` false for a name of another part.
Shown make(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake, NavigationController& navigation,
           BannerBar& banners, FakeWizardDelegate& wizard, AddDeviceData& data);
// Plays what the service would report while the item is shown (found devices, a failed pairing).
void play(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake);

}  // namespace add_device_harness
