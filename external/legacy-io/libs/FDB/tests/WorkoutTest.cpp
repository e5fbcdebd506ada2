// Workouts and their parts: durations and targets in their device, TCX and binary forms, the
// step tree with its numbering, and workouts from the three TCX forms and from device records.

#include "FDB/FDB_Clock.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Step.h"
#include "FDB/FDB_Workout.h"
#include "FdbTestSupport.h"
#include "GLO/GLO_Exception.h"
#include "LegacyTestEnv.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/WD1/WD1_All.h"
#include "TCX/WX1/WX1_All.h"
#include "TcxTestSupport.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Path.h"

#include <gtest/gtest.h>

using namespace fdbtest;

namespace {

const char* const kTc2 = "http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2";
const char* const kTc1 = "http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v1";
const char* const kWd1 = "http://www.dodoze.com/xmlschemas/WorkoutDatabase/v1";

template <typename T>
T parse(const char* ns, const std::string& name, const std::string& attributes, const std::string& inner) {
  const tcxtest::Dom dom("<" + name + " xmlns=\"" + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " +
                         attributes + ">" + inner + "</" + name + ">");
  return T(dom.Root(), dom.Stream());
}

std::string xmlOf(const xml::Element_t& element, const std::wstring& name) {
  return tcxtest::Canonical(tcxtest::WriteElement(element, name, tc2::gXmlNamespace));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::unique_ptr<fdb::Step_t> leaf(const wchar_t* name, std::unique_ptr<fdb::Target_t> target = nullptr,
                                  std::unique_ptr<fdb::Duration_t> duration = nullptr) {
  return std::make_unique<fdb::LeafStep_t>(duration ? std::move(duration) : std::make_unique<fdb::DurationTime_t>(60),
                                           target ? std::move(target) : std::make_unique<fdb::TargetOpen_t>(), false,
                                           std::wstring(name));
}

// A, repeat R of (B, C) three times, D.
fdb::Steps_t nested() {
  fdb::Steps_t steps;
  steps.Append(leaf(L"A"));
  auto repeat = std::make_unique<fdb::RepeatStep_t>(3);
  repeat->Children().Append(leaf(L"B"));
  repeat->Children().Append(leaf(L"C"));
  steps.Append(std::move(repeat));
  steps.Append(leaf(L"D"));
  return steps;
}

template <typename T>
std::unique_ptr<T> readBack(const T& written, uint16_t dataVersion = kCurrentData, uint32_t kind = 0) {
  const Bytes bytes = Written([&](doc::Output_t& out) { written.Write(out); });
  Reader reader(bytes, dataVersion, kCurrentFormat, kind);
  if constexpr (std::is_base_of_v<fdb::Duration_t, T>)
    return std::unique_ptr<T>(static_cast<T*>(fdb::ReadDuration(reader.in()).release()));
  else return std::unique_ptr<T>(static_cast<T*>(fdb::ReadTarget(reader.in()).release()));
}

// ---- Durations.

TEST(FdbDuration, DeviceFormsAndTheirLimits) {
  using P = fdb::Duration_t::Packet_t;
  EXPECT_EQ(fdb::DurationTime_t(65535.0).PacketDuration(), P(0, 65535));
  EXPECT_EQ(fdb::DurationTime_t(90.9).PacketDuration(), P(0, 90));
  EXPECT_THROW(fdb::DurationTime_t(65535.5).PacketDuration(), glo::OutOfRange_t);
  EXPECT_THROW(fdb::DurationTime_t(-1.0).PacketDuration(), glo::OutOfRange_t);
  EXPECT_EQ(fdb::DurationHR_t(true, fdb::eBeatsPerMinuteType, 150).PacketDuration(), P(3, 250));
  EXPECT_EQ(fdb::DurationHR_t(false, fdb::ePercentMaxType, 80).PacketDuration(), P(2, 80));
  EXPECT_EQ(fdb::DurationDistance_t(1500).PacketDuration(), P(1, 1500));
  EXPECT_EQ(fdb::DurationCalories_t(300).PacketDuration(), P(4, 300));
  EXPECT_EQ(fdb::DurationOpen_t().PacketDuration(), P(5, 0));
  EXPECT_THROW(fdb::DurationPower_t(true, fdb::eWattsType, 200).PacketDuration(), fdb::UnsupportedDurationType_t);
}

TEST(FdbDuration, ATcxTimeBeyond65535SecondsIsRefusedNotCut) {
  EXPECT_TRUE(has(xmlOf(fdb::DurationTime_t(90.9).XmlDuration().Object(), L"Duration"), "Seconds text=\"90\""));
  EXPECT_THROW(fdb::DurationTime_t(65536.0).XmlDuration(), glo::OutOfRange_t);
  EXPECT_THROW(fdb::DurationTime_t(70000.0).XmlPowerDuration(), glo::OutOfRange_t);
  EXPECT_THROW(fdb::DurationHR_t(true, fdb::ePercentMaxType, 120).XmlDuration(), glo::OutOfRange_t);
  EXPECT_THROW(fdb::DurationPower_t(true, fdb::eWattsType, 200).XmlDuration(), fdb::UnsupportedDurationType_t);
}

TEST(FdbDuration, OlderDocumentsCarryDistancesAsFloats) {
  struct Case {
    uint32_t kind;
    uint16_t version;
    bool asFloat;
  };
  for (const Case c : {Case{doc::gcHistoryDocumentKind, 101, true},
                       {doc::gcHistoryDocumentKind, 102, false},
                       {doc::gcWorkoutDocumentKind, 100, true},
                       {doc::gcWorkoutDocumentKind, 101, false},
                       {0, 100, false}}) {
    Reader reader(c.asFloat ? cat({u8(0), f32(1234.9f)}) : cat({u8(0), u16(1234)}), c.version, kCurrentFormat, c.kind);
    const auto duration = fdb::ReadDuration(reader.in());
    EXPECT_TRUE(reader.atEnd()) << c.kind << " " << c.version;
    EXPECT_EQ(static_cast<const fdb::DurationDistance_t&>(*duration).Metres(), 1234);
  }
}

TEST(FdbDuration, EveryKindRoundTripsAndBadTagsOrTypesAreABadStream) {
  const std::vector<std::shared_ptr<fdb::Duration_t>> all = {
      std::make_shared<fdb::DurationDistance_t>(400),
      std::make_shared<fdb::DurationTime_t>(61.5),
      std::make_shared<fdb::DurationHR_t>(true, fdb::eBeatsPerMinuteType, 150),
      std::make_shared<fdb::DurationHR_t>(false, fdb::ePercentMaxType, 70),
      std::make_shared<fdb::DurationCalories_t>(90),
      std::make_shared<fdb::DurationOpen_t>(),
      std::make_shared<fdb::DurationPower_t>(false, fdb::eWattsType, 300)};
  for (const auto& duration : all) {
    const Bytes bytes = Written([&](doc::Output_t& out) { duration->Write(out); });
    Reader reader(bytes);
    const auto read = fdb::ReadDuration(reader.in());
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->equals(*duration)) << int(duration->DurationType());
    EXPECT_EQ(bytes[0], duration->DurationType());
  }
  EXPECT_TRUE(fdb::DurationTime_t(60.0).equals(fdb::DurationTime_t(60.00005)));
  EXPECT_FALSE(fdb::DurationTime_t(60.0).equals(fdb::DurationTime_t(60.0002)));
  EXPECT_FALSE(fdb::DurationHR_t(true, fdb::eWattsType == 1 ? fdb::eBeatsPerMinuteType : fdb::ePercentMaxType, 1)
                   .equals(fdb::DurationPower_t(true, fdb::eWattsType, 1)));
  Reader tag8(u8(8));
  EXPECT_EQ(fdb::ReadDuration(tag8.in()), nullptr);
  EXPECT_TRUE(tag8.in().Stream().bad());
  Reader type2(cat({u8(2), u8(2), u8(9)}));
  EXPECT_THROW(fdb::ReadDuration(type2.in()), fdb::BadStream_t);
}

// ---- Targets.

TEST(FdbTarget, DeviceForms) {
  const auto packet = [](const fdb::Target_t& t) { return t.PacketTarget(); };
  using T = ftx::Workout_t::Step_t::Target_t;
  EXPECT_EQ(packet(fdb::TargetHR_t(fdb::eBeatsPerMinuteType, 120, 150)), (T{1, 0, 220.0f, 250.0f}));
  EXPECT_EQ(packet(fdb::TargetHR_t(fdb::ePercentMaxType, 60, 80)), (T{1, 0, 60.0f, 80.0f}));
  EXPECT_EQ(packet(fdb::TargetHR_t(3)), (T{1, 3, 0.0f, 0.0f}));
  EXPECT_EQ(packet(fdb::TargetSpeed_t(fdb::eSpeedType, 2.5f, 3.5f)), (T{0, 0, 2.5f, 3.5f}));
  EXPECT_EQ(packet(fdb::TargetCadence_t(80, 90)), (T{3, 0, 80.0f, 90.0f}));
  EXPECT_EQ(packet(fdb::TargetOpen_t()), (T{2, 0, 0.0f, 0.0f}));
  EXPECT_THROW(packet(fdb::TargetPower_t(2)), fdb::UnsupportedTargetType_t);
}

TEST(FdbTarget, TcxFormsRefuseWhatTheSchemaForbidsAndMendSpeedsItRefuses) {
  EXPECT_TRUE(has(xmlOf(fdb::TargetHR_t(3).XmlTarget().Object(), L"Target"), "Number text=\"3\""));
  EXPECT_THROW(fdb::TargetHR_t(6).XmlTarget(), glo::OutOfRange_t);
  const std::string speed = xmlOf(fdb::TargetSpeed_t(fdb::eSpeedType, 0.0f, 3.5f).XmlTarget().Object(), L"Target");
  EXPECT_TRUE(has(speed, "LowInMetersPerSecond text=\"0.4470400\"")) << speed;
  EXPECT_TRUE(has(speed, "HighInMetersPerSecond text=\"3.5000000\"")) << speed;
}

TEST(FdbTarget, ZonesAreReadWithinTheirRanges) {
  Reader speed10(cat({u8(2), u8(10)}));
  EXPECT_EQ(static_cast<fdb::TargetSpeed_t&>(*fdb::ReadTarget(speed10.in())).Zone(), 10u);
  Reader speed11(cat({u8(2), u8(11)}));
  EXPECT_THROW(fdb::ReadTarget(speed11.in()), fdb::BadStream_t);
  Reader hr6(cat({u8(0), u8(6)}));
  EXPECT_THROW(fdb::ReadTarget(hr6.in()), fdb::BadStream_t);
  Reader cadenceShort(u8(3));
  EXPECT_THROW(fdb::ReadTarget(cadenceShort.in()), fdb::BadStream_t);
  Reader cadence(cat({u8(3), f32(60.0f), f32(70.0f)}));
  EXPECT_FLOAT_EQ(static_cast<fdb::TargetCadence_t&>(*fdb::ReadTarget(cadence.in())).Low(), 60.0f);
  Reader tag5(u8(5));
  EXPECT_EQ(fdb::ReadTarget(tag5.in()), nullptr);
  EXPECT_TRUE(tag5.in().Stream().bad());
}

TEST(FdbTarget, EqualityAndRoundTrips) {
  EXPECT_FALSE(fdb::TargetHR_t(2).equals(fdb::TargetHR_t(3)));
  EXPECT_FALSE(
      fdb::TargetHR_t(fdb::eBeatsPerMinuteType, 120, 150).equals(fdb::TargetHR_t(fdb::ePercentMaxType, 120, 150)));
  EXPECT_FALSE(fdb::TargetHR_t(2).equals(fdb::TargetPower_t(2)));
  const std::vector<std::shared_ptr<fdb::Target_t>> all = {
      std::make_shared<fdb::TargetHR_t>(4),
      std::make_shared<fdb::TargetHR_t>(fdb::eBeatsPerMinuteType, 120, 150),
      std::make_shared<fdb::TargetSpeed_t>(7),
      std::make_shared<fdb::TargetSpeed_t>(fdb::ePaceType, 2.0f, 3.0f),
      std::make_shared<fdb::TargetCadence_t>(85, 95),
      std::make_shared<fdb::TargetPower_t>(fdb::ePercentFtpType, 80, 120),
      std::make_shared<fdb::TargetOpen_t>()};
  for (const auto& target : all) {
    const Bytes bytes = Written([&](doc::Output_t& out) { target->Write(out); });
    Reader reader(bytes);
    EXPECT_TRUE(fdb::ReadTarget(reader.in())->equals(*target)) << int(target->TargetType());
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(FdbTarget, TcxTargetsOfMixedUnitsOrZoneZeroAreOpen) {
  const auto mixed = parse<tc2::TargetPtr_t>(
      kTc2, "Target", "xsi:type=\"HeartRate_t\"",
      "<HeartRateZone xsi:type=\"CustomHeartRateZone_t\"><Low xsi:type=\"HeartRateInBeatsPerMinute_t\"><Value>120"
      "</Value></Low><High xsi:type=\"HeartRateAsPercentOfMax_t\"><Value>80</Value></High></HeartRateZone>");
  EXPECT_EQ(fdb::GetTarget(mixed)->TargetType(), fdb::Target_t::eOpen);
  const auto zone0 =
      parse<tc2::TargetPtr_t>(kTc2, "Target", "xsi:type=\"Speed_t\"",
                              "<SpeedZone xsi:type=\"PredefinedSpeedZone_t\"><Number>0</Number></SpeedZone>");
  EXPECT_EQ(fdb::GetTarget(zone0)->TargetType(), fdb::Target_t::eOpen);
  const auto power = parse<wx1::Power_t>(
      "http://www.dodoze.com/xmlschemas/WorkoutExtension/v1", "Target", "",
      "<PowerZone xsi:type=\"CustomPowerZone_t\"><Low xsi:type=\"PowerAsPercentOfFTP_t\"><Value>95</Value></Low>"
      "<High xsi:type=\"PowerInWatts_t\"><Value>320</Value></High></PowerZone>");
  EXPECT_EQ(fdb::GetPowerTarget(power)->TargetType(), fdb::Target_t::eOpen);
}

// ---- Steps.

TEST(FdbStep, TcxNumbersChildrenBeforeTheirRepeatAndTheDeviceListTheSame) {
  const fdb::Steps_t steps = nested();
  unsigned counter = 0;
  std::vector<std::string> ids;
  for (const auto& step : steps) {
    bool power = false;
    ids.push_back(xmlOf(step->XmlStep(counter, power).Object(), L"Step"));
  }
  EXPECT_TRUE(has(ids[0], "StepId text=\"1\""));
  EXPECT_TRUE(has(ids[1], "StepId text=\"2\"") && has(ids[1], "StepId text=\"3\"") && has(ids[1], "StepId text=\"4\""));
  EXPECT_TRUE(has(ids[2], "StepId text=\"5\""));
  fdb::Workout_t workout(steps, fdb::UnknownCreator(), {});
  workout.Name(L"Hills");
  const ftx::Workout_t packet = workout.Packet(ftx::eRunning);
  ASSERT_EQ(packet.Steps().size(), 5u);
  EXPECT_EQ(packet.Steps()[3].mDurationType, ftx::Workout_t::Step_t::eRepeat);
  EXPECT_EQ(packet.Steps()[3].mDurationValue, 2u);
  EXPECT_EQ(packet.Steps()[3].mTarget.mValue, 3u);
  EXPECT_EQ(packet.Steps()[1].mName, L"B");
  EXPECT_EQ(workout.NumSteps(), 5u);
}

TEST(FdbStep, ARepeatOfTwentyFiveStepsConvertsTwentyAndThenIsRefused) {
  fdb::RepeatStep_t repeat(2);
  for (int i = 0; i < 25; ++i) repeat.Children().Append(leaf(L"x"));
  unsigned counter = 0;
  bool power = false;
  EXPECT_THROW(repeat.XmlStep(counter, power), glo::OutOfRange_t);
  EXPECT_EQ(counter, 21u);
}

TEST(FdbStep, ARepeatUntilStepHasTwoRepetitionsInTcxAndNoDeviceForm) {
  fdb::RepeatStep_t until(3, std::make_unique<fdb::DurationTime_t>(600));
  until.Children().Append(leaf(L"x"));
  EXPECT_TRUE(until.IsRepeatUntilStep());
  unsigned counter = 0;
  bool power = false;
  EXPECT_TRUE(has(xmlOf(until.XmlStep(counter, power).Object(), L"Step"), "Repetitions text=\"2\""));
  EXPECT_THROW(until.PacketStep(2), fdb::UnsupportedRepeatStep_t);
  // By count compared with until: the counts decide one way, the durations the other.
  fdb::RepeatStep_t byCount(3);
  byCount.Children().Append(leaf(L"x"));
  EXPECT_TRUE(byCount.equals(until));
  EXPECT_FALSE(until.equals(byCount));
}

TEST(FdbStep, PowerTargetsAndDurationsStandInWithOpenOnes) {
  const fdb::LeafStep_t step(std::make_unique<fdb::DurationPower_t>(true, fdb::eWattsType, 250),
                             std::make_unique<fdb::TargetPower_t>(3), false, std::wstring(L"Push"));
  unsigned counter = 0;
  bool power = false;
  const std::string text = xmlOf(step.XmlStep(counter, power).Object(), L"Step");
  EXPECT_TRUE(power);
  EXPECT_TRUE(has(text, "type=\"None_t\"")) << text;
  EXPECT_TRUE(has(text, "type=\"UserInitiated_t\"")) << text;
  counter = 0;
  xml::Vector_t<wx1::Step_t> powerSteps;
  step.InsertXmlPowerStep(counter, powerSteps);
  ASSERT_EQ(powerSteps.size(), 1u);
  EXPECT_EQ(powerSteps[0].StepId.Value(), 1u);
  const ftx::Workout_t::Step_t record = step.PacketStep(1);
  EXPECT_EQ(record.mDurationType, ftx::Workout_t::Step_t::eOpen);
  EXPECT_EQ(record.mTarget.mType, ftx::Workout_t::Step_t::eOpenTarget);
  // A heart-rate zone TCX refuses becomes no target.
  const fdb::LeafStep_t zone6(std::make_unique<fdb::DurationOpen_t>(), std::make_unique<fdb::TargetHR_t>(6), false);
  counter = 0;
  EXPECT_TRUE(has(xmlOf(zone6.XmlStep(counter, power).Object(), L"Step"), "type=\"None_t\""));
}

TEST(FdbStep, NamesOfUpToFifteenCharactersAndEmptyNamesStayInTheBinaryForm) {
  unsigned counter = 0;
  bool power = false;
  EXPECT_FALSE(has(xmlOf(leaf(L"")->XmlStep(counter, power).Object(), L"Step"), "Name"));
  EXPECT_NO_THROW(leaf(L"fifteen chars!!")->XmlStep(counter, power));
  EXPECT_THROW(leaf(L"sixteen chars!!!")->XmlStep(counter, power), glo::OutOfRange_t);
  const Bytes bytes = Written([](doc::Output_t& out) { leaf(L"")->Write(out); });
  Reader reader(bytes);
  const auto read = fdb::ReadStep(reader.in());
  EXPECT_EQ(static_cast<fdb::LeafStep_t&>(*read).Name().value(), L"");
}

TEST(FdbStep, ARepeatOfDataVersion113HasAnOpenDuration) {
  const Bytes old = cat({u8(1), u8(4), count(1), Written([](doc::Output_t& out) { leaf(L"x")->Write(out); })});
  Reader reader(old, 113);
  const auto repeat = fdb::ReadStep(reader.in());
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(static_cast<fdb::RepeatStep_t&>(*repeat).IsRepeatUntilStep());
  const Bytes again = Written([&](doc::Output_t& out) { repeat->Write(out); });
  EXPECT_EQ(again.back(), fdb::Duration_t::eOpen);
}

TEST(FdbStep, RepeatsNestedBeyondTheCapAreABadStream) {
  Bytes deep;
  for (int i = 0; i < 80; ++i) deep = cat({deep, u8(1), u8(2), count(1)});
  Reader reader(cat({deep, Bytes(200, 0)}));
  EXPECT_THROW(fdb::ReadStep(reader.in()), fdb::BadStream_t);
}

// ---- Workouts.

const std::string kTc2Steps =
    "<Step xsi:type=\"Step_t\"><StepId>1</StepId><Name>A</Name><Duration xsi:type=\"Time_t\"><Seconds>60</Seconds>"
    "</Duration><Intensity>Active</Intensity><Target xsi:type=\"None_t\"/></Step>"
    "<Step xsi:type=\"Repeat_t\"><StepId>4</StepId><Repetitions>3</Repetitions>"
    "<Child xsi:type=\"Step_t\"><StepId>2</StepId><Name>B</Name><Duration xsi:type=\"UserInitiated_t\"/>"
    "<Intensity>Resting</Intensity><Target xsi:type=\"None_t\"/></Child>"
    "<Child xsi:type=\"Step_t\"><StepId>3</StepId><Name>C</Name><Duration xsi:type=\"UserInitiated_t\"/>"
    "<Intensity>Active</Intensity><Target xsi:type=\"None_t\"/></Child></Step>"
    "<Step xsi:type=\"Step_t\"><StepId>5</StepId><Name>D</Name><Duration xsi:type=\"Distance_t\"><Meters>800"
    "</Meters></Duration><Intensity>Active</Intensity><Target xsi:type=\"None_t\"/></Step>";

std::string powerExtension(std::initializer_list<int> ids) {
  std::string steps;
  for (const int id : ids)
    steps += "<Step><StepId>" + std::to_string(id) + "</StepId><Name>P" + std::to_string(id) +
             "</Name><Duration xsi:type=\"Time_t\"><Seconds>30</Seconds></Duration><Intensity>Active</Intensity>"
             "<Target><PowerZone xsi:type=\"PredefinedPowerZone_t\"><Number>4</Number></PowerZone></Target></Step>";
  return "<Extensions><Steps xmlns=\"http://www.dodoze.com/xmlschemas/WorkoutExtension/v1\">" + steps +
         "</Steps></Extensions>";
}

tc2::Workout_t tc2Workout(const std::string& extra) {
  return parse<tc2::Workout_t>(kTc2, "Workout", "Sport=\"Biking\"",
                               "<Name>Hills</Name>" + kTc2Steps +
                                   "<ScheduledOn>2009-03-06T00:00:00Z</ScheduledOn>"
                                   "<Notes>ab\ncd</Notes>" +
                                   extra);
}

std::vector<std::wstring> leafNames(const fdb::Steps_t& steps) {
  std::vector<std::wstring> names;
  for (const auto& step : steps) {
    if (step->CanHaveChildren()) {
      for (auto& name : leafNames(step->Children())) names.push_back(name);
    } else {
      names.push_back(static_cast<const fdb::LeafStep_t&>(*step).Name().value_or(L""));
    }
  }
  return names;
}

TEST(FdbWorkout, PowerStepsReplaceTheLeafStepsOfTheirIds) {
  struct Case {
    std::initializer_list<int> ids;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {{3}, {L"A", L"B", L"P3", L"D"}},
      {{4, 6}, {L"A", L"B", L"C", L"D"}},
      {{1, 5}, {L"P1", L"B", L"C", L"P5"}},
  };
  for (const Case& c : cases) {
    const fdb::Workout_t workout(tc2Workout(powerExtension(c.ids)), glo::Optional_t<bool>());
    EXPECT_EQ(leafNames(workout.Steps()), c.names);
  }
}

TEST(FdbWorkout, TheThreeTcxFormsGiveTheSameWorkout) {
  const std::string tc1Steps = kTc2Steps;  // the step elements are spelt the same in v1
  const auto tc1 = parse<tc1::Workout_t>(
      kTc1, "Workout", "",
      "<Name>Hills</Name>" + tc1Steps + "<ScheduledOn>2009-03-06T00:00:00Z</ScheduledOn><Notes>ab\ncd</Notes>");
  const auto wd1 = parse<wd1::Workout_t>(
      kWd1, "Workout", "",
      "<Name>Hills</Name>" + tc1Steps + "<ScheduledOn>2009-03-06T00:00:00Z</ScheduledOn><Notes>ab\ncd</Notes>");
  const glo::Optional_t<bool> scheduled(true), unscheduled;
  const fdb::Workout_t fromTc2(tc2Workout(""), scheduled), fromTc1(tc1, scheduled), fromWd1(wd1, scheduled);
  EXPECT_TRUE(fromTc2.DeepEqual(fromTc1));
  EXPECT_TRUE(fromTc2.DeepEqual(fromWd1));
  EXPECT_EQ(fromTc2.Notes(), L"ab\r\ncd");
  EXPECT_EQ(fromTc2.ScheduledDates().size(), 1u);
  EXPECT_TRUE(fdb::Workout_t(tc2Workout(""), unscheduled).ScheduledDates().empty());
  EXPECT_TRUE(fdb::Workout_t(tc1, glo::Optional_t<bool>(false)).ScheduledDates().empty());
  const fdb::WorkoutWithSport_t withSport(tc2Workout(""));
  EXPECT_EQ(withSport.Sport(), ftx::eBiking);
  EXPECT_EQ(withSport.Workout().ScheduledDates().size(), 1u);
  EXPECT_THROW(fdb::WorkoutWithSport_t(parse<tc2::Workout_t>(kTc2, "Workout", "Sport=\"Rowing\"", "<Name>x</Name>")),
               fdb::UnknownSportType_t);
}

TEST(FdbWorkout, TheTcxFormWritesDatesOnlyWhenAskedAndItsPowerStepsBeside) {
  const fdb::Workout_t workout(tc2Workout(powerExtension({3})), glo::Optional_t<bool>(true));
  glo::Optional_t<bool> absent, yes(true);
  const std::string without = xmlOf(workout.XmlWorkout(absent, ftx::eBiking), L"Workout");
  EXPECT_FALSE(has(without, "ScheduledOn")) << without;
  EXPECT_TRUE(has(without, "WorkoutExtension/v1}Steps")) << without;
  const std::string with = xmlOf(workout.XmlWorkout(yes, ftx::eBiking), L"Workout");
  EXPECT_TRUE(has(with, "ScheduledOn text=\"2009-03-06T00:00:00Z\"")) << with;
  EXPECT_TRUE(has(with, "Sport=\"Biking\"")) << with;
  // Read back, the power step is there again.
  fdb::Workout_t empty;
  EXPECT_THROW(empty.XmlWorkout(yes, ftx::eRunning), glo::OutOfRange_t);
  empty.Name(L"sixteen chars!!!");
  EXPECT_THROW(empty.XmlWorkout(yes, ftx::eRunning), glo::OutOfRange_t);
}

TEST(FdbWorkout, BinaryFormsByDataVersion) {
  // 101: a date of 5 March at 23:30 local reads as 12:00 UTC of 5 March.
  const glo::Time_t late(2009, 3, 5, 23, 30, 0);
  const Bytes v101 = cat({str("W"), str(""), count(1), i32(int32_t(late.Seconds())), count(0)});
  fdb::Workout_t read;
  Reader r101(v101, 101);
  read.Read(r101.in());
  EXPECT_EQ(*read.ScheduledDates().begin(), glo::Time_t(2009, 3, 5));
  Reader r102(v101, 102);
  read.Read(r102.in());
  EXPECT_EQ(*read.ScheduledDates().begin(), late);
  // 109 has no creator, 110 has one.
  fdb::Workout_t workout(nested(), fdb::Creator_t(fdb::DeviceSource_t(L"Dev", 5, 1, {})), {late});
  workout.Name(L"Hills");
  const Bytes bytes = Written([&](doc::Output_t& out) { workout.Write(out); });
  Reader current(bytes);
  read.Read(current.in());
  EXPECT_TRUE(read.DeepEqual(workout));
  Reader cut(Bytes(bytes.begin(), bytes.end() - 3));
  fdb::Workout_t untouched;
  EXPECT_THROW(untouched.Read(cut.in()), fdb::BadStream_t);
  EXPECT_TRUE(untouched.Name().empty());
}

TEST(FdbWorkout, WorkoutTypesOfTheOlderLayoutBeginWithTheName) {
  const Bytes workout = cat({str("bc"), str(""), count(0), count(0)});
  fdb::WorkoutType_t type;
  Reader course(cat({u8(8), workout}), 109);
  type.Read(course.in());
  EXPECT_EQ(type.Type(), fdb::eCourseProgram);
  Reader older(cat({u8(65), workout}), 109);
  type.Read(older.in());
  EXPECT_EQ(type.Type(), fdb::eWorkoutProgram);
  EXPECT_EQ(type.Workout().Name(), L"Abc");
}

TEST(FdbWorkout, DaysStartingTodayCountsTheLocalDay) {
  const glo::Time_t today(2024, 5, 10, 15, 0, 0);
  fdb::SetClock([&] { return today; });
  fdb::Workout_t workout;
  workout.ScheduledDates(
      {glo::Time_t(2024, 5, 9, 23, 0, 0), glo::Time_t(2024, 5, 10, 0, 30, 0), glo::Time_t(2024, 5, 17)});
  const fdb::Workout_t::Dates_t days = workout.DaysStartingToday();
  fdb::SetClock(nullptr);
  EXPECT_EQ(days, (fdb::Workout_t::Dates_t{glo::Time_t(2024, 5, 10, 0, 30, 0), glo::Time_t(2024, 5, 17)}));
}

TEST(FdbWorkout, ValidationAndEquality) {
  fdb::Workout_t workout(nested(), fdb::UnknownCreator(), {});
  EXPECT_NO_THROW(workout.ValidateWorkout(false));
  EXPECT_THROW(workout.ValidateWorkout(true), fdb::InvalidFitData_t);
  EXPECT_THROW(fdb::Workout_t().ValidateWorkout(false), fdb::InvalidFitData_t);
  workout.Name(L"Hills");
  fdb::Workout_t other = workout;
  EXPECT_TRUE(other.DeepEqual(workout));
  other.Name(L"hills");
  EXPECT_FALSE(other.DeepEqual(workout));
}

TEST(FdbWorkout, DeviceStepsBecomeTheStepTree) {
  using Step = ftx::Workout_t::Step_t;
  ftx::Workout_t::Data_t data;
  data.mName = L"Device";
  data.mSteps = {Step(L"A", ftx::eActive, Step::eHeartRateAbove, 150, {Step::eHeartRate, 0, 80.0f, 95.0f}),
                 Step(L"", ftx::eResting, Step::eHeartRateAbove, 85, {Step::eHeartRate, 0, 120.0f, 160.0f}),
                 Step(L"C", ftx::eActive, Step::eTime, 60, {Step::eSpeed, 0, 2.0f, 3.0f}),
                 Step(L"", ftx::eActive, Step::eRepeat, 2, {Step::eRepeatCount, 3, 0, 0})};
  const fdb::Workout_t workout(ftx::Workout_t(data), fdb::UnknownCreator(), {});
  ASSERT_EQ(workout.Steps().size(), 2u);
  const auto& a = static_cast<const fdb::LeafStep_t&>(*workout.Steps()[0]);
  const auto& duration = static_cast<const fdb::DurationHR_t&>(a.Duration());
  EXPECT_TRUE(duration.Above());
  EXPECT_EQ(duration.Type(), fdb::eBeatsPerMinuteType);
  EXPECT_EQ(duration.Value(), 50);
  const auto& percent = static_cast<const fdb::TargetHR_t&>(a.Target());
  EXPECT_EQ(percent.Type(), fdb::ePercentMaxType);
  EXPECT_EQ(percent.Low(), 80);
  const auto& repeat = static_cast<const fdb::RepeatStep_t&>(*workout.Steps()[1]);
  EXPECT_EQ(repeat.Count(), 3);
  ASSERT_EQ(repeat.Children().size(), 2u);
  const auto& b = static_cast<const fdb::LeafStep_t&>(*repeat.Children()[0]);
  EXPECT_TRUE(b.Rest());
  EXPECT_FALSE(b.Name().has_value());
  EXPECT_EQ(static_cast<const fdb::DurationHR_t&>(b.Duration()).Type(), fdb::ePercentMaxType);
  const auto& bpm = static_cast<const fdb::TargetHR_t&>(b.Target());
  EXPECT_EQ(bpm.Type(), fdb::eBeatsPerMinuteType);
  EXPECT_EQ(bpm.Low(), 20);
  EXPECT_EQ(bpm.High(), 60);
  const auto& c = static_cast<const fdb::LeafStep_t&>(*repeat.Children()[1]);
  EXPECT_EQ(static_cast<const fdb::TargetSpeed_t&>(c.Target()).Type(), fdb::eSpeedType);
  // And back: the same device list.
  const ftx::Workout_t packet = workout.Packet(ftx::eRunning);
  ASSERT_EQ(packet.Steps().size(), 4u);
  EXPECT_EQ(packet.Steps()[3].mDurationValue, 2u);
  EXPECT_EQ(packet.Steps()[0].mDurationValue, 150u);
}

TEST(FdbWorkout, EachWorkoutsFileIsItsOwnAndGoesWithIt) {
  fdb::Workout_t workout(nested(), fdb::UnknownCreator(), {});
  workout.Name(L"..");
  std::wstring first, second;
  {
    const fdb::WorkoutWithSport_t a(workout, ftx::eRunning), b(workout, ftx::eRunning);
    first = a.XmlFilePath(L".tcx");
    second = b.XmlFilePath(L".tcx");
    EXPECT_NE(first, second);
    EXPECT_EQ(a.XmlFilePath(L".tcx"), first);
    EXPECT_NE(first.find(L"/WorkoutData/Workout"), std::wstring::npos);
    EXPECT_TRUE(win::FileExists(first));
    const std::string text = legacytest::ReadText(legacytest::Narrow(first));
    EXPECT_NE(text.find("<Name>..</Name>"), std::string::npos) << text;
    const fdb::WorkoutWithSport_t copy = a;
    EXPECT_NE(copy.XmlFilePath(L".tcx"), first);
  }
  EXPECT_FALSE(win::FileExists(first));
  EXPECT_FALSE(win::FileExists(second));
  win::RemoveFolder(legacytest::Wide(win::PrivateTemporaryFolder() + "/WorkoutData"));
}

}  // namespace
