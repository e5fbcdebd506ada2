// The registry of all seventeen schemas and the merges of the seven kinds of document: every
// root element is built as its class, chosen by namespace and local name, through every
// registry that holds its schema.

#include "LegacyTestEnv.h"
#include "TCX/AG1/AG1_All.h"
#include "TCX/AX1/AX1_All.h"
#include "TCX/AX2/AX2_All.h"
#include "TCX/CX1/CX1_All.h"
#include "TCX/HD1/HD1_All.h"
#include "TCX/NLF1/NLF1_All.h"
#include "TCX/NLFC1/NLFC1_All.h"
#include "TCX/NLFCB1/NLFCB1_All.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Schemas.h"
#include "TCX/UA1/UA1_All.h"
#include "TCX/UP1/UP1_All.h"
#include "TCX/UP2/UP2_All.h"
#include "TCX/UPX1/UPX1_All.h"
#include "TCX/UPX2/UPX2_All.h"
#include "TCX/WD1/WD1_All.h"
#include "TCX/WX1/WX1_All.h"
#include "TcxTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace {

struct RootFixture {
  std::string fixture;
  std::string prefix;
  // True when the read root is of the expected class.
  std::function<bool(const xml::WildcardPtr_t&)> isExpected;
};

template <typename Root>
std::function<bool(const xml::WildcardPtr_t&)> is() {
  return [](const xml::WildcardPtr_t& root) { return dynamic_cast<const Root*>(root.Get()) != nullptr; };
}

const std::vector<RootFixture>& rootFixtures() {
  static const std::vector<RootFixture> rows = {
      {"v1-history.tcx", "tc1", is<tc1::DovezideZeroreDozodazu_t>()},
      {"activities.tcx", "tc2", is<tc2::DovezideZeroreDozodazu_t>()},
      {"workout-database.xml", "wd1", is<wd1::WorkoutDatabase_t>()},
      {"roots/wx1-steps.xml", "wx1", is<wx1::Steps_t>()},
      {"history-database.xml", "hd1", is<hd1::HistoryDatabase_t>()},
      {"profile-v1.xml", "up1", is<up1::ProfileData_t>()},
      {"profile-v2.xml", "up2", is<up2::ProfileData_t>()},
      {"roots/upx1-power-zones.xml", "upx1", is<upx1::ProfilePowerZones_t>()},
      {"roots/upx2-power-extension.xml", "upx2", is<upx2::ProfilePowerExtension_t>()},
      {"accounts.xml", "ua1", is<ua1::UserAccounts_t>()},
      {"roots/ax1-trackpoint.xml", "ax1", is<ax1::ActivityTrackpointExtension_t>()},
      {"roots/ax1-lap.xml", "ax1", is<ax1::ActivityLapExtension_t>()},
      {"roots/ax2-tpx.xml", "ax2", is<ax2::ActivityTrackpointExtension_t>()},
      {"roots/ax2-lx.xml", "ax2", is<ax2::ActivityLapExtension_t>()},
      {"activity-goals.xml", "ag1", is<ag1::ActivityGoals_t>()},
      {"roots/cx1-cx.xml", "cx1", is<cx1::CourseLapExtension_t>()},
      {"client-profile.xml", "nlf1", is<nlf1::ClientProfile_t>()},
      {"roots/nlfc1-fat-calories.xml", "nlfc1", is<nlfc1::FatCalories_t>()},
      {"roots/nlfcb1-calorie-burn.xml", "nlfcb1", is<nlfcb1::CalorieBurnData_t>()},
  };
  return rows;
}

TEST(TcxRegistry, TheWholeRegistryHoldsSeventeenSchemasAndNineteenRoots) {
  const xml::NamespaceTable_t table = tcxtest::Registry();
  EXPECT_EQ(table.size(), 17u);
  size_t roots = 0;
  for (const auto& [ns, classes] : table) roots += classes.factories.size();
  EXPECT_EQ(roots, 19u);
  std::set<std::string> prefixes;
  for (const auto& row : rootFixtures()) prefixes.insert(row.prefix);
  EXPECT_EQ(prefixes, std::set<std::string>(tcx::SchemaPrefixes().begin(), tcx::SchemaPrefixes().end()));
  EXPECT_EQ(rootFixtures().size(), 19u);
}

TEST(TcxRegistry, EveryRootIsBuiltAsItsClassThroughEveryRegistryThatHoldsItsSchema) {
  for (const auto& kind : tcxtest::Kinds()) {
    SCOPED_TRACE(kind.name);
    size_t read = 0;
    for (const auto& row : rootFixtures()) {
      if (std::find(kind.prefixes.begin(), kind.prefixes.end(), row.prefix) == kind.prefixes.end()) continue;
      SCOPED_TRACE(row.fixture);
      const xml::WildcardPtr_t root = tcxtest::Read(tcxtest::Fixture(row.fixture), kind.table);
      EXPECT_TRUE(row.isExpected(root));
      ++read;
    }
    EXPECT_GT(read, 0u);
  }
}

TEST(TcxRegistry, EachKindHoldsTheEntriesOfItsSchemas) {
  const auto kinds = tcxtest::Kinds();
  ASSERT_EQ(kinds.size(), 7u);
  EXPECT_EQ(kinds[0].table.size(), tcxtest::Registry().size());
  for (const auto& kind : kinds) {
    EXPECT_EQ(kind.table.size(), kind.prefixes.size()) << kind.name;
    for (const auto& prefix : kind.prefixes) EXPECT_EQ(kind.table.count(tcx::Namespaces(prefix).begin()->first), 1u);
  }
}

