#pragma once
// One setting of a watch app as its settings definition declares it: the key in the app's
// settings file, the value's type, the editor that shows it, its translated texts, limits and
// options, and the current value (the device's, else the definition's default).

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// Value types of a setting ("valueType").
enum ZantrioSettingValueType : qint32 {
  kZantrioValueUnknown = 0,
  kZantrioValueString = 1,
  kZantrioValueNumber = 2,  // a 32-bit integer in the settings file
  kZantrioValueFloat = 3,   // a 32-bit float in the settings file
  kZantrioValueBoolean = 4,
};

// Editor kinds of a setting ("configType" with the read-only flag).
enum ZantrioSettingConfigType : qint32 {
  kZantrioConfigUnsupported = 0,  // no editor row
  kZantrioConfigReadonly = 1,     // the value shown as text
  kZantrioConfigList = 2,
  kZantrioConfigBoolean = 3,
  kZantrioConfigNumeric = 4,
  kZantrioConfigAlphaNumeric = 5,
  kZantrioConfigPhone = 6,
  kZantrioConfigEmail = 7,
  kZantrioConfigDate = 8,
  kZantrioConfigPassword = 9,
  kZantrioConfigUrl = 10,
};

// One choice of a list setting: the translated text shown and the value written when chosen.
class ZantrioSettingConfigOption {
 public:
  ZantrioSettingConfigOption(QString title, QVariant value) : mTitle(std::move(title)), mValue(std::move(value)) {}
  const QString& displayTitle() const { return mTitle; }
  const QVariant& value() const { return mValue; }
  friend bool operator==(const ZantrioSettingConfigOption&, const ZantrioSettingConfigOption&) = default;

 private:
  QString mTitle;
  QVariant mValue;
};

class ZantrioSetting {
 public:
  // `translations`: text key -> text of the user's language (may be empty). `value`: the current
  // value; none takes the definition's "defaultValue".
  ZantrioSetting(const QJsonObject& definition, const QJsonObject& translations,
                 std::optional<QVariant> value = std::nullopt);

  static ZantrioSettingValueType getSettingsType(const QString& valueType);
  static ZantrioSettingConfigType getConfigType(const QString& configType, bool readonly);
  // The options that have a translation, in the definitions' order.
  static QList<ZantrioSettingConfigOption> populateConfigOptions(const QJsonValue& optionDefinitions,
                                                                 const QJsonObject& translations);

  const QString& settingKey() const { return mKey; }
  ZantrioSettingValueType settingType() const { return mSettingType; }
  ZantrioSettingConfigType configType() const { return mConfigType; }
  const QString& configTitle() const { return mTitle; }
  const QString& configPrompt() const { return mPrompt; }
  // Empty when the definition gives none.
  const QString& configHelpUrl() const { return mHelpUrl; }
  // Replaces every built-in validation message when not empty.
  const QString& configError() const { return mError; }
  // Only list settings have options.
  const std::optional<QList<ZantrioSettingConfigOption>>& configOptions() const { return mOptions; }
  qint64 configMaxLength() const { return mMaxLength; }
  bool hasValidMin() const { return mHasMin; }
  qint64 configMin() const { return mMin; }
  bool hasValidMax() const { return mHasMax; }
  qint64 configMax() const { return mMax; }
  bool configReadonly() const { return mReadonly; }
  bool configRequired() const { return mRequired; }

  // A string, a number, a boolean, or null (an invalid QVariant).
  const QVariant& value() const { return mValue; }
  void setValue(QVariant value) { mValue = std::move(value); }

 private:
  QString mKey;
  ZantrioSettingValueType mSettingType = kZantrioValueUnknown;
  ZantrioSettingConfigType mConfigType = kZantrioConfigUnsupported;
  QString mTitle;
  QString mPrompt;
  QString mHelpUrl;
  QString mError;
  std::optional<QList<ZantrioSettingConfigOption>> mOptions;
  qint64 mMaxLength = 0;
  bool mHasMin = false;
  qint64 mMin = 0;
  bool mHasMax = false;
  qint64 mMax = 0;
  bool mReadonly = false;
  bool mRequired = false;
  QVariant mValue;
};
