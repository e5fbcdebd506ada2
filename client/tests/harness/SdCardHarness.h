#pragma once
// The harness's scenes of an updatable map SD card, the sample "City Navigator Europe SD" in
// the sample Forelan 245: the device dashboard's card pod, the card's queue pod with its free
// update, the update's details, the card map's options and the wizard's progress page, over
// the fake service with the card's answers; and the purchase page of the card's paid update,
// priced by the shop the web-service overrides name (the simulator, where the test starts one).

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QWidget>

class BannerBar;
class WizardDelegate;

namespace sd_card_harness {

bool isSdCardScene(const QString& pageClass);
// Makes the scene's page and puts it on the navigation stack (pods in a dashboard-wide frame).
void makeScene(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation, BannerBar& banners,
               WizardDelegate& wizard);
// The service's answers, once the scene listens.
void afterShown(const QString& pageClass, FakeIpcClient& fake);

}  // namespace sd_card_harness
