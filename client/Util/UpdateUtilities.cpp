#include "client/Util/UpdateUtilities.h"

#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace {

QString hoursAndMinutes(double seconds, bool shortText, const char* joinKey) {
  const double hours = std::trunc(seconds / 60.0 / 60.0);
  const double minutes = std::ceil(seconds / 60.0 - hours * 60.0);
  QString hourText;
  if (hours == 1.0) hourText = fillText(QStringLiteral("Hour"), {QStringLiteral("1")});
  else if (hours >= 2.0) hourText = fillText(QStringLiteral("Hours"), {QString::number(qint64(hours))});
  const QString minuteText = minutes <= 1.0 ? text(shortText ? "Min" : "Minute")
                                            : fillText(QString::fromLatin1(shortText ? "Mins" : "Minutes"),
                                                       {QString::number(qint64(minutes))});
  if (hours < 1.0) return minuteText;
  if (minutes >= 1.0) return fillText(QString::fromLatin1(joinKey), {hourText, minuteText});
  return hourText;
}

std::optional<double> numberOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  bool ok = false;
  const double number = value.toDouble(&ok);
  return ok ? std::optional(number) : std::nullopt;
}

QString fileSize(const QVariant& value, bool updateFormat) {
  const auto kilobytes = numberOf(value);
  if (!kilobytes || !(*kilobytes > 0.0))
    return updateFormat ? fillText(QStringLiteral("UpdateViewFileSizeFormat"), {text("Unknown")}) : text("Unknown");
  return UpdateUtilities::getFriendlyUpdateSize(quint64(*kilobytes * 1024.0));
}

QString timeRemaining(const QVariant& value) {
  const auto seconds = numberOf(value);
  if (!seconds || *seconds < 0.0) return {};
  const double minutes = *seconds / 60.0;
  if (minutes > 180.0) return text("MoreTimeRemaining");
  if (minutes > 60.0)
    return fillText(QStringLiteral("HoursRemaining"), {QString::number(qint64(std::ceil(minutes / 60.0)))});
  if (minutes <= 1.0) return fillText(QStringLiteral("MinuteRemaining"), {QStringLiteral("<1")});
  return fillText(QStringLiteral("MinutesRemaining"), {QString::number(qint64(std::ceil(minutes)))});
}

const QHash<QString, ValueTransformer>& transformers() {
  static const QHash<QString, ValueTransformer> table{
      {QStringLiteral("FileSizeTransformer"), [](const QVariant& v) { return fileSize(v, false); }},
      {QStringLiteral("UpdateSizeTransformer"), [](const QVariant& v) { return fileSize(v, true); }},
      {QStringLiteral("UpdateEstimatedTimeTransformer"),
       [](const QVariant& v) {
         const auto seconds = numberOf(v);
         return !seconds || *seconds < 0.0 ? text("Unknown") : UpdateUtilities::stringForTimeInterval(*seconds, false);
       }},
      {QStringLiteral("UpdateTimeRemainingTransformer"), &timeRemaining},
      {QStringLiteral("UpdateRateTransformer"),
       [](const QVariant& v) {
         const auto rate = numberOf(v);
         return !rate || *rate < 0.0 ? QString() : UpdateUtilities::getFriendlyTransferRate(*rate);
       }},
  };
  return table;
}

}  // namespace

double UpdateUtilities::calculateInstallTimeForSize(quint64 size, double downloadRate, double installRate,
                                                    bool needsBuild) {
  if (std::isnan(downloadRate) || std::isnan(installRate) || !(downloadRate > 0.0) || !(installRate > 0.0)) return -1.0;
  const double kilobytes = double(size >> 10);
  return kilobytes / installRate + kilobytes / downloadRate + (needsBuild ? 300.0 : 0.0);
}

QString UpdateUtilities::stringForTimeInterval(double seconds, bool shortText) {
  return hoursAndMinutes(seconds, shortText, "AndFormat");
}

QString UpdateUtilities::commaStringForTimeInterval(double seconds) {
  return hoursAndMinutes(seconds, false, "CommaFormat");
}

QString UpdateUtilities::getFriendlyUpdateSize(quint64 bytes) { return getFriendlyUpdateSize(bytes, 1024.0, 1, false); }

QString UpdateUtilities::getFriendlyBase10UpdateSize(quint64 bytes) {
  return getFriendlyUpdateSize(bytes, 1000.0, 0, true);
}

QString UpdateUtilities::getFriendlyUpdateSize(quint64 bytes, double base, int precision, bool shouldCeil) {
  static const char* const kUnits[] = {"Bytes", "Kilobyte", "Megabyte", "Gigabyte", "Terabyte"};
  double value = double(bytes);
  const double limit = double(qint64(base));
  int steps = 0;
  while (value > limit && base > 1.0) {
    value /= base;
    ++steps;
  }
  if (shouldCeil) value = std::ceil(value);
  const QString unit = steps <= 4 ? text(kUnits[steps]) : QString();
  // A count of bytes has no fraction: "18 B", not "18.0 B".
  const int decimals = steps == 0 ? 0 : std::max(precision, 0);
  return QStringLiteral("%1 %2").arg(QString::asprintf("%.*f", decimals, value), unit);
}

QString UpdateUtilities::timeLeftText(double seconds) {
  if (seconds < 60.0) return localizedString(QStringLiteral("LessThanAMinuteLeft"));
  return fillText(QStringLiteral("TimeRemaining"), {stringForTimeInterval(seconds, false)});
}

QString UpdateUtilities::getFriendlyTransferRate(double kilobytesPerSecond) {
  const bool megabytes = kilobytesPerSecond > 1024.0;
  const double value = megabytes ? kilobytesPerSecond * 0.0009765625 : kilobytesPerSecond;
  const QString inner =
      QStringLiteral("%1 %2").arg(QString::asprintf("%.1f", value), text(megabytes ? "MBpersecond" : "KBpersecond"));
  return fillText(QStringLiteral("Rate"), {inner});
}

QString UpdateUtilities::getFriendlyPercentComplete(double percent) {
  return fillText(QStringLiteral("PercentComplete"), {QString::asprintf("%.1f", percent)});
}

ValueTransformer valueTransformerForName(const QString& name) { return transformers().value(name); }

QStringList valueTransformerNames() { return transformers().keys(); }
