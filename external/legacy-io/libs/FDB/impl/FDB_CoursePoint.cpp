#include "FDB/FDB_CoursePoint.h"

#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Utilities.h"
#include "GLO/GLO_Assert.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Conversions.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Resource.h"

#include <vector>

namespace fdb {

CoursePoint_t::CoursePoint_t(std::wstring name, const glo::Time_t& time, const geo::Position_t& position,
                             const glo::Optional_t<double>& altitude, ftx::CoursePoint_t::PointType_t type,
                             std::wstring notes)
    : mName(std::move(name)),
      mTime(time),
      mPosition(position),
      mAltitude(altitude),
      mType(type),
      mNotes(std::move(notes)) {}

CoursePoint_t::CoursePoint_t(const tc2::CoursePoint_t& element)
    : mName(element.Name.Value()), mTime(element.Time.Value()) {
  mPosition.LatDegrees(element.Position.LatitudeDegrees.Value());
  mPosition.LonDegrees(element.Position.LongitudeDegrees.Value());
  if (element.AltitudeMeters) mAltitude = element.AltitudeMeters->Value();
  mType = CoursePointTypeEnum(element.PointType);
  if (element.Notes) mNotes = ConvertXmlLineFeeds(*element.Notes);
}

void CoursePoint_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(eCoursePointTag);
  out.WString(mName);
  out.Time(mTime);
  out << geo::PositionWithAlt_t(mPosition, mAltitude);
  out.U8(uint8_t(mType));
  out.WString(mNotes);
}

void CoursePoint_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  CoursePoint_t read;
  in.Encoding(win::SystemEncoding());
  in.WString(read.mName);
  in.Time(read.mTime);
  geo::PositionWithAlt_t position;
  in >> position;
  uint8_t type = 0;
  in.U8(type);
  in.WString(read.mNotes);
  if (type > ftx::CoursePoint_t::eSprint) in.SetBad();
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  read.mPosition = position.Position();
  read.mAltitude = position.Altitude();
  read.mType = ftx::CoursePoint_t::PointType_t(type);
  *this = read;
}

bool CoursePoint_t::operator<(const HistoryNode_t& other) const {
  const auto* point = dynamic_cast<const CoursePoint_t*>(&other);
  return !point || mTime < point->mTime;
}

const OptionalTrack_t& CoursePoint_t::Track() const {
  glo::Assert(false, __FILE__, __LINE__);
  static const OptionalTrack_t none;
  return none;
}

void CoursePoint_t::Track(const OptionalTrack_t&) { glo::Assert(false, __FILE__, __LINE__); }

std::wstring CoursePoint_t::MenuText() const { return win::ResourceString(L"fdb", L"IDS_FDB_185", __FILE__, __LINE__); }

tc2::CoursePoint_t CoursePoint_t::XmlCoursePoint() const {
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::decimalConverter_t>> altitude;
  if (mAltitude) altitude = xml::SchemaBuiltIn_t<xml::decimalConverter_t>(*mAltitude);
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>> notes;
  if (!mNotes.empty()) notes = xml::SchemaBuiltIn_t<xml::stringConverter_t>(mNotes);
  return tc2::CoursePoint_t(tc2::CoursePointName_t(tc2::Token_t(mName)),
                            xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>(mTime), tcx::GetTc2Position(mPosition),
                            altitude, tc2::CoursePointType_t(tc2::Token_t(CoursePointTypeToken(mType))), notes,
                            xml::Optional_t<tc2::Extensions_t>());
}

std::wstring GetSymbolName(ftx::CoursePoint_t::PointType_t type) {
  static const std::vector<std::wstring> cImageItems = [] {
    // Type 1's key has no leading "I", as the program has always spelt it.
    const wchar_t* const keys[] = {
        L"IDS_FDB_GENERIC",    L"DS_FDB_SUMMIT",     L"IDS_FDB_VALLEY",     L"IDS_FDB_WATER",
        L"IDS_FDB_FOOD",       L"IDS_FDB_DANGER",    L"IDS_FDB_LEFT",       L"IDS_FDB_RIGHT",
        L"IDS_FDB_STRAIGHT",   L"IDS_FDB_FIRSTAID",  L"IDS_FDB_FOURTH_CAT", L"IDS_FDB_THIRD_CAT",
        L"IDS_FDB_SECOND_CAT", L"IDS_FDB_FIRST_CAT", L"IDS_FDB_HORS_CAT",   L"IDS_FDB_SPRINT"};
    std::vector<std::wstring> names;
    for (const wchar_t* key : keys) names.push_back(win::ResourceString(L"fdb", key, __FILE__, __LINE__));
    return names;
  }();
  return cImageItems[size_t(type) < cImageItems.size() ? size_t(type) : 0];
}

}  // namespace fdb
