#pragma once
// What a workout step aims at: a heart-rate, speed or power zone (one of the user's numbered
// zones, or a custom range when the zone is 0), a cadence range, or nothing. Each target converts
// to the target part of a device step record, to the TCX v2 target element (power: to the power
// target of the workout extension) and to and from the binary form (its kind code as tag).
//
// A power target has no device form (fdb::UnsupportedTargetType_t) and no TCX v2 form
// (glo::Assert_t): the step conversions put an open target in its place.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Enums.h"
#include "FTX/FTX_Workouts.h"
#include "TCX/TC1/TC1_HeartRate_t.h"
#include "TCX/TC1/TC1_TargetPtr_t.h"
#include "TCX/TC2/TC2_HeartRate_t.h"
#include "TCX/TC2/TC2_TargetPtr_t.h"
#include "TCX/WD1/WD1_HeartRate_t.h"
#include "TCX/WD1/WD1_TargetPtr_t.h"
#include "TCX/WX1/WX1_Power_t.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fdb {

using HRZoneNum_t = uint32_t;
using SpeedZoneNum_t = uint32_t;
using PowerZoneNum_t = uint32_t;

class Target_t {
 public:
  enum Kind_t : uint8_t { eHeartRate = 0, eOpen = 1, eSpeed = 2, eCadence = 3, ePower = 4 };

  virtual ~Target_t() = default;
  virtual std::unique_ptr<Target_t> Clone() const = 0;
  virtual std::wstring TypeDescription() const = 0;
  // The tag, then the fields.
  virtual void Write(doc::Output_t& out) const = 0;
  // The fields after the tag.
  virtual void Read(doc::Input_t& in) = 0;
  virtual ftx::Workout_t::Step_t::Target_t PacketTarget() const = 0;
  // glo::OutOfRange_t from the bindings for zone numbers and percentages TCX refuses.
  virtual tc2::TargetPtr_t XmlTarget() const = 0;
  virtual bool equals(const Target_t& other) const = 0;
  virtual uint8_t TargetType() const = 0;
};

class TargetHR_t : public Target_t {
 public:
  // A numbered zone (1 to 5; 0 fails the assertion).
  explicit TargetHR_t(HRZoneNum_t zone);
  TargetHR_t(HRType_t type, uint8_t low, uint8_t high) : mZone(0), mType(type), mLow(low), mHigh(high) {}
  std::unique_ptr<Target_t> Clone() const override { return std::make_unique<TargetHR_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  // Custom bounds as f32, plus 100 in beats per minute.
  ftx::Workout_t::Step_t::Target_t PacketTarget() const override;
  tc2::TargetPtr_t XmlTarget() const override;
  bool equals(const Target_t& other) const override;
  uint8_t TargetType() const override { return eHeartRate; }
  HRZoneNum_t Zone() const { return mZone; }
  HRType_t Type() const { return mType; }
  uint8_t Low() const { return mLow; }
  uint8_t High() const { return mHigh; }

 private:
  HRZoneNum_t mZone;
  HRType_t mType = ePercentMaxType;
  uint8_t mLow = 0;
  uint8_t mHigh = 0;
};

class TargetSpeed_t : public Target_t {
 public:
  // A numbered zone (1 to 10; 0 fails the assertion).
  explicit TargetSpeed_t(SpeedZoneNum_t zone);
  TargetSpeed_t(SpeedType_t type, float low, float high) : mZone(0), mType(type), mLow(low), mHigh(high) {}
  std::unique_ptr<Target_t> Clone() const override { return std::make_unique<TargetSpeed_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  ftx::Workout_t::Step_t::Target_t PacketTarget() const override;
  // A custom speed TCX refuses (0 or less) is written as 0.44704 m/s.
  tc2::TargetPtr_t XmlTarget() const override;
  bool equals(const Target_t& other) const override;
  uint8_t TargetType() const override { return eSpeed; }
  SpeedZoneNum_t Zone() const { return mZone; }
  SpeedType_t Type() const { return mType; }
  float Low() const { return mLow; }
  float High() const { return mHigh; }

 private:
  SpeedZoneNum_t mZone;
  SpeedType_t mType = ePaceType;
  float mLow = 0;
  float mHigh = 0;
};

class TargetCadence_t : public Target_t {
 public:
  TargetCadence_t(float low, float high) : mLow(low), mHigh(high) {}
  std::unique_ptr<Target_t> Clone() const override { return std::make_unique<TargetCadence_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  ftx::Workout_t::Step_t::Target_t PacketTarget() const override;
  tc2::TargetPtr_t XmlTarget() const override;
  bool equals(const Target_t& other) const override;
  uint8_t TargetType() const override { return eCadence; }
  float Low() const { return mLow; }
  float High() const { return mHigh; }

 private:
  float mLow;
  float mHigh;
};

class TargetPower_t : public Target_t {
 public:
  // A numbered zone (1 to 7; 0 fails the assertion).
  explicit TargetPower_t(PowerZoneNum_t zone);
  TargetPower_t(PowerType_t type, uint16_t low, uint16_t high) : mZone(0), mType(type), mLow(low), mHigh(high) {}
  std::unique_ptr<Target_t> Clone() const override { return std::make_unique<TargetPower_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  ftx::Workout_t::Step_t::Target_t PacketTarget() const override;
  tc2::TargetPtr_t XmlTarget() const override;
  // The workout extension's power target.
  wx1::Power_t XmlPowerTarget() const;
  bool equals(const Target_t& other) const override;
  uint8_t TargetType() const override { return ePower; }
  PowerZoneNum_t Zone() const { return mZone; }
  PowerType_t Type() const { return mType; }
  uint16_t Low() const { return mLow; }
  uint16_t High() const { return mHigh; }

 private:
  PowerZoneNum_t mZone;
  PowerType_t mType = ePercentFtpType;
  uint16_t mLow = 0;
  uint16_t mHigh = 0;
};

class TargetOpen_t : public Target_t {
 public:
  std::unique_ptr<Target_t> Clone() const override { return std::make_unique<TargetOpen_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t&) override {}
  ftx::Workout_t::Step_t::Target_t PacketTarget() const override;
  tc2::TargetPtr_t XmlTarget() const override;
  bool equals(const Target_t& other) const override;
  uint8_t TargetType() const override { return eOpen; }
};

// A target read from a binary document; none (and a bad stream) for a tag of 5 or more.
std::unique_ptr<Target_t> ReadTarget(doc::Input_t& in);
// The target of a TCX target element. A numbered zone 0 (which no schema allows) is an open
// target.
std::unique_ptr<Target_t> GetTarget(const tc1::TargetPtr_t& element);
std::unique_ptr<Target_t> GetTarget(const tc2::TargetPtr_t& element);
std::unique_ptr<Target_t> GetTarget(const wd1::TargetPtr_t& element);
// A heart-rate target; none for a custom range that mixes beats per minute and percentages.
std::unique_ptr<Target_t> GetHRTarget(const tc1::HeartRate_t& element);
std::unique_ptr<Target_t> GetHRTarget(const tc2::HeartRate_t& element);
std::unique_ptr<Target_t> GetHRTarget(const wd1::HeartRate_t& element);
std::unique_ptr<Target_t> GetPowerTarget(const wx1::Power_t& element);
// The target of a device step record.
std::unique_ptr<Target_t> GetTarget(const ftx::Workout_t::Step_t::Target_t& record);

}  // namespace fdb
