// Binary fitness documents from arbitrary bytes. The first byte chooses the data version (100 to
// 114), the second the format version (101 or 102) and the document kind; then records follow,
// each a selector byte and the record: a history node by its tag, or one of the model's other
// records. Every record read is written back. Failures must be exceptions of the legacy layer.
#include "BIN/BIN_Stream.h"
#include "FDB/FDB_Course.h"
#include "FDB/FDB_CoursePoint.h"
#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_Folder.h"
#include "FDB/FDB_Lap.h"
#include "FDB/FDB_MultisportRun.h"
#include "FDB/FDB_MultisportSession.h"
#include "FDB/FDB_MultisportTransition.h"
#include "FDB/FDB_Run.h"
#include "FDB/FDB_Step.h"
#include "FDB/FDB_UserProfileData.h"
#include "FDB/FDB_Workout.h"
#include "GLO/GLO_Exception.h"
#include "WIN/WIN_Encoding.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

std::unique_ptr<fdb::HistoryNode_t> historyNode(uint8_t tag) {
  switch (tag) {
    case fdb::eFolderTag: return std::make_unique<fdb::Folder_t>();
    case fdb::eRunTag: return std::make_unique<fdb::Run_t>();
    case fdb::eLapTag: return std::make_unique<fdb::Lap_t>();
    case fdb::eMultisportSessionTag: return std::make_unique<fdb::MultisportSession_t>();
    case fdb::eMultisportRunTag: return std::make_unique<fdb::MultisportRun_t>();
    case fdb::eMultisportTransitionTag: return std::make_unique<fdb::MultisportTransition_t>();
    case fdb::eCourseTag: return std::make_unique<fdb::Course_t>();
    case fdb::eCoursePointTag: return std::make_unique<fdb::CoursePoint_t>();
    default: return nullptr;
  }
}

template <typename T>
void writeBack(const T& record) {
  bin::stringstream out;
  doc::Output_t output(out, 102);
  output.Encoding(win::SystemEncoding());
  record.Write(output);
}

// One record of the selector's kind; false when the stream has ended or failed.
bool readOne(doc::Input_t& in, uint8_t selector) {
  if (selector < 16) {
    std::unique_ptr<fdb::HistoryNode_t> node = historyNode(selector);
    if (!node) return false;
    node->Read(in);
    writeBack(*node);
  } else if (selector < 32) {
    fdb::Workout_t workout;
    workout.Read(in);
    writeBack(workout);
  } else if (selector < 48) {
    fdb::WorkoutType_t type;
    type.Read(in);
    writeBack(type);
  } else if (selector < 64) {
    if (const auto step = fdb::ReadStep(in)) writeBack(*step);
  } else if (selector < 80) {
    if (const auto duration = fdb::ReadDuration(in)) writeBack(*duration);
  } else if (selector < 96) {
    if (const auto target = fdb::ReadTarget(in)) writeBack(*target);
  } else if (selector < 112) {
    fdb::FitnessTrack_t track;
    track.Read(in);
    writeBack(track);
  } else if (selector < 128) {
    fdb::Creator_t creator;
    in >> creator;
    bin::stringstream out;
    doc::Output_t output(out, 102);
    output << creator;
  } else if (selector < 144) {
    fdb::UserProfileData_t profile;
    profile.Read(in);
    writeBack(profile);
  } else if (selector < 160) {
    fdb::UserProfileActivities_t activities;
    activities.Read(in);
    writeBack(activities);
  } else if (selector < 176) {
    fdb::UserProfileActivity_t activity;
    activity.Read(in);
    writeBack(activity);
  } else {
    fdb::CourseLap_t lap;
    lap.Read(in);
    writeBack(lap);
  }
  return !in.Failed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t dataVersion = uint16_t(100 + data[0] % 15);
  const uint16_t formatVersion = (data[1] & 1) ? 102 : 101;
  const uint32_t kind = (data[1] & 2) ? doc::gcHistoryDocumentKind : doc::gcWorkoutDocumentKind;
  bin::stringstream stream(data + 2, size - 2);
  doc::Input_t in(stream, formatVersion, dataVersion, kind);
  in.Encoding(win::SystemEncoding());
  try {
    for (int records = 0; records < 64 && stream.RemainingSize() > 0; ++records) {
      uint8_t selector = 0;
      in.U8(selector);
      if (in.Failed() || !readOne(in, selector)) break;
    }
  } catch (const glo::Exception_t&) {}
  return 0;
}
