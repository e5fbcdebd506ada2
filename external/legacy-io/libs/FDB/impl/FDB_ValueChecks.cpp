#include "FDB/FDB_ValueChecks.h"

#include "GLO/GLO_Exception.h"

#include <algorithm>
#include <cmath>

namespace fdb {

namespace {

constexpr uint16_t kLowestWatts = 20;
constexpr uint16_t kHighestWatts = 4000;

// The lows never decrease and the last zone's low is not above its high. Comparisons with a
// not-a-number value count as valid.
template <typename Zone>
bool ordered(const std::vector<Zone>& zones) {
  for (size_t i = 1; i < zones.size(); ++i)
    if (zones[i].mLow < zones[i - 1].mLow) return false;
  return zones.empty() || !(zones.back().mLow > zones.back().mHigh);
}

// Half away from zero, held within 16 bits rather than wrapped.
uint16_t rounded(double value) {
  const double away = value < 0 ? std::ceil(value - 0.5) : std::floor(value + 0.5);
  return uint16_t(std::clamp(away, 0.0, 65535.0));
}

}  // namespace

uint32_t ValidateMaxHeartRate(uint8_t maximum, HRType_t type, uint8_t highestBound,
                              const glo::Optional_t<uint8_t>& resting) {
  if (type == eBeatsPerMinuteType) return maximum < highestBound ? 1 : 0;
  return resting && *resting > maximum ? 2 : 0;
}

uint32_t ValidateHeartRateZones(const std::vector<ftx::HeartRateZone_t>& zones, HRType_t type, uint8_t maximum,
                                const glo::Optional_t<uint8_t>& resting) {
  if (zones.empty()) return 2;
  const bool bpm = type == eBeatsPerMinuteType;
  if (bpm && resting && zones.front().mLow < *resting) return 1;
  if (!ordered(zones)) return 2;
  if (bpm && maximum < zones.back().mHigh) return 3;
  return 0;
}

uint32_t ValidateRestingHeartRate(const glo::Optional_t<uint8_t>& resting, const glo::Optional_t<uint8_t>& limit,
                                  uint8_t secondLimit) {
  if (!resting) return 0;
  if (limit && *resting > *limit) return 1;
  return *resting > secondLimit ? 2 : 0;
}

uint32_t ValidateSpeedZones(const std::vector<ftx::SpeedZone_t>& zones) {
  return zones.empty() || !ordered(zones) ? 1 : 0;
}

uint32_t ValidatePowerZones(const std::vector<PowerZone_t>& zones) { return zones.empty() || !ordered(zones) ? 1 : 0; }

uint32_t ValidateFtp(PowerType_t type, uint16_t ftp, uint16_t low, uint16_t high) {
  if (type != ePercentFtpType) return 0;
  const PowerZone_t watts = ConvertPercentFtpToWatts(ftp, PowerZone_t{low, high});
  if (watts.mHigh > kHighestWatts) return 2;
  return watts.mLow < kLowestWatts ? 1 : 0;
}

std::wstring ValidateMaxHeartRatePrompt(uint8_t, HRType_t, uint8_t, const glo::Optional_t<uint8_t>&) { return {}; }
std::wstring ValidateHeartRateZonesPrompt(const std::vector<ftx::HeartRateZone_t>&, HRType_t, uint8_t,
                                          const glo::Optional_t<uint8_t>&) {
  return {};
}
std::wstring ValidateRestingHeartRatePrompt(const glo::Optional_t<uint8_t>&, const glo::Optional_t<uint8_t>&, uint8_t) {
  return {};
}
std::wstring ValidateSpeedZonesPrompt(const std::vector<ftx::SpeedZone_t>&) { return {}; }
std::wstring ValidatePowerZonesPrompt(const std::vector<PowerZone_t>&) { return {}; }
std::wstring ValidateFtpPrompt(PowerType_t, uint16_t, uint16_t, uint16_t) { return {}; }

uint16_t ConvertPercentFtpToWatts(uint16_t ftp, uint16_t percent) {
  return rounded(double(percent) / 100.0 * double(ftp));
}

uint16_t ConvertWattsToPercentFtp(uint16_t ftp, uint16_t watts) {
  if (ftp == 0) throw glo::OutOfRange_t(__FILE__, __LINE__, L"A percentage of an FTP of 0 W");
  return rounded(double(watts) * 100.0 / double(ftp));
}

PowerZone_t ConvertPercentFtpToWatts(uint16_t ftp, const PowerZone_t& zone) {
  return {ConvertPercentFtpToWatts(ftp, zone.mLow), ConvertPercentFtpToWatts(ftp, zone.mHigh)};
}

PowerZone_t ConvertWattsToPercentFtp(uint16_t ftp, const PowerZone_t& zone) {
  return {ConvertWattsToPercentFtp(ftp, zone.mLow), ConvertWattsToPercentFtp(ftp, zone.mHigh)};
}

}  // namespace fdb
