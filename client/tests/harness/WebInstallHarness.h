#pragma once
// The harness's scenes of a web install: the content "Alpine Trail Pack" of the content source
// "Trailhead Maps" for the sample Forelan 245 (with a microSD slot): the content-ready window,
// the intro page, the wizard, its prepare and installing pages and the two destination pages,
// over the fake service with the content install's progress.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"
#include "core/device/ClientDevice.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class BannerBar;
class WizardDelegate;

namespace web_install_harness {

bool isWebInstallScene(const QString& pageClass);
// Makes the scene: a window it returns, or a page it puts on the navigation stack.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar& banners, WizardDelegate& wizard);
// The service's answers, once the scene listens.
void afterShown(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake);

}  // namespace web_install_harness
