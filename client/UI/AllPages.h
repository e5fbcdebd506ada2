#pragma once
// Every page and window of the program, registered with the page factory: the shell's
// (registerShellPages) and each feature's, by the registration function its folder's
// CMakeLists.txt names (client_ui_feature's REGISTER); the list is made when the build is
// configured (AllPages.cpp.in). The program calls registerAllPages() once at start, before the
// main window is made; the tests' harness calls it too. The web pages register apart
// (registerWebPages, which calls registerAllWebPages: the features' WEB_REGISTER functions).

#include <span>

// One registration function of the list, by its name.
struct PageRegistration {
  const char* name;
  void (*registerPages)();
};

void registerAllPages();
std::span<const PageRegistration> allPageRegistrations();
void registerAllWebPages();
std::span<const PageRegistration> allWebPageRegistrations();
