#pragma once
// The lap of a run: an AbstractLap_t with the values TCX keeps in its lap extension (average
// speed, bike and run cadences, steps, power).

#include "FDB/FDB_AbstractLap.h"

namespace fdb {

class Lap_t : public AbstractLap_t {
 public:
  Lap_t() = default;
  // The added values keep their defaults.
  Lap_t(const ftx::Lap_t& record, int number, OptionalTrack_t track)
      : AbstractLap_t(record, number, std::move(track)) {}
  // A TCX lap with its v1 or v2 lap extension.
  Lap_t(const tc2::ActivityLap_t& element, const int& number);

  std::unique_ptr<HistoryNode_t> Clone() const override;
  // The bike cadence when it has one, else the run cadence.
  ftx::Cadence_t Cadence() const override;
  glo::Optional_t<uint16_t> AvgPower() const override { return mAveragePower; }
  glo::Optional_t<uint16_t> MaxPower() const override { return mMaximumPower; }

  // The "IDS_FDB_44" text, the number, " - " and the local start time.
  std::wstring Name() const override;
  using AbstractLap_t::Name;
  std::wstring MenuText() const override;
  // The history record of tag 3, whose fields depend on the data version.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;

  virtual void LapNumber(int number) { Number(number); }
  virtual glo::Optional_t<float> AvgSpeed() const { return mAverageSpeed; }
  // The bike maximum when it has one, else the run maximum.
  virtual ftx::Cadence_t MaxCadence() const;
  virtual ftx::Cadence_t AvgBikeCadence() const { return mCadence; }
  virtual ftx::Cadence_t MaxBikeCadence() const { return mMaximumBikeCadence; }
  virtual ftx::Cadence_t AvgRunCadence() const { return mAverageRunCadence; }
  virtual ftx::Cadence_t MaxRunCadence() const { return mMaximumRunCadence; }
  virtual glo::Optional_t<uint16_t> TotalSteps() const { return mTotalSteps; }

  void AvgRunCadence(ftx::Cadence_t cadence) { mAverageRunCadence = cadence; }
  void AvgBikeCadence(ftx::Cadence_t cadence) { mCadence = cadence; }

  // The TCX lap with the "LX" extension after the fat calories (its track as in XmlActivityLap).
  tc2::ActivityLap_t XmlLap(bool withTrack = true) const;

  // The lap-extension values of a TCX lap: from the first v2 "LX", else the first v1 lap
  // extension (the power from "LX" only).
  static glo::Optional_t<float> GetAvgSpeed(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static ftx::Cadence_t GetMaxBikeCadence(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static ftx::Cadence_t GetAvgRunCadence(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static ftx::Cadence_t GetMaxRunCadence(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static glo::Optional_t<uint16_t> GetSteps(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static glo::Optional_t<uint16_t> GetAvgPowerWatts(const xml::Optional_t<tc2::Extensions_t>& extensions);
  static glo::Optional_t<uint16_t> GetMaxPowerWatts(const xml::Optional_t<tc2::Extensions_t>& extensions);

 private:
  glo::Optional_t<float> mAverageSpeed;
  ftx::Cadence_t mMaximumBikeCadence;
  ftx::Cadence_t mAverageRunCadence;
  ftx::Cadence_t mMaximumRunCadence;
  glo::Optional_t<uint16_t> mTotalSteps;
  glo::Optional_t<uint16_t> mAveragePower;
  glo::Optional_t<uint16_t> mMaximumPower;
};

}  // namespace fdb
