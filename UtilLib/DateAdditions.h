#pragma once
// Dates in the maker's device epoch and in the fitness service's text form, and the
// operating system's version as one number.

#include <QDateTime>
#include <QString>
#include <optional>

// The maker's device epoch: 1989-12-31 00:00:00 UTC (631,065,600 s after the Unix epoch).
inline constexpr qint64 kDodozeEpochUnixSeconds = 631065600;

const QDateTime& dodozeEpoch();
QDateTime dateWithTimeIntervalSinceDodozeEpoch(double seconds);
double timeIntervalSinceDodozeEpoch(const QDateTime& date);

// The reference date of stored times and tokens: 2001-01-01 00:00:00 UTC.
const QDateTime& referenceDate();
// Seconds since the reference date.
double timeIntervalSinceReferenceDate(const QDateTime& date = QDateTime::currentDateTimeUtc());

// "dd-MMM-yyyy HH:mm:ss:SSSSS" in UTC, month abbreviated in the user's language.
QString kinexaFormattedString(const QDateTime& date);

class OSVersion {
 public:
  // major * 10,000 + minor * 100 (patch ignored); 0 when it cannot be read.
  static int getVersionNumber();
  // The same rule applied to a version text such as "12.4".
  static int versionNumberFromString(const QString& version);
};

// A date-time written "yyyy-MM-ddTHH:mm:ss" followed by its zone: "Z", "+hh:mm"/"-hh:mm" or
// "+hhmm"/"-hhmm". Read the same on every user locale and calendar (Gregorian digits only);
// nothing for any other text, a date that does not exist or a zone beyond ±18 hours. The
// result is in UTC.
std::optional<QDateTime> dateFromISO8601String(const QString& text);
