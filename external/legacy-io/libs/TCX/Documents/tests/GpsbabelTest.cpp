// In step with GPSBabel (when it is installed): history written from device records reads in
// GPSBabel with every trackpoint's time, position, altitude and heart rate as printed, and the
// activities and courses GPSBabel writes (from a GPX fixture and from a FIT activity made by the
// fit/ encoder) pass the schema-validating readers with the points GPSBabel and the fit/ decoder
// give. Only the root element's name and the schema host are mapped between the two, learnt
// from what GPSBabel writes in the same run.

#include "FDB/FDB_HistoryDocument.h"
#include "FdbTestSupport.h"
#include "LegacyTestEnv.h"
#include "TCX/Documents/TCX_CourseDocument.h"
#include "TCX/Documents/TCX_HistoryDocument.h"
#include "TCX/TC2/TC2_All.h"
#include "THR/THR_Object.h"
#include "fit/Decode.h"
#include "fit/Encode.h"
#include "fit/FileIdMesg.h"
#include "fit/Profile.h"
#include "fit/RecordMesg.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace {

constexpr int64_t kFitEpoch = 631065600;  // 1989-12-31 00:00:00 UTC

const std::string kGpsbabel = TCXDOC_GPSBABEL;

#define REQUIRE_GPSBABEL() \
  if (kGpsbabel.empty()) GTEST_SKIP() << "gpsbabel is not installed"

std::string quoted(const std::string& path) { return "'" + path + "'"; }

