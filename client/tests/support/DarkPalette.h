#pragma once
// A palette as dark desktops give it: the page harness draws its pages with it (--dark), and the
// driven demo runs in it when OSTREL_UI_DRIVER_DARK is 1.

#include <QPalette>

QPalette darkPalette();
