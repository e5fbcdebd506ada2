#include "FDB/FDB_StepDescriptions.h"

namespace fdb {

std::wstring DurationCaloriesDescription(uint16_t) { return L"DurationCaloriesDescription"; }
std::wstring DurationCaloriesRepeatDescription(uint16_t) { return L"DurationCaloriesRepeatDescription"; }
std::wstring DurationDistanceDescription(double) { return L"DurationDistanceDescription"; }
std::wstring DurationDistanceRepeatDescription(double) { return L"DurationDistanceRepeatDescription"; }
std::wstring DurationHRDescription(uint8_t, HRType_t, bool) { return L"DurationHRDescription"; }
std::wstring DurationHRRepeatDescription(uint8_t, HRType_t, bool) { return L"DurationHRRepeatDescription"; }
std::wstring DurationPowerDescription(uint16_t, PowerType_t, bool) { return L"DurationPowerDescription"; }
std::wstring DurationPowerRepeatDescription(uint16_t, PowerType_t, bool) { return L"DurationPowerRepeatDescription"; }
std::wstring DurationOpenDescription() { return L"DurationOpenDescription"; }
std::wstring DurationTimeDescription(const std::wstring&) { return L"DurationTimeDescription"; }
std::wstring DurationTimeRepeatDescription(const std::wstring&) { return L"DurationTimeRepeatDescription"; }
std::wstring TargetCadenceDescription(float, float) { return L"TargetCadenceDescription"; }
std::wstring TargetCustomHRZoneDescription(uint8_t, uint8_t, HRType_t) { return L"TargetCusomHRZoneDescription"; }
std::wstring TargetHRZoneDescription(HRZoneNum_t) { return L"TargetHRZoneDescription"; }
std::wstring TargetCustomPowerZoneDescription(uint16_t, uint16_t, PowerType_t) {
  return L"TargetCustomPowerZoneDescription";
}
std::wstring TargetPowerZoneDescription(PowerZoneNum_t) { return L"TargetPowerZoneDescription"; }
std::wstring TargetSpeedZoneDescription(SpeedZoneNum_t, const std::wstring&) { return L"TargetSpeedZoneDescription"; }
std::wstring TargetCustomSpeedZoneDescription(const std::wstring&, const std::wstring&, SpeedType_t) {
  return L"TargetCustomSpeedZoneDescription";
}
std::wstring RepeatStepDescription(uint8_t) { return L"RepeatStepDescription"; }
std::wstring LeafStepDescription(const std::wstring& duration, const std::wstring& target) {
  return duration + L" " + target;
}

}  // namespace fdb
