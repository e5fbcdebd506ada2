// The service's firmware update records made from software-update options, and the device
// file records of storage planning.

#include "SoftwareUpdateOption.pb.h"
#include "core/util/DodozeBundles.h"
#include "service/pellamService/operations/firmware/BasicFileInfo.h"
#include "service/pellamService/updates/firmware/FirmwareUpdateFactory.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace {

using Option = Dodoze::Cartography::Services::Interface::Proto::SoftwareUpdate::SoftwareUpdateOption;

// An option that makes a record; each case changes it.
Option completeOption() {
  Option o;
  o.set_partnumber("006-B2697-00");
  o.set_softwareversion("300");
  o.set_displayname("System software");
  o.set_filepathonunit("Dodoze/RemoteSW/GUPDATE.GCD");
  o.mutable_fileurl()->set_url("https://cdn.dodoze.com/fw/006-B2697-00_300.rgn");
  o.mutable_fileurl()->set_md5("9e107d9d372bb6826bd81d3542a419d6");
  o.mutable_fileurl()->set_size(4096);
  return o;
}

TEST(FirmwareUpdateFactory, MakesARecordOnlyFromACompleteSafeOption) {
  struct Case {
    const char* what;
    std::function<void(Option&)> change;
    std::function<void(const MutableFirmwareUpdate&)> check;  // null: no record
  };
  const Case cases[] = {
      {"complete", [](Option&) {},
       [](const MutableFirmwareUpdate& u) {
         EXPECT_EQ(u.updateKey(), FirmwareUpdateKey("006-B2697-00", "300"));
         EXPECT_EQ(u.updateKey().identifier(), QStringLiteral("FW-006-B2697-00-v300"));
         EXPECT_EQ(u.downloadID(), QStringLiteral("006-B2697-00"));
         EXPECT_EQ(u.displayName(), QStringLiteral("System software"));
         EXPECT_TRUE(u.displayDescription().isEmpty());
         EXPECT_EQ(u.size(), 4096u);
         EXPECT_EQ(u.severity(), 0);
         EXPECT_FALSE(u.requiresRestart());
         EXPECT_FALSE(u.isPrimaryFirmware());
         EXPECT_FALSE(u.isReinstall());
         EXPECT_FALSE(u.eulaUrl());
         EXPECT_EQ(u.installationOrder(), 0);
       }},
      {"no version", [](Option& o) { o.clear_softwareversion(); }, nullptr},
      {"no part number", [](Option& o) { o.clear_partnumber(); }, nullptr},
      {"no file address", [](Option& o) { o.clear_fileurl(); }, nullptr},
      {"an address without its URL", [](Option& o) { o.mutable_fileurl()->clear_url(); }, nullptr},
      {"an empty URL", [](Option& o) { o.mutable_fileurl()->set_url("  "); }, nullptr},
      {"no path on the device", [](Option& o) { o.clear_filepathonunit(); }, nullptr},
      {"an empty path", [](Option& o) { o.set_filepathonunit(""); }, nullptr},
      {"an absolute path", [](Option& o) { o.set_filepathonunit("/etc/cron.d/job"); }, nullptr},
      {"an absolute path in backslashes", [](Option& o) { o.set_filepathonunit("\\Dodoze\\GUPDATE.GCD"); }, nullptr},
      {"a parent segment", [](Option& o) { o.set_filepathonunit("Dodoze\\..\\..\\GUPDATE.GCD"); }, nullptr},
      {"a dot segment", [](Option& o) { o.set_filepathonunit("Dodoze/./GUPDATE.GCD"); }, nullptr},
      {"a trailing parent segment", [](Option& o) { o.set_filepathonunit("Dodoze/.."); }, nullptr},
      {"dots inside a name are no segment", [](Option& o) { o.set_filepathonunit("Dodoze/..GUPDATE..GCD"); },
       [](const MutableFirmwareUpdate& u) { EXPECT_EQ(u.relativePath(), QStringLiteral("Dodoze/..GUPDATE..GCD")); }},
      {"every backslash becomes a slash", [](Option& o) { o.set_filepathonunit("Dodoze\\RemoteSW\\Sub\\F.GCD"); },
       [](const MutableFirmwareUpdate& u) {
         EXPECT_EQ(u.relativePath(), QStringLiteral("Dodoze/RemoteSW/Sub/F.GCD"));
       }},
      {"no size", [](Option& o) { o.mutable_fileurl()->clear_size(); },
       [](const MutableFirmwareUpdate& u) { EXPECT_EQ(u.size(), 0u); }},
      {"primary firmware takes the localized name", [](Option& o) { o.set_isprimaryfirmware(true); },
       [](const MutableFirmwareUpdate& u) {
         EXPECT_EQ(u.displayName(), DodozeBundles::getClientLocalizedString(QStringLiteral("DeviceSoftware")) + " 300");
       }},
      {"flags, severity, texts",
       [](Option& o) {
         o.set_isrestartrequired(true);
         o.set_isreinstall(true);
         o.set_changeseverity(Dodoze::Cartography::Services::Interface::Proto::SoftwareUpdate::Critical);
         o.set_locale("de_DE");
         o.set_datatype("HuntingAudio");
         o.add_changes("one");
         o.add_changes("two");
         o.set_eulaurl(" https://static.dodoze.com/eula/a b.html ");
       },
       [](const MutableFirmwareUpdate& u) {
         EXPECT_TRUE(u.requiresRestart());
         EXPECT_TRUE(u.isReinstall());
         EXPECT_EQ(u.severity(), 1);
         EXPECT_TRUE(u.isRecommended());
         EXPECT_EQ(u.locale(), QStringLiteral("de_DE"));
         EXPECT_EQ(u.dataType(), QStringLiteral("HuntingAudio"));
         EXPECT_EQ(u.displayDescription(), (QStringList{"one", "two"}));
         EXPECT_EQ(u.eulaUrl(), QUrl(QStringLiteral("https://static.dodoze.com/eula/a%20b.html")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Option option = completeOption();
    c.change(option);
    const auto update = FirmwareUpdateFactory::firmwareUpdateWithProto(option);
    ASSERT_EQ(update.has_value(), bool(c.check));
    if (update) c.check(*update);
  }
}

TEST(FirmwareUpdateFactory, InstallationOrderIsTheLeadingNumber) {
  const std::pair<const char*, qint64> cases[] = {{"12", 12},
                                                  {"7a", 7},
                                                  {"  +3", 3},
                                                  {"-4x", -4},
                                                  {"x", 0},
                                                  {"", 0},
                                                  {"99999999999999999999", std::numeric_limits<qint64>::max()}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    Option option = completeOption();
    option.set_installationorder(text);
    EXPECT_EQ(FirmwareUpdateFactory::firmwareUpdateWithProto(option)->installationOrder(), expected);
  }
}

TEST(FirmwareUpdateFactory, DescribesARecordForTheLog) {
  Option option = completeOption();
  option.set_isrestartrequired(true);
  option.set_installationorder("2");
  EXPECT_EQ(
      FirmwareUpdateFactory::description(*FirmwareUpdateFactory::firmwareUpdateWithProto(option)),
      QStringLiteral("FirmwareUpdate {\n  Display Name: System software\n  Relative Path: Dodoze/RemoteSW/GUPDATE.GCD\n"
                     "  Source URL: https://cdn.dodoze.com/fw/006-B2697-00_300.rgn\n  EULA URL: (null)\n"
                     "  MD5: 9e107d9d372bb6826bd81d3542a419d6\n  Requires Restart: true\n  Is Recommended: false\n"
                     "  Installation Order: 2\n}"));
}

TEST(BasicFileInfo, SortsBySizeEitherWayAndByAge) {
  QList<BasicFileInfo> files{{"b.fit", 20, 500.0}, {"a.fit", 10, 900.0}, {"c.fit", 20, 100.0}};
  const auto paths = [&files] {
    QStringList out;
    for (const auto& f : files) out << f.path();
    return out;
  };
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& x, const auto& y) { return x.compareSizeAscending(y) < 0; });
  EXPECT_EQ(paths(), (QStringList{"a.fit", "b.fit", "c.fit"}));
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& x, const auto& y) { return x.compareSizeDescending(y) < 0; });
  EXPECT_EQ(paths(), (QStringList{"b.fit", "c.fit", "a.fit"}));
  std::stable_sort(files.begin(), files.end(),
                   [](const auto& x, const auto& y) { return x.compareCreationAscending(y) < 0; });
  EXPECT_EQ(paths(), (QStringList{"c.fit", "b.fit", "a.fit"}));
  EXPECT_EQ(files[0].compareSizeAscending(files[1]), 0);
  EXPECT_EQ(files[1].compareCreationAscending(files[0]), 1);
}

}  // namespace
