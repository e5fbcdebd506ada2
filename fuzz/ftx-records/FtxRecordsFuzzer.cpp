// Feeds bytes to the readers of the fitness transfer protocol: as the payload of every record the
// computer reads (points, containers, runs, laps, workouts, occurrences, limits, courses, course
// laps and points, both profiles, goals), and as a device's answers to the fitness channel, whose
// series (history in its three forms, workouts, courses, profile) run on frames cut from the
// input. A reader may refuse the bytes with the layer's exceptions; it must never crash, read past
// them or loop without end.

#include "FTX/FTX_Channel.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace {

template <typename Record>
void accept(Record&& record, uint16_t id, const std::vector<uint8_t>& payload) {
  try {
    record.AcceptFrame(iol::Frame_t(id, payload));
  } catch (const glo::Exception_t&) {}
}

void records(const std::vector<uint8_t>& payload) {
  accept(ftx::TrackHeader_t(99), 99, payload);
  accept(ftx::D301Trackpoint_t(), 34, payload);
  accept(ftx::D303Trackpoint_t(), 34, payload);
  accept(ftx::D304Trackpoint_t(), 34, payload);
  accept(ftx::D1018Trackpoints_t(), 1510, payload);
  accept(ftx::D1000Run_t(), 990, payload);
  accept(ftx::D1009Run_t(), 990, payload);
  accept(ftx::D1010Run_t(), 990, payload);
  accept(ftx::D906Lap_t(), 149, payload);
  accept(ftx::D1001Lap_t(), 149, payload);
  accept(ftx::D1011Lap_t(), 149, payload);
  accept(ftx::D1015Lap_t(), 149, payload);
  accept(ftx::Workout_t(), 991, payload);
  accept(ftx::WorkoutOccurrence_t(), 992, payload);
  accept(ftx::WorkoutLimits_t(), 994, payload);
  accept(ftx::CoursePacket_t(), 1061, payload);
  accept(ftx::D1007CourseLap_t(), 1062, payload);
  accept(ftx::CoursePoint_t(), 1063, payload);
  accept(ftx::CourseLimits_t(), 1066, payload);
  accept(ftx::UserProfilePacket_t(), 993, payload);
  accept(ftx::D1016UserProfilePacket_t(), 993, payload);
  accept(ftx::D1017ActivityGoal_t(), 1509, payload);
}

// The protocol arrays of the device forms the channel knows.
const std::vector<std::vector<uint8_t>>& arrays() {
  static const std::vector<std::vector<uint8_t>> all = [] {
    const char* forms[] = {
        "L001 A010 A906 D1015 A1000 D1009 A302 D311 D1018 A1018 D1006 A1007 D1007 A1008 D1012 A1004 D1004",
        "L001 A010 A906 D1011 A1000 D1009 A302 D311 D304 A1006 D1006 A1007 D1007 A1008 D1012 A1016 D1016",
        "L001 A010 A1000 D1000 A906 D1001 A302 D311 D303",
        "L001 A010 A906 D906 A302 D311 D301",
    };
    std::vector<std::vector<uint8_t>> out;
    for (const char* form : forms) {
      std::vector<uint8_t> bytes;
      for (const char* at = form; *at;) {
        while (*at == ' ') ++at;
        if (!*at) break;
        const char tag = *at++;
        unsigned number = 0;
        while (*at >= '0' && *at <= '9') number = number * 10 + unsigned(*at++ - '0');
        bytes.push_back(uint8_t(tag));
        bytes.push_back(uint8_t(number));
        bytes.push_back(uint8_t(number >> 8));
      }
      out.push_back(bytes);
    }
    return out;
  }();
  return all;
}

// A device whose frames are cut from the input: u16 id, u16 length, the bytes. The session start is
// answered with the product data and the chosen array; a wait with nothing left times out.
class InputLink : public iol::Link_t {
 public:
  InputLink(thr::CancelRequested_t& cancel, const uint8_t* data, size_t size, uint32_t packetSize)
      : iol::Link_t(cancel), mPacketSize(packetSize) {
    size_t at = 0;
    while (at + 4 <= size) {
      const uint16_t id = uint16_t(data[at] | data[at + 1] << 8);
      const size_t length = std::min<size_t>(size_t(data[at + 2] | data[at + 3] << 8), size - at - 4);
      mScript.emplace_back(id, std::vector<uint8_t>(data + at + 4, data + at + 4 + length));
      at += 4 + length;
    }
  }
  iol::Frame_t GetFrameWithTimeout(win::Duration_t) override {
    if (mIncoming.empty()) throw glo::Timeout_t(__FILE__, __LINE__);
    iol::Frame_t frame = mIncoming.front();
    mIncoming.pop_front();
    return frame;
  }
  void SendFrameWithTimeout(const iol::Frame_t& frame, win::Duration_t) override {
    if (frame.Id() == 254 && !mStarted) {
      mStarted = true;
      const std::vector<uint8_t> product = {0xE4, 0x01, 0x04, 0x01, 'F', 0};
      mIncoming.emplace_back(255, product);
      mIncoming.emplace_back(253, arrays()[mForm]);
      return;
    }
    // Every other request gets the next frames of the input, a few at a time.
    for (int i = 0; i < 64 && !mScript.empty(); ++i) {
      mIncoming.push_back(mScript.front());
      mScript.pop_front();
    }
  }
  uint32_t MaxPacketSize() const override { return mPacketSize; }
  void Form(size_t form) { mForm = form % arrays().size(); }

 private:
  uint32_t mPacketSize;
  bool mStarted = false;
  size_t mForm = 0;
  std::deque<iol::Frame_t> mScript;
  std::deque<iol::Frame_t> mIncoming;
};

template <typename Call>
void run(Call&& call) {
  try {
    call();
  } catch (const glo::Exception_t&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  records(std::vector<uint8_t>(data, data + size));
  if (size < 1) return 0;

  thr::CancelRequestedFunctor_t cancel;
  InputLink link(cancel, data + 1, size - 1, 250);
  link.Form(data[0]);
  try {
    ftx::Channel_t channel(link);
    ftx::Progress_t progress;
    ftx::FitnessData_t history;
    run([&] { channel.ReceiveFitnessData(history, &progress); });
    ftx::Workouts_t workouts;
    ftx::WorkoutOccurrences_t occurrences;
    run([&] { channel.ReceiveWorkouts(workouts, occurrences, &progress); });
    ftx::Courses_t courses;
    run([&] { channel.ReceiveCourses(courses, &progress); });
    // What was received goes back out (the device is not listening).
    run([&] { channel.SendCourses(courses, &progress); });
    run([&] { channel.SendWorkouts(workouts, occurrences, &progress); });
    run([&] { (void)channel.ReceiveUserProfile(&progress); });
  } catch (const glo::Exception_t&) {}
  return 0;
}
