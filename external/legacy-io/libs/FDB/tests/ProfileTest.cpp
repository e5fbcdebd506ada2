// The user profile and its parts: zones, weights and bikes, the per-sport activity, the activity
// set with its calorie-burn tables and older binary layouts, the profile's device, TCX and binary
// forms, the built-in default profiles, and the activity goals.

#include "FDB/FDB_ActivityGoals.h"
#include "FDB/FDB_Clock.h"
#include "FDB/FDB_DefaultProfiles.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_UserProfileData.h"
#include "FdbTestSupport.h"
#include "GLO/GLO_Exception.h"
#include "LegacyTestEnv.h"
#include "TCX/AG1/AG1_All.h"
#include "TCX/NLF1/NLF1_All.h"
#include "TCX/NLFCB1/NLFCB1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/UP1/UP1_All.h"
#include "TCX/UP2/UP2_All.h"
#include "TCX/UPX1/UPX1_All.h"
#include "TcxTestSupport.h"
#include "WIN/WIN_Encoding.h"

#include <gtest/gtest.h>
#include <optional>

using namespace fdbtest;

namespace {

const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const std::string kUp1 = "http://www.dodoze.com/xmlschemas/UserProfile/v1";
const std::string kUp2 = "http://www.dodoze.com/xmlschemas/UserProfile/v2";
const std::string kNamespaces = " xmlns:xsi=\"" + kXsi +
                                "\" xmlns:pz=\"http://www.dodoze.com/xmlschemas/ProfileExtension/v1\""
                                " xmlns:pt=\"http://www.dodoze.com/xmlschemas/ProfileExtension/v2\""
                                " xmlns:cb=\"http://www.dodoze.com/xmlschemas/CalorieBurnData/v1\"";

// The binary forms of the profile's parts with the wide-string encoding the profile sets.
template <typename T>
Bytes encoded(const T& value, uint16_t formatVersion = kCurrentFormat) {
  return Written(
      [&](doc::Output_t& out) {
        out.Encoding(win::SystemEncoding());
        value.Write(out);
      },
      formatVersion);
}

template <typename T>
void roundTrip(const T& written, T& read) {
  Reader reader(encoded(written));
  reader.in().Encoding(win::SystemEncoding());
  read.Read(reader.in());
  EXPECT_TRUE(reader.atEnd());
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string bpm(const std::string& name, int value) {
  return "<" + name + "><Value>" + std::to_string(value) + "</Value></" + name + ">";
}

std::string hrZone(int number, const std::string& viewAs, int low, int high) {
  return "<HeartRateZones><Number>" + std::to_string(number) + "</Number><ViewAs>" + viewAs + "</ViewAs>" +
         bpm("Low", low) + bpm("High", high) + "</HeartRateZones>";
}

std::string speedZone(int number, const std::optional<std::string>& name, const std::string& viewAs, double low,
                      double high) {
  return "<SpeedZones><Number>" + std::to_string(number) + "</Number>" +
         (name ? "<Name>" + *name + "</Name>" : std::string()) + "<Value><ViewAs>" + viewAs +
         "</ViewAs><LowInMetersPerSecond>" + std::to_string(low) + "</LowInMetersPerSecond><HighInMetersPerSecond>" +
         std::to_string(high) + "</HighInMetersPerSecond></Value></SpeedZones>";
}

// Five heart-rate zones from 100 by 15 and ten speed zones from 1 by 1, the first of each with
// the view types given.
std::string zones(const std::string& heartRateView = "Beats Per Minute", const std::string& speedView = "Speed") {
  std::string out;
  for (int i = 0; i < 5; ++i) out += hrZone(i + 1, i == 0 ? heartRateView : "Percent Max", 100 + 15 * i, 115 + 15 * i);
  for (int i = 0; i < 10; ++i)
    out += speedZone(i + 1, "Z" + std::to_string(i + 1), i == 0 ? speedView : "Pace", 1.0 + i, 2.0 + i);
  return out;
}

std::string activity(const std::string& sport, const std::string& body, const std::string& extensions = "",
                     const std::string& bikes = "", bool bikeType = false) {
  return std::string("<Activities xsi:type=\"") + (bikeType ? "BikeProfileActivity_t" : "ProfileActivity_t") +
         "\" Sport=\"" + sport + "\">" + body +
         (extensions.empty() ? "" : "<Extensions>" + extensions + "</Extensions>") + bikes + "</Activities>";
}

std::string standard(const std::string& sport, int maximum = 180, const std::string& extensions = "") {
  return activity(sport,
                  bpm("MaximumHeartRateBpm", maximum) + "<GearWeightKilograms>1.5</GearWeightKilograms>" + zones(),
                  extensions);
}

std::string profileXml(const std::string& ns, const std::string& activities, const std::string& tail = "") {
  return "<Profile xmlns=\"" + ns + "\"" + kNamespaces +
         "><BirthDate>1975-03-09T00:00:00Z</BirthDate><WeightKilograms>70.5</WeightKilograms><Gender>Female</Gender>" +
         activities + tail + "</Profile>";
}

fdb::UserProfileData_t readV2(const std::string& activities, const std::string& tail = "") {
  const tcxtest::Dom dom(profileXml(kUp2, activities, tail));
  return fdb::UserProfileData_t(up2::ProfileData_t(dom.Root(), dom.Stream()));
}

fdb::UserProfileData_t readV1(const std::string& activities) {
  const tcxtest::Dom dom(profileXml(kUp1, activities));
  return fdb::UserProfileData_t(up1::ProfileData_t(dom.Root(), dom.Stream()));
}

std::string powerZones(const std::optional<int>& ftp, int count) {
  std::string out = "<pz:PowerZones>" + (ftp ? "<pz:FTP>" + std::to_string(*ftp) + "</pz:FTP>" : std::string());
  for (int i = 0; i < count; ++i)
    out += "<pz:PowerZone><pz:Number>" + std::to_string(i + 1) + "</pz:Number><pz:Low>" + std::to_string(100 + 50 * i) +
           "</pz:Low><pz:High>" + std::to_string(150 + 50 * i) + "</pz:High></pz:PowerZone>";
  return out + "</pz:PowerZones>";
}

std::string textOf(const xml::Wildcard_t& root) { return tcxtest::Canonical(tcxtest::Write(root)); }

ftx::CalorieBurnData_t::ValueList_t table(uint16_t firstTotal, uint8_t firstHeartRate = 0) {
  std::vector<ftx::CalorieBurnData_t::Value_t> rows(21);
  rows[0] = {firstTotal, firstHeartRate, 0};
  rows[5] = {99, 140, 30};
  return ftx::CalorieBurnData_t::ValueList_t(rows);
}

const fdb::UserProfileActivity_t& defaultActivity(ftx::Sport_t sport) {
  return fdb::DefaultUserProfileData().Activities()[sport];
}

fdb::UserProfileActivity_t withSport(ftx::Sport_t sport) {
  fdb::UserProfileActivity_t out(fdb::DefaultActivity(sport), {}, {}, {}, {}, {}, {});
  return out;
}

// A document of the older activity layouts: three device records with the sports and maximum
// heart rates given, then the extras their data version holds (zone types 1 for every sport,
// no calorie-burn data, no bikes, no power data).
Bytes olderActivities(uint16_t dataVersion, const std::vector<uint8_t>& sports, const std::vector<uint8_t>& maximums) {
  return Written([&](doc::Output_t& out) {
    const doc::Output_t::Record_t record(out);
    out.Encoding(win::SystemEncoding());
    for (size_t p = 0; p < 3; ++p) {
      out.U8(maximums[p]);
      if (dataVersion >= 113) doc::WriteOptional(out, std::optional<uint8_t>(uint8_t(50 + p)));
      out.F32(float(p));
      for (int z = 0; z < 5; ++z) {
        out.U8(uint8_t(100 + 10 * z));
        out.U8(uint8_t(110 + 10 * z));
      }
      for (int z = 0; z < 10; ++z) {
        out.F32(float(z));
        out.F32(float(z + 1));
        out.WString(L"S" + std::to_wstring(z));
      }
      if (dataVersion >= 110) out.U8(sports[p]);
    }
    if (dataVersion >= 108)
      for (int i = 0; i < 6; ++i) out.U32(1);
    if (dataVersion >= 110) out.Bool(false);
    if (dataVersion >= 112) {
      out.Count(0);
      out.Count(0);
    }
  });
}

fdb::UserProfileActivities_t readActivities(const Bytes& bytes, uint16_t dataVersion) {
  Reader reader(bytes, dataVersion);
  reader.in().Encoding(win::SystemEncoding());
  fdb::UserProfileActivities_t read;
  read.Read(reader.in());
  EXPECT_TRUE(reader.atEnd());
  return read;
}

class FdbProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    fdb::SetClock([] { return glo::Time_t(int64_t(1500000000)); });
  }
  void TearDown() override { fdb::SetClock({}); }
  FdbStrings mStrings;
};

