#pragma once
// The pages and windows of the program that show the maker's web pages in the web engine
// (target client_web): the sign-in sheets, the licence agreement pages and the web checkout.
// registerWebPages() gives the page factory their makers; until then (and in programs built
// without client_web) it has none. The program itself has them in a module of their own, loaded
// the first time one of these names is asked for (client/ClientModules.h).
//
// The web engine wants Qt::AA_ShareOpenGLContexts set before the application object is made.

#include "client/UI/Shared/EulaWindowController.h"
#include "client/UI/Shared/SignInSheets.h"

#include <array>

// The names registerWebPages() registers.
inline constexpr std::array kWebPageNames{kEulaPage};
inline constexpr std::array kWebWindowNames{kStoreSignInWindow, kKinexaSignInWindow, "AppSettingsWindowController",
                                            "WlcWindowController"};

void registerWebPages();
