#pragma once
// The harness's scenes of the sound pages for the dog-training device "Rex's Wessel 20"
// (client/tests/support/SoundSamples.h): the slots page with its three sounds, the sound library
// with built-in and custom sounds (one of them deleted, awaiting undo), the select-sound sheet
// for slot 2 with a sound chosen, and the rename sheet. The custom sounds lie in a folder of the
// run.

#include "client/UI/Shared/NavigationController.h"
#include "client/tests/support/FakeIpcClient.h"

#include <QDialog>
#include <memory>

class BannerBar;

namespace wessel_harness {

bool isWesselScene(const QString& pageClass);
// The page (pushed on the navigation stack) or a sheet, which the caller shows.
std::unique_ptr<QDialog> makeScene(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation,
                                   BannerBar* banners, QSize* windowSize);
// The service's answer to the slots page; the library's deleted row; the sheet's choice.
void afterShown(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation, QDialog* dialog);

}  // namespace wessel_harness
