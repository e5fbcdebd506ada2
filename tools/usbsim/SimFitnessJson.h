#pragma once
// Reading the simulated device's fitness records from the "fitness" object of device.json.

#include "SimFitness.h"

#include <nlohmann/json.hpp>

namespace usbsim {

// Positions in degrees; times in device seconds. A value of the wrong type raises the JSON
// library's exception.
void LoadFitness(const nlohmann::json& doc, SimFitnessData& data);

}  // namespace usbsim
