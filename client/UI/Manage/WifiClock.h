#pragma once
// The clock of the Wi-Fi pod and set-up sheet and their delayed blocks on the main queue: the
// minimum display of a read or write, the "Saved" marker, the Wi-Fi scale's read retries. The
// program uses the user interface's clock and time scale; tests hand in a clock of their own
// and run the delayed blocks themselves.

#include <QObject>
#include <functional>

struct WifiClock {
  // Seconds since the epoch.
  std::function<double()> now;
  // Runs `block` on the main queue after `seconds`, unless `context` is gone by then.
  std::function<void(QObject* context, double seconds, std::function<void()> block)> after;

  static WifiClock standard();
};
