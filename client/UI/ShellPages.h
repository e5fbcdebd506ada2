#pragma once
// What the shell registers with the page factory itself, before the features' pages: the images
// of the hub and the help window the hub's welcome banner opens (a page of the floor).
// registerAllPages() calls it.
void registerShellPages();
