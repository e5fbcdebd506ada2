#pragma once
// The harness's scenes of the music page for the music watch "Rita's Forelan" and the sample
// library (client/tests/support/MusicSamples.h, written to a folder of the run): the page on a
// side and category ("--tab computer-albums", "device-songs", "computer-over-limit" ...), the
// help, duplicate-playlist and failed-transfers windows; "--tab apps" the music apps tab, its
// store answered by the simulator the base addresses lead to.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <QWidget>
#include <memory>

class BannerBar;

namespace music_harness {

bool isMusicScene(const QString& pageClass);
// The page (pushed on the navigation stack) or a dialog, which the caller shows.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, const QString& tab, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar* banners, QSize* windowSize);
// Waits for the page's libraries, then chooses the scene's side and category.
void afterShown(const QString& pageClass, const QString& tab, FakeIpcClient& fake, NavigationController& navigation);

}  // namespace music_harness
