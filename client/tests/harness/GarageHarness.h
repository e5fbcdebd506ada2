#pragma once
// The harness's scenes of the garage page for the car navigator "Pavlin 760" and the sample
// catalogue (client/tests/support/GarageSamples.h): the list with the camper van installed and
// a voice on its way to the device, and the list narrowed to one kind ("--tab bundles",
// "vehicles", "voices"). The pictures are those the web service would send, drawn here.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

class BannerBar;

namespace garage_harness {

bool isGarageScene(const QString& pageClass);
// The page, pushed on the navigation stack over the fake service.
void makeScene(FakeIpcClient& fake, NavigationController& navigation, BannerBar* banners);
// Once the page has appeared: the check answered, the pictures in, an install under way, the
// filter of the tab chosen.
void afterShown(const QString& tab, FakeIpcClient& fake, NavigationController& navigation);

}  // namespace garage_harness