// ---- Zones.

TEST(FdbZones, DecreasingBoundariesEmptyTheZonesAndClearTheFlag) {
  const fdb::HeartRateZones_t bad(std::vector<uint8_t>{120, 140, 130});
  EXPECT_TRUE(bad.Bounds().empty());
  EXPECT_FALSE(bad.IsValid());
  const fdb::HeartRateZones_t flat(std::vector<uint8_t>{120, 120, 140});
  EXPECT_TRUE(flat.IsValid());
  const fdb::HeartRateZones_t device(std::vector<ftx::HeartRateZone_t>{{100, 120}, {125, 140}});
  EXPECT_EQ(device.Bounds(), (std::vector<uint8_t>{100, 120, 140}));
  EXPECT_EQ(device.Values(), (std::vector<ftx::HeartRateZone_t>{{100, 120}, {120, 140}}));
  EXPECT_TRUE(fdb::HeartRateZones_t().Equals(device));
  EXPECT_FALSE(
      fdb::HeartRateZones_t(std::vector<uint8_t>(6, 1)).Equals(fdb::HeartRateZones_t(std::vector<uint8_t>(7, 1))));
}

TEST(FdbZones, SpeedsCompareRoundedToWholeMetresPerSecond) {
  EXPECT_TRUE(fdb::SpeedZones_t::ValidateSpeedZones({{2.4f, L"a"}, {2.2f, L"b"}}));
  EXPECT_FALSE(fdb::SpeedZones_t::ValidateSpeedZones({{2.6f, L"a"}, {2.4f, L"b"}}));
  const auto equivalent = [](fdb::SpeedValue_t a, fdb::SpeedValue_t b) { return !a.less_than(b) && !b.less_than(a); };
  EXPECT_FALSE(equivalent({5.0f, L"n"}, {6.0f, L"n"}));
  EXPECT_TRUE(equivalent({5.2f, L"n"}, {4.9f, L"n"}));
  EXPECT_FALSE(equivalent({5.0f, L"n"}, {5.0f, L"m"}));
}

TEST(FdbZones, TenSpeedValuesGiveTheDefaultZonesAndNamesAreCutTo15) {
  const FdbStrings strings;
  std::vector<fdb::SpeedValue_t> values;
  for (int i = 0; i < 10; ++i) values.push_back({float(i + 1), L"x"});
  const auto defaults = fdb::SpeedZones_t(values).Xml(ftx::eRunning, {});
  ASSERT_EQ(defaults.size(), 10u);
  EXPECT_FLOAT_EQ(float(defaults[0].Value.LowInMetersPerSecond.Value()), 1.072896f);
  EXPECT_EQ(defaults[0].Name->Value(), L"Walking");
  EXPECT_EQ(defaults[0].Value.ViewAs.Value(), L"Pace");
  values.push_back({12.0f, L""});
  values[1].mName = L"twenty characters!!!";
  const auto own = fdb::SpeedZones_t(values).Xml(ftx::eRunning, fdb::eSpeedType);
  ASSERT_EQ(own.size(), 10u);
  EXPECT_EQ(own[0].Name->Value(), L"twenty characte");
  EXPECT_FALSE(own[9].Name.has_value());
  EXPECT_EQ(own[9].Value.ViewAs.Value(), L"Speed");
}

upx1::ProfilePowerZones_t powerZonesElement(const std::string& ftp) {
  const tcxtest::Dom dom("<PowerZones xmlns=\"http://www.dodoze.com/xmlschemas/ProfileExtension/v1\">" + ftp +
                         "<PowerZone><Number>1</Number><Low>100</Low><High>150</High></PowerZone>"
                         "<PowerZone><Number>2</Number><Low>160</Low><High>200</High></PowerZone></PowerZones>");
  return upx1::ProfilePowerZones_t(dom.Root(), dom.Stream());
}

TEST(FdbZones, PowerZonesElementsShareTheFirstHighAndFtpIsClamped) {
  const fdb::PowerData_t power(powerZonesElement("<FTP>5</FTP>"));
  EXPECT_EQ(power.Zones().Bounds(), (std::vector<uint16_t>{100, 150, 200}));
  EXPECT_EQ(power.Ftp(), 20);
  EXPECT_EQ(fdb::PowerData_t(powerZonesElement("<FTP>1500</FTP>")).Ftp(), 1000);
  EXPECT_EQ(fdb::PowerData_t(powerZonesElement("")).Ftp(), 20);
}

TEST(FdbZones, PowerZonesByDataVersionAndCalorieBurnRecords) {
  fdb::PowerZones_t zones(std::vector<uint16_t>{1, 2, 3});
  Reader none(count(0), 112);
  zones.Read(none.in());
  EXPECT_EQ(zones.Bounds(), (std::vector<uint16_t>{1, 2, 3}));
  Reader pairs(cat({count(2), u16(10), u16(20), u16(25), u16(30)}), 113);
  zones.Read(pairs.in());
  EXPECT_EQ(zones.Bounds(), (std::vector<uint16_t>{10, 20, 30}));
  fdb::PowerData_t power(250, zones);
  Reader older(Bytes{}, 111);
  power.Read(older.in());
  EXPECT_EQ(power.Ftp(), 250);
  fdb::PowerData_t back;
  RoundTrip(power, back);
  EXPECT_TRUE(back == power);

  EXPECT_EQ(Written([](doc::Output_t& out) { fdb::WriteCalorieBurnData(out, fdb::ZeroCalorieBurnData()); }).size(),
            252u);
  auto kept = table(7);
  Reader shortTable(Bytes(10, 1));
  fdb::ReadCalorieBurnList(shortTable.in(), kept);
  EXPECT_EQ(kept, table(7));
  EXPECT_THROW(fdb::CalorieBurnList(std::vector<ftx::CalorieBurnData_t::Value_t>(20)), glo::OutOfRange_t);
}

// ---- Weights and bikes.

fdb::BikeData_t bike(const wchar_t* name, double odometer, uint32_t wheel = 2100, bool automatic = false) {
  return fdb::BikeData_t(name, odometer, 8.0, fdb::WheelData_t(wheel, automatic), true, true);
}

TEST(FdbWeights, WeightsWithinATenthAreEqualAndAbsentOnesHaveAPlaceholderIn101) {
  const fdb::Weight_t a(70.0f), b(70.05f), c(70.2f), none;
  EXPECT_TRUE(a.Equals(b));
  EXPECT_FALSE(a.Equals(c));
  EXPECT_TRUE(none.Equals(c));
  EXPECT_EQ(Written([&](doc::Output_t& out) { none.Write(out); }, kOldFormat), cat({u8(0), f32(0)}));
  EXPECT_EQ(Written([&](doc::Output_t& out) { none.Write(out); }), u8(0));
}

