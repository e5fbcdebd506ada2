#include "core/util/DodozeBundles.h"
#include "core/util/LocaleHelper.h"
#include "core/util/OstrelConstants.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <gtest/gtest.h>

using Opt = std::optional<QString>;

TEST(LocaleHelper, NormalizesAndMapsLocales) {
  struct Case {
    Opt input, normalized, defaultLocale, friendly;
  };
  const Case cases[] = {
      {QStringLiteral("pt_BR"), QStringLiteral("pt_br"), QStringLiteral("pt-PT"), std::nullopt},
      {QStringLiteral("pt_br"), QStringLiteral("pt_br"), QStringLiteral("pt-PT"), QStringLiteral("Português (Brasil)")},
      {QStringLiteral("en_GB"), QStringLiteral("en"), std::nullopt, std::nullopt},
      {QStringLiteral("ZH_TW"), QStringLiteral("zh_tw"), QStringLiteral("zh-CN"), std::nullopt},
      {QStringLiteral("pt-BR"), QStringLiteral("pt"), QStringLiteral("pt-PT"), std::nullopt},
      {QStringLiteral("uk"), std::nullopt, QStringLiteral("uk-UA"), std::nullopt},
      {QStringLiteral("xx_YY"), std::nullopt, std::nullopt, std::nullopt},
      {QStringLiteral("en_US"), QStringLiteral("en"), std::nullopt, std::nullopt},
      {QStringLiteral("nb_NO"), QStringLiteral("nb"), std::nullopt, std::nullopt},
      {QStringLiteral("sr"), QStringLiteral("sr"), QStringLiteral("rs-RS"), QStringLiteral("Cрпски jезик")},
      {QStringLiteral("no"), QStringLiteral("no"), QStringLiteral("nb-NO"), QStringLiteral("Norsk")},
      {QStringLiteral("ru"), QStringLiteral("ru"), QStringLiteral("ru-RU"), QStringLiteral("Pусский")},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string name = c.input.value_or(QStringLiteral("(none)")).toStdString();
    EXPECT_EQ(LocaleHelper::normalizeLocale(c.input), c.normalized) << name;
    EXPECT_EQ(LocaleHelper::getDefaultLocaleForLanguage(c.input), c.defaultLocale) << name;
    EXPECT_EQ(LocaleHelper::getFriendlyLocale(c.input), c.friendly) << name;
  }
  // The Russian and Serbian names start with Latin letters, as the table has them.
  EXPECT_EQ(LocaleHelper::getFriendlyLocale(QStringLiteral("ru"))->at(0), QLatin1Char('P'));
  EXPECT_EQ(LocaleHelper::getFriendlyLocale(QStringLiteral("sr"))->at(0), QLatin1Char('C'));
  EXPECT_EQ(LocaleHelper::underScored(QStringLiteral("en-US-x")), QStringLiteral("en_US_x"));
  EXPECT_EQ(LocaleHelper::hyphenate(QStringLiteral("en_US")), QStringLiteral("en-US"));
  EXPECT_FALSE(LocaleHelper::hyphenate(std::nullopt));
}

TEST(DodozeBundles, StyledInsertionsAndClientTexts) {
  const QString resources = QDir::tempPath() + QStringLiteral("/res");
  ostrel::test::writeFile(resources + QStringLiteral("/en.lproj/Localizable.strings"),
                          "\"two\" = \"Install %1$@ on %1$@ now\";\n\"one\" = \"Only %1$@\";");
  platform::Bundle::setMain(kVastelApplicationClientBundleId, QStringLiteral("1.0"), QStringLiteral("1"));
  platform::Bundle::main().setResourcePath(resources);

  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  const auto styled =
      localizedStringWithFormat(QStringLiteral("two"), {QStringLiteral("maps"), QStringLiteral("Edge")}, bold);
  ASSERT_EQ(styled.size(), 5);
  EXPECT_EQ(styled[1].text, QStringLiteral("maps"));
  EXPECT_EQ(styled[1].attributes.fontWeight(), QFont::Bold);
  EXPECT_EQ(styled[4].text, QStringLiteral(" now"));
  EXPECT_NE(styled[4].attributes.fontWeight(), QFont::Bold);

  const auto mismatch = localizedStringWithFormat(QStringLiteral("two"), {QStringLiteral("maps")}, bold);
  ASSERT_EQ(mismatch.size(), 1);
  EXPECT_EQ(mismatch[0].text, QStringLiteral("Install %1$@ on %1$@ now"));

  EXPECT_EQ(DodozeBundles::getClientLocalizedString(QStringLiteral("one")), QStringLiteral("Only %1$@"));
  EXPECT_EQ(DodozeBundles::getClientLocalizedString(QStringLiteral("no.such.key")), QStringLiteral("no.such.key"));
  EXPECT_EQ(sha1(QStringLiteral("abc")), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
  EXPECT_TRUE(quarrowUrl().toString().endsWith(QStringLiteral("/shop/downloads/quarrow")));
}
