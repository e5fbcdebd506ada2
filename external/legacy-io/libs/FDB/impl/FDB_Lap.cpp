#include "FDB/FDB_Lap.h"

#include "FDB/FDB_Exceptions.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Resource.h"

namespace fdb {

namespace {

void writeCadence(doc::Output_t& out, const ftx::Cadence_t& cadence) {
  cadence.Write(out.Stream(), out.FormatVersion());
}

void readCadence(doc::Input_t& in, ftx::Cadence_t& cadence) {
  if (!in.Failed()) cadence.Read(in.Stream(), in.FormatVersion());
}

}  // namespace

std::unique_ptr<HistoryNode_t> Lap_t::Clone() const { return std::make_unique<Lap_t>(*this); }

ftx::Cadence_t Lap_t::Cadence() const { return mCadence.IsValid() ? mCadence : mAverageRunCadence; }

ftx::Cadence_t Lap_t::MaxCadence() const {
  if (mMaximumBikeCadence.IsValid()) return mMaximumBikeCadence;
  return mMaximumRunCadence;
}

std::wstring Lap_t::Name() const {
  return win::ResourceString(L"fdb", L"IDS_FDB_44", __FILE__, __LINE__) + std::to_wstring(mNumber) + L" - " +
         mStartTime.ToStringLocal(glo::Time_t::eNoDate, glo::Time_t::eShortTime);
}

std::wstring Lap_t::MenuText() const { return win::ResourceString(L"fdb", L"IDS_FDB_109", __FILE__, __LINE__); }

void Lap_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(eLapTag);
  out.I32(mNumber);
  out.WString(mNotes);
  writeStatistics(out);
  writeCadence(out, mCadence);
  out.U8(uint8_t(mTriggerMethod));
  doc::WriteOptional(out, mTrack);
  doc::WriteOptional(out, mTotalFatCalories);
  doc::WriteOptional(out, mAverageSpeed);
  writeCadence(out, mMaximumBikeCadence);
  writeCadence(out, mAverageRunCadence);
  writeCadence(out, mMaximumRunCadence);
  doc::WriteOptional(out, mTotalSteps);
  doc::WriteOptional(out, mAveragePower);
  doc::WriteOptional(out, mMaximumPower);
}

void Lap_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  const uint16_t version = in.DataVersion();
  Lap_t read;
  in.Encoding(win::SystemEncoding());
  in.I32(read.mNumber);
  in.WString(read.mNotes);
  read.readStatistics(in);
  if (version >= 106) {
    readCadence(in, read.mCadence);
    uint8_t trigger = 0;
    in.U8(trigger);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
    // Newer devices end laps in three more ways.
    if (trigger > (version >= 114 ? 7u : unsigned(ftx::Lap_t::eHeartRate))) throw BadStream_t(__FILE__, __LINE__);
    read.mTriggerMethod = ftx::Lap_t::TriggerMethod_t(trigger);
  }
  if (version >= 104) doc::ReadOptional(in, read.mTrack);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (version >= 110) doc::ReadOptional(in, read.mTotalFatCalories);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (version >= 111) {
    doc::ReadOptional(in, read.mAverageSpeed);
    readCadence(in, read.mMaximumBikeCadence);
    readCadence(in, read.mAverageRunCadence);
    readCadence(in, read.mMaximumRunCadence);
    doc::ReadOptional(in, read.mTotalSteps);
  }
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  if (version >= 112) {
    doc::ReadOptional(in, read.mAveragePower);
    doc::ReadOptional(in, read.mMaximumPower);
  }
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
}

}  // namespace fdb
