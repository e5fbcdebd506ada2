// The profile, accounts, goals, course-extension and fitness-assessment schemas: what the
// program builds from values (and how it is checked), and the special cases of their Parts.

#include "LegacyTestEnv.h"
#include "TCX/AG1/AG1_All.h"
#include "TCX/CX1/CX1_All.h"
#include "TCX/NLF1/NLF1_All.h"
#include "TCX/NLFC1/NLFC1_All.h"
#include "TCX/NLFCB1/NLFCB1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "TCX/UA1/UA1_All.h"
#include "TCX/UP1/UP1_All.h"
#include "TCX/UP2/UP2_All.h"
#include "TCX/UPX1/UPX1_All.h"
#include "TCX/UPX2/UPX2_All.h"
#include "TcxTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace tcxtest::values;

xml::OptXercesString_t location(const wchar_t* path) {
  return xml::OptXercesString_t(xml::WideToXerces(std::wstring(xml::gcSchemaAddress) + path));
}

xml::WildcardPtr_t share(const std::shared_ptr<xml::Wildcard_t>& root) { return xml::WildcardPtr_t(root); }

up2::HeartRateInBeatsPerMinute_t bpm(uint8_t value) {
  return up2::HeartRateInBeatsPerMinute_t(up2::positiveByte(UByte(value)));
}

TEST(TcxProfiles, ABikeProfileIsBikingWhenBuiltOrClonedWhateverItWasRead) {
  const tcxtest::Dom dom(
      "<Activities xmlns=\"http://www.dodoze.com/xmlschemas/UserProfile/v2\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:type=\"BikeProfileActivity_t\" Sport=\"Running\">"
      "<MaximumHeartRateBpm><Value>180</Value></MaximumHeartRateBpm><GearWeightKilograms>1</GearWeightKilograms>"
      "</Activities>");
  const up2::AbstractProfileActivityPtr_t read(dom.Root(), dom.Stream());
  EXPECT_EQ(read.BikeProfileActivity_t().Sport.Value(), L"Running");
  const up2::BikeProfileActivity_t plain(read.BikeProfileActivity_t());
  EXPECT_EQ(plain.Sport.Value(), L"Running");
  const up2::AbstractProfileActivityPtr_t copy(read);
  EXPECT_EQ(copy.BikeProfileActivity_t().Sport.Value(), L"Biking");
  EXPECT_EQ(copy.BikeProfileActivity_t().xsi_type.Value().Value(), L"BikeProfileActivity_t");

  const up2::BikeProfileActivity_t built(bpm(185), {}, Decimal(1.5), {}, {}, {}, {});
  EXPECT_EQ(built.Sport.Value(), L"Biking");
  // Version 1 builds its activities the same way.
  const tcxtest::Dom v1(
      "<MaximumHeartRateBpm xmlns=\"http://www.dodoze.com/xmlschemas/UserProfile/v1\"><Value>170"
      "</Value></MaximumHeartRateBpm>");
  const up1::BikeProfileActivity_t bike(up1::HeartRateInBeatsPerMinute_t(v1.Root(), v1.Stream()), Decimal(0.0), {}, {},
                                        {}, {});
  EXPECT_EQ(bike.Sport.Value(), L"Biking");
  EXPECT_THROW(up1::Sport_t(up1::Token_t(L"biking")), glo::OutOfRange_t);
}

