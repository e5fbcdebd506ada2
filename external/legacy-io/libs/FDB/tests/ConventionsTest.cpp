// The conventions every binary record of the model shares, as byte tables, and the token tables
// of the shared enumerations both ways.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Optional.h"
#include "FdbTestSupport.h"
#include "GLO/GLO_Exception.h"
#include "WIN/WIN_Encoding.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

using namespace fdbtest;

namespace {

TEST(FdbConventions, ACountKeepsItsLowFourBytesAndAnyNonZeroBoolByteIsTrue) {
  Reader reader(cat({{0x03, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, u8(2), u8(0), Bytes(3, 0)}));
  uint32_t n = 0;
  bool yes = false, no = true;
  reader.in().Count(n);
  reader.in().Bool(yes);
  reader.in().Bool(no);
  EXPECT_FALSE(reader.in().Failed());
  EXPECT_EQ(n, 3u);
  EXPECT_TRUE(yes);
  EXPECT_FALSE(no);
}

TEST(FdbConventions, ACountBeyondTheBytesLeftIsABadStreamBeforeAnyElementIsRead) {
  Reader reader(cat({count(5), Bytes(4, 0)}));
  uint32_t n = 99;
  reader.in().Count(n);
  EXPECT_TRUE(reader.in().Stream().bad());
  EXPECT_EQ(n, 99u);
  Reader exact(cat({count(4), Bytes(4, 0)}));
  exact.in().Count(n);
  EXPECT_FALSE(exact.in().Failed());
  EXPECT_EQ(n, 4u);
}

TEST(FdbConventions, ANegativeTimeReadsAsTheStartOf1970) {
  Reader reader(cat({i32(-5), i32(1236236889)}));
  glo::Time_t first, second;
  reader.in().Time(first);
  reader.in().Time(second);
  EXPECT_EQ(first.Seconds(), 0);
  EXPECT_EQ(second.Seconds(), 1236236889);
}

TEST(FdbConventions, NumbersAreLittleEndianWhateverTheHost) {
  const Bytes bytes = Written([](doc::Output_t& out) {
    out.U16(0x0102);
    out.U32(0x03040506);
    out.I32(-2);
    out.F32(1.5f);
    out.F64(-2.0);
    out.Count(7);
    out.Bool(true);
  });
  EXPECT_EQ(bytes, cat({{0x02, 0x01},
                        {0x06, 0x05, 0x04, 0x03},
                        {0xFE, 0xFF, 0xFF, 0xFF},
                        f32(1.5f),
                        f64(-2.0),
                        {7, 0, 0, 0, 0, 0, 0, 0},
                        {1}}));
}

TEST(FdbConventions, AWideStringIsWrittenInTheEncodingUpToItsFirstNul) {
  const Bytes bytes = Written([](doc::Output_t& out) {
    out.Encoding(win::SystemEncoding());
    out.WString(std::wstring(L"caf\u00e9\0tail", 9));
  });
  EXPECT_EQ(bytes, str("caf\xc3\xa9"));
  Reader reader(bytes);
  reader.in().Encoding(win::SystemEncoding());
  std::wstring text;
  reader.in().WString(text);
  EXPECT_EQ(text, L"caf\u00e9");
}

TEST(FdbConventions, AnAbsentOptionalCarriesAPlaceholderOnlyInFormat101) {
  const std::optional<uint16_t> absent, present(0x0A0B);
  const auto write = [&](doc::Output_t& out) {
    doc::WriteOptional(out, absent);
    doc::WriteOptional(out, present);
  };
  EXPECT_EQ(Written(write, kOldFormat), cat({u8(0), u16(0), u8(1), u16(0x0A0B)}));
  EXPECT_EQ(Written(write, kCurrentFormat), cat({u8(0), u8(1), u16(0x0A0B)}));
  // Both read back as absent, and the next field is read right.
  for (const uint16_t format : {kOldFormat, kCurrentFormat}) {
    Reader reader(Written(write, format), kCurrentData, format);
    std::optional<uint16_t> first(1), second;
    doc::ReadOptional(reader.in(), first);
    doc::ReadOptional(reader.in(), second);
    EXPECT_FALSE(first.has_value());
    EXPECT_EQ(second, std::optional<uint16_t>(0x0A0B));
    EXPECT_TRUE(reader.atEnd());
  }
}

TEST(FdbConventions, AFailedOptionalReadLeavesItsTargetAsItWas) {
  Reader reader(cat({u8(1), u8(7)}));  // presence, then one byte of a u16
  std::optional<uint16_t> value(3);
  doc::ReadOptional(reader.in(), value);
  EXPECT_TRUE(reader.in().Failed());
  EXPECT_EQ(value, std::optional<uint16_t>(3));
}

TEST(FdbConventions, ARecordHoldingATimeAfter2038IsRefusedBeforeItsFirstByte) {
  bin::stringstream stream;
  doc::Output_t out(stream, kCurrentFormat);
  {
    doc::Output_t::Record_t record(out);
    out.U32(1);
  }
  EXPECT_THROW(
      {
        doc::Output_t::Record_t record(out);
        out.U8(2);
        {
          doc::Output_t::Record_t nested(out);
          out.Time(glo::Time_t(int64_t(2147483648)));
        }
      },
      glo::OutOfRange_t);
  // The refused record left nothing; the last second that fits is written.
  EXPECT_EQ(stream.Buffer(), u32(1));
  {
    doc::Output_t::Record_t record(out);
    out.Time(glo::Time_t(int64_t(2147483647)));
  }
  EXPECT_EQ(stream.Buffer(), cat({u32(1), i32(2147483647)}));
}

TEST(FdbConventions, PositionsOutsideTheLatitudeRangeAreABadStream) {
  Reader good(cat({i32(1073741824), i32(-2147483647 - 1), u8(1), f64(12.5)}));
  geo::PositionWithAlt_t position;
  good.in() >> position;
  EXPECT_FALSE(good.in().Failed());
  EXPECT_EQ(position.Position().Lat(), 1073741824);
  EXPECT_EQ(position.Altitude().value_or(0), 12.5);
  Reader bad(cat({i32(1073741825), i32(0)}));
  geo::Position_t untouched(5, 6);
  bad.in() >> untouched;
  EXPECT_TRUE(bad.in().Stream().bad());
  EXPECT_EQ(untouched, geo::Position_t(5, 6));
}

TEST(FdbConventions, TheModelsOptionalIsLenientWhereTheLegacyOneIsStrict) {
  const fdb::Optional_t<int> absent, one(1), two(2);
  EXPECT_TRUE(absent.Equal(one));
  EXPECT_TRUE(one.Equal(absent));
  EXPECT_FALSE(one.Equal(two));
  EXPECT_FALSE(std::optional<int>(absent) == std::optional<int>(one));
}

TEST(FdbConventions, RepeatedNestingBeyondTheCapIsABadStream) {
  Reader reader(Bytes(1, 0));
  std::vector<std::unique_ptr<doc::Input_t::Nesting_t>> levels;
  for (unsigned i = 0; i < doc::Input_t::gcMaxNesting; ++i)
    levels.push_back(std::make_unique<doc::Input_t::Nesting_t>(reader.in()));
  EXPECT_FALSE(reader.in().Failed());
  levels.push_back(std::make_unique<doc::Input_t::Nesting_t>(reader.in()));
  EXPECT_TRUE(reader.in().Stream().bad());
}

// ---- Token tables.

template <typename E>
struct TokenCase {
  E value;
  const wchar_t* token;
};

template <typename E, typename ToToken, typename ToValue>
void ExpectBothWays(std::initializer_list<TokenCase<E>> cases, ToToken toToken, ToValue toValue) {
  for (const auto& c : cases) {
    EXPECT_EQ(toToken(c.value).Value(), c.token);
    EXPECT_EQ(toValue(fdb::Token_t(std::wstring(c.token))), c.value) << std::wstring(c.token).size();
  }
}

TEST(FdbTokens, EveryTableConvertsBothWays) {
  ExpectBothWays<ftx::Intensity_t>(
      {{ftx::eActive, L"Active"}, {ftx::eResting, L"Resting"}}, [](auto v) { return fdb::IntensityToken(v); },
      [](auto t) { return fdb::IntensityEnum(t); });
  ExpectBothWays<fdb::SourceSensorType_t>(
      {{fdb::eFootpodSensor, L"Footpod"}, {fdb::eBikeSensor, L"Bike"}},
      [](auto v) { return fdb::SourceSensorToken(v); }, [](auto t) { return fdb::SourceSensorEnum(t); });
  ExpectBothWays<ftx::Lap_t::TriggerMethod_t>(
      {{ftx::Lap_t::eManual, L"Manual"},
       {ftx::Lap_t::eDistance, L"Distance"},
       {ftx::Lap_t::eLocation, L"Location"},
       {ftx::Lap_t::eTime, L"Time"},
       {ftx::Lap_t::eHeartRate, L"HeartRate"}},
      [](auto v) { return fdb::TriggerMethodToken(v); }, [](auto t) { return fdb::TriggerMethodEnum(t); });
  ExpectBothWays<ftx::CoursePoint_t::PointType_t>(
      {{ftx::CoursePoint_t::eGeneric, L"Generic"},
       {ftx::CoursePoint_t::eFirstAid, L"First Aid"},
       {ftx::CoursePoint_t::eFourthCategory, L"4th Category"},
       {ftx::CoursePoint_t::eHorsCategory, L"Hors Category"},
       {ftx::CoursePoint_t::eSprint, L"Sprint"}},
      [](auto v) { return fdb::CoursePointTypeToken(v); }, [](auto t) { return fdb::CoursePointTypeEnum(t); });
  ExpectBothWays<ftx::Trackpoint_t::Sensor_t>(
      {{ftx::Trackpoint_t::eAbsent, L"Absent"}, {ftx::Trackpoint_t::ePresent, L"Present"}},
      [](auto v) { return fdb::SensorStateToken(v); }, [](auto t) { return fdb::SensorStateEnum(t); });
  ExpectBothWays<fdb::ProgramType_t>(
      {{fdb::eWorkoutProgram, L"Workout"}, {fdb::eCourseProgram, L"Course"}},
      [](auto v) { return fdb::WorkoutTypeToken(v); }, [](auto t) { return fdb::WorkoutTypeEnum(t); });
  ExpectBothWays<fdb::SpeedType_t>(
      {{fdb::ePaceType, L"Pace"}, {fdb::eSpeedType, L"Speed"}}, [](auto v) { return fdb::SpeedTypeToken(v); },
      [](auto t) { return fdb::SpeedTypeEnum(t); });
  ExpectBothWays<ftx::Sport_t>(
      {{ftx::eRunning, L"Running"}, {ftx::eBiking, L"Biking"}, {ftx::eOther, L"Other"}},
      [](auto v) { return fdb::SportToken(v); }, [](auto t) { return fdb::SportEnum(t); });
  ExpectBothWays<ftx::UserProfile_t::Gender_t>(
      {{ftx::UserProfile_t::eFemale, L"Female"}, {ftx::UserProfile_t::eMale, L"Male"}},
      [](auto v) { return fdb::GenderToken(v); }, [](auto t) { return fdb::GenderEnum(t); });
  ExpectBothWays<fdb::HRType_t>(
      {{fdb::ePercentMaxType, L"Percent Max"}, {fdb::eBeatsPerMinuteType, L"Beats Per Minute"}},
      [](auto v) { return fdb::HeartRateTypeToken(v); }, [](auto t) { return fdb::HeartRateTypeEnum(t); });
  ExpectBothWays<fdb::PowerType_t>(
      {{fdb::ePercentFtpType, L"Percent FTP"}, {fdb::eWattsType, L"Watts"}},
      [](auto v) { return fdb::PowerTypeToken(v); }, [](auto t) { return fdb::PowerTypeEnum(t); });
  EXPECT_EQ(fdb::IntensityToken(true).Value(), L"Resting");
  EXPECT_EQ(fdb::IntensityEnum(false), ftx::eActive);
}

TEST(FdbTokens, TokensFromADocumentThatNameNoValueAreRecoverable) {
  using fdb::Token_t;
  EXPECT_THROW(fdb::SportEnum(Token_t(std::wstring(L"running"))), fdb::UnknownSportType_t);
  EXPECT_THROW(fdb::SportEnum(Token_t(std::wstring(L"Running "))), fdb::UnknownSportType_t);
  EXPECT_THROW(fdb::IntensityEnum(Token_t(std::wstring(L"Idle"))), glo::OutOfRange_t);
  EXPECT_THROW(fdb::SensorStateEnum(Token_t(std::wstring(L"Unknown"))), glo::OutOfRange_t);
  EXPECT_THROW(fdb::GenderEnum(Token_t(std::wstring(L"male"))), glo::OutOfRange_t);
  EXPECT_THROW(fdb::TriggerMethodEnum(Token_t(std::wstring(L"Auto"))), glo::OutOfRange_t);
  EXPECT_THROW(fdb::CoursePointTypeEnum(Token_t(std::wstring(L"FirstAid"))), glo::OutOfRange_t);
}

}  // namespace

namespace {

// Every key the model looks up has its text in the strings table of its module.
TEST(FdbStrings, EveryKeyTheModelUsesIsInItsTable) {
  const auto keysOf = [](const std::string& table) {
    std::ifstream in(std::string(LEGACY_IO_SOURCE_DIR) + "/Resources/en.lproj/" + table + ".strings");
    std::stringstream text;
    text << in.rdbuf();
    std::set<std::string> keys;
    const std::string all = text.str();
    const std::regex line("\"([A-Za-z0-9_]+)\"\\s*=");
    for (auto it = std::sregex_iterator(all.begin(), all.end(), line); it != std::sregex_iterator(); ++it)
      keys.insert((*it)[1]);
    return keys;
  };
  const std::set<std::string> fdb = keysOf("FDB"), tcx = keysOf("TCX");
  const std::regex used("L\"((IDS_FDB_|IDS_CADENCE|FDB_COURSE|DS_FDB_|IDS_TCX_)[A-Za-z0-9_]*)\"");
  size_t seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(LEGACY_IO_SOURCE_DIR) + "/libs/FDB/impl")) {
    std::ifstream in(entry.path());
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    for (auto it = std::sregex_iterator(all.begin(), all.end(), used); it != std::sregex_iterator(); ++it, ++seen) {
      const std::string key = (*it)[1];
      const bool found = key.rfind("IDS_TCX_", 0) == 0 ? tcx.count(key) > 0 : fdb.count(key) > 0;
      EXPECT_TRUE(found) << key << " used in " << entry.path().filename() << " has no text";
    }
  }
  EXPECT_GT(seen, 30u);
}

}  // namespace
