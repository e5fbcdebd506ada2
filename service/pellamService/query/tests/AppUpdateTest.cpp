// The application update record: when one exists, its stored form, equality and log text.

#include "service/pellamService/query/AppUpdate.h"

#include <gtest/gtest.h>

namespace {

const QUrl kImage(QStringLiteral("https://cdn.dodoze.com/ostrel/DodozeOstrel-7.3.0.tar.gz"));

TEST(AppUpdate, NeedsAVersionAUrlWithAFileNameAndAnMd5) {
  struct Case {
    const char* what;
    QString version;
    std::optional<QUrl> url;
    QString md5;
    bool made;
  };
  const Case cases[] = {
      {"complete", "7.3.0", kImage, "abc", true},
      {"no version", "", kImage, "abc", false},
      {"no URL", "7.3.0", std::nullopt, "abc", false},
      {"no MD5", "7.3.0", kImage, "", false},
      {"a URL naming a folder", "7.3.0", QUrl("https://cdn.dodoze.com/ostrel/"), "abc", false},
      {"a URL ending in ..", "7.3.0", QUrl("https://cdn.dodoze.com/ostrel/.."), "abc", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(AppUpdate::create(c.version, c.url, c.md5, 10, false, false).has_value(), c.made);
  }
  EXPECT_EQ(AppUpdate::create("7.3.0", kImage, "abc", 10, false, false)->filename(),
            QStringLiteral("DodozeOstrel-7.3.0.tar.gz"));
}

TEST(AppUpdate, StoredFormRoundTripsAndMissingNumbersReadAsZero) {
  const auto update = AppUpdate::create("7.3.0", kImage, "0123abcd", 52428800, true, false);
  ASSERT_TRUE(update);
  const QVariantMap stored = update->toDictionary();
  EXPECT_EQ(stored.value("app_update_new_version_key"), QVariant("7.3.0"));
  EXPECT_EQ(stored.value("app_update_url_key"), QVariant(kImage.toString()));
  EXPECT_EQ(stored.value("app_update_size_key").toULongLong(), 52428800u);
  EXPECT_EQ(stored.value("app_update_is_required_key"), QVariant(true));
  EXPECT_EQ(AppUpdate::fromDictionary(stored), update);

  QVariantMap sparse = stored;
  sparse.remove("app_update_size_key");
  sparse.remove("app_update_is_required_key");
  const auto read = AppUpdate::fromDictionary(sparse);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 0u);
  EXPECT_FALSE(read->isRequired());
  EXPECT_NE(read, update);  // size and flag take part in equality
  EXPECT_NE(read->hash(), update->hash());

  sparse.remove("app_update_md5_key");
  EXPECT_FALSE(AppUpdate::fromDictionary(sparse));
}

TEST(AppUpdate, DescribesItselfForTheLog) {
  EXPECT_EQ(
      AppUpdate::create("7.3.0", kImage, "0123abcd", 1, false, true)->description(),
      QStringLiteral("Version: 7.3.0\nURL: https://cdn.dodoze.com/ostrel/DodozeOstrel-7.3.0.tar.gz\nMD5: 0123abcd\n"
                     "isRequired: false\ncanSilentlyInstall: true\n"));
}

}  // namespace