TEST(FdbWeights, BikesCompareLenientlyAndTcxKeepsThree) {
  EXPECT_TRUE(bike(L"A", 0, 2100, true).Equals(bike(L"A", 0, 2200, true)));
  EXPECT_FALSE(bike(L"A", 0, 2100).Equals(bike(L"A", 0, 2200)));
  EXPECT_TRUE(bike(L"A", 1000.0).Equals(bike(L"A", 1000.05)));
  EXPECT_EQ(bike(L"A", 0, 0).Xml().WheelSize.SizeMillimeters.Value(), 1u);

  const fdb::BikeProfileActivityData_t four({bike(L"A", 1), bike(L"B", 2), bike(L"C", 3), bike(L"D", 4)});
  EXPECT_EQ(four.Xml().size(), 3u);
  fdb::BikeProfileActivityData_t back;
  roundTrip(four, back);
  EXPECT_EQ(back.Bikes().size(), 4u);
  EXPECT_TRUE(back == four);

  const fdb::BikeProfileActivityData_t empty, ab({bike(L"A", 1), bike(L"B", 2)}), a({bike(L"A", 1)}),
      b({bike(L"B", 2)});
  EXPECT_TRUE(empty.Equals(ab));
  EXPECT_TRUE(ab.Equals(a));
  EXPECT_FALSE(a.Equals(b));

  fdb::BikeProfileActivityData_t mine({bike(L"A", 500), bike(L"B", 900)});
  mine.UpdateOdometers(fdb::BikeProfileActivityData_t({bike(L"A", 700), bike(L"B", 800), bike(L"C", 300)}));
  ASSERT_EQ(mine.Bikes().size(), 2u);
  EXPECT_EQ(mine.Bikes()[0].Odometer(), 700);
  EXPECT_EQ(mine.Bikes()[1].Odometer(), 900);
}

TEST_F(FdbProfile, AVersion1BikeHasNoPowerSensor) {
  const auto bikeXml =
      "<Bike HasCadenceSensor=\"true\"><Name>Road</Name><OdometerMeters>5</OdometerMeters>"
      "<WeightKilograms>8</WeightKilograms><WheelSize AutoWheelSize=\"false\"><SizeMillimeters>2096"
      "</SizeMillimeters></WheelSize></Bike>";
  const auto profile = readV1(
      activity("Biking", bpm("MaximumHeartRateBpm", 180) + "<GearWeightKilograms>1</GearWeightKilograms>" + zones(), "",
               bikeXml, true));
  const auto& biking = profile.Activities()[ftx::eBiking];
  ASSERT_TRUE(biking.Bikes());
  ASSERT_EQ(biking.Bikes()->Bikes().size(), 1u);
  EXPECT_EQ(biking.Bikes()->Bikes()[0].Name(), L"Road");
  EXPECT_TRUE(biking.Bikes()->Bikes()[0].HasCadenceSensor());
  EXPECT_FALSE(biking.Bikes()->Bikes()[0].HasPowerSensor());
  EXPECT_EQ(biking.Bikes()->Bikes()[0].Wheel().Size(), 2096u);
}

// ---- One sport's activity.

TEST_F(FdbProfile, BikesMakeABikeElementOnlyForBikingOrAnUnknownSport) {
  fdb::UserProfileActivity_t noSport;
  noSport.BikesData(fdb::BikeProfileActivityData_t({bike(L"A", 1)}));
  glo::AutoPtr<up2::AbstractProfileActivity_t> element;
  noSport.TcxActivity(element);
  const auto* asBike = dynamic_cast<const up2::BikeProfileActivity_t*>(element.get());
  ASSERT_NE(asBike, nullptr);
  EXPECT_EQ(asBike->Sport.Value(), L"Biking");
  EXPECT_EQ(asBike->Bike.size(), 1u);
  EXPECT_EQ(asBike->MaximumHeartRateBpm.Value.Value(), 185);
  EXPECT_EQ(asBike->GearWeightKilograms.Value(), 0.0);
  EXPECT_EQ(noSport.Data().mMaximumHeartRate, 185);
  EXPECT_EQ(noSport.Data().mSport, ftx::eOther);

  fdb::UserProfileActivity_t running = withSport(ftx::eRunning);
  running.BikesData(fdb::BikeProfileActivityData_t({bike(L"A", 1)}));
  running.TcxActivity(element);
  const auto* plain = dynamic_cast<const up2::ProfileActivity_t*>(element.get());
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->Sport.Value(), L"Running");
}

TEST_F(FdbProfile, IncompleteZonesGoOutAsTheDefaultProfilesZones) {
  fdb::UserProfileActivity_t activity(uint8_t(170), fdb::Weight_t(2.0f),
                                      fdb::HeartRateZones_t(std::vector<uint8_t>{90, 100, 110, 120, 130}),
                                      fdb::SpeedZones_t(), ftx::eBiking, {}, {}, {}, {}, {}, {}, {});
  const ftx::Activity_t record = activity.Data();
  EXPECT_EQ(record.mHeartRateZones, fdb::DefaultActivity(ftx::eBiking).mHeartRateZones);
  EXPECT_EQ(record.mSpeedZones, fdb::DefaultActivity(ftx::eBiking).mSpeedZones);
  EXPECT_EQ(record.mMaximumHeartRate, 170);
  const auto zones = activity.XmlHrZones();
  ASSERT_EQ(zones.size(), 5u);
  EXPECT_EQ(zones[0].Low.Value.Value(), 93);
  EXPECT_EQ(zones[0].ViewAs.Value(), L"Beats Per Minute");
}