TEST(TcxRegistry, RootsWithOneLocalNameAreToldApartByNamespace) {
  const auto table = tcxtest::Registry();
  EXPECT_NO_THROW(tcxtest::Read(tcxtest::Fixture("v1-history.tcx"), table).Make<tc1::DovezideZeroreDozodazu_t>());
  EXPECT_THROW(tcxtest::Read(tcxtest::Fixture("v1-history.tcx"), table).Make<tc2::DovezideZeroreDozodazu_t>(),
               std::bad_cast);
  EXPECT_NO_THROW(tcxtest::Read(tcxtest::Fixture("activities.tcx"), table).Make<tc2::DovezideZeroreDozodazu_t>());
  EXPECT_NO_THROW(tcxtest::Read(tcxtest::Fixture("profile-v1.xml"), table).Make<up1::ProfileData_t>());
  EXPECT_THROW(tcxtest::Read(tcxtest::Fixture("profile-v1.xml"), table).Make<up2::ProfileData_t>(), std::bad_cast);
  EXPECT_NO_THROW(tcxtest::Read(tcxtest::Fixture("profile-v2.xml"), table).Make<up2::ProfileData_t>());
}

TEST(TcxRegistry, ExtensionElementsComeBackInTheirOwnNamespaceAndPrefix) {
  const std::string fixture = tcxtest::Fixture("profile-v2.xml");
  const xml::WildcardPtr_t root = tcxtest::Read(fixture, tcxtest::Registry());
  const auto& profile = root.Make<up2::ProfileData_t>();
  const auto& burn = profile.Extensions.Value().Wildcards.Elements().at(0).Make<nlfcb1::CalorieBurnData_t>();
  EXPECT_EQ(burn.AssessmentData[0].BurnData[1].TotalKCalMinTenths.Value(), 120);
  const auto& bike = profile.Activities[0].BikeProfileActivity_t();
  const auto& extensions = bike.Extensions.Value().Wildcards.Elements();
  EXPECT_EQ(extensions.at(0).Make<upx2::ProfilePowerExtension_t>().Type.Value(), L"Percent FTP");
  EXPECT_EQ(extensions.at(1).Make<upx1::ProfilePowerZones_t>().FTP.Value().Value(), 280);
  const std::string written = tcxtest::Write(profile);
  for (const char* tag : {"<cb:CalorieBurnData", "<pt:PowerExtension", "<pz:PowerZones", "<pz:FTP>280</pz:FTP>"})
    EXPECT_NE(written.find(tag), std::string::npos) << tag << "\n" << written;

  // An element of a namespace no schema of the registry knows is read as a placeholder and
  // left out when written.
  const std::string withUnknown =
      "<Accounts xmlns=\"http://www.dodoze.com/xmlschemas/UserAccounts/v1\" xmlns:o=\"urn:other\"><Extensions>"
      "<o:Note>kept out</o:Note></Extensions></Accounts>";
  const xml::WildcardPtr_t accounts = tcxtest::Read(withUnknown, tcxtest::Registry());
  EXPECT_EQ(accounts.Make<ua1::UserAccounts_t>().Extensions.Value().Wildcards.Elements().size(), 1u);
  EXPECT_EQ(tcxtest::Write(accounts.Make<ua1::UserAccounts_t>()).find("Note"), std::string::npos);
}

TEST(TcxRegistry, AnUncheckedTokenReachesNoBindingWithoutARegistry) {
  // Refused by the schemas; without a registry the document is parsed but no root class is
  // built, and asking for one is an exception.
  for (const char* name : {"bad/profile-gender.xml", "bad/goal-days.xml"}) {
    SCOPED_TRACE(name);
    const std::string document = tcxtest::Fixture(name);
    EXPECT_THROW(tcxtest::Read(document, tcxtest::Registry()), xml::ParseException_t);
    const xml::WildcardPtr_t unbound = tcxtest::Read(document, {});
    EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(unbound.Get()), nullptr);
    EXPECT_THROW(unbound.Make<up2::ProfileData_t>(), std::bad_cast);
    EXPECT_THROW(unbound.Make<ag1::ActivityGoals_t>(), std::bad_cast);
  }
  // Bound straight from the DOM the tokens are kept as read; building them by value fails.
  const tcxtest::Dom profile(tcxtest::Fixture("bad/profile-gender.xml"));
  EXPECT_EQ(up2::ProfileData_t(profile.Root(), profile.Stream()).Gender.Value(), L"Unknown");
  EXPECT_THROW(up2::Gender_t(up2::Token_t(L"Unknown")), glo::OutOfRange_t);
  const tcxtest::Dom goals(tcxtest::Fixture("bad/goal-days.xml"));
  const ag1::ActivityGoals_t read(goals.Root(), goals.Stream());
  EXPECT_EQ(read.ActivityGoal[0].Sport.Value(), L"Swimming");
  EXPECT_EQ(read.ActivityGoal[0].Period.DaysPerPeriod.Value().Value(), 366);
  EXPECT_THROW(ag1::DaysCount_t(xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>(366)), glo::OutOfRange_t);
}

}  // namespace
