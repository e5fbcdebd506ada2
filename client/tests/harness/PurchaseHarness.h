#pragma once
// The harness's scenes of the purchase pages and windows for the car navigator "Pavlin 760",
// which takes safety cameras and traffic: the content options page ("--tab traffic" for its
// traffic), the Purchased tab, the shop page, the map-update options page, the item choice page,
// the chart purchase page of the vessel account "Sea Breeze" (its charts and subscriptions as
// the service would answer them), the device choice of a website order ("--tab none" without a
// device that takes it, "registering" and "error" after Continue, the fitness-service
// registration running or refused), the item details page and one content product row alone,
// and the store-country, trading-terms, compatible-device and satellite-imagery windows. Products,
// prices, purchases and recommended products come from the web-service simulator the test runs
// (its overrides in the harness's home); the store sign-in is one of a moment ago.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <memory>

class BannerBar;

namespace purchase_harness {

bool isPurchaseScene(const QString& pageClass);
// The sample navigator, under its own unit id (the simulator's answers are its own).
ClientDevice device();
// The page (pushed on the navigation stack) or a dialog, which the caller shows.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, const ClientDevice& device,
                                   FakeIpcClient& fake, NavigationController& navigation, BannerBar* banners,
                                   QSize* windowSize);
// Waits (a few seconds at most) until the page has its products, purchases or recommendations.
void afterShown(const QString& pageClass, NavigationController& navigation);

}  // namespace purchase_harness
