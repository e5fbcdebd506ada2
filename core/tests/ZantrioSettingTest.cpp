// Watch-app settings as their definitions declare them.

#include "core/Zantrio/ZantrioSetting.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

const QJsonObject kTranslations = object(R"({"t": "Title", "p": "Prompt", "e": "Error", "km": "Kilometres"})");

TEST(ZantrioSetting, ConfigTypesFollowTheReadOnlyFlagOnlyWhenGivenAsText) {
  struct Case {
    const char* configType;
    const char* readonly;  // JSON of "configReadonly", or null for none
    ZantrioSettingConfigType expected;
  };
  const Case cases[] = {
      {"numeric", nullptr, kZantrioConfigNumeric},
      {"numeric", R"("true")", kZantrioConfigReadonly},
      {"numeric", "true", kZantrioConfigNumeric},  // a JSON boolean leaves it editable
      {"alphaNumeric", R"("  +0Yes")", kZantrioConfigReadonly},
      {"phone", R"("1")", kZantrioConfigReadonly},
      {"email", R"("0")", kZantrioConfigEmail},
      {"password", R"("no")", kZantrioConfigPassword},
      {"password", R"("T")", kZantrioConfigReadonly},
      {"url", R"("true")", kZantrioConfigUrl},
      {"list", R"("true")", kZantrioConfigList},
      {"boolean", R"("true")", kZantrioConfigBoolean},
      {"date", R"("true")", kZantrioConfigDate},
      {"colour", nullptr, kZantrioConfigUnsupported},
      {"Numeric", nullptr, kZantrioConfigUnsupported},
  };
  for (const Case& c : cases) {
    QByteArray json = QByteArray(R"({"key": "k", "configType": ")") + c.configType + "\"";
    if (c.readonly) json += QByteArray(R"(, "configReadonly": )") + c.readonly;
    json += "}";
    SCOPED_TRACE(json.toStdString());
    EXPECT_EQ(ZantrioSetting(object(json), {}).configType(), c.expected);
  }
}

TEST(ZantrioSetting, ValueTypes) {
  EXPECT_EQ(ZantrioSetting::getSettingsType(QStringLiteral("number")), kZantrioValueNumber);
  EXPECT_EQ(ZantrioSetting::getSettingsType(QStringLiteral("float")), kZantrioValueFloat);
  EXPECT_EQ(ZantrioSetting::getSettingsType(QStringLiteral("boolean")), kZantrioValueBoolean);
  EXPECT_EQ(ZantrioSetting::getSettingsType(QStringLiteral("string")), kZantrioValueString);
  EXPECT_EQ(ZantrioSetting::getSettingsType(QStringLiteral("Number")), kZantrioValueUnknown);
  EXPECT_EQ(ZantrioSetting::getSettingsType({}), kZantrioValueUnknown);
}

TEST(ZantrioSetting, TextsLimitsAndValues) {
  const ZantrioSetting full(object(R"({"key": "lap", "valueType": "number", "configType": "numeric",
      "configTitle": "t", "configPrompt": "p", "configError": "e", "configHelpUrl": "https://help",
      "configMin": 100, "configMax": 5000.7, "configMaxLength": 4, "configRequired": 1, "defaultValue": 1000})"),
                            kTranslations);
  EXPECT_EQ(full.settingKey(), QStringLiteral("lap"));
  EXPECT_EQ(full.configTitle(), QStringLiteral("Title"));
  EXPECT_EQ(full.configPrompt(), QStringLiteral("Prompt"));
  EXPECT_EQ(full.configError(), QStringLiteral("Error"));
  EXPECT_EQ(full.configHelpUrl(), QStringLiteral("https://help"));
  EXPECT_TRUE(full.hasValidMin());
  EXPECT_EQ(full.configMin(), 100);
  EXPECT_EQ(full.configMax(), 5000);
  EXPECT_EQ(full.configMaxLength(), 4);
  EXPECT_TRUE(full.configRequired());
  EXPECT_EQ(full.value().toInt(), 1000);
  EXPECT_FALSE(full.configOptions());

  // A title key without translation, a bound that is no number, a required flag given as text,
  // null as the default, and a value given in place of the default.
  const QJsonObject sparse = object(R"({"key": "x", "configTitle": "missing", "configMin": "low",
      "configMax": null, "configRequired": "1", "defaultValue": null})");
  const ZantrioSetting bare(sparse, kTranslations);
  EXPECT_TRUE(bare.configTitle().isEmpty());
  EXPECT_TRUE(bare.configPrompt().isEmpty());
  EXPECT_TRUE(bare.configHelpUrl().isEmpty());
  EXPECT_TRUE(bare.hasValidMin());
  EXPECT_EQ(bare.configMin(), 0);
  EXPECT_FALSE(bare.hasValidMax());
  EXPECT_FALSE(bare.configRequired());
  EXPECT_FALSE(bare.value().isValid());
  EXPECT_EQ(ZantrioSetting(sparse, {}, QVariant(QStringLiteral("device"))).value(), QVariant(QStringLiteral("device")));
}

TEST(ZantrioSetting, ListOptionsNeedATranslation) {
  const QJsonObject list = object(R"({"key": "units", "configType": "list", "configOptions": [
      {"display": "km", "value": 0}, {"display": "mi", "value": 1}, {"display": null, "value": 2}, {"value": 3}]})");
  const ZantrioSetting translated(list, kTranslations);
  ASSERT_TRUE(translated.configOptions());
  EXPECT_EQ(*translated.configOptions(),
            (QList<ZantrioSettingConfigOption>{ZantrioSettingConfigOption(QStringLiteral("Kilometres"), 0.0)}));
  const ZantrioSetting untranslated(list, {});
  ASSERT_TRUE(untranslated.configOptions());
  EXPECT_TRUE(untranslated.configOptions()->isEmpty());
}

}  // namespace