TEST_F(FdbProfile, ThePowerTypeNeedsPowerDataToBeWritten) {
  fdb::UserProfileActivity_t typeOnly(uint8_t(170), {}, {}, {}, ftx::eBiking, {}, {}, {}, {}, {}, {}, fdb::eWattsType);
  xml::Optional_t<up2::Extensions_t> extensions;
  typeOnly.XmlPowerExtension(extensions);
  EXPECT_FALSE(extensions);
  const fdb::PowerData_t power(250, fdb::PowerZones_t(std::vector<uint16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  fdb::UserProfileActivity_t powerOnly(uint8_t(170), {}, {}, {}, ftx::eBiking, {}, {}, {}, {}, power, {}, {});
  powerOnly.XmlPowerExtension(extensions);
  ASSERT_TRUE(extensions);
  ASSERT_EQ(extensions->Wildcards.Elements().size(), 1u);
  EXPECT_TRUE(xml::GetExtension<upx1::ProfilePowerZones_t>(extensions));
  fdb::UserProfileActivity_t both(uint8_t(170), {}, {}, {}, ftx::eBiking, {}, {}, {}, {}, power, {}, fdb::eWattsType);
  both.XmlPowerExtension(extensions);
  EXPECT_EQ(extensions->Wildcards.Elements().size(), 2u);
}

fdb::UserProfileActivity_t complete(const fdb::Optional_t<fdb::PowerType_t>& powerType) {
  const fdb::UserProfileActivity_t& biking = defaultActivity(ftx::eBiking);
  return fdb::UserProfileActivity_t(biking.MaximumHeartRate(), biking.GearWeight(), biking.HeartRateZones(),
                                    biking.SpeedZones(), ftx::eBiking, uint8_t(50), fdb::eSpeedType,
                                    fdb::eBeatsPerMinuteType, table(10), *biking.Power(),
                                    fdb::BikeProfileActivityData_t(), powerType);
}

TEST_F(FdbProfile, KnownWithoutAPowerTypeAndEqualWhateverTheViewTypes) {
  EXPECT_TRUE(complete({}).IsKnown());
  EXPECT_FALSE(withSport(ftx::eBiking).IsKnown());
  fdb::UserProfileActivity_t other = complete(fdb::ePercentFtpType);
  EXPECT_TRUE(complete(fdb::eWattsType).Equals(other));
  const fdb::UserProfileActivity_t noZones(uint8_t(185), fdb::Weight_t(9.5f), {}, {}, ftx::eBiking, {}, {}, {}, {}, {},
                                           {}, {});
  EXPECT_TRUE(noZones.Equals(other));
  const fdb::UserProfileActivity_t heavier(uint8_t(185), fdb::Weight_t(12.0f), {}, {}, ftx::eBiking, {}, {}, {}, {}, {},
                                           {}, {});
  EXPECT_FALSE(heavier.Equals(other));
}

TEST_F(FdbProfile, AnActivityRoundTripsAndItsReaderKnowsDataVersionsAndSports) {
  const fdb::UserProfileActivity_t written = complete(fdb::eWattsType);
  fdb::UserProfileActivity_t read;
  roundTrip(written, read);
  EXPECT_TRUE(read.Equals(written));
  EXPECT_TRUE(read.IsKnown());
  EXPECT_EQ(*read.PowerType(), fdb::eWattsType);
  EXPECT_EQ(*read.SpeedType(), fdb::eSpeedType);

  const Bytes bytes = encoded(written);
  fdb::UserProfileActivity_t unchanged;
  Reader older(bytes, 113);
  unchanged.Read(older.in());
  EXPECT_FALSE(unchanged.Sport());

  fdb::UserProfileActivity_t running = withSport(ftx::eRunning);
  Bytes sportThree = encoded(running);
  // Maximum and resting heart rate, gear weight, the zones, the sport's presence: then its byte.
  const size_t sport = 2 + 1 + 5 + (8 + 6) + 8 + 11 * 4 + 1 + [&] {
    size_t names = 0;
    for (const auto& value : running.SpeedZones().Speeds()) names += legacytest::Narrow(value.mName).size() + 1;
    return names;
  }();
  ASSERT_EQ(sportThree[sport - 1], 1);
  ASSERT_EQ(sportThree[sport], 0);
  sportThree[sport] = 3;
  Reader bad(sportThree);
  bad.in().Encoding(win::SystemEncoding());
  EXPECT_THROW(running.Read(bad.in()), fdb::BadStream_t);
  EXPECT_EQ(*running.Sport(), ftx::eRunning);
}

TEST_F(FdbProfile, AllAbsentInFormat101WritesEveryPlaceholder) {
  const fdb::UserProfileActivity_t empty;
  const Bytes bytes = Written([&](doc::Output_t& out) { empty.Write(out); }, kOldFormat);
  EXPECT_EQ(bytes, cat({u8(0), u8(0), u8(0), u8(0), u8(0), f32(0), count(0), count(0), u8(0), u8(0), u8(0), u8(0),
                        u8(0), Bytes(84, 0), u8(0), u16(20), count(0), u8(0), count(0)}));
  fdb::UserProfileActivity_t read;
  Reader reader(bytes, kCurrentData, kOldFormat);
  read.Read(reader.in());
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(read.CalorieBurn());
  EXPECT_FALSE(read.Power());
  EXPECT_FALSE(read.Bikes());
}

TEST_F(FdbProfile, MergingKeepsWhatTheDeviceLacksAndRepairTakesTheDefaults) {
  fdb::UserProfileActivity_t stored = complete(fdb::eWattsType);
  const fdb::UserProfileActivity_t device(uint8_t(190), {}, fdb::HeartRateZones_t(std::vector<uint8_t>{1, 2, 3}), {},
                                          {}, {}, {}, {}, {}, {}, {}, fdb::ePercentFtpType);
  stored.MergeDeviceActivity(device);
  EXPECT_EQ(*stored.MaximumHeartRate(), 190);
  EXPECT_EQ(stored.HeartRateZones().Bounds().size(), 6u);
  EXPECT_EQ(*stored.PowerType(), fdb::eWattsType);

  fdb::UserProfileActivity_t running(uint8_t(180), {}, fdb::HeartRateZones_t(std::vector<uint8_t>{5, 4}), {},
                                     ftx::eRunning, {}, {}, {}, {},
                                     fdb::PowerData_t(300, fdb::PowerZones_t(std::vector<uint16_t>{9, 8})), {}, {});
  EXPECT_FALSE(running.IsValid());
  EXPECT_EQ(running.InvalidFieldNames(), (std::set<std::wstring>{L"Heart rate zones", L"Power zones"}));
  running.CorrectInvalidToDefault();
  EXPECT_TRUE(running.IsValid());
  EXPECT_EQ(running.HeartRateZones().Bounds(), defaultActivity(ftx::eRunning).HeartRateZones().Bounds());
  EXPECT_EQ(running.Power()->Ftp(), 300);
  EXPECT_EQ(running.Power()->Zones().Bounds(), (std::vector<uint16_t>{50, 110, 150, 180, 210, 240, 300, 400}));
}

std::string assessmentXml(int zone5High, int rows, const std::string& type = "Treadmill") {
  std::string out = "<Assessment><Date>2008-03-01T10:00:00Z</Date><Type>" + type +
                    "</Type><HRZones><Zone1Lo>90</Zone1Lo><Zone1Hi>110</Zone1Hi><Zone2Lo>110</Zone2Lo><Zone2Hi>130"
                    "</Zone2Hi><Zone3Lo>130</Zone3Lo><Zone3Hi>150</Zone3Hi><Zone4Lo>150</Zone4Lo><Zone4Hi>170</Zone4Hi>"
                    "<Zone5Lo>170</Zone5Lo><Zone5Hi>" +
                    std::to_string(zone5High) + "</Zone5Hi></HRZones>";
  for (int i = 0; i < rows; ++i)
    out += "<CalorieBurnData><LoHR>" + std::to_string(90 + i) +
           "</LoHR><HiHR>200</HiHR><FatKCalMin>0.45</FatKCalMin><TotalKCalMin>8.25</TotalKCalMin></CalorieBurnData>";
  return out + "</Assessment>";
}

nlf1::AssessmentData_t assessment(int zone5High, int rows = 21) {
  const tcxtest::Dom dom("<ClientProfile xmlns=\"http://www.dodoze.com/xmlschemas/ClientProfile/v1\">" +
                         assessmentXml(zone5High, rows) + "</ClientProfile>");
  return nlf1::AssessmentData_t(dom.First("Assessment"), dom.Stream());
}

TEST_F(FdbProfile, AnAssessmentRaisesTheMaximumHeartRateAndFillsTheTable) {
  fdb::UserProfileActivity_t known(uint8_t(180), {}, {}, {}, ftx::eRunning, {}, {}, {}, {}, {}, {}, {});
  known.MetZones(assessment(190));
  EXPECT_EQ(*known.MaximumHeartRate(), 190);
  EXPECT_EQ(known.HeartRateZones().Bounds(), (std::vector<uint8_t>{90, 110, 130, 150, 170, 190}));
  ASSERT_TRUE(known.CalorieBurn());
  EXPECT_EQ(known.CalorieBurn()->Values()[0], (ftx::CalorieBurnData_t::Value_t{83, 90, 5}));
  fdb::UserProfileActivity_t unknown;
  unknown.MetZones(assessment(190));
  EXPECT_FALSE(unknown.MaximumHeartRate());
  EXPECT_THROW(unknown.MetZones(assessment(190, 3)), glo::OutOfRange_t);
}

TEST_F(FdbProfile, TcxActivitiesPlaceZonesByNumberAndTheFirstZoneSaysTheView) {
  std::string shuffled = bpm("MaximumHeartRateBpm", 180) + bpm("RestingHeartRateBpm", 45) +
                         "<GearWeightKilograms>1.5</GearWeightKilograms>";
  for (int i = 5; i >= 1; --i)
    shuffled += hrZone(i, i == 5 ? "Percent Max" : "Beats Per Minute", 80 + 20 * i, 100 + 20 * i);
  for (int i = 1; i <= 10; ++i)
    shuffled += speedZone(i, i == 3 ? std::nullopt : std::optional<std::string>("N"), "Speed", i, i + 1);
  const auto profile = readV2(activity("Running", shuffled) + standard("Running", 150));
  ASSERT_EQ(profile.Activities().Activities().size(), 1u);
  const auto& running = profile.Activities()[ftx::eRunning];
  EXPECT_EQ(*running.MaximumHeartRate(), 180);
  EXPECT_EQ(*running.RestingHeartRate(), 45);
  EXPECT_EQ(running.HeartRateZones().Bounds(), (std::vector<uint8_t>{100, 120, 140, 160, 180, 200}));
  EXPECT_EQ(*running.HeartRateType(), fdb::ePercentMaxType);
  EXPECT_EQ(*running.SpeedType(), fdb::eSpeedType);
  EXPECT_EQ(running.SpeedZones().Speeds()[3].mName, L"");
  EXPECT_EQ(running.SpeedZones().Speeds()[2].mName, L"N");

  EXPECT_THROW(
      readV2(activity("Running", bpm("MaximumHeartRateBpm", 180) + "<GearWeightKilograms>1</GearWeightKilograms>" +
                                     hrZone(6, "Percent Max", 1, 2) + speedZone(1, {}, "Pace", 1, 2))),
      glo::OutOfRange_t);
  EXPECT_THROW(
      readV2(activity("Running", bpm("MaximumHeartRateBpm", 180) + "<GearWeightKilograms>1</GearWeightKilograms>" +
                                     hrZone(1, "Percent Max", 1, 2))),
      glo::OutOfRange_t);
}

TEST_F(FdbProfile, PowerDataNeedsAnFtpAndSevenZones) {
  const auto power = [](const std::string& extension) {
    return readV2(standard("Biking", 180, extension)).Activities()[ftx::eBiking].Power();
  };
  EXPECT_FALSE(power(powerZones(250, 6)));
  EXPECT_FALSE(power(powerZones({}, 7)));
  ASSERT_TRUE(power(powerZones(250, 7)));
  EXPECT_EQ(power(powerZones(250, 7))->Ftp(), 250);
  const auto typed = readV2(standard("Biking", 180, "<pt:PowerExtension><pt:Type>Watts</pt:Type></pt:PowerExtension>"));
  EXPECT_EQ(*typed.Activities()[ftx::eBiking].PowerType(), fdb::eWattsType);
}

// ---- The activity set.

TEST_F(FdbProfile, AnEmptySetKnowsNothing) {
  const fdb::UserProfileActivities_t empty;
  EXPECT_FALSE(empty.IsKnown());
  EXPECT_FALSE(empty.HasMetZones());
  EXPECT_FALSE(empty.RestingHeartRate());
  xml::Optional_t<up2::Extensions_t> extensions;
  empty.XmlMetZonesExtension(extensions);
  EXPECT_FALSE(extensions);
  EXPECT_EQ(empty.FtxMetZones(), fdb::ZeroCalorieBurnData());
  EXPECT_EQ(Written([&](doc::Output_t& out) { empty.Write(out); }), count(0));
  try {
    (void)empty[ftx::eBiking];
    ADD_FAILURE();
  } catch (const glo::OutOfRange_t& e) {
    EXPECT_EQ(e.Message(), L"Error accessing UserProfileActivity for sport type: 1\n");
  }
  fdb::UserProfileActivities_t two;
  two.InsertActivity(ftx::eOther, withSport(ftx::eOther));
  two.InsertActivity(ftx::eRunning, withSport(ftx::eRunning));
  try {
    (void)two[ftx::eBiking];
    ADD_FAILURE();
  } catch (const glo::OutOfRange_t& e) {
    EXPECT_EQ(e.Message(),
              L"Error accessing UserProfileActivity for sport type: 1\nValid Activity Sport type: 0\n"
              L"Valid Activity Sport type: 2\n");
  }
  EXPECT_EQ(two.FtxActivities()[0].mSport, ftx::eRunning);
}

TEST_F(FdbProfile, TheCalorieBurnExtensionLeavesOutTablesWhoseFirstRowIsZero) {
  fdb::UserProfileActivities_t set;
  fdb::UserProfileActivity_t running = withSport(ftx::eRunning);
  running.MetZones(fdb::Optional_t<ftx::CalorieBurnData_t::ValueList_t>(table(0)));
  set.InsertActivity(ftx::eRunning, running);
  xml::Optional_t<up2::Extensions_t> extensions;
  set.XmlMetZonesExtension(extensions);
  ASSERT_TRUE(extensions);
  const auto element = xml::GetExtension<nlfcb1::CalorieBurnData_t>(extensions);
  ASSERT_TRUE(element);
  EXPECT_TRUE(element->AssessmentData.empty());

  fdb::UserProfileActivity_t other = withSport(ftx::eOther);
  other.MetZones(fdb::Optional_t<ftx::CalorieBurnData_t::ValueList_t>(table(12, 90)));
  set.InsertActivity(ftx::eOther, other);
  set.XmlMetZonesExtension(extensions);
  const auto both = xml::GetExtension<nlfcb1::CalorieBurnData_t>(extensions);
  ASSERT_EQ(both->AssessmentData.size(), 1u);
  EXPECT_EQ(both->AssessmentData[0].Type.Value(), L"Other");
  ASSERT_EQ(both->AssessmentData[0].BurnData.size(), 21u);
  EXPECT_EQ(both->AssessmentData[0].BurnData[5].TotalKCalMinTenths.Value(), 99);
  EXPECT_EQ(set.FtxMetZones().Lists()[2], table(12, 90));

  // Read back: the biking assessment finds no activity; a lower-case type is refused.
  fdb::UserProfileActivities_t fresh;
  fresh.InsertActivity(ftx::eRunning, withSport(ftx::eRunning));
  fresh.InsertActivity(ftx::eOther, withSport(ftx::eOther));
  fresh.MetZones(*both);
  EXPECT_EQ(*fresh[ftx::eOther].CalorieBurn(), table(12, 90));
  EXPECT_FALSE(fresh[ftx::eRunning].CalorieBurn());
  nlfcb1::CalorieBurnData_t renamed = *both;
  renamed.AssessmentData[0].Type = nlfcb1::AssessmentType_t(xml::SchemaBuiltIn_t<xml::stringConverter_t>(L"Bike"));
  const fdb::UserProfileActivities_t before = fresh;
  fresh.MetZones(renamed);
  EXPECT_EQ(*fresh[ftx::eOther].CalorieBurn(), *before[ftx::eOther].CalorieBurn());
  const tcxtest::Dom lower(
      "<CalorieBurnData xmlns=\"http://www.dodoze.com/xmlschemas/CalorieBurnData/v1\">"
      "<AssessmentData><Type>bike</Type></AssessmentData></CalorieBurnData>");
  EXPECT_THROW(fresh.MetZones(nlfcb1::CalorieBurnData_t(lower.Root(), lower.Stream())), glo::OutOfRange_t);
}

TEST_F(FdbProfile, TheCurrentFormKeepsTheFirstOfASportAndRefusesSportThree) {
  const fdb::UserProfileActivity_t a = withSport(ftx::eBiking);
  fdb::UserProfileActivity_t b = withSport(ftx::eBiking);
  b.RestingHeartRate(uint8_t(44));
  const Bytes one = encoded(a);
  const Bytes two = encoded(b);
  const auto read = readActivities(cat({count(2), u8(1), one, u8(1), two}), kCurrentData);
  EXPECT_FALSE(read[ftx::eBiking].RestingHeartRate());
  Reader bad(cat({count(1), u8(3), one}));
  bad.in().Encoding(win::SystemEncoding());
  fdb::UserProfileActivities_t refused;
  EXPECT_THROW(refused.Read(bad.in()), fdb::BadStream_t);

  fdb::UserProfileActivities_t full = fdb::DefaultUserProfileData().Activities();
  fdb::UserProfileActivities_t back;
  roundTrip(full, back);
  EXPECT_TRUE(back.Equals(full));
  EXPECT_TRUE(back[ftx::eBiking].Power());
  EXPECT_EQ(*back[ftx::eBiking].SpeedType(), fdb::eSpeedType);
}

TEST_F(FdbProfile, OlderLayoutsBecomeActivitiesWithTheirExtras) {
  const auto v113 = readActivities(olderActivities(113, {2, 1, 0}, {170, 0, 160}), 113);
  ASSERT_EQ(v113.Activities().size(), 3u);
  EXPECT_EQ(*v113[ftx::eOther].MaximumHeartRate(), 170);
  EXPECT_EQ(*v113[ftx::eBiking].MaximumHeartRate(), 185);  // 0 takes the default's
  EXPECT_EQ(*v113[ftx::eOther].RestingHeartRate(), 50);
  EXPECT_EQ(*v113[ftx::eRunning].SpeedType(), fdb::eSpeedType);
  EXPECT_EQ(*v113[ftx::eRunning].HeartRateType(), fdb::eBeatsPerMinuteType);
  EXPECT_FALSE(v113[ftx::eRunning].PowerType());
  EXPECT_EQ(v113[ftx::eRunning].SpeedZones().Speeds().size(), 11u);

  const auto repeated = readActivities(olderActivities(111, {0, 0, 1}, {170, 170, 170}), 111);
  ASSERT_EQ(repeated.Activities().size(), 3u);
  EXPECT_EQ(*repeated[ftx::eRunning].MaximumHeartRate(), 185);
  EXPECT_EQ(*repeated[ftx::eBiking].GearWeight().Kilograms(), 9.5f);

  const auto v107 = readActivities(olderActivities(107, {}, {170, 171, 172}), 107);
  EXPECT_EQ(*v107[ftx::eBiking].MaximumHeartRate(), 171);
  EXPECT_EQ(*v107[ftx::eBiking].SpeedType(), fdb::ePaceType);
  EXPECT_EQ(*v107[ftx::eBiking].HeartRateType(), fdb::ePercentMaxType);
  EXPECT_FALSE(v107[ftx::eBiking].CalorieBurn());
  EXPECT_FALSE(v107[ftx::eBiking].Bikes());
  EXPECT_FALSE(v107[ftx::eBiking].Power());
  EXPECT_FALSE(v107[ftx::eBiking].RestingHeartRate());

  Bytes cut = olderActivities(112, {0, 1, 2}, {170, 170, 170});
  cut.resize(cut.size() - 3);
  Reader reader(cut, 112);
  reader.in().Encoding(win::SystemEncoding());
  fdb::UserProfileActivities_t none;
  EXPECT_THROW(none.Read(reader.in()), fdb::BadStream_t);
  EXPECT_TRUE(none.Activities().empty());
}

TEST_F(FdbProfile, SetsAreEqualOnTheSportsBothHold) {
  fdb::UserProfileActivity_t a = withSport(ftx::eRunning), b = withSport(ftx::eBiking);
  const fdb::UserProfileActivities_t ab({{ftx::eRunning, a}, {ftx::eBiking, b}}), onlyB({{ftx::eBiking, b}}),
      onlyA({{ftx::eRunning, a}});
  EXPECT_TRUE(ab.Equals(onlyB));
  EXPECT_TRUE(onlyA.Equals(onlyB));
  b.RestingHeartRate(uint8_t(40));
  a.RestingHeartRate(uint8_t(41));
  fdb::UserProfileActivities_t set({{ftx::eRunning, a}, {ftx::eBiking, b}});
  EXPECT_EQ(*set.RestingHeartRate(), 41);
  set.RestingHeartRate({});
  EXPECT_FALSE(set.RestingHeartRate());
}

// ---- The profile.

TEST_F(FdbProfile, ANewProfileGoesOutWithTheFixedDefaults) {
  const fdb::UserProfileData_t profile;
  const ftx::UserProfile_t record = profile.Ftx();
  EXPECT_EQ(record.mBirthYear, 1970);
  EXPECT_EQ(record.mBirthMonth, 1);
  EXPECT_EQ(record.mBirthDay, 1);
  EXPECT_EQ(record.mWeight, 0.0f);
  EXPECT_EQ(record.mGender, ftx::UserProfile_t::eMale);
  EXPECT_EQ(record.mActivities[1].mMaximumHeartRate, 0);  // no activity: the record's empty slot
  EXPECT_FALSE(record.mTimeStamp);
  const up2::ProfileData_t element = profile.Xml();
  EXPECT_EQ(element.BirthDate.Value(), glo::Time_t(1970, 1, 1, 12, 0, 0));
  EXPECT_EQ(element.WeightKilograms.Value(), 0.0);
  EXPECT_EQ(element.Gender.Value(), L"Male");
  EXPECT_TRUE(element.Activities.empty());
  EXPECT_FALSE(element.TimeStamp);
  EXPECT_FALSE(element.Extensions);
}

TEST_F(FdbProfile, ADeviceRecordIsTakenOverWholeAndGoesBack) {
  ftx::UserProfile_t record = fdb::DefaultUserProfile();
  record.mWeight = 0.0f;
  record.mGender = ftx::UserProfile_t::eFemale;
  record.mTimeStamp = glo::Time_t(int64_t(1400000000));
  const fdb::UserProfileData_t profile(record, fdb::eSpeedType, fdb::ePercentMaxType);
  ASSERT_TRUE(profile.Weight().Kilograms());
  EXPECT_EQ(*profile.Weight().Kilograms(), 0.0f);
  EXPECT_EQ(*profile.Gender(), ftx::UserProfile_t::eFemale);
  EXPECT_EQ(*profile.Activities()[ftx::eOther].SpeedType(), fdb::eSpeedType);
  const ftx::UserProfile_t back = profile.Ftx();
  // The model keeps zones as boundaries: the biking and other zones join up and come back as
  // they were; running's third zone starts below where the second ends and comes back joined.
  EXPECT_EQ(back.mActivities[1], record.mActivities[1]);
  EXPECT_EQ(back.mActivities[2], record.mActivities[2]);
  EXPECT_EQ(back.mActivities[0].mHeartRateZones, record.mActivities[0].mHeartRateZones);
  EXPECT_EQ(back.mActivities[0].mSpeedZones[2].mLow, record.mActivities[0].mSpeedZones[1].mHigh);
  EXPECT_EQ(*back.mTimeStamp, *record.mTimeStamp);
}

TEST_F(FdbProfile, TheBinaryFormKeepsAbsenceAndRefusesAGenderOfTwo) {
  const fdb::UserProfileData_t empty;
  EXPECT_EQ(Written([&](doc::Output_t& out) { empty.Write(out); }, kOldFormat),
            cat({u8(0), u16(0), u8(0), u8(0), u8(0), u8(0), u8(0), f32(0), u8(0), u8(0), i32(1500000000), count(0)}));

  const fdb::UserProfileData_t full(fdb::DefaultUserProfile(), fdb::ePaceType, fdb::eBeatsPerMinuteType);
  fdb::UserProfileData_t read;
  RoundTrip(full, read);
  EXPECT_EQ(*read.BirthYear(), 1970);
  EXPECT_EQ(*read.Gender(), ftx::UserProfile_t::eMale);
  EXPECT_TRUE(read.Activities().Equals(full.Activities()));
  EXPECT_EQ(read.Activities().Activities().size(), 3u);
  EXPECT_FALSE(read.TimeStamp());

  Bytes bytes = Written([&](doc::Output_t& out) { full.Write(out); });
  const size_t gender = 3 + 2 + 2 + 5 + 1;  // the birth date, the weight, the gender's presence
  ASSERT_EQ(bytes[gender], 1);
  bytes[gender] = 2;
  Reader bad(bytes);
  fdb::UserProfileData_t kept = full;
  EXPECT_THROW(kept.Read(bad.in()), fdb::BadStream_t);
  EXPECT_EQ(*kept.Gender(), ftx::UserProfile_t::eMale);
  EXPECT_EQ(kept.Activities().Activities().size(), 3u);

  fdb::UserProfileData_t late;
  late.TimeStamp(glo::Time_t(int64_t(1) << 32));
  EXPECT_THROW(Written([&](doc::Output_t& out) { late.Write(out); }), glo::OutOfRange_t);
}

TEST_F(FdbProfile, DataVersion112HasPlainFieldsAndNoTimeStamp) {
  const Bytes bytes =
      cat({u16(1981), u8(7), u8(30), f32(64.5f), u8(0), olderActivities(112, {0, 1, 2}, {170, 175, 180})});
  Reader reader(bytes, 112);
  fdb::UserProfileData_t read;
  read.TimeStamp(glo::Time_t(int64_t(5)));
  read.Read(reader.in());
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(*read.BirthYear(), 1981);
  EXPECT_EQ(*read.BirthMonth(), 7);
  EXPECT_EQ(*read.BirthDay(), 30);
  EXPECT_EQ(*read.Weight().Kilograms(), 64.5f);
  EXPECT_EQ(*read.Gender(), ftx::UserProfile_t::eFemale);
  EXPECT_FALSE(read.TimeStamp());
  EXPECT_EQ(*read.Activities()[ftx::eBiking].MaximumHeartRate(), 175);
}

TEST_F(FdbProfile, TcxProfilesReadTheirFieldsAndTheVersion2OnesTheirTablesAndTimeStamp) {
  const std::string calorie = "<Extensions><cb:CalorieBurnData><cb:AssessmentData><cb:Type>Treadmill</cb:Type>" + [] {
    std::string rows;
    for (int i = 0; i < 21; ++i)
      rows += "<cb:BurnData><cb:LoHR>" + std::to_string(80 + i) +
              "</cb:LoHR><cb:FatKCalMinTenths>3</cb:FatKCalMinTenths><cb:TotalKCalMinTenths>"
              "40</cb:TotalKCalMinTenths></cb:BurnData>";
    return rows;
  }() + "</cb:AssessmentData></cb:CalorieBurnData></Extensions>";
  const auto v2 = readV2(standard("Running") + standard("Running", 150) + standard("Other"),
                         "<TimeStamp>2009-01-01T10:00:00Z</TimeStamp>" + calorie);
  EXPECT_EQ(*v2.BirthYear(), 1975);
  EXPECT_EQ(*v2.BirthMonth(), 3);
  EXPECT_EQ(*v2.BirthDay(), 9);
  EXPECT_EQ(*v2.Weight().Kilograms(), 70.5f);
  EXPECT_EQ(*v2.Gender(), ftx::UserProfile_t::eFemale);
  EXPECT_EQ(*v2.Activities()[ftx::eRunning].MaximumHeartRate(), 180);
  EXPECT_EQ(v2.TimeStamp()->Seconds(), glo::Time_t(2009, 1, 1, 10, 0, 0).Seconds());
  ASSERT_TRUE(v2.Activities()[ftx::eRunning].CalorieBurn());
  EXPECT_EQ(v2.Activities()[ftx::eRunning].CalorieBurn()->Values()[20].mLowHeartRate, 100);
  EXPECT_FALSE(v2.Activities()[ftx::eOther].CalorieBurn());
  EXPECT_FALSE(readV2(standard("Running")).TimeStamp());

  // Written out and read back through the schemas.
  const std::string text = tcxtest::Write(v2.Xml());
  const xml::WildcardPtr_t root = tcxtest::Read(text, tcxtest::Registry());
  const fdb::UserProfileData_t again(root.Make<up2::ProfileData_t>());
  EXPECT_TRUE(again.Activities().Equals(v2.Activities()));
  EXPECT_EQ(*again.BirthDay(), 9);
  EXPECT_EQ(*again.TimeStamp(), *v2.TimeStamp());
  EXPECT_TRUE(again.Activities()[ftx::eRunning].CalorieBurn());
  EXPECT_TRUE(has(text, "UserProfileExtensionv2.xsd")) << text;
  EXPECT_TRUE(has(text, "CalorieBurnDataV1.xsd")) << text;

  const auto v1 = readV1(standard("Biking", 170));
  EXPECT_EQ(*v1.Activities()[ftx::eBiking].MaximumHeartRate(), 170);
  EXPECT_FALSE(v1.Activities()[ftx::eBiking].RestingHeartRate());
}

TEST_F(FdbProfile, ExtensionsYieldTheFirstVersion1ProfileBeforeAnyVersion2One) {
  const std::string document = "<Extensions xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\">" +
                               profileXml(kUp2, standard("Running", 150)) + profileXml(kUp1, standard("Running", 160)) +
                               "</Extensions>";
  const tcxtest::Dom dom(document);
  const xml::Optional_t<tc2::Extensions_t> extensions = tc2::Extensions_t(dom.Root(), dom.Stream());
  const fdb::UserProfileData_t profile(extensions);
  EXPECT_EQ(*profile.Activities()[ftx::eRunning].MaximumHeartRate(), 160);
  EXPECT_TRUE(fdb::UserProfileData_t(xml::Optional_t<tc2::Extensions_t>()).Activities().Activities().empty());

  const fdb::UserProfileData_t written(fdb::DefaultUserProfile(), fdb::ePaceType, fdb::eBeatsPerMinuteType);
  const auto wrapped = written.XmlExtension();
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(wrapped->Wildcards.Elements().size(), 1u);
  EXPECT_TRUE(fdb::UserProfileData_t(wrapped).Activities().Equals(written.Activities()));

  const std::string accounts = tcxtest::Fixture("accounts.xml");
  const tcxtest::Dom ua(accounts);
  const ua1::Extensions_t accountExtensions(ua.First("Extensions"), ua.Stream());
  const fdb::UserProfileData_t fromAccounts{xml::Optional_t<ua1::Extensions_t>(accountExtensions)};
  EXPECT_EQ(*fromAccounts.Weight().Kilograms(), 62.0f);
}

TEST_F(FdbProfile, AClientProfileMergesItsPersonAndItsAssessments) {
  const auto clientProfile = [](const std::string& sex) {
    const tcxtest::Dom dom(
        "<ClientProfile xmlns=\"http://www.dodoze.com/xmlschemas/ClientProfile/v1\"><FirstName>A"
        "</FirstName><LastName>B</LastName><Sex>" +
        sex + "</Sex><DOB>1975-04-02T00:00:00Z</DOB><WeightKg>62.5</WeightKg>" + assessmentXml(195, 21) +
        assessmentXml(190, 21, "Bike") + "</ClientProfile>");
    return nlf1::ClientProfile_t(dom.Root(), dom.Stream());
  };
  fdb::UserProfileData_t profile;
  profile.Activities().InsertActivity(ftx::eRunning, withSport(ftx::eRunning));
  profile.MergeClientProfile(clientProfile("male"));
  EXPECT_EQ(*profile.Gender(), ftx::UserProfile_t::eFemale);
  EXPECT_EQ(*profile.BirthYear(), 1975);
  EXPECT_EQ(*profile.BirthMonth(), 4);
  EXPECT_EQ(*profile.BirthDay(), 2);
  EXPECT_EQ(*profile.Weight().Kilograms(), 62.5f);
  EXPECT_EQ(profile.TimeStamp()->Seconds(), 1500000000);
  EXPECT_EQ(*profile.Activities()[ftx::eRunning].MaximumHeartRate(), 195);
  EXPECT_EQ(profile.Activities().Activities().size(), 1u);
  profile.MergeClientProfile(clientProfile("Male"));
  EXPECT_EQ(*profile.Gender(), ftx::UserProfile_t::eMale);
}

TEST_F(FdbProfile, BikeOdometersFollowTheOtherProfile) {
  fdb::UserProfileData_t mine, theirs;
  theirs.UpdateBikeOdometers(mine);  // neither has biking
  fdb::UserProfileActivity_t biking = withSport(ftx::eBiking);
  biking.BikesData(fdb::BikeProfileActivityData_t({bike(L"A", 500)}));
  theirs.Activities().InsertActivity(ftx::eBiking, biking);
  EXPECT_THROW(mine.UpdateBikeOdometers(theirs), glo::OutOfRange_t);
  biking.BikesData(fdb::BikeProfileActivityData_t({bike(L"A", 100)}));
  mine.Activities().InsertActivity(ftx::eBiking, biking);
  mine.UpdateBikeOdometers(theirs);
  EXPECT_EQ(mine.Activities()[ftx::eBiking].Bikes()->Bikes()[0].Odometer(), 500);
}

// ---- The default profiles.

TEST_F(FdbProfile, TheDefaultProfiles) {
  const ftx::UserProfile_t& device = fdb::DefaultUserProfile();
  EXPECT_EQ(device.mWeight, 68.04f);
  EXPECT_EQ(device.mGender, ftx::UserProfile_t::eMale);
  EXPECT_FALSE(device.mTimeStamp);
  EXPECT_EQ(device.mActivities[0].mHeartRateZones,
            (ftx::Activity_t::HeartRateZones_t{{{93, 111}, {111, 130}, {130, 148}, {148, 167}, {167, 185}}}));
  EXPECT_EQ(device.mActivities[1].mGearWeight, 9.5f);
  EXPECT_EQ(device.mActivities[0].mGearWeight, 0.0f);
  EXPECT_EQ(device.mActivities[2].mSpeedZones[9].mHigh, 9.0f);
  EXPECT_EQ(device.mActivities[0].mSpeedZones[2].mLow, 1.577788f);
  EXPECT_EQ(device.mActivities[0].mSpeedZones[8].mHigh, 6.705598f);
  for (const ftx::Activity_t& activity : device.mActivities) {
    EXPECT_EQ(activity.mMaximumHeartRate, 185);
    EXPECT_FALSE(activity.mRestingHeartRate);
    for (const auto& zone : activity.mSpeedZones) EXPECT_FALSE(zone.mName.empty());
  }
  const fdb::UserProfileData_t& model = fdb::DefaultUserProfileData();
  EXPECT_EQ(*model.Activities()[ftx::eRunning].SpeedType(), fdb::ePaceType);
  EXPECT_EQ(*model.Activities()[ftx::eRunning].HeartRateType(), fdb::eBeatsPerMinuteType);
  const auto& biking = model.Activities()[ftx::eBiking];
  EXPECT_EQ(biking.Power()->Ftp(), 200);
  EXPECT_TRUE(biking.Bikes());
  EXPECT_TRUE(biking.Bikes()->Bikes().empty());
  EXPECT_EQ(*biking.SpeedType(), fdb::eSpeedType);
  EXPECT_EQ(*biking.PowerType(), fdb::eWattsType);
  EXPECT_TRUE(model.Activities().IsValid());
  EXPECT_EQ(&fdb::DefaultActivity(ftx::Sport_t(7)), &device.mActivities[2]);
}

// ---- Activity goals.

ag1::ActivityGoals_t goalsElement(const std::string& goals) {
  const tcxtest::Dom dom("<ActivityGoals xmlns=\"http://www.dodoze.com/xmlschemas/ActivityGoals/v1\">" + goals +
                         "</ActivityGoals>");
  return ag1::ActivityGoals_t(dom.Root(), dom.Stream());
}

std::string goalXml(const std::string& sport, const std::string& recurrence, const std::string& days = "") {
  return "<ActivityGoal Sport=\"" + sport +
         "\" Measure=\"Calories\" Target=\"5000\" Current=\"1200.5\"><Name>G</Name><Period Recurrence=\"" + recurrence +
         "\"" + (days.empty() ? "" : " DaysPerPeriod=\"" + days + "\"") +
         "><StartDateTime>2009-01-05T00:00:00Z</StartDateTime></Period></ActivityGoal>";
}

TEST(FdbGoals, CustomPeriodsTakeTheirDaysAndOtherRecurrencesNone) {
  const fdb::ActivityGoals_t goals(goalsElement(goalXml("Running", "Custom") + goalXml("Biking", "Custom", "0") +
                                                goalXml("Other", "Custom", "366") + goalXml("All", "Custom", "365") +
                                                goalXml("All", "Weekly", "3")));
  const auto& list = goals.Goals();
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(*list[0].mCustomDays, 7);
  EXPECT_EQ(*list[1].mCustomDays, 7);
  EXPECT_EQ(*list[2].mCustomDays, 7);
  EXPECT_EQ(*list[3].mCustomDays, 365);
  EXPECT_EQ(list[3].mSport, ftx::ActivityGoal_t::eAll);
  EXPECT_FALSE(list[4].mCustomDays);
  EXPECT_EQ(list[0].mMeasure, ftx::ActivityGoal_t::eCalories);
  EXPECT_EQ(list[0].mCurrent, 1200.5f);
  EXPECT_EQ(list[0].mTarget, 5000.0f);
  EXPECT_FALSE(list[0].mEnd);
  EXPECT_EQ(list[0].mName, L"G");
}

TEST(FdbGoals, RecordsGoOutWithTheirOwnFieldsAndComeBack) {
  const ftx::ActivityGoal_t weekly(ftx::ActivityGoal_t::eAll, ftx::ActivityGoal_t::eNumberOfSessions,
                                   ftx::ActivityGoal_t::eWeekly, uint16_t(3), glo::Time_t(2009, 1, 5, 0, 0, 0), {},
                                   L"Three", 1.0f, 3.0f);
  const fdb::ActivityGoals_t goals(ftx::ActivityGoals_t{weekly});
  const std::string text = textOf(goals.Xml());
  EXPECT_TRUE(has(text, "DaysPerPeriod=\"3\"")) << text;
  EXPECT_TRUE(has(text, "Sport=\"All\"")) << text;
  EXPECT_TRUE(has(text, "Target=\"3.0000000\"")) << text;
  EXPECT_TRUE(has(text, "Current=\"1.0000000\"")) << text;
  EXPECT_FALSE(has(text, "EndDateTime")) << text;
  const xml::WildcardPtr_t root = tcxtest::Read(tcxtest::Write(goals.Xml()), tcxtest::Registry());
  const fdb::ActivityGoals_t back(root.Make<ag1::ActivityGoals_t>());
  ASSERT_EQ(back.Goals().size(), 1u);
  EXPECT_EQ(back.Goals()[0].mCurrent, 1.0f);
  EXPECT_EQ(back.Goals()[0].mTarget, 3.0f);
  EXPECT_EQ(back.Goals()[0].mRecurrence, ftx::ActivityGoal_t::eWeekly);

  const auto extension = fdb::ActivityGoals_t().XmlExtension();
  ASSERT_TRUE(extension);
  const auto element = xml::GetExtension<ag1::ActivityGoals_t>(extension);
  ASSERT_TRUE(element);
  EXPECT_TRUE(element->ActivityGoal.empty());
  EXPECT_TRUE(fdb::ActivityGoals_t(goals.XmlExtension()).Goals().size() == 1);
  fdb::ActivityGoals_t sum(goals);
  sum += back;
  EXPECT_EQ(sum.Goals().size(), 2u);
}

TEST(FdbGoals, TokensAreMatchedExactly) {
  fdb::ActivityGoals_t goals(goalsElement(goalXml("Running", "Weekly")));
  EXPECT_THROW(goals.Xml(goalsElement(goalXml("running", "Weekly"))), glo::OutOfRange_t);
  EXPECT_EQ(goals.Goals().size(), 1u);
  EXPECT_THROW(goals.Xml(goalsElement(goalXml("Running", "weekly"))), glo::OutOfRange_t);
}

}  // namespace
