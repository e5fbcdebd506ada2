#include "client/UI/Store/Zantrio/Settings/ZantrioStringSettingFormatter.h"

#include <cmath>
#include <limits>

std::optional<double> scanSettingNumber(const QString& text, ZantrioSettingValueType type, const QLocale& locale) {
  bool ok = false;
  if (type == kZantrioValueNumber) {
    const int value = locale.toInt(text, &ok);
    if (!ok) return std::nullopt;
    return double(value);
  }
  const double value = locale.toDouble(text, &ok);
  if (!ok || !std::isfinite(value) || std::fabs(value) > double(std::numeric_limits<float>::max())) return std::nullopt;
  return value;
}

bool ZantrioStringSettingFormatter::isPartialStringValid(QString& proposed, const QString& original,
                                                         const QLocale& locale) const {
  const ZantrioSettingConfigType configType = mSetting ? mSetting->configType() : kZantrioConfigUnsupported;
  if (configType == kZantrioConfigEmail)
    return proposed.size() < kMaximumEmailLength || proposed.size() < original.size();
  if (configType == kZantrioConfigNumeric) {
    if (proposed.isEmpty()) return true;
    const ZantrioSettingValueType valueType = mSetting->settingType();
    if (valueType != kZantrioValueNumber && valueType != kZantrioValueFloat) return true;
    // A lone sign or decimal separator may start a number.
    const QString tested = proposed.size() < 2 ? proposed + QLatin1Char('0') : proposed;
    if (valueType == kZantrioValueNumber) {
      bool ok = false;
      locale.toLongLong(tested, &ok);
      return ok;
    }
    bool ok = false;
    locale.toDouble(tested, &ok);
    return ok;
  }
  if (proposed.size() <= kMaximumTextLength || proposed.size() < original.size()) return true;
  if (proposed.size() > original.size() + 1) proposed.truncate(kMaximumTextLength);
  return false;
}
