#pragma once
// The fitness transfer protocol of the packet-protocol devices: what all its records share. The
// records (FTX_History.h, FTX_Workouts.h, FTX_Courses.h, FTX_Profile.h) are iol::Packet_t records
// of their own packet ids, read and written little-endian through the frame stream; bytes after the
// last field are ignored, a payload that ends early or a field out of its range is refused with
// iol::BadFrame_t, a frame of another packet id is an internal error (glo::Assert_t), and so is
// asking a record that only comes from the device for a frame (or the reverse).
//
// On the wire: device time is u32 seconds since 1989-12-31 00:00:00 UTC, and 0, 0x7FFFFFFF and
// 0xFFFFFFFF mean no time (writing a time before that epoch raises glo::OutOfRange_t); a position
// is two i32 semicircles, 0x7FFFFFFF twice for none (a latitude out of range reads as none too);
// altitudes and distances are f32 metres, 1.0e25 for none; heart rates u8, 0 for none; cadence u8,
// 255 for none; durations u32 hundredths of a second; calories u16.

#include "GEO/GEO_Geometry.h"
#include "GLO/GLO_Base.h"
#include "GLO/GLO_Constants.h"
#include "GLO/GLO_Time.h"
#include "THR/THR_PhasedProgress.h"

#include <cstdint>
#include <string>

namespace bin {
class istream;
class ostream;
}  // namespace bin

namespace ftx {

enum Sport_t : uint32_t { eRunning = 0, eBiking = 1, eOther = 2 };
enum Intensity_t : uint32_t { eActive = 0, eResting = 1 };

// The names of the three sports as the documents write them (gcRunning, gcBiking, gcOther) are
// in GLO_Constants.h.

// The phases of a fitness transfer's progress. The channel announces the transfers' phases; the
// fitness data model announces its own checks against the device's limits.
enum class Phase_t : uint32_t {
  eIdle = 0,
  eReceivingRuns = 2,
  eReceivingLaps = 3,
  eReceivingTracks = 4,
  eSendingWorkouts = 5,
  eReceivingWorkouts = 6,
  eSendingWorkoutOccurrences = 7,
  eReceivingWorkoutOccurrences = 8,
  eSendingCourses = 9,
  eReceivingCourses = 10,
  eSendingCourseLaps = 11,
  eReceivingCourseLaps = 12,
  eSendingCourseTracks = 13,
  eReceivingCourseTracks = 14,
  eSendingCoursePoints = 15,
  eReceivingCoursePoints = 16,
  eReceivingWorkoutLimits = 20,
  eReceivingCourseLimits = 21,
  eLimitingWorkouts = 22,
  eLimitingCourses = 23,
  eSendingUserProfile = 24,
  eReceivingUserProfile = 25,
  eSendingActivityGoals = 26,
};

using Progress_t = thr::PhasedProgress_t<Phase_t>;

inline constexpr uint8_t gcInvalidCadence = 255;

// A cadence byte; 255 is none.
class Cadence_t {
 public:
  Cadence_t(uint8_t byte = gcInvalidCadence) : mByte(byte) {}  // NOLINT: a cadence is its byte

  // The cadence; glo::Assert_t for none.
  uint8_t Value() const;
  uint8_t Byte() const { return mByte; }
  bool IsValid() const { return mByte != gcInvalidCadence; }
  // The byte as a record writes it.
  void ProduceFrame(bin::ostream& stream) const;

  // The document form of the fitness data model: a bool (whether there is a cadence), then the
  // byte; documents of data version below 102 carry a zero byte after a false flag. A read that
  // fails leaves the cadence as it was.
  void Read(bin::istream& stream, unsigned dataVersion);
  void Write(bin::ostream& stream, unsigned dataVersion) const;

  bool operator==(const Cadence_t& other) const { return mByte == other.mByte; }

 private:
  uint8_t mByte;
};

// One point of a track.
struct Trackpoint_t {
  // Whether the device had its sensor (foot pod, cadence sensor); eNotGiven is never read from a
  // device.
  enum Sensor_t : uint32_t { eAbsent = 0, ePresent = 1, eNotGiven = 2 };

  // As a record makes it before reading: nothing known, the current time, cadence 255, eNotGiven.
  Trackpoint_t();
  Trackpoint_t(glo::Optional_t<geo::Position_t> position, glo::Optional_t<double> altitude,
               glo::Optional_t<uint8_t> heartRate, glo::Time_t time, glo::Optional_t<float> distance, Cadence_t cadence,
               Sensor_t sensor);

  // No position, heart rate, distance or altitude, and no cadence: a break in the track.
  bool IsEmpty() const;

  glo::Optional_t<geo::Position_t> mPosition;
  glo::Optional_t<double> mAltitude;  // metres
  glo::Optional_t<uint8_t> mHeartRate;
  glo::Time_t mTime;
  glo::Optional_t<float> mDistance;  // metres from the start of the track
  Cadence_t mCadence;
  Sensor_t mSensor;
};

// A text field of fixed width (16, 12 or 11 bytes) in the application's 8-bit encoding: the text
// cut to width − 1 bytes, then zero bytes up to the width.
class String_t {
 public:
  explicit String_t(size_t width, std::wstring text = {}) : mWidth(width), mText(std::move(text)) {}
  virtual ~String_t() = default;
  String_t(const String_t&) = default;
  String_t& operator=(const String_t&) = default;

  // Reads exactly the width. The text is the bytes before the first zero; a field without a zero
  // byte, or an empty one, leaves the string as it was.
  void Read(bin::istream& stream);
  void Write(bin::ostream& stream) const;

  const std::wstring& Str() const { return mText; }
  size_t Width() const { return mWidth; }

 private:
  size_t mWidth;
  std::wstring mText;
};

}  // namespace ftx
