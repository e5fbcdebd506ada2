#include "core/Zantrio/ZantrioSetting.h"

#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"

#include <QJsonArray>

namespace {

QString stringFor(const QJsonObject& object, const char* key) {
  return SafeJSON::safeStringForKey(object, QLatin1String(key)).value_or(QString());
}

// The translation of the text key under `key`; empty without key or translation.
QString translated(const QJsonObject& definition, const char* key, const QJsonObject& translations) {
  const auto textKey = SafeJSON::safeStringForKey(definition, QLatin1String(key));
  if (!textKey) return {};
  return SafeJSON::safeStringForKey(translations, *textKey).value_or(QString());
}

// A JSON value as the settings keep it: strings, numbers and booleans; null and the rest none.
QVariant variantOf(const QJsonValue& value) {
  if (value.isString()) return value.toString();
  if (value.isBool()) return value.toBool();
  if (value.isDouble()) return value.toDouble();
  return {};
}

// A bound: whether the definition has one (present and not null) and its whole value.
std::pair<bool, qint64> bound(const QJsonObject& definition, const char* key) {
  if (!SafeJSON::safeObjectForKey(definition, QLatin1String(key))) return {false, 0};
  return {true, SafeJSON::safeIntegerForKey<qint64>(definition, QLatin1String(key)).value_or(0)};
}

}  // namespace

ZantrioSetting::ZantrioSetting(const QJsonObject& definition, const QJsonObject& translations,
                               std::optional<QVariant> value) {
  mKey = stringFor(definition, "key");
  mSettingType = getSettingsType(stringFor(definition, "valueType"));
  mReadonly = query::textReadsAsTrue(stringFor(definition, "configReadonly"));
  mConfigType = getConfigType(stringFor(definition, "configType"), mReadonly);
  mTitle = translated(definition, "configTitle", translations);
  mPrompt = translated(definition, "configPrompt", translations);
  mError = translated(definition, "configError", translations);
  mHelpUrl = stringFor(definition, "configHelpUrl");
  if (mConfigType == kZantrioConfigList)
    mOptions = populateConfigOptions(definition.value(QLatin1String("configOptions")), translations);
  std::tie(mHasMin, mMin) = bound(definition, "configMin");
  std::tie(mHasMax, mMax) = bound(definition, "configMax");
  mMaxLength = SafeJSON::safeIntegerForKey<qint64>(definition, QStringLiteral("configMaxLength")).value_or(0);
  mValue = value ? *value : variantOf(definition.value(QLatin1String("defaultValue")));
  mRequired = SafeJSON::safeNumberForKey(definition, QStringLiteral("configRequired")).value_or(0) != 0;
}

ZantrioSettingValueType ZantrioSetting::getSettingsType(const QString& valueType) {
  if (valueType == QLatin1String("number")) return kZantrioValueNumber;
  if (valueType == QLatin1String("float")) return kZantrioValueFloat;
  if (valueType == QLatin1String("boolean")) return kZantrioValueBoolean;
  if (valueType == QLatin1String("string")) return kZantrioValueString;
  return kZantrioValueUnknown;
}

ZantrioSettingConfigType ZantrioSetting::getConfigType(const QString& configType, bool readonly) {
  struct Kind {
    const char* name;
    ZantrioSettingConfigType type;
    bool readonlyAsText;  // a read-only setting of this kind is shown as text
  };
  static constexpr Kind kKinds[] = {
      {"url", kZantrioConfigUrl, false},
      {"list", kZantrioConfigList, false},
      {"boolean", kZantrioConfigBoolean, false},
      {"numeric", kZantrioConfigNumeric, true},
      {"alphaNumeric", kZantrioConfigAlphaNumeric, true},
      {"phone", kZantrioConfigPhone, true},
      {"email", kZantrioConfigEmail, true},
      {"date", kZantrioConfigDate, false},
      {"password", kZantrioConfigPassword, true},
  };
  for (const Kind& kind : kKinds) {
    if (configType == QLatin1String(kind.name))
      return readonly && kind.readonlyAsText ? kZantrioConfigReadonly : kind.type;
  }
  return kZantrioConfigUnsupported;
}

QList<ZantrioSettingConfigOption> ZantrioSetting::populateConfigOptions(const QJsonValue& optionDefinitions,
                                                                        const QJsonObject& translations) {
  QList<ZantrioSettingConfigOption> options;
  for (const QJsonValue& entry : optionDefinitions.toArray()) {
    const QJsonObject option = entry.toObject();
    const auto display = SafeJSON::safeObjectForKey(option, QStringLiteral("display"));
    if (!display || !display->isString()) continue;
    const auto title = SafeJSON::safeObjectForKey(translations, display->toString());
    if (!title || !title->isString()) continue;
    options.append(ZantrioSettingConfigOption(title->toString(), variantOf(option.value(QLatin1String("value")))));
  }
  return options;
}
