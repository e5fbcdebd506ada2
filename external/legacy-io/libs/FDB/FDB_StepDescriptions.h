#pragma once
// Placeholder descriptions of workout steps: each gives a fixed text naming itself, whatever its
// arguments; a leaf step's description is its duration's and its target's, a space between.

#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Target.h"

#include <cstdint>
#include <string>

namespace fdb {

std::wstring DurationCaloriesDescription(uint16_t calories);
std::wstring DurationCaloriesRepeatDescription(uint16_t calories);
std::wstring DurationDistanceDescription(double metres);
std::wstring DurationDistanceRepeatDescription(double metres);
std::wstring DurationHRDescription(uint8_t value, HRType_t type, bool above);
std::wstring DurationHRRepeatDescription(uint8_t value, HRType_t type, bool above);
std::wstring DurationPowerDescription(uint16_t value, PowerType_t type, bool above);
std::wstring DurationPowerRepeatDescription(uint16_t value, PowerType_t type, bool above);
std::wstring DurationOpenDescription();
std::wstring DurationTimeDescription(const std::wstring& time);
std::wstring DurationTimeRepeatDescription(const std::wstring& time);
std::wstring TargetCadenceDescription(float low, float high);
// "TargetCusomHRZoneDescription", as the program has always spelt it.
std::wstring TargetCustomHRZoneDescription(uint8_t low, uint8_t high, HRType_t type);
std::wstring TargetHRZoneDescription(HRZoneNum_t zone);
std::wstring TargetCustomPowerZoneDescription(uint16_t low, uint16_t high, PowerType_t type);
std::wstring TargetPowerZoneDescription(PowerZoneNum_t zone);
std::wstring TargetSpeedZoneDescription(SpeedZoneNum_t zone, const std::wstring& name);
std::wstring TargetCustomSpeedZoneDescription(const std::wstring& low, const std::wstring& high, SpeedType_t type);
std::wstring RepeatStepDescription(uint8_t count);
std::wstring LeafStepDescription(const std::wstring& duration, const std::wstring& target);

}  // namespace fdb
