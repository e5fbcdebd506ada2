#pragma once
// The course collection: every course of a document or a device with its course points, one per
// exact name (names that differ only in case are two courses), in name order. It selects the
// courses that fit a device, by its four limits or by a size measure.

#include "FDB/FDB_Course.h"
#include "FDB/FDB_DataSizeFunctor.h"
#include "FTX/FTX_Conventions.h"
#include "FTX/FTX_Courses.h"
#include "THR/THR_Object.h"

#include <array>
#include <functional>
#include <set>
#include <string>

namespace fdb {

class CourseWithCoursePoints_t {
 public:
  // The number of courses (1), laps, track points and course points of the course.
  using RawSize_t = std::array<double, 4>;

  CourseWithCoursePoints_t(const Course_t& course, const CoursePoints_t& points,
                           const glo::Optional_t<RawSize_t>& rawSize = {},
                           const glo::Optional_t<std::wstring>& path = {},
                           const glo::Optional_t<uint64_t>& givenSize = {});
  // Copies the course, its points and the raw size; not the file path.
  CourseWithCoursePoints_t(const CourseWithCoursePoints_t& other);
  CourseWithCoursePoints_t& operator=(const CourseWithCoursePoints_t& other);
  // Removes the file XmlFilePath wrote.
  ~CourseWithCoursePoints_t();

  // Computed once and kept.
  RawSize_t RawSize() const;
  // Each raw number in percent of its limit, in the order courses, laps, track points, course
  // points. A limit of 0 holds none of its kind: 0 items are 0 %, any more are beyond every limit.
  RawSize_t RawSizePercent(const ftx::CourseLimits_t& limits) const;
  // A TCX course file of this course alone, written on the first call into "CourseData/" of the
  // private temporary folder under a name of this object's own (the course's name cleaned of the
  // characters file names cannot hold).
  std::wstring XmlFilePath() const;

  bool operator<(const CourseWithCoursePoints_t& other) const { return mCourse.Name() < other.mCourse.Name(); }
  const Course_t& Course() const { return mCourse; }
  const CoursePoints_t& Points() const { return mPoints; }

 private:
  CoursePoints_t mPoints;
  Course_t mCourse;
  mutable glo::Optional_t<RawSize_t> mRawSize;
  mutable glo::Optional_t<std::wstring> mPath;
  mutable bool mOwnsFile = false;
  glo::Optional_t<uint64_t> mGivenSize;
};

class CourseData_t {
 public:
  using Set_t = std::set<CourseWithCoursePoints_t>;
  using Names_t = std::set<std::wstring>;
  using Progress_t = ftx::Progress_t;

  CourseData_t() = default;
  CourseData_t(const CourseData_t& other) = default;
  CourseData_t& operator=(const CourseData_t& other) = default;
  virtual ~CourseData_t() = default;

  // Adds the course unless one of that exact name is there.
  void Insert(const Course_t& course, const CoursePoints_t& points);
  void Insert(const CourseWithCoursePoints_t& course) { mCourses.insert(course); }
  // Every course of the other whose exact name is not here yet.
  CourseData_t& operator+=(const CourseData_t& other);

  Names_t CourseNames() const;
  // The first course whose name equals the name ignoring case, or end().
  Set_t::const_iterator NoCaseFind(const std::wstring& name) const;
  // Copies of the courses of those names into `out` (emptied first).
  void GetCourseData(const Names_t& names, CourseData_t& out) const;

  // The name-ordered courses before the first that would take one of the four totals beyond
  // 100 % of the device's limits.
  void LimitTo(const ftx::CourseLimits_t& limits, CourseData_t& out, const thr::CancelRequested_t& cancel,
               Progress_t* progress) const;
  void LimitTo(const ftx::CourseLimits_t& limits, const Names_t& names, Names_t& selected,
               const thr::CancelRequested_t& cancel, Progress_t* progress) const;
  // Every course the measure accepts (glo::Terminate_t on a cancel request).
  void LimitTo(DataSizeFunctor_t& size, CourseData_t& out, const thr::CancelRequested_t& cancel,
               Progress_t* progress) const;
  void LimitTo(DataSizeFunctor_t& size, const Names_t& names, Names_t& selected, const thr::CancelRequested_t& cancel,
               Progress_t* progress) const;
  bool WithinBounds(const ftx::CourseLimits_t& limits, const Names_t& names, const thr::CancelRequested_t& cancel,
                    Progress_t* progress) const;
  bool WithinBounds(DataSizeFunctor_t& size, const Names_t& names, const thr::CancelRequested_t& cancel,
                    Progress_t* progress) const;
  // The fullest of the four totals of the named courses, in percent.
  double PercentSize(const ftx::CourseLimits_t& limits, const Names_t& names) const;
  double PercentSize(const DataSizeFunctor_t& size, const Names_t& names) const;
  uint64_t FreeSpaceRemaining(const DataSizeFunctor_t& size, const Names_t& names) const;

  const Set_t& Courses() const { return mCourses; }
  size_t size() const { return mCourses.size(); }
  bool empty() const { return mCourses.empty(); }
  Set_t::const_iterator begin() const { return mCourses.begin(); }
  Set_t::const_iterator end() const { return mCourses.end(); }
  void clear() { mCourses.clear(); }

 private:
  // The course of that exact name, else the first of that name ignoring case.
  Set_t::const_iterator find(const std::wstring& name) const;
  // Each named course once, with the walk's progress and cancelling, until `take` refuses one:
  // false then.
  bool walk(const Names_t& names, const thr::CancelRequested_t& cancel, Progress_t* progress,
            const std::function<bool(const CourseWithCoursePoints_t&)>& take) const;

  Set_t mCourses;
};

}  // namespace fdb
