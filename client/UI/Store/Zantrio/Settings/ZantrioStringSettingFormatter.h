#pragma once
// The keystroke rules of a watch-app setting's text field: e-mail addresses below 255
// characters, numbers that scan as the setting's number type in the user's locale, and other
// texts of at most 256 characters (a longer paste is cut to them). Lengths count UTF-16 units.

#include "core/Zantrio/ZantrioSetting.h"

#include <QLocale>
#include <QString>
#include <optional>

class ZantrioStringSettingFormatter {
 public:
  static constexpr qsizetype kMaximumTextLength = 256;
  static constexpr qsizetype kMaximumEmailLength = 255;

  explicit ZantrioStringSettingFormatter(const ZantrioSetting* setting = nullptr) : mSetting(setting) {}
  const ZantrioSetting* setting() const { return mSetting; }
  void setSetting(const ZantrioSetting* setting) { mSetting = setting; }

  // Whether `proposed` (the text after an edit of `original`) may stand; a refused paste may
  // replace `proposed` with the text the field shows instead.
  bool isPartialStringValid(QString& proposed, const QString& original, const QLocale& locale = QLocale()) const;

 private:
  const ZantrioSetting* mSetting;
};

// The whole of `text` as a number of the setting's number type in `locale` (a 32-bit integer
// for number settings, a 32-bit float for float settings); none when anything else is left.
std::optional<double> scanSettingNumber(const QString& text, ZantrioSettingValueType type, const QLocale& locale);