void gpsbabel(const std::string& arguments) {
  const std::string command = quoted(kGpsbabel) + " " + arguments + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The two names that differ: the root element's and the host of the schema namespaces.
struct Names {
  std::string root;
  std::string host;
};

Names ours() {
  const tc2::DovezideZeroreDozodazu_t root({}, {}, {}, {}, {}, {}, {}, {});
  return {legacytest::Narrow(xml::XercesToWide(root.LocalName())), legacytest::Narrow(xml::gcSchemaAddress)};
}

// The names of a TCX document GPSBabel wrote.
Names theirs(const std::string& document) {
  std::smatch match;
  EXPECT_TRUE(std::regex_search(document, match, std::regex("<([A-Za-z]+)[^>]*xmlns=\"(https?://[^/\"]+)/")))
      << document.substr(0, 300);
  return {match[1], match[2]};
}

std::string mapped(const std::string& document, const Names& from, const Names& to) {
  return replaced(replaced(document, from.root, to.root), from.host, to.host);
}

// The rows of a unicsv file by column name.
std::vector<std::map<std::string, std::string>> csvRows(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> columns;
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream cellsIn(line);
    for (std::string cell; std::getline(cellsIn, cell, ',');) cells.push_back(cell);
    if (columns.empty()) {
      columns = cells;
      continue;
    }
    std::map<std::string, std::string> row;
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) row[columns[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

// The value as the TCX text carries it (seven decimals), then with as many decimals as the
// printed text has.
std::string asPrinted(double value, const std::string& printed) {
  const size_t point = printed.find('.');
  const int decimals = point == std::string::npos ? 0 : int(printed.size() - point - 1);
  char text[64];
  std::snprintf(text, sizeof text, "%.7f", value);
  std::snprintf(text, sizeof text, "%.*f", decimals, std::strtod(text, nullptr));
  return text;
}

std::string utc(const glo::Time_t& time, const char* format) { return time.ToUtcStringWithFormat(format); }

struct Point {
  glo::Time_t time;
  geo::Position_t position;
  double altitude = 0;
  glo::Optional_t<uint8_t> heartRate;
};

std::vector<Point> pointsOf(const fdb::FitnessTrack_t& track) {
  std::vector<Point> out;
  for (const auto& [time, point] : track)
    out.push_back({time, point.mPosition.value_or(geo::Position_t()), point.mAltitude.value_or(0.0), point.mHeartRate});
  return out;
}

void expectRowsArePoints(const std::vector<std::map<std::string, std::string>>& rows, const std::vector<Point>& points,
                         bool heartRate) {
  ASSERT_EQ(rows.size(), points.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    auto row = rows[i];
    const Point& point = points[i];
    EXPECT_EQ(row["Date"], utc(point.time, "%Y/%m/%d")) << i;
    EXPECT_EQ(row["Time"], utc(point.time, "%H:%M:%S")) << i;
    EXPECT_EQ(row["Latitude"], asPrinted(point.position.LatDegrees(), row["Latitude"])) << i;
    EXPECT_EQ(row["Longitude"], asPrinted(point.position.LonDegrees(), row["Longitude"])) << i;
    EXPECT_EQ(row["Altitude"], asPrinted(point.altitude, row["Altitude"])) << i;
    if (heartRate) {
      EXPECT_EQ(row["Heartrate"], std::to_string(*point.heartRate)) << i;
    }
  }
}

class Gpsbabel : public ::testing::Test {
 protected:
  void SetUp() override { mFolder = legacytest::MakeFolder("gpsbabel-" + std::to_string(++sCount)); }
  std::string Path(const std::string& name) const { return mFolder + "/" + name; }
  // GPSBabel's TCX activity and course of the GPX fixture.
  std::string FromGpx(bool course) {
    const std::string out = Path(course ? "gpx-course.tcx" : "gpx-activity.tcx");
    gpsbabel("-i gpx -f " + quoted(TCXDOC_FIXTURES "lake.gpx") + " -o gtrnctr,course=" + (course ? "1" : "0") + " -F " +
             quoted(out));
    return out;
  }

  std::string mFolder;
  static inline int sCount = 0;
};

// ---- Our history in GPSBabel.

TEST_F(Gpsbabel, DeviceHistoryReadsInGpsbabelWithThePointsAsPrinted) {
  REQUIRE_GPSBABEL();
  const Names them = theirs(legacytest::ReadText(FromGpx(false)));
  ftx::FitnessData_t records;
  const glo::Time_t start(int64_t(1236236889));
  records.mLaps = {{0, ftx::Lap_t(start, 120.0, {}, {}, {}, {}, 500.0f, 30, uint8_t(140), ftx::eActive, 5.0f,
                                  uint8_t(160), ftx::Cadence_t(85), ftx::Lap_t::eManual, {})}};
  records.mRuns = {ftx::Run_t(ftx::eRunning, 0, 0, 7, 0, 0, {}, {})};
  for (int s = 0; s < 120; s += 3) {
    geo::Position_t position(int32_t(536870912 + 12345 * s), int32_t(83521099 - 6789 * s));
    records.mTracks[7].push_back(ftx::Trackpoint_t(position, 250.0 + 0.37 * s, uint8_t(120 + s % 40),
                                                   glo::Time_t(start.Seconds() + s), float(4.2 * s), ftx::Cadence_t(80),
                                                   ftx::Trackpoint_t::ePresent));
  }
  fdb::FitnessData_t history;
  fdb::MakeFdbFromFtxFitnessData(history, records, fdb::UnknownCreator());
  thr::CancelRequestedFunctor_t cancel;
  fdb::WriteFitnessActivityFiles(history, cancel, legacytest::Wide(mFolder + "/"), nullptr);
  const std::string written = Path("2009-03-05-070809.TCX");
  ASSERT_TRUE(std::filesystem::exists(written));
  const std::string forGpsbabel = Path("for-gpsbabel.tcx");
  legacytest::WriteText(forGpsbabel, mapped(legacytest::ReadText(written), ours(), them));
  gpsbabel("-t -i gtrnctr -f " + quoted(forGpsbabel) + " -o unicsv -F " + quoted(Path("ours.csv")));
  const auto rows = csvRows(Path("ours.csv"));
  expectRowsArePoints(rows, pointsOf(*history.mLaps.begin()->second.begin()->Track()), true);
}

// ---- GPSBabel's documents in our readers.

TEST_F(Gpsbabel, GpsbabelsActivityAndCourseOfAGpxFilePassOurValidatingReaders) {
  REQUIRE_GPSBABEL();
  const std::string activity = FromGpx(false);
  const std::string text = legacytest::ReadText(activity);
  const Names them = theirs(text);
  gpsbabel("-t -i gtrnctr -f " + quoted(activity) + " -o unicsv -F " + quoted(Path("activity.csv")));
  const tcx::HistoryDocument_t document(mapped(text, them, ours()));
  fdb::FitnessData_t history;
  document.Read(history);
  ASSERT_EQ(history.mLaps.size(), 1u);
  const fdb::Lap_t& lap = *history.mLaps.begin()->second.begin();
  ASSERT_TRUE(lap.Track());
  expectRowsArePoints(csvRows(Path("activity.csv")), pointsOf(*lap.Track()), false);

  const std::string course = FromGpx(true);
  gpsbabel("-t -i gtrnctr -f " + quoted(course) + " -o unicsv -F " + quoted(Path("course.csv")));
  const tcx::CourseDocument_t courses(mapped(legacytest::ReadText(course), them, ours()));
  fdb::CourseData_t read;
  courses.Read(read);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read.begin()->Course().Name(), L"Lake");
  ASSERT_TRUE(read.begin()->Course().Track());
  expectRowsArePoints(csvRows(Path("course.csv")), pointsOf(*read.begin()->Course().Track()), false);
}

// A FIT activity of the fit/ encoder: a file id and records with position, altitude and heart
// rate every five seconds.
std::string fitActivity(uint32_t start, int records) {
  fit::BufferEncode encode;
  encode.Open();
  fit::FileIdMesg fileId;
  fileId.SetType(4);  // activity
  fileId.SetManufacturer(1);
  fileId.SetTimeCreated(start);
  encode.Write(fileId);
  for (int i = 0; i < records; ++i) {
    fit::RecordMesg record;
    record.SetTimestamp(start + uint32_t(5 * i));
    record.SetPositionLat(536870912 + 2345 * i);
    record.SetPositionLong(83521099 + 1234 * i);
    record.SetAltitude(uint16_t((310.0 + 0.6 * i + 500.0) * 5.0));
    record.SetHeartRate(uint8_t(110 + i));
    encode.Write(record);
  }
  return encode.Close();
}

struct FitRecords : fit::MesgListener {
  void OnMesg(fit::Mesg& mesg) override {
    if (mesg.GetNum() != fit::RecordMesg().GetNum()) return;
    Point point;
    point.time = glo::Time_t(kFitEpoch + mesg.GetFieldUINT32Value(253));
    point.position = geo::Position_t(mesg.GetFieldSINT32Value(0), mesg.GetFieldSINT32Value(1));
    point.altitude = mesg.GetFieldUINT16Value(2) / 5.0 - 500.0;
    point.heartRate = mesg.GetFieldUINT8Value(3);
    points.push_back(point);
  }
  std::vector<Point> points;
};

TEST_F(Gpsbabel, GpsbabelsActivityOfAFitFileGivesTheFitDecodersPoints) {
  REQUIRE_GPSBABEL();
  const std::string bytes = fitActivity(600000000u, 24);
  const std::string fitPath = Path("activity.fit");
  legacytest::WriteText(fitPath, bytes);
  std::istringstream in(bytes);
  FitRecords decoded;
  fit::Decode decode;
  ASSERT_TRUE(decode.Read(in, decoded));
  ASSERT_EQ(decoded.points.size(), 24u);

  const std::string tcxPath = Path("fit-activity.tcx");
  gpsbabel("-i garmin_fit -f " + quoted(fitPath) + " -o gtrnctr,course=0 -F " + quoted(tcxPath));
  const std::string text = legacytest::ReadText(tcxPath);
  const tcx::HistoryDocument_t document(mapped(text, theirs(text), ours()));
  fdb::FitnessData_t history;
  document.Read(history);
  ASSERT_EQ(history.mLaps.size(), 1u);
  std::vector<Point> points;
  for (const fdb::Lap_t& lap : history.mLaps.begin()->second)
    for (const Point& point : pointsOf(*lap.Track())) points.push_back(point);
  ASSERT_EQ(points.size(), decoded.points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_EQ(points[i].time, decoded.points[i].time) << i;
    EXPECT_NEAR(points[i].position.LatDegrees(), decoded.points[i].position.LatDegrees(), 1e-7) << i;
    EXPECT_NEAR(points[i].position.LonDegrees(), decoded.points[i].position.LonDegrees(), 1e-7) << i;
    EXPECT_NEAR(points[i].altitude, decoded.points[i].altitude, 0.05) << i;
    EXPECT_EQ(points[i].heartRate.value_or(0), decoded.points[i].heartRate.value_or(0)) << i;
  }
}

}  // namespace
