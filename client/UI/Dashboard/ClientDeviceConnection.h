#pragma once
// Makes sure a device is connected before work that writes to it: the service's automatic sync
// is kept away for 20 seconds, a first operation makes one remount attempt, and when that does
// not connect the device the reconnect window asks the user while a second operation keeps
// retrying behind it. `completion` runs on the main thread with true when the device is
// connected (or the window reports it), false when the user gave up.

#include "client/UI/Util/ServiceClient.h"

#include <functional>

class QWidget;

namespace client_device_connection {

inline constexpr double kAutoSyncBlackout = 20.0;
inline constexpr double kRetryTimeout = 2147483647.0;

void ensureConnection(quint32 unitID, ServiceClient& client, std::function<void(bool connected)> completion,
                      QWidget* parent = nullptr);

}  // namespace client_device_connection