TEST(TcxProfiles, AProfileBuiltByTheProgramIsValidAndCarriesItsExtensions) {
  const upx1::ProfilePowerZones_t zones(
      upx1::FTPValue_t(UShort(250)),
      xml::Vector_t<upx1::ProfilePowerZone_t>{
          upx1::ProfilePowerZone_t(upx1::PowerZoneNumbers_t(xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>(7)),
                                   UShort(300), UShort(900))},
      location(L"/xmlschemas/UserProfilePowerExtensionv1.xsd"), xml::OptXercesString_t());
  const upx2::ProfilePowerExtension_t power(upx2::PowerType_t(upx2::Token_t(L"Watts")), xml::OptXercesString_t(),
                                            xml::OptXercesString_t());
  const up2::Extensions_t activityExtensions(
      xml::Wildcards_t({share(std::make_shared<upx1::ProfilePowerZones_t>(zones)),
                        share(std::make_shared<upx2::ProfilePowerExtension_t>(power))}));
  const up2::WheelData_t wheel(xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>(2096), {}, Boolean(true));
  const up2::BikeData_t bike(up2::OptRestrictedToken_t(up2::Token_t(L"")), Decimal(100), Decimal(8), wheel, {},
                             Boolean(true), Boolean(false));
  const up2::ProfileHeartRateZone_t zone(
      up2::HeartRateZoneNumbers_t(xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>(5)),
      up2::HeartRateType_t(up2::Token_t(L"Beats Per Minute")), bpm(160), bpm(185));
  const up2::ProfileSpeedZone_t speed(
      up2::SpeedZoneNumbers_t(xml::SchemaBuiltIn_t<xml::positiveIntegerConverter_t>(10)),
      up2::RestrictedToken_t(up2::Token_t(L"Sprint")),
      up2::CustomSpeedZone_t(up2::SpeedType_t(up2::Token_t(L"Speed")), up2::SpeedInMetersPerSecond_t(Decimal(9)),
                             up2::SpeedInMetersPerSecond_t(Decimal(12))));
  const up2::BikeProfileActivity_t activity(
      bpm(185), bpm(50), Decimal(2), xml::Vector_t<up2::ProfileHeartRateZone_t>{zone},
      xml::Vector_t<up2::ProfileSpeedZone_t>{speed}, activityExtensions, xml::Vector_t<up2::BikeData_t>{bike});
  const nlfcb1::CalorieBurnData_t burn(
      xml::Vector_t<nlfcb1::AssessmentData_t>{nlfcb1::AssessmentData_t(
          nlfcb1::AssessmentType_t(String(L"Bike")),
          xml::Vector_t<nlfcb1::BurnData_t>{nlfcb1::BurnData_t(UByte(120), UByte(30), UShort(95))})},
      xml::OptXercesString_t(xml::WideToXerces(tcx::gcNlfcb1SchemaLocation)), xml::OptXercesString_t());
  const up2::ProfileData_t profile(
      DateTime(glo::Time_t(1980, 11, 20)), Decimal(80), up2::Gender_t(up2::Token_t(L"Male")),
      xml::Vector_t<up2::AbstractProfileActivityPtr_t>{up2::AbstractProfileActivityPtr_t(&activity)},
      DateTime(glo::Time_t(2009, 1, 1, 10, 0, 0)),
      up2::Extensions_t(xml::Wildcards_t({share(std::make_shared<nlfcb1::CalorieBurnData_t>(burn))})),
      location(L"/xmlschemas/UserProfileExtensionv2.xsd"), xml::OptXercesString_t());
  const std::string written = tcxtest::Write(profile);
  EXPECT_NE(written.find("xsi:type=\"BikeProfileActivity_t\""), std::string::npos) << written;
  EXPECT_NE(written.find("Sport=\"Biking\""), std::string::npos) << written;
  EXPECT_NE(written.find("<Name></Name>"), std::string::npos) << written;
  EXPECT_NE(written.find("/xmlschemas/CalorieBurnDataV1.xsd"), std::string::npos) << written;
  EXPECT_NE(written.find("/xmlschemas/UserProfilePowerExtensionv1.xsd"), std::string::npos) << written;
  const xml::WildcardPtr_t read = tcxtest::Read(written, tcxtest::Registry());
  const auto& back = read.Make<up2::ProfileData_t>();
  EXPECT_EQ(back.Activities.at(0).BikeProfileActivity_t().Bike.at(0).WheelSize.SizeMillimeters.Value(), 2096u);
  EXPECT_EQ(back.Extensions.Value()
                .Wildcards.Elements()
                .at(0)
                .Make<nlfcb1::CalorieBurnData_t>()
                .AssessmentData.at(0)
                .Type.Value(),
            L"Bike");
}

TEST(TcxProfiles, VersionOneProfilesAreWrittenWithoutWhatOnlyVersionTwoHas) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("profile-v1.xml"), tcxtest::Registry());
  const auto& profile = read.Make<up1::ProfileData_t>();
  EXPECT_EQ(profile.Gender.Value(), L"Female");
  ASSERT_EQ(profile.Activities.size(), 2u);
  EXPECT_TRUE(profile.Activities[0].IsProfileActivity_t());
  EXPECT_EQ(profile.Activities[0].ProfileActivity_t().SpeedZones.at(0).Name.Value().Value(), L"Walk");
  const auto& zones = profile.Activities[1].BikeProfileActivity_t().Extensions.Value().Wildcards.Elements().at(0);
  EXPECT_EQ(zones.Make<upx1::ProfilePowerZones_t>().PowerZone.at(1).High.Value(), 2000);
  const std::string written = tcxtest::Write(profile);
  for (const char* absent : {"TimeStamp", "RestingHeartRateBpm", "HasPowerSensor"})
    EXPECT_EQ(written.find(absent), std::string::npos) << absent;
}

