#pragma once
// The one way a software version is written for the user.

#include <QString>

namespace software_version {

// A version of digits only gets a point before its last two digits ("290" is "2.90"); a version
// with points of its own, or of fewer than three characters, stays as it is.
QString display(const QString& version);

// The version in hundredths, as a device's update files count it: a version of digits only and
// of three characters or more is written so already ("300" is 3.00, as display() shows it);
// any other is read as a decimal number ("4.20" is 420, "3.999" is 400, halves away from zero).
double hundredths(const QString& version);

}  // namespace software_version
