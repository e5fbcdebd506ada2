#pragma once
// Byte builders of the fitness records for the tests, written from the layouts (not from the
// records under test), and a progress object that keeps what it was told.

#include "FTX/FTX_Channel.h"
#include "PacketTestSupport.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fitnesstest {

using packettest::Bytes;

inline constexpr uint32_t kNoMeasure = 0x69045951;  // 1.0e25
inline constexpr int32_t kNoPosition = 0x7FFFFFFF;

inline glo::Time_t deviceTime(uint32_t seconds) {
  glo::Time_t time = glo::GpsEpoch();
  time += glo::TimeSpan_t(double(seconds));
  return time;
}

inline uint32_t bits(float value) {
  uint32_t out;
  std::memcpy(&out, &value, 4);
  return out;
}

// The 23 bytes of a D304 point.
inline Bytes d304(int32_t lat, int32_t lon, uint32_t time, uint32_t altitudeBits, uint32_t distanceBits,
                  uint8_t heartRate, uint8_t cadence, uint8_t sensor) {
  return Bytes().i32(lat).i32(lon).u32(time).u32(altitudeBits).u32(distanceBits).u8(heartRate).u8(cadence).u8(sensor);
}

// A D304 point with a position, a time and nothing else.
inline Bytes d304At(int32_t lat, uint32_t time) { return d304(lat, 0, time, kNoMeasure, kNoMeasure, 0, 255, 0); }

// A D1018 container of D304 points.
inline Bytes d1018(const std::vector<Bytes>& points) {
  Bytes out;
  out.u32(uint32_t(points.size()));
  for (const Bytes& point : points) out.raw(point.get()).u8(0);
  return out;
}

// The D1009 fixed part.
inline Bytes d1009(uint16_t track, uint16_t first, uint16_t last, uint8_t sport, uint8_t program, uint8_t multisport,
                   uint32_t quickTime, uint32_t quickDistanceBits) {
  return Bytes()
      .u16(track)
      .u16(first)
      .u16(last)
      .u8(sport)
      .u8(program)
      .u8(multisport)
      .u8(0)
      .u16(0)
      .u32(quickTime)
      .u32(quickDistanceBits);
}

// A D1011 lap, its end position out of range.
inline Bytes d1011(uint16_t index, uint32_t start, uint8_t intensity, uint8_t cadence, uint8_t trigger) {
  return Bytes()
      .u16(index)
      .u16(0)
      .u32(start)
      .u32(6000)
      .f32(1000)
      .f32(4.5f)
      .i32(kNoPosition)
      .i32(kNoPosition)
      .i32(0x50000000)
      .i32(4)
      .u16(80)
      .u8(0)
      .u8(180)
      .u8(intensity)
      .u8(cadence)
      .u8(trigger);
}

inline Bytes d1015(uint16_t index, uint32_t start, uint16_t fatCalories) {
  return d1011(index, start, 0, 90, 1).u8(0).u16(0).u16(fatCalories);
}

// A D906 lap with its track byte.
inline Bytes d906(uint32_t start, uint8_t track) {
  return Bytes().u32(start).u32(6000).f32(400).i32(1).i32(2).i32(3).i32(4).u16(30).u8(track).u8(0);
}

// One 32-byte step slot of a workout.
inline Bytes stepSlot(const std::string& name, float low, float high, uint16_t durationValue, uint8_t intensity,
                      uint8_t durationType, uint8_t targetType, uint8_t targetValue) {
  return Bytes()
      .field(name, 16)
      .f32(low)
      .f32(high)
      .u16(durationValue)
      .u8(intensity)
      .u8(durationType)
      .u8(targetType)
      .u8(targetValue)
      .u16(0);
}

// A D1008 workout of the slots given (the rest empty).
inline std::vector<uint8_t> workoutBytes(uint32_t validSteps, const std::vector<Bytes>& slots, const std::string& name,
                                         uint8_t sport) {
  Bytes out;
  out.u32(validSteps);
  for (const Bytes& slot : slots) out.raw(slot.get());
  out.zeros(32 * (20 - slots.size()));
  return out.field(name, 16).u8(sport);
}

inline std::vector<uint8_t> courseBytes(uint16_t index, const std::string& name, uint16_t track) {
  return Bytes().u16(index).u16(0).field(name, 16).u16(track);
}

inline std::vector<uint8_t> courseLapBytes(uint16_t course, uint16_t lap, uint32_t hundredths, float distance = 1000) {
  return Bytes()
      .u16(course)
      .u16(lap)
      .u32(hundredths)
      .f32(distance)
      .i32(kNoPosition)
      .i32(kNoPosition)
      .i32(kNoPosition)
      .i32(kNoPosition)
      .u8(0)
      .u8(0)
      .u8(0)
      .u8(255);
}

inline std::vector<uint8_t> coursePointBytes(const std::string& name, uint16_t course, uint32_t time, uint8_t type) {
  return Bytes().field(name, 11).u8(0).u16(course).u16(0).u32(time).u8(type);
}

// Keeps every phase announced and what was counted in each.
class RecordedProgress : public ftx::Progress_t {
 public:
  void Phase(uint32_t phase, uint32_t total) override {
    phases.emplace_back(phase, total);
    ftx::Progress_t::Phase(phase, total);
  }
  void Increment(uint32_t amount) override {
    counted[PhaseValue()] += amount;
    ftx::Progress_t::Increment(amount);
  }
  std::vector<std::pair<uint32_t, uint32_t>> phases;
  std::map<uint32_t, uint32_t> counted;
};

// A record fed one frame of the given id.
template <typename Record>
void accept(Record& record, uint16_t id, const std::vector<uint8_t>& payload) {
  record.AcceptFrame(iol::Frame_t(id, payload));
}

// Optional values compared as the standard's.
template <typename T>
std::optional<T> opt(const glo::Optional_t<T>& value) {
  return value;
}

inline std::string ascii(const std::wstring& text) { return std::string(text.begin(), text.end()); }

}  // namespace fitnesstest
