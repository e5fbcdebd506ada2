#pragma once
// The harness's scenes of My Maps for the sample Forelan 245: the page with its rows and storage
// bar, the region, coverage and map-space windows, the apply-changes page, the transfer-error
// window, the map details and the universal map's options, over the fake service with the
// navigator's storage, files and shop answered.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <memory>

class BannerBar;

namespace my_maps_harness {

bool isMyMapsScene(const QString& pageClass);
// Scripts the fake service's file answers and shares it with the projections.
void answerFor(FakeIpcClient& fake);
// The page (pushed on the navigation stack) or a dialog, which the caller shows.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation,
                                   BannerBar& banners);
// The service's storage and shop answers, once the page listens.
void afterShown(FakeIpcClient& fake);

}  // namespace my_maps_harness
