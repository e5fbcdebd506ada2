#include "FDB/FDB_CourseLap.h"

#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Exceptions.h"
#include "TCX/CX1/CX1_CourseLapExtension_t.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "TCX/TCX_Conversions.h"
#include "WIN/WIN_Resource.h"
#include "XML/XML_Wildcard.h"

namespace fdb {

namespace {

using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;

xml::Optional_t<tc2::HeartRateInBeatsPerMinute_t> heartRate(const glo::Optional_t<uint8_t>& value) {
  if (!value || *value == 0) return {};
  return tc2::HeartRateInBeatsPerMinute_t(tc2::positiveByte(UByte(*value)));
}

glo::Optional_t<geo::Position_t> position(const xml::Optional_t<tc2::Position_t>& element) {
  if (!element) return {};
  geo::Position_t out;
  out.LatDegrees(element->LatitudeDegrees.Value());
  out.LonDegrees(element->LongitudeDegrees.Value());
  return out;
}

}  // namespace

CourseLap_t::CourseLap_t(int number, const ftx::CourseLap_t& record, const glo::Optional_t<uint16_t>& averagePower)
    : mNumber(number), mData(record), mAveragePower(averagePower) {
  SetName();
}

CourseLap_t::CourseLap_t(int number, const tc2::CourseLap_t& element)
    : mNumber(number), mData(GetLapData(element)), mAveragePower(GetAvgPower(element.Extensions)) {
  SetName();
}

void CourseLap_t::SetName() {
  mName = win::ResourceString(L"fdb", L"IDS_FDB_175", __FILE__, __LINE__) + L" - " + std::to_wstring(mNumber);
}

ftx::CourseLap_t CourseLap_t::GetLapData(const tc2::CourseLap_t& element) {
  ftx::CourseLap_t data;
  data.mTotalTime = element.TotalTimeSeconds.Value();
  data.mDistance = float(element.DistanceMeters.Value());
  data.mBeginPosition = position(element.BeginPosition);
  data.mEndPosition = position(element.EndPosition);
  if (element.BeginAltitudeMeters) data.mBeginAltitude = element.BeginAltitudeMeters->Value();
  if (element.EndAltitudeMeters) data.mEndAltitude = element.EndAltitudeMeters->Value();
  if (element.AverageHeartRateBpm) data.mAverageHeartRate = element.AverageHeartRateBpm->Value.Value();
  if (element.MaximumHeartRateBpm) data.mMaximumHeartRate = element.MaximumHeartRateBpm->Value.Value();
  data.mIntensity = IntensityEnum(element.Intensity);
  data.mCadence = element.Cadence ? ftx::Cadence_t(element.Cadence->Value()) : ftx::Cadence_t();
  return data;
}

glo::Optional_t<uint16_t> CourseLap_t::GetAvgPower(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  const auto extension = xml::GetExtension<cx1::CourseLapExtension_t>(extensions);
  if (!extension || !extension->AvgWatts) return {};
  return extension->AvgWatts->Value();
}

tc2::CourseLap_t CourseLap_t::XmlCourseLap() const {
  xml::Optional_t<tc2::Position_t> begin, end;
  if (mData.mBeginPosition) begin = tcx::GetTc2Position(*mData.mBeginPosition);
  if (mData.mEndPosition) end = tcx::GetTc2Position(*mData.mEndPosition);
  xml::Optional_t<Decimal> beginAltitude, endAltitude;
  if (mData.mBeginAltitude) beginAltitude = Decimal(*mData.mBeginAltitude);
  if (mData.mEndAltitude) endAltitude = Decimal(*mData.mEndAltitude);
  xml::Optional_t<tc2::CadenceValue_t> cadence;
  if (mData.mCadence.IsValid()) cadence = tc2::CadenceValue_t(UByte(mData.mCadence.Byte()));
  xml::Optional_t<tc2::Extensions_t> extensions;
  if (mAveragePower) {
    auto extension = std::make_shared<cx1::CourseLapExtension_t>(
        xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>(*mAveragePower), xml::Optional_t<cx1::Extensions_t>(),
        xml::OptXercesString_t(xml::WideToXerces(tcx::gcCx1SchemaLocation)), xml::OptXercesString_t());
    extensions = tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(extension)}));
  }
  return tc2::CourseLap_t(Decimal(mData.mTotalTime.Seconds()), Decimal(double(mData.mDistance)), begin, beginAltitude,
                          end, endAltitude, heartRate(mData.mAverageHeartRate), heartRate(mData.mMaximumHeartRate),
                          tc2::Intensity_t(tc2::Token_t(IntensityToken(mData.mIntensity))), cadence, extensions);
}

void CourseLap_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(8);
  out.I32(mNumber);
  out.TimeSpan(mData.mTotalTime);
  out.F32(mData.mDistance);
  const auto pair = [](const glo::Optional_t<geo::Position_t>& position, const glo::Optional_t<double>& altitude) {
    return position ? std::optional<geo::PositionWithAlt_t>(geo::PositionWithAlt_t(*position, altitude)) : std::nullopt;
  };
  doc::WriteOptional(out, pair(mData.mBeginPosition, mData.mBeginAltitude));
  doc::WriteOptional(out, pair(mData.mEndPosition, mData.mEndAltitude));
  doc::WriteOptional(out, mData.mAverageHeartRate);
  doc::WriteOptional(out, mData.mMaximumHeartRate);
  out.U8(uint8_t(mData.mIntensity));
  mData.mCadence.Write(out.Stream(), out.FormatVersion());
  doc::WriteOptional(out, mAveragePower);
}

void CourseLap_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  CourseLap_t read;
  uint8_t tag = 0;
  in.U8(tag);
  if (tag != 8) in.SetBad();
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  in.I32(read.mNumber);
  in.TimeSpan(read.mData.mTotalTime);
  in.F32(read.mData.mDistance);
  std::optional<geo::PositionWithAlt_t> begin, end;
  doc::ReadOptional(in, begin);
  doc::ReadOptional(in, end);
  if (begin) {
    read.mData.mBeginPosition = begin->Position();
    read.mData.mBeginAltitude = begin->Altitude();
  }
  if (end) {
    read.mData.mEndPosition = end->Position();
    read.mData.mEndAltitude = end->Altitude();
  }
  doc::ReadOptional(in, read.mData.mAverageHeartRate);
  doc::ReadOptional(in, read.mData.mMaximumHeartRate);
  uint8_t intensity = 0;
  in.U8(intensity);
  if (!in.Failed()) read.mData.mCadence.Read(in.Stream(), in.FormatVersion());
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (intensity > ftx::eResting) in.SetBad();
  read.mData.mIntensity = ftx::Intensity_t(intensity);
  if (!in.Failed() && in.DataVersion() >= 112) doc::ReadOptional(in, read.mAveragePower);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
  SetName();
}

}  // namespace fdb
