#pragma once
// Minimum display times, and the one time scale every waiting time of the user interface goes
// through (1.0 in the program; tests shrink it so minimum-display timers pass quickly).

#include <QDateTime>
#include <functional>

class QObject;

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
  // Replaces now()'s clock (tests move their own); an empty function gives back the platform's.
  static void setClock(std::function<double()> clock);

  // Milliseconds from now until `minimum` seconds have passed since `start` (a value of
  // now()); 0 when they have passed already.
  static int dispatchDelay(double start, double minimum);
  static int dispatchDelayShort(double start) { return dispatchDelay(start, kMinimumDisplayShort); }
  static int dispatchDelayLong(double start) { return dispatchDelay(start, kMinimumDisplayLong); }

  // Runs `work` on `context`'s thread, never before `minimum` seconds have passed since `start` by
  // now()'s clock: a timer waits for the time left and asks the clock again when it fires. Nothing
  // runs once `context` is gone.
  static void afterMinimum(QObject* context, double start, double minimum, std::function<void()> work);
};
