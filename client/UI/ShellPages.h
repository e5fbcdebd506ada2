#pragma once
// What the shell registers with the page factory itself, before the features' pages: the images
// of the hub, the help window the hub's welcome banner opens and the app permissions window (the
// floor's windows).
// registerAllPages() calls it.
void registerShellPages();
