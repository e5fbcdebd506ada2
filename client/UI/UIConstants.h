#pragma once
// Minimum display times, and the one time scale every waiting time of the user interface goes
// through (1.0 in the program; tests shrink it so minimum-display timers pass quickly).

#include <QDateTime>

class UIConstants {
 public:
  static constexpr double kMinimumDisplayShort = 0.5;
  static constexpr double kMinimumDisplayLong = 2.0;

  static double timeScale();
  static void setTimeScale(double scale);
  // Seconds of the program's clock as scaled milliseconds for timers (at least 0).
  static int scaledMilliseconds(double seconds);

  // Seconds since the reference date (the platform's clock of the start times).
  static double now();

  // Milliseconds from now until `minimum` seconds have passed since `start` (a value of
  // now()); 0 when they have passed already.
  static int dispatchDelay(double start, double minimum);
  static int dispatchDelayShort(double start) { return dispatchDelay(start, kMinimumDisplayShort); }
  static int dispatchDelayLong(double start) { return dispatchDelay(start, kMinimumDisplayLong); }
};
