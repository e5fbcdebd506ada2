#pragma once
// The one style of the days the pages show (a subscription's end, a free update's last day, a
// map's expiry, the day of a last check): the day alone in the medium date style of the
// desktop's locale, "1 Jan 2027" or "Jan 1, 2027".

#include <QDateTime>
#include <QString>

namespace date_utilities {
QString dayString(const QDateTime& date);
}  // namespace date_utilities
