#pragma once
// Install-time estimates and the localized texts of sizes, durations, rates and percentages
// shown on the dashboard pods, the update pages and the storage gauges, and the five value
// transformers that turn a bound number into such a text, found by name.

#include "client/Util/Texts.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

// The longest install times the estimates show, in seconds: a map, and the software of an ANT
// device and of any other device.
inline constexpr double kMaxEstimatedMapTime = 10800.0;
inline constexpr double kMaxEstimatedAntSoftwareTime = 1800.0;
inline constexpr double kMaxEstimatedNonAntSoftwareTime = 600.0;

class UpdateUtilities {
 public:
  // Estimated seconds to download and install `size` bytes (rates in kilobytes per second),
  // plus 300 s when a map image has to be built; -1 when a rate is not a number or not above 0.
  static double calculateInstallTimeForSize(quint64 size, double downloadRate, double installRate, bool needsBuild);
  // Hours and minutes ("Hour"/"Hours", "Min"/"Mins" short or "Minute"/"Minutes" long, joined
  // by "AndFormat").
  static QString stringForTimeInterval(double seconds, bool shortText);
  // "About 3 minutes left"; under a minute "Less than a minute left" (never "About 1 minute" for
  // a transfer of seconds).
  static QString timeLeftText(double seconds);
  // The same, long, joined by "CommaFormat".
  static QString commaStringForTimeInterval(double seconds);
  // Units of 1024, one decimal.
  static QString getFriendlyUpdateSize(quint64 bytes);
  // Units of 1000, rounded up, no decimals.
  static QString getFriendlyBase10UpdateSize(quint64 bytes);
  static QString getFriendlyUpdateSize(quint64 bytes, double base, int precision, bool shouldCeil);
  static QString getFriendlyTransferRate(double kilobytesPerSecond);
  static QString getFriendlyPercentComplete(double percent);
};

// A value transformer: a bound number in, a text out (no reverse transformation).
using ValueTransformer = std::function<QString(const QVariant& value)>;

// "FileSizeTransformer", "UpdateSizeTransformer", "UpdateEstimatedTimeTransformer",
// "UpdateTimeRemainingTransformer", "UpdateRateTransformer"; an empty function for other names.
ValueTransformer valueTransformerForName(const QString& name);
QStringList valueTransformerNames();
