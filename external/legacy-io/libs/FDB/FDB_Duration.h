#pragma once
// How long a workout step lasts: a time, a distance, a heart rate above or below a value, a
// number of calories, a power above or below a value, or until the user ends it. Each duration
// converts to the duration pair of a device step record, to the duration elements of TCX v2 and
// of the workout extension, and to and from the binary form (its kind code as tag).
//
// Power durations exist only in memory and the binary form: asked for a device or TCX form they
// raise fdb::UnsupportedDurationType_t, which the step conversions replace by an open duration.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Enums.h"
#include "TCX/TC1/TC1_DurationPtr_t.h"
#include "TCX/TC2/TC2_DurationPtr_t.h"
#include "TCX/WD1/WD1_DurationPtr_t.h"
#include "TCX/WX1/WX1_DurationPtr_t.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace fdb {

class Duration_t {
 public:
  // The kind codes, also the binary tags.
  enum Kind_t : uint8_t {
    eDistance = 0,
    eTime = 1,
    eHeartRateAbove = 2,
    eHeartRateBelow = 3,
    eCalories = 4,
    eOpen = 5,
    ePowerAbove = 6,
    ePowerBelow = 7,
  };
  // Duration type and value of a device step record.
  using Packet_t = std::pair<uint32_t, uint32_t>;

  virtual ~Duration_t() = default;
  virtual std::unique_ptr<Duration_t> Clone() const = 0;
  virtual std::wstring TypeDescription() const = 0;
  // The tag, then the fields.
  virtual void Write(doc::Output_t& out) const = 0;
  // The fields after the tag.
  virtual void Read(doc::Input_t& in) = 0;
  virtual Packet_t PacketDuration() const = 0;
  virtual wx1::DurationPtr_t XmlPowerDuration() const = 0;
  virtual tc2::DurationPtr_t XmlDuration() const = 0;
  // The same class with equal fields.
  virtual bool equals(const Duration_t& other) const = 0;
  virtual uint8_t DurationType() const = 0;
};

class DurationDistance_t : public Duration_t {
 public:
  explicit DurationDistance_t(uint16_t metres = 0) : mMetres(metres) {}
  std::unique_ptr<Duration_t> Clone() const override { return std::make_unique<DurationDistance_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  // Older history and workout documents carry the metres as an f32.
  void Read(doc::Input_t& in) override;
  Packet_t PacketDuration() const override { return {1, mMetres}; }
  wx1::DurationPtr_t XmlPowerDuration() const override;
  tc2::DurationPtr_t XmlDuration() const override;
  bool equals(const Duration_t& other) const override;
  uint8_t DurationType() const override { return eDistance; }
  uint16_t Metres() const { return mMetres; }

 private:
  uint16_t mMetres;
};

class DurationTime_t : public Duration_t {
 public:
  explicit DurationTime_t(double seconds = 0) : mSeconds(seconds) {}
  std::unique_ptr<Duration_t> Clone() const override { return std::make_unique<DurationTime_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  // glo::OutOfRange_t outside 0 to 65535 seconds, which the device and TCX forms cannot carry.
  Packet_t PacketDuration() const override;
  wx1::DurationPtr_t XmlPowerDuration() const override;
  tc2::DurationPtr_t XmlDuration() const override;
  // Within 0.0001 s.
  bool equals(const Duration_t& other) const override;
  uint8_t DurationType() const override { return eTime; }
  double Seconds() const { return mSeconds; }

 private:
  uint16_t wholeSeconds() const;
  double mSeconds;
};

class DurationHR_t : public Duration_t {
 public:
  DurationHR_t(bool above, HRType_t type, uint8_t value) : mAbove(above), mType(type), mValue(value) {}
  std::unique_ptr<Duration_t> Clone() const override { return std::make_unique<DurationHR_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  // Percent of the maximum as it is, beats per minute plus 100.
  Packet_t PacketDuration() const override;
  wx1::DurationPtr_t XmlPowerDuration() const override;
  tc2::DurationPtr_t XmlDuration() const override;
  bool equals(const Duration_t& other) const override;
  uint8_t DurationType() const override { return mAbove ? eHeartRateAbove : eHeartRateBelow; }
  bool Above() const { return mAbove; }
  HRType_t Type() const { return mType; }
  uint8_t Value() const { return mValue; }

 private:
  bool mAbove;
  HRType_t mType;
  uint8_t mValue;
};

class DurationCalories_t : public Duration_t {
 public:
  explicit DurationCalories_t(uint16_t calories = 0) : mCalories(calories) {}
  std::unique_ptr<Duration_t> Clone() const override { return std::make_unique<DurationCalories_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  Packet_t PacketDuration() const override { return {4, mCalories}; }
  wx1::DurationPtr_t XmlPowerDuration() const override;
  tc2::DurationPtr_t XmlDuration() const override;
  bool equals(const Duration_t& other) const override;
  uint8_t DurationType() const override { return eCalories; }
  uint16_t Calories() const { return mCalories; }

 private:
  uint16_t mCalories;
};

class DurationOpen_t : public Duration_t {
 public:
  std::unique_ptr<Duration_t> Clone() const override { return std::make_unique<DurationOpen_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t&) override {}
  Packet_t PacketDuration() const override { return {5, 0}; }
  wx1::DurationPtr_t XmlPowerDuration() const override;
  tc2::DurationPtr_t XmlDuration() const override;
  bool equals(const Duration_t& other) const override;
  uint8_t DurationType() const override { return eOpen; }
};

class DurationPower_t : public Duration_t {
 public:
  DurationPower_t(bool above, PowerType_t type, uint16_t value) : mAbove(above), mType(type), mValue(value) {}
  std::unique_ptr<Duration_t> Clone() const override { return std::make_unique<DurationPower_t>(*this); }
  std::wstring TypeDescription() const override;
  void Write(doc::Output_t& out) const override;
  void Read(doc::Input_t& in) override;
  // No device or TCX form: fdb::UnsupportedDurationType_t.
  Packet_t PacketDuration() const override;
  wx1::DurationPtr_t XmlPowerDuration() const override;
  tc2::DurationPtr_t XmlDuration() const override;
  bool equals(const Duration_t& other) const override;
  uint8_t DurationType() const override { return mAbove ? ePowerAbove : ePowerBelow; }
  bool Above() const { return mAbove; }
  PowerType_t Type() const { return mType; }
  uint16_t Value() const { return mValue; }

 private:
  bool mAbove;
  PowerType_t mType;
  uint16_t mValue;
};

// A duration read from a binary document; none (and a bad stream) for a tag of 8 or more.
std::unique_ptr<Duration_t> ReadDuration(doc::Input_t& in);
// The duration of a TCX duration element.
std::unique_ptr<Duration_t> GetDuration(const tc1::DurationPtr_t& element);
std::unique_ptr<Duration_t> GetDuration(const tc2::DurationPtr_t& element);
std::unique_ptr<Duration_t> GetDuration(const wd1::DurationPtr_t& element);
std::unique_ptr<Duration_t> GetDuration(const wx1::DurationPtr_t& element);

}  // namespace fdb
