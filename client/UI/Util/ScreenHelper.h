#pragma once
// Whether a high-resolution screen is attached.

class ScreenHelper {
 public:
  // True when one attached screen has a scale of 2.0 or more.
  static bool retinaDisplay();
};
