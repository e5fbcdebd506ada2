#pragma once
// Null-safe reading of dictionaries decoded from JSON, with the text caps of web answers.

#include "core/Shared/Query/AnswerLimits.h"

#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

namespace SafeJSON {

// The value, or nothing when the key is absent or holds null.
inline std::optional<QJsonValue> safeObjectForKey(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) return std::nullopt;
  return value;
}

// The value when it is a string of at most `maximum` characters (a longer one is left out and
// logged, answer::text).
inline std::optional<QString> safeStringForKey(const QJsonObject& object, const QString& key,
                                               qsizetype maximum = answer::kMaximumFieldLength) {
  const QJsonValue value = object.value(key);
  if (!value.isString()) return std::nullopt;
  return answer::text(value.toString(), key, maximum);
}

// The value when it is a number or a boolean (a boolean reads as 0 or 1).
inline std::optional<double> safeNumberForKey(const QJsonObject& object, const QString& key) {
  const QJsonValue value = object.value(key);
  if (value.isDouble()) return value.toDouble();
  if (value.isBool()) return value.toBool() ? 1.0 : 0.0;
  return std::nullopt;
}

// A number of an answer as the integer type T: the number without its fraction. Nothing when
// it is not finite or outside what T holds: every integer taken from an answer's number goes
// through here, never through a bare cast of the double (undefined beyond T's range).
template <typename T>
std::optional<T> integerFromNumber(double number) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 8);
  const double whole = std::trunc(number);
  if (!std::isfinite(whole)) return std::nullopt;
  // The bounds are powers of two, exact as doubles: [min, 2^digits).
  constexpr double lowest = double(std::numeric_limits<T>::min());
  const double pastHighest = std::ldexp(1.0, std::numeric_limits<T>::digits);
  if (whole < lowest || whole >= pastHighest) return std::nullopt;
  return T(whole);
}

// The same for a JSON value (a boolean reads as 0 or 1); nothing for a value that is no number.
template <typename T>
std::optional<T> integerFromValue(const QJsonValue& value) {
  if (value.isBool()) return T(value.toBool() ? 1 : 0);
  if (!value.isDouble()) return std::nullopt;
  return integerFromNumber<T>(value.toDouble());
}

template <typename T>
std::optional<T> safeIntegerForKey(const QJsonObject& object, const QString& key) {
  return integerFromValue<T>(object.value(key));
}

}  // namespace SafeJSON
