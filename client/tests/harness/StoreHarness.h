#pragma once
// The harness's scenes of the watch-app page for the sample watch "Rita's Forelan 955": the page
// on one of its categories ("--tab all", "on-device", "watch-apps", "watch-faces", "widgets",
// "data-fields"), with its storage view open, its rearrange window and permissions alert, and
// the native and web-form settings windows of its Trail Timer (their definition and form come
// from the store the caller started, the simulator; the watch's settings file from the fake
// service).
// The device's app configuration comes from the fake service; the store's answers (the apps
// chosen for the watch, their icon addresses) are the harness's own, read by the store's query
// objects as the store's replies would be, and the icons are of the harness's own drawing.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class BannerBar;

namespace store_harness {

bool isStoreScene(const QString& pageClass);
// The sample watch.
ClientDevice device(quint32 unitID);
// Answers the page's queries and the service's start of the configuration read.
void answerFor(FakeIpcClient& fake);
// The page (pushed on the navigation stack) or a dialog, which the caller shows.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners, QSize* windowSize);
// The configuration read ends; the page lists the apps, drawn with their icons, on the tab's
// category. A settings window (`dialog`) gets the watch's settings file and finishes loading.
void afterShown(const QString& pageClass, const QString& tab, const ClientDevice& device, FakeIpcClient& fake,
                NavigationController& navigation, QDialog* dialog);

}  // namespace store_harness
