#pragma once
// The device records the service knows, described the way the web queries send them. The
// service's start-up hands the device manager's records in; tests hand in their own.

#include "core/Shared/Query/ServerUtil.h"

#include <QList>

class KnownDevices {
 public:
  virtual ~KnownDevices() = default;
  // Every device record, in the order the device library keeps them.
  virtual QList<UnitDescription> allDevices() const = 0;
};
