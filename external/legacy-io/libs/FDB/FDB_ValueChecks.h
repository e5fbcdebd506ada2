#pragma once
// Checks of the heart-rate, speed and power values a user enters (0 when valid, else a failure
// code), their prompts, and the conversions between watts and percent of the functional
// threshold power (FTP).

#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Optional.h"
#include "FDB/FDB_ProfileZones.h"
#include "FTX/FTX_Profile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fdb {

// Beats per minute: 1 when the maximum is below the highest zone bound. Otherwise: 2 when a
// known resting heart rate is above the maximum.
uint32_t ValidateMaxHeartRate(uint8_t maximum, HRType_t type, uint8_t highestBound,
                              const glo::Optional_t<uint8_t>& resting);
// At least one zone. 1: beats per minute and the first low below a known resting heart rate;
// 2: a low below the previous zone's low, or the last zone's low above its high; 3: beats per
// minute and the maximum below the last zone's high.
uint32_t ValidateHeartRateZones(const std::vector<ftx::HeartRateZone_t>& zones, HRType_t type, uint8_t maximum,
                                const glo::Optional_t<uint8_t>& resting);
// 0 for an unknown rate; 1 when above a known `limit`; 2 when above `secondLimit`.
uint32_t ValidateRestingHeartRate(const glo::Optional_t<uint8_t>& resting, const glo::Optional_t<uint8_t>& limit,
                                  uint8_t secondLimit);
// At least one zone: 1 when a low is below the previous low or the last low above its high.
uint32_t ValidateSpeedZones(const std::vector<ftx::SpeedZone_t>& zones);
uint32_t ValidatePowerZones(const std::vector<PowerZone_t>& zones);
// Percent of FTP only: 2 when the high is above 4000 W, else 1 when the low is below 20 W.
uint32_t ValidateFtp(PowerType_t type, uint16_t ftp, uint16_t low, uint16_t high);

// The prompts of the checks: empty texts.
std::wstring ValidateMaxHeartRatePrompt(uint8_t maximum, HRType_t type, uint8_t highestBound,
                                        const glo::Optional_t<uint8_t>& resting);
std::wstring ValidateHeartRateZonesPrompt(const std::vector<ftx::HeartRateZone_t>& zones, HRType_t type,
                                          uint8_t maximum, const glo::Optional_t<uint8_t>& resting);
std::wstring ValidateRestingHeartRatePrompt(const glo::Optional_t<uint8_t>& resting,
                                            const glo::Optional_t<uint8_t>& limit, uint8_t secondLimit);
std::wstring ValidateSpeedZonesPrompt(const std::vector<ftx::SpeedZone_t>& zones);
std::wstring ValidatePowerZonesPrompt(const std::vector<PowerZone_t>& zones);
std::wstring ValidateFtpPrompt(PowerType_t type, uint16_t ftp, uint16_t low, uint16_t high);

// Rounded half away from zero, held within 16 bits. From watts the FTP must not be 0
// (glo::OutOfRange_t).
uint16_t ConvertPercentFtpToWatts(uint16_t ftp, uint16_t percent);
uint16_t ConvertWattsToPercentFtp(uint16_t ftp, uint16_t watts);
PowerZone_t ConvertPercentFtpToWatts(uint16_t ftp, const PowerZone_t& zone);
PowerZone_t ConvertWattsToPercentFtp(uint16_t ftp, const PowerZone_t& zone);

}  // namespace fdb
