#pragma once
// The interface of every node of the activity history: folders, runs, multisport sessions with
// their runs and transitions, laps, courses and course points. A node reports summary values,
// tells what may be done with it, has a name, notes, a start time, an order, a track and a menu
// text, and writes itself (its tag first) to and reads itself from a binary document. Nodes hold
// no links to each other: the collections that keep them give the tree its shape.
//
// The summaries default to 0 for distance, time and calories, absent for the other totals and
// averages, and the invalid cadence; the nodes that group others (folders, runs, sessions) keep
// the defaults and do not add up their children.

#include "FDB/FDB_DocStreams.h"
#include "FDB/FDB_FitnessTrack.h"
#include "FTX/FTX_Conventions.h"

#include <cstdint>
#include <memory>
#include <string>

namespace fdb {

// The tags of the history records.
enum HistoryTag_t : uint8_t {
  eFolderTag = 0,
  eRunTag = 2,
  eLapTag = 3,
  eMultisportSessionTag = 4,
  eMultisportRunTag = 5,
  eMultisportTransitionTag = 6,
  eCourseTag = 7,
  eCourseLapTag = 8,
  eCoursePointTag = 9,
};

using OptionalTrack_t = glo::Optional_t<FitnessTrack_t>;

class HistoryNode_t {
 public:
  virtual ~HistoryNode_t() = default;
  virtual std::unique_ptr<HistoryNode_t> Clone() const = 0;

  virtual double Distance() const { return 0.0; }
  virtual glo::TimeSpan_t TimeSpan() const { return 0.0; }
  virtual uint16_t Calories() const { return 0; }
  virtual glo::Optional_t<uint16_t> TotalFatCalories() const { return {}; }
  virtual glo::Optional_t<double> TotalAscent() const { return {}; }
  virtual glo::Optional_t<double> TotalDescent() const { return {}; }
  virtual glo::Optional_t<uint8_t> HeartRate() const { return {}; }
  virtual glo::Optional_t<uint8_t> MaxHeartRate() const { return {}; }
  virtual ftx::Cadence_t Cadence() const { return ftx::Cadence_t(); }
  virtual glo::Optional_t<uint16_t> AvgPower() const { return {}; }
  virtual glo::Optional_t<uint16_t> MaxPower() const { return {}; }
  virtual glo::Optional_t<float> MaxSpeed() const { return {}; }

  virtual bool CanAddNode() const = 0;
  virtual bool CanDeleteNode() const = 0;
  virtual bool CanCreateNode() const = 0;
  virtual bool CanRename() const = 0;
  virtual bool CanBeMoved() const = 0;
  virtual bool CanCompare() const = 0;
  virtual bool MustHaveChildren() const = 0;
  virtual bool IsSession() const = 0;
  virtual bool IsTrackFromFile() const = 0;
  virtual bool IsTrackFromDescendents() const = 0;
  virtual bool IsTrackFromParents() const { return false; }

  virtual std::wstring Name() const = 0;
  virtual void Name(std::wstring name) = 0;
  virtual const std::wstring& Notes() const = 0;
  virtual void Notes(const std::wstring& notes) = 0;

  // The node's fields after its tag (the tag is read by whoever dispatches on it).
  virtual void Read(doc::Input_t& in) = 0;
  // The tag and the fields.
  virtual void Write(doc::Output_t& out) const = 0;

  virtual glo::Optional_t<glo::Time_t> StartTime() const = 0;
  virtual bool operator<(const HistoryNode_t& other) const = 0;
  virtual const OptionalTrack_t& Track() const = 0;
  virtual void Track(const OptionalTrack_t& track) = 0;
  // The localised label of the node's kind.
  virtual std::wstring MenuText() const = 0;

  // The local calendar date of the start time, as 12:00 UTC of that date; glo::Assert_t without
  // a start time.
  glo::Time_t StartDate() const;

 protected:
  // The other node's start time, which must be present.
  static glo::Time_t startOf(const HistoryNode_t& node);
};

}  // namespace fdb