TEST(TcxGoals, GoalsBuiltByTheProgramTravelInATcxDocument) {
  const ag1::ActivityGoal_t goal(
      String(L"Ride more"),
      ag1::Period_t(DateTime(glo::Time_t(2009, 1, 1, 0, 0, 0)), {}, ag1::RecurrenceCode_t(ag1::Token_t(L"Yearly")),
                    ag1::DaysCount_t(UShort(365))),
      {}, ag1::Sport_t(ag1::Token_t(L"All")), ag1::Measure_t(ag1::Token_t(L"TimeSeconds")), Float(36000), Float(0.5f));
  const ag1::ActivityGoals_t goals(xml::Vector_t<ag1::ActivityGoal_t>{goal}, {},
                                   location(L"/xmlschemas/ActivityGoalExtensionv1.xsd"), xml::OptXercesString_t());
  const tc2::DovezideZeroreDozodazu_t root(
      {}, {}, {}, {}, {}, tc2::Extensions_t(xml::Wildcards_t({share(std::make_shared<ag1::ActivityGoals_t>(goals))})),
      xml::OptXercesString_t(xml::WideToXerces(tcx::gcSchemaLocation)), xml::OptXercesString_t());
  const std::string written = tcxtest::Write(root);
  EXPECT_NE(written.find("Target=\"36000.0000000\""), std::string::npos) << written;
  EXPECT_NE(written.find("Current=\"0.5000000\""), std::string::npos) << written;
  EXPECT_EQ(written.find("EndDateTime"), std::string::npos) << written;
  const xml::WildcardPtr_t read = tcxtest::Read(written, tcxtest::Registry());
  const auto& back = read.Make<tc2::DovezideZeroreDozodazu_t>().Extensions.Value().Wildcards.Elements().at(0);
  EXPECT_EQ(back.Make<ag1::ActivityGoals_t>().ActivityGoal.at(0).Period.DaysPerPeriod.Value().Value(), 365);
  EXPECT_FLOAT_EQ(back.Make<ag1::ActivityGoals_t>().ActivityGoal.at(0).Current.Value(), 0.5f);
}

TEST(TcxAssessments, ClientProfilesWriteTheirVersionOnlyWhenKnown) {
  const xml::WildcardPtr_t read = tcxtest::Read(tcxtest::Fixture("client-profile.xml"), tcxtest::Registry());
  const auto& client = read.Make<nlf1::ClientProfile_t>();
  EXPECT_EQ(client.Version.Value().Value(), 2u);
  EXPECT_EQ(client.Assessment.at(0).CalorieBurnData.size(), 3u);
  EXPECT_EQ(client.Assessment[0].HRZones.Zone5Hi.Value(), 190u);
  nlf1::ClientProfile_t unversioned(client);
  unversioned.Version.MakeUnknown();
  const std::string written = tcxtest::Write(unversioned);
  EXPECT_EQ(written.find("Version"), std::string::npos) << written;
  size_t rows = 0;
  for (size_t at = written.find("<CalorieBurnData>"); at != std::string::npos;
       at = written.find("<CalorieBurnData>", at + 1))
    ++rows;
  EXPECT_EQ(rows, 3u);
  EXPECT_LT(written.find("</HRZones>"), written.find("<CalorieBurnData>"));
}

TEST(TcxAssessments, SmallExtensionRootsReadAndWriteTheirEdges) {
  const tcxtest::Dom cx("<CX xmlns=\"http://www.dodoze.com/xmlschemas/CourseExtension/v1\"/>");
  const cx1::CourseLapExtension_t empty(cx.Root(), cx.Stream());
  EXPECT_FALSE(empty.AvgWatts.IsValid());
  EXPECT_NE(tcxtest::Write(empty).find("<CX xmlns=\"http://www.dodoze.com/xmlschemas/CourseExtension/v1\"/>"),
            std::string::npos);
  const nlfc1::FatCalories_t none(UShort(uint16_t(0)), xml::OptXercesString_t(), xml::OptXercesString_t());
  EXPECT_NE(tcxtest::Write(none).find("<Value>0</Value>"), std::string::npos);
  const tcxtest::Dom zones(
      "<PowerZones xmlns=\"http://www.dodoze.com/xmlschemas/ProfileExtension/v1\"><FTP>5</FTP>"
      "<PowerZone><Number>9</Number><Low>300</Low><High>100</High></PowerZone></PowerZones>");
  const upx1::ProfilePowerZones_t read(zones.Root(), zones.Stream());
  EXPECT_EQ(read.FTP.Value().Value(), 5);
  EXPECT_EQ(read.PowerZone.at(0).Number.Value(), 9u);
}

}  // namespace
