#pragma once
// The options of the whole user interface run over a fake service, as the program tests run it:
// the service "starts" at once, the program never ends itself, the web services are reachable
// and no overrides file is read, no network time, no watch on the programs holding an MTP device.

#include "client/AppDelegate.h"
#include "client/tests/support/FakeReachabilityProbe.h"

#include <memory>

inline AppDelegate::Options programOverFake(ServiceClient& client) {
  AppDelegate::Options options;
  options.client = &client;
  options.launchService = [] { return true; };
  options.endProgram = [](int) {};
  options.mainWindow.reachabilityProbe = std::make_shared<FakeReachabilityProbe>(true);
  options.mainWindow.overridesPath = QStringLiteral("/nonexistent/overrides.plist");
  options.startNetworkTime = false;
  options.watchMtpHolders = false;
  return options;
}
