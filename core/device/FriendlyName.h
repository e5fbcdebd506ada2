#pragma once
// The names the program gives devices: a name another device has already takes a number.

#include <QString>
#include <QStringList>

namespace friendly_name {

// The name without the number added to a name another device has ("Forelan 245 - 1" is
// "Forelan 245"); a name without one stays as it is.
QString withoutNumber(const QString& name);

// The name a device proposed as `proposed` gets beside devices named `others`: the proposed name
// when none of them has it, else its name without number, " - " and the number that ends the
// run of numbers the others use from the smallest up.
QString unused(const QString& proposed, const QStringList& others);

}  // namespace friendly_name
