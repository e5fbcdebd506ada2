#pragma once
// The harness's scenes of the web checkout for the car navigator "Pavlin 760" buying its map
// update, on the web-service simulator's sign-in and checkout pages (its overrides in the
// harness's home): the checkout window on each of its steps ("--tab sign-in", "checkout",
// "receipt", "receipt-pending" for an order that stays pending, "error" for a cancelled one), and
// the discount-code field in its states ("--tab empty", "applying", "applied", "refused"). The
// checkout window needs the web engine; the field does not.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <memory>

class BannerBar;

namespace checkout_harness {

bool isCheckoutScene(const QString& pageClass);
// The window, which the caller shows (the checkout window is the sample navigator's).
std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners);
// Plays the scene's step into the shown window and waits (several seconds at most) until it is
// drawn.
void afterShown(const QString& pageClass, const QString& tab, QDialog* window);

}  // namespace checkout_harness
