#pragma once
// The harness's scenes of the device management page: the page on one of its tabs, a tab alone
// and the page's windows, for the sample Forelan 245 or a fuller device with every utility pod,
// over the fake service with backups, other devices, optional updates and storage answered.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class BannerBar;

namespace manage_harness {

// Whether the class names a scene of the management page.
bool isManageScene(const QString& pageClass);
// The sample device ("sample") or the fuller one ("full").
ClientDevice device(const QString& kind, quint32 unitID);
// Scripts the fake service's answers for the device.
void answerFor(FakeIpcClient& fake, const ClientDevice& device);
// The page (pushed on the navigation stack; `tab` selects one of its tabs) or a dialog, which
// the caller shows; `windowSize` is what the caller's window should be for the picture.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, const ClientDevice& device,
                                   FakeIpcClient& fake, NavigationController& navigation, BannerBar* banners,
                                   QSize* windowSize);
// The service's storage answer, once the page listens.
void afterShown(FakeIpcClient& fake, const ClientDevice& device, const QString& pageClass);

}  // namespace manage_harness
