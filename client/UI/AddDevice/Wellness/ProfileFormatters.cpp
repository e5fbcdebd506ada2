#include "client/UI/AddDevice/Wellness/ProfileFormatters.h"

bool ProfileFieldFormatter::accepts(const QString& proposed, const QString& original, int maxLength, int maxValue) {
  if (proposed.size() > maxLength && proposed.size() >= original.size()) return false;
  for (const QChar c : proposed)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  if (proposed.isEmpty() || maxValue < 0) return true;
  // Too many digits for an int were refused by the length unless the text shrank; such a text
  // is above any limit.
  bool ok = false;
  const qlonglong value = proposed.toLongLong(&ok);
  return ok && value <= maxValue;
}

QValidator::State ProfileFieldFormatter::validate(QString& input, int& /*pos*/) const {
  if (input == mLast) return Acceptable;
  if (!isPartialStringValid(input, mLast)) return Invalid;
  mLast = input;
  return Acceptable;
}

bool WeightFormatter::isPartialStringValid(const QString& proposed, const QString& original) const {
  return accepts(proposed, original, kMaxLength, isMetric() ? kMaxKilograms : -1);
}

bool HeightFormatter::isPartialStringValid(const QString& proposed, const QString& original) const {
  return isMetric() ? accepts(proposed, original, kMaxMetricLength, -1)
                    : accepts(proposed, original, kMaxImperialLength, kMaxInches);
}
