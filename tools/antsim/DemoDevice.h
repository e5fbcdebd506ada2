#pragma once
// The simulated watch of the demo and the service tests: identity, passkey and a few activities.

#include "SimAntfsDevice.h"

namespace antsim {
SimDeviceData DemoDevice();
}  // namespace antsim
