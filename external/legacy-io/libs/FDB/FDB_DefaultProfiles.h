#pragma once
// The built-in profiles that fill every gap of a user's profile: the default device profile and
// the default model profile built from it. Built on first use and kept.

#include "FTX/FTX_Profile.h"

namespace fdb {

class UserProfileData_t;

// Born 1970-01-01, 68.04 kg, male, and an activity for running, biking and other: maximum heart
// rate 185, five heart-rate zones from 50 % to 100 % of it, ten speed zones of the sport's own,
// a gear weight of 9.5 kg for biking.
const ftx::UserProfile_t& DefaultUserProfile();
// The default device profile with pace and beats per minute as the zone types; its biking
// activity has power data (FTP 200 W and seven power zones), no bikes, speed and watts.
const UserProfileData_t& DefaultUserProfileData();
// The default device profile's activity of a sport (other for a sport it has none of).
const ftx::Activity_t& DefaultActivity(ftx::Sport_t sport);

}  // namespace fdb
