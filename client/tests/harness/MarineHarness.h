#pragma once
// The harness's scenes of the marine pages: the charts page of the sample vessel "Sea Breeze",
// the marine update intro, wizard, SD-card, download and instructions pages, the vessel account
// page on each of its tabs and the rename sheet, over the fake service
// with charts, subscriptions, folder cards and registered devices of our own drawing.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class BannerBar;

namespace marine_harness {

bool isMarineScene(const QString& pageClass);
// Sets the sample vessel account active and the folder cards mounted.
void prepare(FakeIpcClient& fake);
// The page (pushed on the navigation stack; `tab` picks a tab of the account page) or a dialog,
// which the caller shows.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners, QSize* windowSize);
// What the service answers once the page listens.
void afterShown(const QString& pageClass, FakeIpcClient& fake);

}  // namespace marine_harness
