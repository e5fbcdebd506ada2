#pragma once
// What the device management page, its tabs and the privacy tab's pods are each built with: the
// device they show, the service, the account's sign-in, the page stack they push pages onto and
// the banner bar they post to (either of the last two may be null where nothing is pushed or
// posted). The page hands its own parts to every tab it makes.

#include "core/device/ClientDevice.h"

#include <memory>

class BannerBar;
class NavigationController;
class OAuthUtil;
class ServiceClient;

struct DeviceTabParts {
  std::shared_ptr<const ClientDevice> device;
  ServiceClient& client;
  OAuthUtil& oauthUtil;
  NavigationController* navigation = nullptr;
  BannerBar* banners = nullptr;
};

// The banner type of the result a device's action leaves on its page ("The backup has been
// restored.", "Changes saved."): one at a time, taken away when the user starts another action or
// turns to another tab, so that it never seems to answer what the user does next.
inline constexpr int kDeviceResultBannerType = 3;
void dismissDeviceResultBanner(const DeviceTabParts& parts);
