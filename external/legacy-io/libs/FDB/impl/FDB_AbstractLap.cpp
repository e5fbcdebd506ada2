#include "FDB/FDB_AbstractLap.h"

#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Exception.h"

#include <cmath>
#include <cstdlib>

namespace fdb {

AbstractLap_t::AbstractLap_t() = default;

AbstractLap_t::AbstractLap_t(const ftx::Lap_t& record, int number, OptionalTrack_t track)
    : mTrack(std::move(track)), mNumber(number) {
  Init(record);
  FixDistanceAndTimeSpanIfNeeded();
}

glo::Optional_t<double> AbstractLap_t::TotalAscent() const {
  if (!mTrack) return {};
  return 0.0;
}

glo::Optional_t<double> AbstractLap_t::TotalDescent() const { return TotalAscent(); }

void AbstractLap_t::Name(std::wstring) { glo::Assert(false, __FILE__, __LINE__); }

bool AbstractLap_t::operator<(const HistoryNode_t& other) const { return mStartTime < startOf(other); }

bool AbstractLap_t::operator==(const HistoryNode_t& other) const {
  const glo::Time_t start = startOf(other);
  return !(mStartTime < start) && !(start < mStartTime);
}

void AbstractLap_t::Init(const ftx::Lap_t& record) {
  mStartTime = record.mStartTime;
  mTimeSpan = record.mTotalTime;
  mBeginPosition = record.mBeginPosition;
  mBeginAltitude = record.mBeginAltitude;
  mEndPosition = record.mEndPosition;
  mEndAltitude = record.mEndAltitude;
  mDistance = record.mDistance;
  mCalories = record.mCalories;
  mAverageHeartRate = record.mAverageHeartRate;
  mIntensity = record.mIntensity;
  mMaximumSpeed = record.mMaximumSpeed;
  mMaximumHeartRate = record.mMaximumHeartRate;
  mCadence = record.mCadence;
  mTriggerMethod = record.mTriggerMethod;
  mTotalFatCalories = record.mFatCalories;
}

ftx::Lap_t AbstractLap_t::FtxLap() const {
  const auto trigger = mTriggerMethod > ftx::Lap_t::eHeartRate ? ftx::Lap_t::eManual : mTriggerMethod;
  return ftx::Lap_t(mStartTime, mTimeSpan, mBeginPosition, mBeginAltitude, mEndPosition, mEndAltitude, mDistance,
                    mCalories, mAverageHeartRate, mIntensity, mMaximumSpeed, mMaximumHeartRate, mCadence, trigger,
                    mTotalFatCalories);
}

glo::Optional_t<glo::Time_t> AbstractLap_t::EndTime() const {
  double whole = std::trunc(mTimeSpan.Seconds());
  if (mTimeSpan.Seconds() - whole > 0) whole += 1;
  glo::Time_t end = mStartTime;
  try {
    end += glo::TimeSpan_t(whole);
    if (mTrack) end += mTrack->TotalPauseTime();
  } catch (const glo::OutOfRange_t&) {
    return {};
  }
  return end;
}

void AbstractLap_t::FixDistanceAndTimeSpanIfNeeded() {
  if (!mTrack || Distance() != 0.0 || std::fabs(TimeSpan().Seconds()) >= 0.0001) return;
  if (!mTrack->DistanceCache()) mTrack->ComputeDistanceAndTimeSpan();
  if (mTrack->DistanceCache()) Distance(float(*mTrack->DistanceCache()));
  if (const auto span = mTrack->TimeSpan()) TimeSpan(*span);
}

std::optional<geo::PositionWithAlt_t> AbstractLap_t::pair(const glo::Optional_t<geo::Position_t>& position,
                                                          const glo::Optional_t<double>& altitude) {
  if (!position) return std::nullopt;
  return geo::PositionWithAlt_t(*position, altitude);
}

void AbstractLap_t::unpair(const std::optional<geo::PositionWithAlt_t>& pair,
                           glo::Optional_t<geo::Position_t>& position, glo::Optional_t<double>& altitude) {
  position.reset();
  altitude.reset();
  if (!pair) return;
  position = pair->Position();
  altitude = pair->Altitude();
}

void AbstractLap_t::writeStatistics(doc::Output_t& out) const {
  out.Time(mStartTime);
  out.TimeSpan(mTimeSpan);
  doc::WriteOptional(out, pair(mBeginPosition, mBeginAltitude));
  doc::WriteOptional(out, pair(mEndPosition, mEndAltitude));
  out.F32(mDistance);
  out.U16(mCalories);
  doc::WriteOptional(out, mAverageHeartRate);
  out.U8(uint8_t(mIntensity));
  doc::WriteOptional(out, mMaximumSpeed);
  doc::WriteOptional(out, mMaximumHeartRate);
}

void AbstractLap_t::readStatistics(doc::Input_t& in) {
  in.Time(mStartTime);
  in.TimeSpan(mTimeSpan);
  std::optional<geo::PositionWithAlt_t> begin, end;
  doc::ReadOptional(in, begin);
  doc::ReadOptional(in, end);
  unpair(begin, mBeginPosition, mBeginAltitude);
  unpair(end, mEndPosition, mEndAltitude);
  in.F32(mDistance);
  in.U16(mCalories);
  doc::ReadOptional(in, mAverageHeartRate);
  uint8_t intensity = 0;
  in.U8(intensity);
  if (in.Failed() || intensity > ftx::eResting) throw BadStream_t(__FILE__, __LINE__);
  mIntensity = ftx::Intensity_t(intensity);
  if (in.DataVersion() >= 103) {
    doc::ReadOptional(in, mMaximumSpeed);
    doc::ReadOptional(in, mMaximumHeartRate);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  }
}

}  // namespace fdb
