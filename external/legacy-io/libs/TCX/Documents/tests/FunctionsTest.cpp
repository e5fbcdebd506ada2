// The free functions of the fitness layer that the TCX documents share: file names in a folder,
// line feeds, product ids, value checks, FTP conversions, step descriptions, the standard
// folders and an optional time in the binary form.

#include "FDB/FDB_Clock.h"
#include "FDB/FDB_FileNames.h"
#include "FDB/FDB_StandardFolders.h"
#include "FDB/FDB_StepDescriptions.h"
#include "FDB/FDB_Utilities.h"
#include "FDB/FDB_ValueChecks.h"
#include "FdbTestSupport.h"
#include "LegacyTestEnv.h"

#include <gtest/gtest.h>

using namespace fdbtest;

namespace {

using String = xml::SchemaBuiltIn_t<xml::stringConverter_t>;

TEST(TcxdocFunctions, DeviceFileNamesAreCleanedAndCountedAndStayInTheirFolder) {
  const std::wstring folder = legacytest::Wide(legacytest::MakeFolder("names")) + L"/";
  EXPECT_EQ(fdb::DeviceFileName(folder, L"a:b?c", L".tcx"), folder + L"abc.tcx");
  legacytest::WriteText(legacytest::Narrow(folder + L"abc.tcx"), "");
  EXPECT_EQ(fdb::DeviceFileName(folder, L"a:b?c", L".tcx"), folder + L"abc000.tcx");
  legacytest::WriteText(legacytest::Narrow(folder + L"abc000.tcx"), "");
  EXPECT_EQ(fdb::DeviceFileName(folder, L"a:b?c", L".tcx"), folder + L"abc001.tcx");
  EXPECT_EQ(fdb::HistoryDeviceFileName(folder, L"a:b?c", L".tcx"), folder + L"abc.tcx");
  EXPECT_EQ(fdb::HistoryDeviceFileName(folder, L"../../etc/x", L""), folder + L"....etcx");
  for (const wchar_t* name : {L"", L".", L"..", L"/", L"*?"})
    EXPECT_EQ(fdb::HistoryDeviceFileName(folder, name, L""), folder + L"_") << legacytest::Narrow(name);
  std::set<std::wstring> taken;
  EXPECT_EQ(fdb::HistoryDeviceFileName(folder, L"abc", L".tcx", taken), folder + L"abc.tcx");
  EXPECT_EQ(fdb::HistoryDeviceFileName(folder, L"abc", L".tcx", taken), folder + L"abc000.tcx");
  EXPECT_EQ(fdb::HistoryDeviceFileName(folder, L"abc", L".tcx", taken), folder + L"abc001.tcx");
}

TEST(TcxdocFunctions, LineFeedsAndProductIds) {
  EXPECT_EQ(fdb::ConvertXmlLineFeeds(String(std::wstring(L"\nab"))), L"\nab");
  EXPECT_EQ(fdb::ConvertXmlLineFeeds(String(std::wstring(L"a\nb"))), L"a\nb");
  EXPECT_EQ(fdb::ConvertXmlLineFeeds(String(std::wstring(L"ab\nc"))), L"ab\r\nc");
  EXPECT_EQ(fdb::ConvertXmlLineFeeds(String(std::wstring(L"ab\r\nc\nd"))), L"ab\r\nc\r\nd");
  EXPECT_EQ(fdb::GetProductId(L"1-A77-2", true), 77);
  EXPECT_EQ(fdb::GetProductId(L"X-B0042", false), 42);
  EXPECT_EQ(fdb::GetProductId(L"006-A0001-00", true), 1);
  EXPECT_THROW(fdb::GetProductId(L"A-", true), glo::OutOfRange_t);
  EXPECT_THROW(fdb::GetProductId(L"A70000", true), glo::OutOfRange_t);
  EXPECT_EQ(fdb::DataVersion(), 114);
}

TEST(TcxdocFunctions, HeartRateChecks) {
  EXPECT_EQ(fdb::ValidateMaxHeartRate(180, fdb::eBeatsPerMinuteType, 185, {}), 1u);
  EXPECT_EQ(fdb::ValidateMaxHeartRate(185, fdb::eBeatsPerMinuteType, 185, {}), 0u);
  EXPECT_EQ(fdb::ValidateMaxHeartRate(180, fdb::ePercentMaxType, 185, uint8_t(190)), 2u);
  EXPECT_EQ(fdb::ValidateMaxHeartRate(180, fdb::ePercentMaxType, 185, uint8_t(60)), 0u);
  using Z = std::vector<ftx::HeartRateZone_t>;
  EXPECT_EQ(fdb::ValidateHeartRateZones(Z{{100, 120}, {110, 140}, {140, 150}}, fdb::ePercentMaxType, 0, {}), 0u);
  EXPECT_EQ(fdb::ValidateHeartRateZones(Z{{100, 120}, {90, 140}}, fdb::ePercentMaxType, 0, {}), 2u);
  EXPECT_EQ(fdb::ValidateHeartRateZones(Z{{100, 120}, {150, 140}}, fdb::ePercentMaxType, 0, {}), 2u);
  EXPECT_EQ(fdb::ValidateHeartRateZones(Z{{50, 120}}, fdb::eBeatsPerMinuteType, 200, uint8_t(60)), 1u);
  EXPECT_EQ(fdb::ValidateHeartRateZones(Z{{50, 120}}, fdb::ePercentMaxType, 200, uint8_t(60)), 0u);
  EXPECT_EQ(fdb::ValidateHeartRateZones(Z{{100, 190}}, fdb::eBeatsPerMinuteType, 185, {}), 3u);
  EXPECT_EQ(fdb::ValidateRestingHeartRate({}, uint8_t(40), 30), 0u);
  EXPECT_EQ(fdb::ValidateRestingHeartRate(uint8_t(50), uint8_t(40), 100), 1u);
  EXPECT_EQ(fdb::ValidateRestingHeartRate(uint8_t(50), {}, 45), 2u);
  EXPECT_EQ(fdb::ValidateRestingHeartRate(uint8_t(50), uint8_t(60), 100), 0u);
  EXPECT_EQ(fdb::ValidateMaxHeartRatePrompt(1, fdb::ePercentMaxType, 2, {}), L"");
  EXPECT_EQ(fdb::ValidateRestingHeartRatePrompt({}, {}, 0), L"");
}

TEST(TcxdocFunctions, SpeedPowerAndFtpChecks) {
  using S = std::vector<ftx::SpeedZone_t>;
  EXPECT_EQ(fdb::ValidateSpeedZones(S{{1.0f, 2.0f, L""}, {1.5f, 3.0f, L""}}), 0u);
  EXPECT_EQ(fdb::ValidateSpeedZones(S{{1.0f, 2.0f, L""}, {0.5f, 3.0f, L""}}), 1u);
  EXPECT_EQ(fdb::ValidateSpeedZones(S{{4.0f, 3.0f, L""}}), 1u);
  EXPECT_EQ(fdb::ValidateSpeedZones(S{{std::nanf(""), 3.0f, L""}, {1.0f, 2.0f, L""}}), 0u);
  EXPECT_EQ(fdb::ValidatePowerZones({{100, 150}, {150, 200}}), 0u);
  EXPECT_EQ(fdb::ValidatePowerZones({{100, 150}, {90, 200}}), 1u);
  EXPECT_EQ(fdb::ValidateFtp(fdb::ePercentFtpType, 200, 10, 150), 0u);
  EXPECT_EQ(fdb::ValidateFtp(fdb::ePercentFtpType, 200, 9, 150), 1u);
  EXPECT_EQ(fdb::ValidateFtp(fdb::ePercentFtpType, 200, 50, 2001), 2u);
  EXPECT_EQ(fdb::ValidateFtp(fdb::eWattsType, 200, 0, 60000), 0u);
  EXPECT_EQ(fdb::ConvertPercentFtpToWatts(250, 55), 138);
  EXPECT_EQ(fdb::ConvertWattsToPercentFtp(250, 137), 55);
  EXPECT_EQ(fdb::ConvertPercentFtpToWatts(1000, 60000), 65535);  // held, not wrapped
  const fdb::PowerZone_t zone = fdb::ConvertPercentFtpToWatts(200, fdb::PowerZone_t{50, 75});
  EXPECT_EQ(zone.mLow, 100);
  EXPECT_EQ(zone.mHigh, 150);
  EXPECT_EQ(fdb::ConvertWattsToPercentFtp(200, zone).mHigh, 75);
  EXPECT_THROW(fdb::ConvertWattsToPercentFtp(0, 100), glo::OutOfRange_t);
  EXPECT_EQ(fdb::ValidateFtpPrompt(fdb::eWattsType, 1, 2, 3), L"");
}

TEST(TcxdocFunctions, StepDescriptionsNameThemselves) {
  EXPECT_EQ(fdb::TargetCustomHRZoneDescription(1, 2, fdb::ePercentMaxType), L"TargetCusomHRZoneDescription");
  EXPECT_EQ(fdb::DurationTimeDescription(L"10:00"), L"DurationTimeDescription");
  EXPECT_EQ(fdb::RepeatStepDescription(3), L"RepeatStepDescription");
  EXPECT_EQ(fdb::TargetCustomSpeedZoneDescription(L"a", L"b", fdb::ePaceType), L"TargetCustomSpeedZoneDescription");
  EXPECT_EQ(fdb::LeafStepDescription(fdb::DurationOpenDescription(), fdb::TargetPowerZoneDescription(2)),
            L"DurationOpenDescription TargetPowerZoneDescription");
}

TEST(TcxdocFunctions, TheStandardFoldersAreBuiltIn) {
  const FdbStrings strings;
  EXPECT_EQ(fdb::RunningFolder().Name(), L"Running");
  EXPECT_FALSE(fdb::RunningFolder().CanDeleteNode());
  EXPECT_EQ(fdb::CoursesFolder().Name(), L"Courses");
  EXPECT_EQ(fdb::OtherWorkoutFolder().Name(), L"Other");
  EXPECT_EQ(&fdb::BikingFolder(), &fdb::BikingFolder());
}

TEST(TcxdocFunctions, AnOptionalTimeHasTheCurrentTimeAsPlaceholderIn101) {
  fdb::SetClock([] { return glo::Time_t(int64_t(1000)); });
  const glo::Optional_t<glo::Time_t> none, some = glo::Time_t(int64_t(5));
  EXPECT_EQ(Written([&](doc::Output_t& out) { fdb::operator<<(out, none); }, kOldFormat), cat({u8(0), i32(1000)}));
  EXPECT_EQ(Written([&](doc::Output_t& out) { fdb::operator<<(out, none); }), u8(0));
  EXPECT_EQ(Written([&](doc::Output_t& out) { fdb::operator<<(out, some); }), cat({u8(1), i32(5)}));
  fdb::SetClock({});
  const glo::Optional_t<glo::Time_t> late = glo::Time_t(int64_t(1) << 31);
  EXPECT_THROW(Written([&](doc::Output_t& out) { fdb::operator<<(out, late); }), glo::OutOfRange_t);
}

}  // namespace
