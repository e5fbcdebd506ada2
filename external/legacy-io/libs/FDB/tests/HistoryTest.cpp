// The history road: folders, creators and sources, track points, tracks with their segment
// markers and measures, laps with their TCX form, runs and multisport sessions in every layout
// their data versions gave them.

#include "FDB/FDB_Creator.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_FitnessData.h"
#include "FDB/FDB_FitnessTrack.h"
#include "FDB/FDB_Folder.h"
#include "FDB/FDB_Lap.h"
#include "FDB/FDB_MultisportRun.h"
#include "FDB/FDB_MultisportSession.h"
#include "FDB/FDB_MultisportTransition.h"
#include "FDB/FDB_Run.h"
#include "FdbTestSupport.h"
#include "GLO/GLO_Exception.h"
#include "TCX/TC2/TC2_All.h"
#include "TcxTestSupport.h"
#include "WIN/WIN_Encoding.h"

#include <charconv>
#include <cmath>
#include <gtest/gtest.h>

using namespace fdbtest;

namespace {

const glo::Time_t kStart(int64_t(1236236889));  // 2009-03-05 07:08:09 UTC

glo::Time_t at(int seconds) { return glo::Time_t(kStart.Seconds() + seconds); }

std::string xmlOf(const xml::Element_t& element, const std::wstring& name) {
  return tcxtest::Canonical(tcxtest::WriteElement(element, name, tc2::gXmlNamespace));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A TCX v2 element read from its text (no schema), as a document that reached the bindings.
template <typename T>
T parse(const std::string& inner, const std::string& name, const std::string& attributes = "") {
  const tcxtest::Dom dom("<" + name + " xmlns=\"http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2\" " +
                         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " + attributes + ">" + inner + "</" +
                         name + ">");
  return T(dom.Root(), dom.Stream());
}

ftx::Trackpoint_t device(int seconds, glo::Optional_t<float> distance, glo::Optional_t<uint8_t> heartRate = {},
                         glo::Optional_t<geo::Position_t> position = {}) {
  return ftx::Trackpoint_t(position, {}, heartRate, at(seconds), distance, ftx::Cadence_t(),
                           ftx::Trackpoint_t::eNotGiven);
}

ftx::Trackpoint_t marker(int seconds) { return device(seconds, {}); }

std::vector<int> times(const fdb::FitnessTrackSegments_t::Segment_t& segment) {
  std::vector<int> out;
  for (const auto& [time, point] : segment) out.push_back(int(time.Seconds() - kStart.Seconds()));
  return out;
}

std::vector<std::vector<int>> shape(const fdb::FitnessTrackSegments_t& track) {
  std::vector<std::vector<int>> out;
  for (const auto& segment : track.Segments()) out.push_back(times(segment));
  return out;
}

fdb::FitnessTrack_t track(std::initializer_list<std::vector<std::pair<int, float>>> segments) {
  fdb::FitnessTrack_t out;
  for (const auto& points : segments) {
    fdb::FitnessTrackSegments_t::Segment_t segment;
    for (const auto& [seconds, distance] : points) {
      fdb::FitnessTrackPoint_t point;
      point.mDistance = distance;
      segment.emplace(at(seconds), point);
    }
    out.AddSegment(segment);
  }
  return out;
}

ftx::Lap_t deviceLap(int start, double seconds, float distance) {
  return ftx::Lap_t(at(start), seconds, {}, {}, {}, {}, distance, 120, uint8_t(140), ftx::eActive, 4.5f, uint8_t(170),
                    ftx::Cadence_t(80), ftx::Lap_t::eDistance, uint16_t(30));
}

// ---- Folders.

TEST(FdbFolder, RoundTripsAndRecordCutShortLeavesItUnchanged) {
  const fdb::Folder_t folder(L"Rides", true);
  fdb::Folder_t read;
  read.Notes(L"kept");
  const Bytes bytes = Written([&](doc::Output_t& out) { folder.Write(out); });
  EXPECT_EQ(bytes, cat({u8(0), str("Rides"), str(""), u8(1)}));
  Reader cut(Bytes(bytes.begin() + 1, bytes.end() - 1));  // the tag is the dispatcher's
  EXPECT_THROW(read.Read(cut.in()), fdb::BadStream_t);
  EXPECT_EQ(read.Name(), L"");
  EXPECT_EQ(read.Notes(), L"kept");
  Reader whole(Bytes(bytes.begin() + 1, bytes.end()));
  read.Read(whole.in());
  EXPECT_EQ(read.Name(), L"Rides");
  EXPECT_TRUE(read.Fixed());
  EXPECT_FALSE(read.CanDeleteNode());
  EXPECT_FALSE(read.CanRename());
  EXPECT_FALSE(read.CanBeMoved());
  EXPECT_TRUE(read.CanAddNode());
  EXPECT_TRUE(read.CanCreateNode());
}

TEST(FdbFolder, NamesThatDifferOnlyInCaseAreEqual) {
  const fdb::Folder_t a(L"Rides", false), b(L"rides", false);
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_FALSE(a.Track().has_value());
}

// ---- Creators and sources.

TEST(FdbCreator, AnUnknownCreatorIsOneZeroByteAndAKindOfTwoIsABadStream) {
  EXPECT_EQ(Written([](doc::Output_t& out) { out << fdb::Creator_t(); }), u8(0));
  fdb::Creator_t creator(fdb::DeviceSource_t(L"Forelan", 7, 1, {}));
  Reader unknown(u8(0));
  unknown.in() >> creator;
  EXPECT_EQ(creator.Source(), nullptr);
  EXPECT_TRUE(creator.Equal(fdb::UnknownCreator()));
  Reader bad(cat({u8(1), u8(2)}));
  EXPECT_THROW(bad.in() >> creator, fdb::BadStream_t);
}

TEST(FdbCreator, SourcesRoundTripAndOlderDataKeepsTheRunningApplicationsValues) {
  const fdb::ApplicationSource_t app(L"Trainer", L"006-A1234-00", win::Version_t(3, 2, 0, 0), L"en",
                                     std::wstring(L"Jan 1 2020, 10:00:00"), std::wstring(L"sqa"),
                                     std::wstring(L"Release"));
  EXPECT_EQ(app.Manufacturer(), 1);
  const fdb::Creator_t creator(app);
  fdb::Creator_t read;
  const Bytes bytes = Written([&](doc::Output_t& out) { out << creator; });
  Reader reader(bytes);
  reader.in() >> read;
  ASSERT_NE(read.Source(), nullptr);
  EXPECT_TRUE(read.Equal(creator));
  EXPECT_EQ(read.Source()->Manufacturer(), 1);
  // Before data version 112 there is no name, before 114 no marker.
  const Bytes old =
      cat({u8(1), u8(0), str("006-B9-00"), u8(0), u8(0), u8(0), str("de"), u16(1), u16(2), u16(3), u16(4)});
  Reader older(old, 111);
  older.in() >> read;
  EXPECT_EQ(read.Source()->Name(), fdb::CurrentApplicationSource().Name());
  EXPECT_EQ(static_cast<const fdb::ApplicationSource_t*>(read.Source())->LanguageId(), L"de");
  EXPECT_TRUE(older.atEnd());
}

TEST(FdbCreator, TheManufacturerMarkerComesFromThePartNumber) {
  const auto marker = [](const wchar_t* part) {
    return fdb::ApplicationSource_t(L"x", part, {}, L"en").Manufacturer();
  };
  EXPECT_EQ(marker(L"006-A0099-00"), 1);
  EXPECT_EQ(marker(L"TOR-VEKCN-CT"), 1);
  EXPECT_EQ(marker(L""), 0);
  EXPECT_EQ(marker(L"007-A0099-00"), 0);
}

TEST(FdbCreator, DevicesAreEqualByUnitIdAndNeverEqualAnApplication) {
  const fdb::DeviceSource_t a(L"One", 42, 1, {}), b(L"Two", 42, 2, {}), c(L"One", 43, 1, {});
  EXPECT_TRUE(a.Equal(b));
  EXPECT_FALSE(a.Equal(c));
  EXPECT_FALSE(a.Equal(fdb::CurrentApplicationSource()));
  EXPECT_FALSE(fdb::CurrentApplicationSource().Equal(a));
}

TEST(FdbCreator, TcxVersionsWriteBothBuildNumbersAndReadAMissingOneAsZero) {
  const fdb::ApplicationSource_t app(L"Trainer", L"006-A1234-00", win::Version_t(3, 2, 0, 0), L"en");
  const std::string text = xmlOf(app.Xml().Object(), L"Author");
  EXPECT_TRUE(has(text, "BuildMajor text=\"0\"")) << text;
  EXPECT_TRUE(has(text, "BuildMinor text=\"0\"")) << text;
  EXPECT_THROW(fdb::ApplicationSource_t(L"x", L"bad", {}, L"en").Xml(), glo::OutOfRange_t);
  const auto device = parse<tc2::Device_t>(
      "<Name>Forelan</Name><UnitId>3</UnitId><ProductID>9</ProductID>"
      "<Version><VersionMajor>2</VersionMajor><VersionMinor>50</VersionMinor><BuildMinor>7</BuildMinor></Version>",
      "Creator");
  const fdb::DeviceSource_t source(device);
  EXPECT_EQ(source.Version(), win::Version_t(2, 50, 0, 7));
  EXPECT_EQ(source.UnitId(), 3u);
}

TEST(FdbCreator, TheRunningApplicationsBuildTimeHasNoRunsOfWhiteSpace) {
  const auto& time = fdb::CurrentApplicationSource().BuildTime();
  ASSERT_TRUE(time.has_value());
  EXPECT_EQ(time->find(L"  "), std::wstring::npos);
  if (!time->empty()) {
    EXPECT_NE(time->front(), L' ');
    EXPECT_NE(time->back(), L' ');
  }
}

// ---- Track points.

TEST(FdbTrackPoint, ACadenceGoesToOnePlaceByItsSensor) {
  struct Case {
    glo::Optional_t<fdb::SourceSensorType_t> sensor;
    bool cadence, runCadence, cadenceSensor;
  };
  const Case cases[] = {
      {fdb::eFootpodSensor, false, true, true},
      {fdb::eBikeSensor, true, false, true},
      {{}, true, false, false},
  };
  for (const Case& c : cases) {
    fdb::FitnessTrackPoint_t point;
    point.mCadence = ftx::Cadence_t(80);
    point.mSourceSensor = c.sensor;
    const std::string text = xmlOf(point.XmlTrackPoint(kStart), L"Trackpoint");
    EXPECT_EQ(has(text, "}Cadence text=\"80\""), c.cadence) << text;
    EXPECT_EQ(has(text, "RunCadence text=\"80\""), c.runCadence) << text;
    EXPECT_EQ(has(text, "CadenceSensor="), c.cadenceSensor) << text;
  }
}

TEST(FdbTrackPoint, APointWithOnlyPowerOrOnlyASensorStateIsInvalidYetConverts) {
  fdb::FitnessTrackPoint_t power;
  power.mPower = 250;
  EXPECT_TRUE(power.Invalid());
  power.mSourceSensor = fdb::eBikeSensor;
  const std::string text = xmlOf(power.XmlTrackPoint(kStart), L"Trackpoint");
  EXPECT_TRUE(has(text, "Watts text=\"250\"")) << text;
  EXPECT_FALSE(has(text, "CadenceSensor")) << text;
  fdb::FitnessTrackPoint_t state;
  state.mSensorState = ftx::Trackpoint_t::ePresent;
  EXPECT_TRUE(state.Invalid());
  const std::string stateText = xmlOf(state.XmlTrackPoint(kStart), L"Trackpoint");
  EXPECT_TRUE(has(stateText, "SensorState text=\"Present\"")) << stateText;
  EXPECT_FALSE(has(stateText, "Extensions")) << stateText;
}

TEST(FdbTrackPoint, PositionsAtTheEdgesAreWholeDegrees) {
  fdb::FitnessTrackPoint_t point;
  point.mPosition = geo::Position_t(1073741824, -2147483647 - 1);
  const std::string text = xmlOf(point.XmlTrackPoint(kStart), L"Trackpoint");
  EXPECT_TRUE(has(text, "LatitudeDegrees text=\"90.0000000\"")) << text;
  EXPECT_TRUE(has(text, "LongitudeDegrees text=\"-180.0000000\"")) << text;
}

TEST(FdbTrackPoint, ReadFromTcxTheTrackpointsOwnCadenceWinsAndAnExtensionCadenceMeansAFootpod) {
  const std::string tpx =
      "<Extensions><TPX xmlns=\"http://www.dodoze.com/xmlschemas/ActivityExtension/v2\">"
      "<RunCadence>60</RunCadence></TPX>"
      "<ActivityTrackpointExtension xmlns=\"http://www.dodoze.com/xmlschemas/ActivityExtension/v1\">"
      "<RunCadence>70</RunCadence></ActivityTrackpointExtension></Extensions>";
  const auto both =
      parse<tc2::Trackpoint_t>("<Time>2009-03-05T07:08:09Z</Time><Cadence>90</Cadence>" + tpx, "Trackpoint");
  EXPECT_EQ(fdb::FitnessTrackPoint_t(both).mCadence.Byte(), 90);
  const auto extension = parse<tc2::Trackpoint_t>("<Time>2009-03-05T07:08:09Z</Time>" + tpx, "Trackpoint");
  const fdb::FitnessTrackPoint_t point(extension);
  EXPECT_EQ(point.mCadence.Byte(), 60);
  ASSERT_TRUE(point.mSourceSensor.has_value());
  EXPECT_EQ(*point.mSourceSensor, fdb::eFootpodSensor);
  const std::string text = xmlOf(point.XmlTrackPoint(kStart), L"Trackpoint");
  EXPECT_TRUE(has(text, "RunCadence text=\"60\"")) << text;
  EXPECT_TRUE(has(text, "CadenceSensor=\"Footpod\"")) << text;
}

TEST(FdbTrackPoint, AnUnknownSensorTokenOrALatitudeBeyondNinetyIsRecoverable) {
  EXPECT_THROW(fdb::FitnessTrackPoint_t(parse<tc2::Trackpoint_t>(
                   "<Time>2009-03-05T07:08:09Z</Time><SensorState>Broken</SensorState>", "Trackpoint")),
               glo::OutOfRange_t);
  EXPECT_THROW(fdb::FitnessTrackPoint_t(parse<tc2::Trackpoint_t>(
                   "<Time>2009-03-05T07:08:09Z</Time><Position><LatitudeDegrees>91</LatitudeDegrees>"
                   "<LongitudeDegrees>0</LongitudeDegrees></Position>",
                   "Trackpoint")),
               glo::OutOfRange_t);
}

TEST(FdbTrackPoint, DeviceSportsChooseTheSourceSensorAndMergingTakesTheOtherState) {
  const auto sensor = [](glo::Optional_t<ftx::Sport_t> sport) {
    return fdb::FitnessTrackPoint_t(device(0, 1.0f), sport).mSourceSensor;
  };
  EXPECT_EQ(sensor(ftx::eRunning).value(), fdb::eFootpodSensor);
  EXPECT_EQ(sensor(ftx::eOther).value(), fdb::eBikeSensor);
  EXPECT_FALSE(sensor({}).has_value());
  fdb::FitnessTrackPoint_t present, unknown;
  present.mSensorState = ftx::Trackpoint_t::ePresent;
  present.MergeData(unknown);
  EXPECT_EQ(present.mSensorState, ftx::Trackpoint_t::eNotGiven);
  fdb::FitnessTrackPoint_t a, b;
  a.mDistance = 100.0f;
  b.mDistance = 250.0f;
  a.mPosition = geo::Position_t(0, 0);
  b.mPosition = geo::Position_t(1000000, 0);
  EXPECT_DOUBLE_EQ(a.DistanceToPoint(b), 150.0);
}

TEST(FdbTrackPoint, RecordsReadTheFieldsTheirDataVersionHolds) {
  fdb::FitnessTrackPoint_t point;
  point.mPosition = geo::Position_t(10, 20);
  point.mAltitude = 5.0;
  point.mHeartRate = 140;
  point.mCadence = ftx::Cadence_t(80);
  point.mSensorState = ftx::Trackpoint_t::ePresent;
  point.mDistance = 12.5f;
  point.mSpeed = 3.0f;
  point.mSourceSensor = fdb::eBikeSensor;
  point.mPower = 200;
  const Bytes bytes = Written([&](doc::Output_t& out) { point.WriteRecord(out, kStart); });
  struct Case {
    uint16_t version;
    bool cadence, speed, power;
  };
  for (const Case c : {Case{105, false, false, false},
                       {106, true, false, false},
                       {111, true, true, false},
                       {112, true, true, true},
                       {114, true, true, true}}) {
    // Each older layout is the prefix of the newest that it holds.
    glo::Time_t time(int64_t(0));
    fdb::FitnessTrackPoint_t read;
    Reader reader(bytes, c.version);
    fdb::FitnessTrackPoint_t::ReadRecord(reader.in(), time, read);
    ASSERT_FALSE(reader.in().Failed()) << c.version;
    EXPECT_EQ(time, kStart);
    EXPECT_EQ(read.mCadence.IsValid(), c.cadence) << c.version;
    EXPECT_EQ(read.mSpeed.has_value(), c.speed) << c.version;
    EXPECT_EQ(read.mPower.has_value(), c.power) << c.version;
    EXPECT_EQ(read.mPosition.value(), point.mPosition.value());
  }
}

TEST(FdbTrackPoint, ASourceSensorTheModelHasNoNameForIsABadStream) {
  fdb::FitnessTrackPoint_t point;
  point.mSourceSensor = fdb::SourceSensorType_t(1);
  Bytes bytes = Written([&](doc::Output_t& out) { point.WriteRecord(out, kStart); });
  // time, absent position, absent heart rate, cadence, state, distance, altitude, speed, then the sensor.
  bytes[4 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1] = 7;
  Reader reader(bytes);
  glo::Time_t time(int64_t(0));
  fdb::FitnessTrackPoint_t read;
  fdb::FitnessTrackPoint_t::ReadRecord(reader.in(), time, read);
  EXPECT_TRUE(reader.in().Stream().bad());
}

// ---- Tracks.

TEST(FdbTrackPoint, DecimalsInTheTextAreThoseOfToChars) {
  // Ties of the seventh place (multiples of 2^-8 and smaller powers of two), both signs of zero,
  // values just below and at the edge of the whole-number path, tiny and huge values, and a
  // spread of random ones.
  std::vector<double> values{0.0,
                             -0.0,
                             0.00390625,
                             -0.00390625,
                             0.01171875,
                             1.00390625,
                             2.0 / 256,
                             0.5e-7,
                             1.5e-7,
                             5e-8,
                             4.9999999e-8,
                             1e-300,
                             -1e-300,
                             999999999.99999994,
                             1e9,
                             -1e9,
                             1e15,
                             1e300,
                             -1e300,
                             123.4567891,
                             41.9095159,
                             -8.3819032,
                             4.9406564584124654e-324};
  for (int k = 1; k < 2048; ++k) values.push_back(std::ldexp(double(k), -12));
  uint64_t state = 88172645463325252ull;
  for (int i = 0; i < 200000; ++i) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    const double unit = double(state >> 11) / double(1ull << 53);
    const int scale = int(state % 21) - 10;  // 10^-10 to 10^10
    values.push_back((state & 1 ? -1 : 1) * unit * std::pow(10.0, scale));
  }
  for (const double value : values) {
    fdb::FitnessTrackPoint_t point;
    point.mAltitude = value;
    std::string text;
    point.AppendTcxText(text, glo::Time_t(int64_t(1236236889)), 0);
    char expected[400];
    const auto end = std::to_chars(expected, expected + sizeof expected, value, std::chars_format::fixed, 7).ptr;
    const std::string wanted = "<AltitudeMeters>" + std::string(expected, end) + "</AltitudeMeters>";
    ASSERT_NE(text.find(wanted), std::string::npos) << value << "\n" << text;
  }
}

TEST(FdbTrack, DeviceMarkersBecomeSegmentBoundariesAndBack) {
  struct Case {
    const char* name;
    std::vector<ftx::Trackpoint_t> records;
    std::vector<std::vector<int>> segments;
  };
  const Case cases[] = {
      {"a pair of markers at the data's times",
       {device(0, 0), device(1, 1), marker(1), marker(5), device(5, 5), device(6, 6)},
       {{0, 1}, {5, 6}}},
      {"a pair of markers of their own", {device(0, 0), marker(2), marker(4), device(6, 6)}, {{0, 2}, {4, 6}}},
      {"a single marker between data", {device(0, 0), marker(1), device(2, 2)}, {{0, 2}}},
      {"a first and a last marker", {marker(0), device(1, 1), device(2, 2), marker(3)}, {{0, 1, 2, 3}}},
      {"two records of one time", {device(0, 0), device(0, 9), device(1, 1)}, {{0, 0, 1}}},
  };
  for (const Case& c : cases) {
    fdb::FitnessTrack_t track;
    track.AddTrackpoints(c.records, {});
    EXPECT_EQ(shape(track), c.segments) << c.name;
  }
  for (const size_t i : {0, 1}) {
    fdb::FitnessTrack_t track;
    track.AddTrackpoints(cases[i].records, {});
    const ftx::Trackpoints_t back = track.Trackpoints();
    ASSERT_EQ(back.size(), cases[i].records.size()) << cases[i].name;
    for (size_t k = 0; k < back.size(); ++k) {
      EXPECT_EQ(back[k].mTime, cases[i].records[k].mTime) << cases[i].name << " " << k;
      EXPECT_EQ(back[k].IsEmpty(), cases[i].records[k].IsEmpty()) << cases[i].name << " " << k;
    }
  }
}

TEST(FdbTrack, AddSegmentDropsWhatLiesBeforeTheLastPoint) {
  fdb::FitnessTrack_t t = track({{{0, 0}, {10, 10}}});
  t.AddSegment(track({{{2, 2}, {8, 8}}}).Segments().front());
  EXPECT_EQ(shape(t), (std::vector<std::vector<int>>{{0, 10}}));
  t.AddSegment(track({{{10, 10}, {12, 12}}}).Segments().front());  // same time and distance: starts at 12
  EXPECT_EQ(shape(t), (std::vector<std::vector<int>>{{0, 10}, {12}}));
  t.AddSegment(track({{{12, 99}, {14, 100}}}).Segments().front());  // same time, other distance
  EXPECT_EQ(shape(t), (std::vector<std::vector<int>>{{0, 10}, {12}, {12, 14}}));
}

TEST(FdbTrack, MakeTrackCutsATimeWindowKeepingTheSegments) {
  const fdb::FitnessTrack_t t = track({{{0, 0}, {10, 1}, {20, 2}}, {{40, 3}, {50, 4}}});
  EXPECT_EQ(shape(t.MakeTrack(at(5), at(20))), (std::vector<std::vector<int>>{{10, 20}}));
  EXPECT_EQ(shape(t.MakeTrack(at(10), {})), (std::vector<std::vector<int>>{{10, 20}, {40, 50}}));
  EXPECT_TRUE(t.MakeTrack(at(51), {}).empty());
  EXPECT_TRUE(t.FindPoint(at(15)) == t.end());
  EXPECT_EQ(t.FindPoint(at(40))->first, at(40));
  xml::Vector_t<tc2::Track_t> tracks;
  tracks.push_back(tc2::Track_t(xml::Vector_t<tc2::Trackpoint_t>()));
  track({{{0, 0}}, {{5, 1}}, {{9, 2}}}).XmlTrack(tracks);
  EXPECT_EQ(tracks.size(), 3u);
}

// Each point's time and distance, segment by segment (no distance: -1).
std::vector<std::vector<std::pair<int, float>>> timesAndDistances(const fdb::FitnessTrackSegments_t& track) {
  std::vector<std::vector<std::pair<int, float>>> out;
  for (const auto& segment : track.Segments()) {
    out.emplace_back();
    for (const auto& [time, point] : segment)
      out.back().emplace_back(int(time.Seconds() - kStart.Seconds()), point.mDistance.value_or(-1.0f));
  }
  return out;
}

// A run whose laps take over the run's points (the run keeping no track) has the laps, and the
// lap tracks, of the run whose track is kept and copied from.
TEST(FdbTrack, LapsTakingTheRunsPointsOverGetTheTracksTheyWouldCopy) {
  struct Case {
    const char* name;
    std::vector<ftx::Trackpoint_t> records;
    std::vector<int> starts;  // the laps' starts, in index order
  };
  // Two segments meeting at second 20 (a point of its own distance on each side) and a third.
  const std::vector<ftx::Trackpoint_t> broken = {device(0, 0), device(10, 1), device(20, 2), marker(20),
                                                 marker(20),   device(20, 7), device(40, 3), device(50, 4),
                                                 marker(50),   marker(60),    device(60, 5), device(70, 6)};
  const Case cases[] = {
      {"ascending, one where two segments meet", broken, {0, 20, 45}},
      {"ascending, between the points", broken, {5, 15, 41, 65}},
      {"one start twice", broken, {0, 10, 10, 40}},
      {"out of order", broken, {20, 0, 60, 10}},
      {"before and after the track", broken, {-10, 80}},
      {"a single lap", broken, {10}},
      {"every point a lap", {device(0, 0), device(1, 1), device(2, 2)}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<ftx::Lap_t> laps;
    for (const int start : c.starts) laps.push_back(deviceLap(start, 10, 5));
    const ftx::Run_t run(ftx::eBiking, 0, 0, 0, 0, int(laps.size()) - 1, {}, {});
    fdb::FitnessData_t kept, lapsOnly;
    fdb::AddSingleSportRun(kept, run, laps, &c.records, fdb::Creator_t());
    fdb::AddSingleSportRun(lapsOnly, run, laps, &c.records, fdb::Creator_t(), fdb::RunTrack_t::eLapsOnly);
    ASSERT_EQ(lapsOnly.mRuns.at(ftx::eBiking).size(), 1u) << c.name;
    EXPECT_TRUE(kept.mRuns.at(ftx::eBiking).begin()->Track().has_value()) << c.name;
    EXPECT_FALSE(lapsOnly.mRuns.at(ftx::eBiking).begin()->Track().has_value()) << c.name;
    ASSERT_EQ(lapsOnly.mLaps.size(), 1u) << c.name;
    const std::set<fdb::Lap_t>& expected = kept.mLaps.begin()->second;
    const std::set<fdb::Lap_t>& got = lapsOnly.mLaps.begin()->second;
    ASSERT_EQ(got.size(), expected.size()) << c.name;
    for (auto a = got.begin(), b = expected.begin(); a != got.end(); ++a, ++b) {
      EXPECT_EQ(a->Number(), b->Number()) << c.name;
      ASSERT_EQ(a->Track().has_value(), b->Track().has_value()) << c.name << " lap " << b->Number();
      if (b->Track()) {
        EXPECT_EQ(timesAndDistances(*a->Track()), timesAndDistances(*b->Track())) << c.name << " lap " << b->Number();
      }
    }
  }
}

// A track whose segments are not in time order (as a binary document may hold them) is copied
// from, never taken from.
TEST(FdbTrack, TakingFromSegmentsOutOfTimeOrderCopies) {
  const auto record = [](int seconds, float distance) {
    fdb::FitnessTrackPoint_t point;
    point.mDistance = distance;
    return Written([&](doc::Output_t& out) { point.WriteRecord(out, at(seconds)); });
  };
  fdb::FitnessTrack_t read;
  Reader reader(cat({count(2), count(2), record(20, 2), record(30, 3), count(2), record(0, 0), record(10, 1)}));
  read.Read(reader.in());
  ASSERT_EQ(shape(read), (std::vector<std::vector<int>>{{20, 30}, {0, 10}}));
  const fdb::FitnessTrack_t copy = read;
  const fdb::FitnessTrack_t first = read.TakeTrack(at(20), at(25), {});
  EXPECT_EQ(timesAndDistances(first), timesAndDistances(copy.MakeTrack(at(20), at(25))));
  EXPECT_EQ(timesAndDistances(read), timesAndDistances(copy));
}

TEST(FdbTrack, TheBinaryFormKeepsTwoPointsOfOneTimeInOrderAndRefusesASensorOfThree) {
  const Bytes point0 = Written([](doc::Output_t& out) { fdb::FitnessTrackPoint_t().WriteRecord(out, kStart); });
  fdb::FitnessTrackPoint_t other;
  other.mHeartRate = 99;
  const Bytes point0b = Written([&](doc::Output_t& out) { other.WriteRecord(out, kStart); });
  fdb::FitnessTrack_t read;
  Reader twice(cat({count(1), count(2), point0, point0b}));
  read.Read(twice.in());
  ASSERT_EQ(read.NumPoints(), 2u);
  EXPECT_FALSE(read.begin()->second.mHeartRate.has_value());
  auto next = read.begin();
  ++next;
  EXPECT_EQ(next->second.mHeartRate.value_or(0), 99);
  // A look-up by the time finds the first.
  EXPECT_FALSE(read.FindPoint(kStart)->second.mHeartRate.has_value());
  Bytes bad = point0;
  bad[4 + 1 + 1 + 1] = 3;  // time, no position, no heart rate, no cadence, then the state
  fdb::FitnessTrack_t kept = read;
  Reader badReader(cat({count(1), count(1), bad}));
  EXPECT_THROW(kept.Read(badReader.in()), fdb::BadStream_t);
  EXPECT_EQ(kept.NumPoints(), 2u);
  // A segment without points is dropped.
  Reader empty(cat({count(2), count(0), count(1), point0}));
  read.Read(empty.in());
  EXPECT_EQ(read.Segments().size(), 1u);
}

TEST(FdbTrack, AnAbsentTrackMemberHasAPlaceholderOnlyInFormat101) {
  const std::optional<fdb::FitnessTrack_t> none;
  EXPECT_EQ(Written([&](doc::Output_t& out) { doc::WriteOptional(out, none); }, kOldFormat), cat({u8(0), count(0)}));
  EXPECT_EQ(Written([&](doc::Output_t& out) { doc::WriteOptional(out, none); }, kCurrentFormat), u8(0));
}

// ---- Measures.

TEST(FdbTrackMeasures, MovingTimePausesAndDistances) {
  const fdb::FitnessTrack_t t = track({{{0, 0}, {60, 100}}, {{90, 300}, {150, 400}}});
  t.ComputeDistanceAndTimeSpan();
  EXPECT_DOUBLE_EQ(t.TimeSpan()->Seconds(), 120.0);
  EXPECT_DOUBLE_EQ(*t.DistanceCache(), 200.0);  // nothing across the pause
  EXPECT_DOUBLE_EQ(t.TotalPauseTime().Seconds(), 30.0);
  EXPECT_DOUBLE_EQ(t.TotalPauseTime(at(0), 61).Seconds(), 30.0);
  EXPECT_DOUBLE_EQ(t.TotalPauseTime(at(0), 60).Seconds(), 0.0);
  const fdb::FitnessTrack_t none;
  none.ComputeDistanceAndTimeSpan();
  EXPECT_DOUBLE_EQ(none.TimeSpan()->Seconds(), 0.0);
  EXPECT_TRUE(none.BoundingBox().IsEmpty());
  EXPECT_FALSE(none.PositionFromTimeSpan(10).has_value());
}

TEST(FdbTrackMeasures, APositionPartOfTheWayAlongTheLine) {
  fdb::FitnessTrack_t t;
  fdb::FitnessTrackSegments_t::Segment_t segment;
  fdb::FitnessTrackPoint_t a, blank, b;
  a.mPosition = geo::Position_t(0, 0);
  b.mPosition = geo::Position_t(0, 1000000);
  segment.emplace(at(0), a);
  segment.emplace(at(5), blank);
  segment.emplace(at(10), b);
  t.AddSegment(segment);
  EXPECT_NEAR(t.PositionFromTimeSpan(7)->Lon(), 700000, 2);
  EXPECT_EQ(t.PositionFromTimeSpan(4)->Lon(), 0);  // stops at the 5 s point before the second position
  EXPECT_EQ(t.PositionFromTimeSpan(100)->Lon(), 1000000);
}

TEST(FdbTrackMeasures, ABoxAcrossTheAntimeridianSpansTheShortWay) {
  fdb::FitnessTrack_t t;
  fdb::FitnessTrackSegments_t::Segment_t segment;
  fdb::FitnessTrackPoint_t east, west;
  east.mPosition = geo::Position_t(100, 2147000000);   // just east of 179.9 degrees
  west.mPosition = geo::Position_t(200, -2147000000);  // just west of -179.9 degrees
  segment.emplace(at(0), east);
  segment.emplace(at(1), west);
  t.AddSegment(segment);
  const geo::Box_t& box = t.BoundingBox();
  EXPECT_EQ(box.North(), 200);
  EXPECT_EQ(box.South(), 100);
  EXPECT_EQ(box.West(), 2147000000);
  EXPECT_EQ(box.East(), -2147000000);
  EXPECT_LT(box.Width(), 1000000u);
  EXPECT_EQ(&t.BoundingBox(), &box);
}

// ---- Laps.

TEST(FdbLap, ADefaultLapsCadencesAreAbsentAndReadBackAs255) {
  const fdb::Lap_t lap;
  fdb::Lap_t read;
  read.AvgRunCadence(ftx::Cadence_t(70));
  RoundTripNode(lap, read);
  EXPECT_FALSE(read.Cadence().IsValid());
  EXPECT_FALSE(read.MaxCadence().IsValid());
  EXPECT_FALSE(read.AvgRunCadence().IsValid());
}

TEST(FdbLap, IntensityAndTriggerMethodAreCheckedByDataVersion) {
  fdb::Lap_t lap(deviceLap(0, 60, 100), 1, {});
  Bytes bytes = Written([&](doc::Output_t& out) { lap.Write(out); });
  bytes.erase(bytes.begin());  // the dispatcher reads the tag
  // number, notes, start, span, begin, end, distance, calories, heart rate (present), intensity.
  const size_t intensity = 4 + 1 + 4 + 8 + 1 + 1 + 4 + 2 + 2;
  const size_t trigger = intensity + 1 + 5 + 2 + 2;
  Bytes resting = bytes;
  resting[intensity] = 2;
  fdb::Lap_t read;
  Reader refused(resting);
  EXPECT_THROW(read.Read(refused.in()), fdb::BadStream_t);
  Bytes six = bytes;
  six[trigger] = 6;
  Reader current(six, 114), older(six, 113);
  read.Read(current.in());
  EXPECT_EQ(read.TriggerMethod(), 6u);
  EXPECT_EQ(read.FtxLap().mTriggerMethod, ftx::Lap_t::eManual);
  fdb::Lap_t untouched;
  EXPECT_THROW(untouched.Read(older.in()), fdb::BadStream_t);
  EXPECT_EQ(untouched.Distance(), 0.0);
}

TEST(FdbLap, DataVersion102HoldsNeitherMaximumsNorCadenceNorTrack) {
  const Bytes bytes = cat(
      {i32(3), str("n"), i32(int32_t(kStart.Seconds())), f64(61.0), u8(0), u8(0), f32(250.0f), u16(20), u8(0), u8(1)});
  fdb::Lap_t read;
  Reader reader(bytes, 102);
  read.Read(reader.in());
  EXPECT_TRUE(reader.atEnd());
  EXPECT_EQ(read.Number(), 3);
  EXPECT_EQ(read.Intensity(), ftx::eResting);
  EXPECT_FALSE(read.MaxSpeed().has_value());
  EXPECT_FALSE(read.Cadence().IsValid());
  EXPECT_EQ(read.TriggerMethod(), ftx::Lap_t::eManual);
  EXPECT_FALSE(read.Track().has_value());
}

TEST(FdbLap, AnAltitudeWithoutItsPositionIsLostInTheBinaryForm) {
  ftx::Lap_t record = deviceLap(0, 60, 100);
  record.mBeginAltitude = 100.0;
  record.mEndPosition = geo::Position_t(5, 5);
  record.mEndAltitude = 20.0;
  const fdb::Lap_t lap(record, 1, {});
  fdb::Lap_t read;
  const Bytes bytes = Written([&](doc::Output_t& out) { lap.Write(out); });
  Reader reader(Bytes(bytes.begin() + 1, bytes.end()));
  read.Read(reader.in());
  EXPECT_FALSE(read.BeginAltitude().has_value());
  EXPECT_EQ(read.EndAltitude().value(), 20.0);
}

TEST(FdbLap, ALapWithoutDistanceOrTimeTakesThemFromItsTrack) {
  const fdb::FitnessTrack_t t = track({{{0, 0}, {30, 80}}});
  const fdb::Lap_t filled(deviceLap(0, 0, 0), 1, t);
  EXPECT_DOUBLE_EQ(filled.Distance(), 80.0);
  EXPECT_DOUBLE_EQ(filled.TimeSpan().Seconds(), 30.0);
  const fdb::Lap_t kept(deviceLap(0, 12, 0), 1, t);
  EXPECT_DOUBLE_EQ(kept.Distance(), 0.0);
  EXPECT_TRUE(kept.TotalAscent().has_value());
  EXPECT_FALSE(fdb::Lap_t(deviceLap(0, 12, 0), 1, {}).TotalAscent().has_value());
}

TEST(FdbLap, EndTimeRoundsUpAndCountsThePauses) {
  EXPECT_EQ(fdb::Lap_t(deviceLap(0, 59.2, 1), 1, {}).EndTime().value(), at(60));
  const fdb::Lap_t paused(deviceLap(0, 59.2, 1), 1, track({{{0, 0}, {10, 1}}, {{40, 2}}}));
  EXPECT_EQ(paused.EndTime().value(), at(90));
}

TEST(FdbLap, TheRunCadenceStandsInForAMissingBikeCadence) {
  fdb::Lap_t lap(deviceLap(0, 60, 100), 1, {});
  lap.AvgBikeCadence(ftx::Cadence_t());
  lap.AvgRunCadence(ftx::Cadence_t(88));
  EXPECT_EQ(lap.Cadence().Byte(), 88);
}

TEST(FdbLapTcx, ExtensionsHoldFatCaloriesFirstThenTheLapExtension) {
  ftx::Lap_t record = deviceLap(0, 60, 100);
  record.mAverageHeartRate = 0;
  record.mTriggerMethod = ftx::Lap_t::TriggerMethod_t(7);
  fdb::Lap_t lap(record, 1, {});
  std::string text = xmlOf(lap.XmlLap(), L"Lap");
  EXPECT_FALSE(has(text, "AverageHeartRateBpm")) << text;
  EXPECT_TRUE(has(text, "TriggerMethod text=\"Manual\"")) << text;
  EXPECT_TRUE(has(text, "FatCalories")) << text;
  EXPECT_FALSE(has(text, "}LX")) << text;
  const auto read = parse<tc2::ActivityLap_t>(
      "<TotalTimeSeconds>0</TotalTimeSeconds><DistanceMeters>0</DistanceMeters><Calories>5</Calories>"
      "<Intensity>Active</Intensity><TriggerMethod>Manual</TriggerMethod>"
      "<Track><Trackpoint><Time>2009-03-05T07:08:09Z</Time><DistanceMeters>0</DistanceMeters></Trackpoint>"
      "<Trackpoint><Time>2009-03-05T07:08:39Z</Time><DistanceMeters>80</DistanceMeters></Trackpoint></Track>"
      "<Notes>ab\nc</Notes><Extensions>"
      "<LX "
      "xmlns=\"http://www.dodoze.com/xmlschemas/ActivityExtension/v2\"><Steps>40</Steps><AvgWatts>150</AvgWatts></LX>"
      "<ActivityLapExtension xmlns=\"http://www.dodoze.com/xmlschemas/ActivityExtension/v1\">"
      "<AvgSpeed>3.5</AvgSpeed></ActivityLapExtension>"
      "<FatCalories xmlns=\"http://www.dodoze.com/xmlschemas/FatCalories/v1\"><Value>12</Value></FatCalories>"
      "</Extensions>",
      "Lap", "StartTime=\"2009-03-05T07:08:09Z\"");
  const fdb::Lap_t fromTcx(read, 4);
  EXPECT_EQ(fromTcx.Number(), 4);
  EXPECT_EQ(fromTcx.Notes(), L"ab\r\nc");
  EXPECT_DOUBLE_EQ(fromTcx.Distance(), 80.0);
  EXPECT_DOUBLE_EQ(fromTcx.TimeSpan().Seconds(), 30.0);
  EXPECT_FLOAT_EQ(fromTcx.AvgSpeed().value(), 3.5f);
  EXPECT_EQ(fromTcx.TotalSteps().value(), 40);
  EXPECT_EQ(fromTcx.AvgPower().value(), 150);
  EXPECT_EQ(fromTcx.TotalFatCalories().value(), 12);
  text = xmlOf(fromTcx.XmlLap(), L"Lap");
  const size_t fat = text.find("FatCalories"), lx = text.find("}LX");
  ASSERT_NE(fat, std::string::npos) << text;
  ASSERT_NE(lx, std::string::npos) << text;
  EXPECT_LT(fat, lx);
}

TEST(FdbLapTcx, ALapWithoutAnyExtensionValueWritesNoExtensions) {
  ftx::Lap_t record = deviceLap(0, 60, 100);
  record.mFatCalories.reset();
  EXPECT_FALSE(has(xmlOf(fdb::Lap_t(record, 1, {}).XmlLap(), L"Lap"), "Extensions"));
}

// ---- Runs.

ftx::Run_t deviceRun(ftx::Run_t::Program_t program, glo::Optional_t<ftx::Workout_t> workout = {}) {
  return ftx::Run_t(ftx::eBiking, program, 0, 0, 0, 0, workout, ftx::Run_t::QuickWorkout_t{600, 2000.0f});
}

TEST(FdbRun, TheDeviceProgramBitsGiveTheFlagsAndTheWorkoutType) {
  ftx::Workout_t::Data_t data;
  data.mName = L"Hills";
  const fdb::Run_t run(kStart, {}, deviceRun(0x19, ftx::Workout_t(data)), fdb::UnknownCreator());
  EXPECT_TRUE(run.VirtualPartner());
  EXPECT_TRUE(run.IntervalWorkout());
  ASSERT_TRUE(run.Workout().has_value());
  EXPECT_EQ(run.Workout()->Type(), fdb::eCourseProgram);
  EXPECT_EQ(run.Workout()->Workout().Name(), L"Hills");
  EXPECT_EQ(run.QuickWorkout()->mTime, 600u);
}

TEST(FdbRun, RunsReadTheLayoutOfTheirDataVersion) {
  // 105: the old-layout workout; a named one becomes a workout type.
  const Bytes workout = cat({str("Tempo"), str(""), count(0), count(0)});
  const Bytes head = cat({i32(int32_t(kStart.Seconds())), str("notes")});
  fdb::Run_t run;
  Reader v105(cat({head, u8(1), u32(60), f32(100.0f), u8(1), workout}), 105);
  run.Read(v105.in());
  EXPECT_TRUE(v105.atEnd());
  ASSERT_TRUE(run.Workout().has_value());
  EXPECT_EQ(run.Workout()->Type(), fdb::eWorkoutProgram);
  EXPECT_EQ(run.Workout()->Workout().Name(), L"Tempo");
  Reader unnamed(cat({head, u8(0), u8(1), str(""), str(""), count(0), count(0)}), 105);
  run.Read(unnamed.in());
  EXPECT_FALSE(run.Workout().has_value());
  // 103: the old optional track comes first and is dropped.
  Reader v103(cat({head, u8(1), count(0), u8(1), u32(60), f32(100.0f), u8(0)}), 103);
  run.Read(v103.in());
  EXPECT_TRUE(v103.atEnd());
  EXPECT_EQ(run.QuickWorkout()->mTime, 60u);
  EXPECT_FALSE(run.Track().has_value());
  // 107: no flags and no creator.
  Reader v107(cat({head, u8(0), u8(0)}), 107);
  run.VirtualPartner(true);
  run.Read(v107.in());
  EXPECT_TRUE(v107.atEnd());
  EXPECT_FALSE(run.VirtualPartner());
  EXPECT_EQ(run.Creator().Source(), nullptr);
}

TEST(FdbRun, RunsRoundTripAndOrderNewestFirst) {
  fdb::Run_t run(kStart, {}, deviceRun(0x01), fdb::Creator_t(fdb::DeviceSource_t(L"Forelan", 9, 1, {})));
  run.Notes(L"hilly");
  fdb::Run_t read;
  const Bytes bytes = Written([&](doc::Output_t& out) { run.Write(out); });
  EXPECT_EQ(bytes[0], fdb::eRunTag);
  Reader reader(Bytes(bytes.begin() + 1, bytes.end()));
  read.Read(reader.in());
  EXPECT_TRUE(read.identical(run));
  fdb::Run_t later(at(60), {}, deviceRun(0), fdb::UnknownCreator());
  EXPECT_TRUE(later < run);
  EXPECT_FALSE(run < later);
  fdb::Run_t sameStart = run;
  sameStart.Notes(L"other");
  EXPECT_TRUE(sameStart == run);
  EXPECT_FALSE(sameStart.identical(run));
}

TEST(FdbRun, QuickWorkoutDistancesWithinAHundredthOfAMetreAreIdentical) {
  fdb::Run_t a(kStart, {}, deviceRun(0), fdb::UnknownCreator()), b = a, c = a;
  b.QuickWorkout(ftx::Run_t::QuickWorkout_t{600, 2000.005f});
  c.QuickWorkout(ftx::Run_t::QuickWorkout_t{600, 2000.02f});
  EXPECT_TRUE(a.identical(b));
  EXPECT_FALSE(a.identical(c));
}

TEST(FdbRun, ARunAfter2038IsRefusedBeforeItsFirstByte) {
  const fdb::Run_t run(glo::Time_t(int64_t(2147483648)), {}, deviceRun(0), fdb::UnknownCreator());
  bin::stringstream stream;
  doc::Output_t out(stream, kCurrentFormat);
  EXPECT_THROW(run.Write(out), glo::OutOfRange_t);
  EXPECT_TRUE(stream.Buffer().empty());
}

// ---- Multisport.

TEST(FdbMultisport, ASportByteOfThreeIsABadStreamAndTwoIsOther) {
  fdb::MultisportRun_t leg(kStart, {}, deviceRun(0), fdb::UnknownCreator());
  Bytes bytes = Written([&](doc::Output_t& out) { leg.Write(out); });
  bytes.erase(bytes.begin());
  // start, notes, quick workout (present), workout (absent), then the sport.
  const size_t sport = 4 + 1 + 1 + 8 + 1;
  EXPECT_EQ(bytes[sport], ftx::eBiking);
  fdb::MultisportRun_t read;
  bytes[sport] = 2;
  Reader other(bytes);
  read.Read(other.in());
  EXPECT_EQ(read.Sport(), ftx::eOther);
  bytes[sport] = 3;
  Reader bad(bytes);
  EXPECT_THROW(read.Read(bad.in()), fdb::BadStream_t);
  EXPECT_EQ(read.Sport(), ftx::eOther);
}

TEST(FdbMultisport, ALegOfDataVersion107StillHasTheOldWorkoutLayout) {
  const Bytes head = cat({i32(int32_t(kStart.Seconds())), str("")});
  const Bytes course = cat({u8(1), u8(8), str("Tri"), str(""), count(0), count(0)});
  // A run of data version 107 reads a workout type: a course named Tri.
  fdb::Run_t run;
  Reader asRun(cat({head, u8(0), course}), 107);
  run.Read(asRun.in());
  EXPECT_TRUE(asRun.atEnd());
  EXPECT_EQ(run.Workout()->Type(), fdb::eCourseProgram);
  EXPECT_EQ(run.Workout()->Workout().Name(), L"Tri");
  // A leg of 107 reads the same bytes as an old-layout workout whose name begins with the byte.
  fdb::MultisportRun_t leg;
  Reader asLeg(cat({head, u8(0), course, u8(1)}), 107);
  leg.Read(asLeg.in());
  EXPECT_TRUE(asLeg.atEnd());
  EXPECT_EQ(leg.Workout()->Type(), fdb::eWorkoutProgram);
  EXPECT_EQ(leg.Workout()->Workout().Name(), L"\bTri");
  EXPECT_EQ(leg.Sport(), ftx::eBiking);
}

TEST(FdbMultisport, LegsSortOldestFirstAndSessionsNewestFirst) {
  const fdb::MultisportRun_t first(kStart, {}, deviceRun(0), fdb::UnknownCreator());
  const fdb::MultisportRun_t second(at(600), {}, deviceRun(0), fdb::UnknownCreator());
  EXPECT_TRUE(first < second);
  const fdb::MultisportSession_t older(kStart, {}), newer(at(600), {});
  EXPECT_TRUE(newer < older);
  fdb::MultisportRun_t sport = first;
  sport.Sport(ftx::eRunning);
  EXPECT_FALSE(sport.identical(first));
  EXPECT_THROW((void)sport.identical(fdb::Run_t()), std::bad_cast);
}

TEST(FdbMultisport, TransitionsOfDataVersion102HaveNoMaximums) {
  const Bytes bytes = cat(
      {i32(1), str(""), u8(0), i32(int32_t(kStart.Seconds())), f64(30), u8(0), u8(0), f32(10), u16(2), u8(0), u8(0)});
  fdb::MultisportTransition_t transition;
  Reader reader(bytes, 102);
  transition.Read(reader.in());
  EXPECT_TRUE(reader.atEnd());
  EXPECT_FALSE(transition.MaxSpeed().has_value());
  EXPECT_EQ(transition.Name(), L"IDS_FDB_192 1");
  fdb::MultisportTransition_t read;
  transition.TransitionNumber(2);
  RoundTripNode(transition, read);
  EXPECT_EQ(read.Name(), L"IDS_FDB_192 2");
}

TEST(FdbMultisport, SessionsRoundTrip) {
  fdb::MultisportSession_t session(kStart, track({{{0, 0}}}));
  session.Notes(L"tri");
  fdb::MultisportSession_t read;
  const Bytes bytes = Written([&](doc::Output_t& out) { session.Write(out); });
  EXPECT_EQ(bytes, cat({u8(4), i32(int32_t(kStart.Seconds())), str("tri")}));
  Reader reader(Bytes(bytes.begin() + 1, bytes.end()));
  read.Read(reader.in());
  EXPECT_EQ(read.StartTime().value(), kStart);
  EXPECT_EQ(read.Notes(), L"tri");
  EXPECT_FALSE(read.Track().has_value());
}

}  // namespace
