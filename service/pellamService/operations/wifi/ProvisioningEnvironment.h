#pragma once
// The server environment a device's set-up files name (the sign-in file's `location`, the Wi-Fi
// input file's `ravik_location`), found when the file is built, on the calling thread:
//
//   1 (China)       the interface program's stored country code is "CN";
//   3 (Stage)       otherwise, the "Environment" of the overrides property list is "Stage";
//   2 (Test)        it is "Test";
//   0 (production)  anything else, no such key, or no such file.
//
// The comparisons are exact ("stage" is production). The values are those of the files'
// location enumerations.

#include <QString>
#include <QtGlobal>

inline constexpr qint32 kProvisioningLocationProduction = 0;
inline constexpr qint32 kProvisioningLocationChina = 1;
inline constexpr qint32 kProvisioningLocationTest = 2;
inline constexpr qint32 kProvisioningLocationStage = 3;

// From the stored country code and the overrides file as they are now.
qint32 provisioningServerLocation();
// The rule alone.
qint32 provisioningServerLocation(const QString& countryCode, const QString& environment);
