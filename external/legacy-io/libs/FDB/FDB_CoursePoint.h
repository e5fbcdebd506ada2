#pragma once
// A named place on a course's track (a summit, water, a turn): its time on the track, where it
// is, its type and notes. Course points sort by time.

#include "FDB/FDB_HistoryNode.h"
#include "FTX/FTX_Courses.h"
#include "TCX/TC2/TC2_CoursePoint_t.h"

#include <set>

namespace fdb {

class CoursePoint_t : public HistoryNode_t {
 public:
  CoursePoint_t() = default;
  CoursePoint_t(std::wstring name, const glo::Time_t& time, const geo::Position_t& position,
                const glo::Optional_t<double>& altitude, ftx::CoursePoint_t::PointType_t type, std::wstring notes = {});
  // glo::OutOfRange_t for a latitude beyond ±90 degrees or a type token outside its table.
  explicit CoursePoint_t(const tc2::CoursePoint_t& element);

  std::unique_ptr<HistoryNode_t> Clone() const override { return std::make_unique<CoursePoint_t>(*this); }
  bool CanAddNode() const override { return false; }
  bool CanDeleteNode() const override { return true; }
  bool CanCreateNode() const override { return false; }
  bool CanRename() const override { return false; }
  bool CanBeMoved() const override { return false; }
  bool CanCompare() const override { return false; }
  bool MustHaveChildren() const override { return false; }
  bool IsSession() const override { return false; }
  bool IsTrackFromFile() const override { return false; }
  bool IsTrackFromDescendents() const override { return false; }
  bool IsTrackFromParents() const override { return true; }

  std::wstring Name() const override { return mName; }
  void Name(std::wstring name) override { mName = std::move(name); }
  const std::wstring& Notes() const override { return mNotes; }
  void Notes(const std::wstring& notes) override { mNotes = notes; }
  // The history record of tag 9.
  void Read(doc::Input_t& in) override;
  void Write(doc::Output_t& out) const override;
  // Course points report no start time: their time is a place on the track.
  glo::Optional_t<glo::Time_t> StartTime() const override { return {}; }
  // Before any other kind of node; among course points by time.
  bool operator<(const HistoryNode_t& other) const override;
  // A course point has no track (glo::Assert_t).
  const OptionalTrack_t& Track() const override;
  void Track(const OptionalTrack_t& track) override;
  std::wstring MenuText() const override;

  // The TCX course point; glo::OutOfRange_t from the binding for a name TCX refuses.
  tc2::CoursePoint_t XmlCoursePoint() const;

  const glo::Time_t& Time() const { return mTime; }
  const geo::Position_t& Position() const { return mPosition; }
  const glo::Optional_t<double>& Altitude() const { return mAltitude; }
  ftx::CoursePoint_t::PointType_t Type() const { return mType; }

 private:
  std::wstring mName;
  glo::Time_t mTime;
  geo::Position_t mPosition;
  glo::Optional_t<double> mAltitude;
  ftx::CoursePoint_t::PointType_t mType = ftx::CoursePoint_t::eGeneric;
  std::wstring mNotes;
};

// The points of a course, by time; one point per time.
struct CoursePointLess_t {
  bool operator()(const CoursePoint_t& a, const CoursePoint_t& b) const { return a.Time() < b.Time(); }
};
using CoursePoints_t = std::set<CoursePoint_t, CoursePointLess_t>;

// The display text of a course-point symbol (the "fdb" strings table), built on first use; a
// type beyond 15 gives the generic symbol's.
std::wstring GetSymbolName(ftx::CoursePoint_t::PointType_t type);

}  // namespace fdb
