#pragma once
// The one way a software version is written for the user.

#include <QString>

namespace software_version {

// A version of digits only gets a point before its last two digits ("290" is "2.90"); a version
// with points of its own, or of fewer than three characters, stays as it is.
QString display(const QString& version);

}  // namespace software_version
