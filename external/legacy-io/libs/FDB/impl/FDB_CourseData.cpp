#include "FDB/FDB_CourseData.h"

#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace fdb {

namespace {

constexpr auto kLimitingPhase = ftx::Phase_t::eLimitingCourses;

uint32_t progressTotal(size_t n) {
  if (n > std::numeric_limits<uint32_t>::max()) throw glo::OutOfRange_t(__FILE__, __LINE__);
  return uint32_t(n);
}

void checkCancel(const thr::CancelRequested_t& cancel) {
  if (cancel()) throw glo::Terminate_t(__FILE__, __LINE__);
}

double percentOf(double count, uint32_t limit) {
  if (limit == 0) return count > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  return count / double(limit) * 100.0;
}

struct Totals_t {
  CourseWithCoursePoints_t::RawSize_t values{0, 0, 0, 0};
  void Add(const CourseWithCoursePoints_t::RawSize_t& percent) {
    for (size_t i = 0; i < values.size(); ++i) values[i] += percent[i];
  }
  double Largest() const { return *std::max_element(values.begin(), values.end()); }
};

}  // namespace

// ---- One course.

CourseWithCoursePoints_t::CourseWithCoursePoints_t(const Course_t& course, const CoursePoints_t& points,
                                                   const glo::Optional_t<RawSize_t>& rawSize,
                                                   const glo::Optional_t<std::wstring>& path,
                                                   const glo::Optional_t<uint64_t>& givenSize)
    : mPoints(points), mCourse(course), mRawSize(rawSize), mPath(path), mGivenSize(givenSize) {}

CourseWithCoursePoints_t::CourseWithCoursePoints_t(const CourseWithCoursePoints_t& other)
    : mPoints(other.mPoints), mCourse(other.mCourse), mRawSize(other.mRawSize) {}

CourseWithCoursePoints_t& CourseWithCoursePoints_t::operator=(const CourseWithCoursePoints_t& other) {
  if (this == &other) return *this;
  mPoints = other.mPoints;
  mCourse = other.mCourse;
  mRawSize = other.mRawSize;
  return *this;
}

CourseWithCoursePoints_t::RawSize_t CourseWithCoursePoints_t::RawSize() const {
  if (!mRawSize) {
    RawSize_t size{1, double(mCourse.Laps().size()), 0, double(mPoints.size())};
    if (mCourse.Track()) size[2] = double(mCourse.Track()->Trackpoints().size());
    mRawSize = size;
  }
  return *mRawSize;
}

CourseWithCoursePoints_t::RawSize_t CourseWithCoursePoints_t::RawSizePercent(const ftx::CourseLimits_t& limits) const {
  const RawSize_t raw = RawSize();
  return {percentOf(raw[0], limits.MaxCourses()), percentOf(raw[1], limits.MaxCourseLaps()),
          percentOf(raw[2], limits.MaxCourseTrackpoints()), percentOf(raw[3], limits.MaxCoursePoints())};
}

// ---- The collection.

void CourseData_t::Insert(const Course_t& course, const CoursePoints_t& points) {
  mCourses.insert(CourseWithCoursePoints_t(course, points));
}

CourseData_t& CourseData_t::operator+=(const CourseData_t& other) {
  if (this == &other) return *this;
  for (const CourseWithCoursePoints_t& course : other.mCourses) mCourses.insert(course);
  return *this;
}

CourseData_t::Names_t CourseData_t::CourseNames() const {
  Names_t names;
  for (const CourseWithCoursePoints_t& course : mCourses) names.insert(course.Course().Name());
  return names;
}

CourseData_t::Set_t::const_iterator CourseData_t::NoCaseFind(const std::wstring& name) const {
  const glo::WNoCaseEqualTo_t equal;
  return std::find_if(mCourses.begin(), mCourses.end(),
                      [&](const CourseWithCoursePoints_t& course) { return equal(course.Course().Name(), name); });
}

CourseData_t::Set_t::const_iterator CourseData_t::find(const std::wstring& name) const {
  for (auto it = mCourses.begin(); it != mCourses.end(); ++it)
    if (it->Course().Name() == name) return it;
  return NoCaseFind(name);
}

void CourseData_t::GetCourseData(const Names_t& names, CourseData_t& out) const {
  out.clear();
  for (const std::wstring& name : names) {
    const auto found = find(name);
    if (found != mCourses.end()) out.mCourses.insert(*found);
  }
}

void CourseData_t::LimitTo(const ftx::CourseLimits_t& limits, const Names_t& names, Names_t& selected,
                           const thr::CancelRequested_t&, Progress_t*) const {
  selected.clear();
  Totals_t totals;
  for (const std::wstring& name : names) {
    const auto found = find(name);
    // A course that two names find (they differ only in case) counts once.
    if (found == mCourses.end() || selected.count(found->Course().Name())) continue;
    totals.Add(found->RawSizePercent(limits));
    if (totals.Largest() > 100.0) return;
    selected.insert(found->Course().Name());
  }
}

void CourseData_t::LimitTo(const ftx::CourseLimits_t& limits, CourseData_t& out, const thr::CancelRequested_t& cancel,
                           Progress_t* progress) const {
  Names_t selected;
  LimitTo(limits, CourseNames(), selected, cancel, progress);
  GetCourseData(selected, out);
}

void CourseData_t::LimitTo(DataSizeFunctor_t& size, const Names_t& names, Names_t& selected,
                           const thr::CancelRequested_t& cancel, Progress_t* progress) const {
  selected.clear();
  if (progress) progress->Phase(kLimitingPhase, progressTotal(mCourses.size()));
  for (const std::wstring& name : names) {
    const auto found = find(name);
    if (found == mCourses.end() || selected.count(found->Course().Name())) continue;
    checkCancel(cancel);
    if (progress) progress->Increment(1);
    if (!size.Fits(*found)) continue;
    size.Account(*found);
    selected.insert(found->Course().Name());
  }
}

void CourseData_t::LimitTo(DataSizeFunctor_t& size, CourseData_t& out, const thr::CancelRequested_t& cancel,
                           Progress_t* progress) const {
  Names_t selected;
  LimitTo(size, CourseNames(), selected, cancel, progress);
  GetCourseData(selected, out);
}

bool CourseData_t::walk(const Names_t& names, const thr::CancelRequested_t& cancel, Progress_t* progress,
                        const std::function<bool(const CourseWithCoursePoints_t&)>& take) const {
  if (progress) progress->Phase(kLimitingPhase, progressTotal(names.size()));
  Names_t counted;
  for (const std::wstring& name : names) {
    checkCancel(cancel);
    if (progress) progress->Increment(1);
    const auto found = find(name);
    if (found == mCourses.end() || !counted.insert(found->Course().Name()).second) continue;
    if (!take(*found)) return false;
  }
  return true;
}

bool CourseData_t::WithinBounds(const ftx::CourseLimits_t& limits, const Names_t& names,
                                const thr::CancelRequested_t& cancel, Progress_t* progress) const {
  Totals_t totals;
  return walk(names, cancel, progress, [&](const CourseWithCoursePoints_t& course) {
    totals.Add(course.RawSizePercent(limits));
    return totals.Largest() <= 100.0;
  });
}

bool CourseData_t::WithinBounds(DataSizeFunctor_t& size, const Names_t& names, const thr::CancelRequested_t& cancel,
                                Progress_t* progress) const {
  return walk(names, cancel, progress, [&](const CourseWithCoursePoints_t& course) {
    if (!size.Fits(course)) return false;
    size.Account(course);
    return true;
  });
}

double CourseData_t::PercentSize(const ftx::CourseLimits_t& limits, const Names_t& names) const {
  Totals_t totals;
  Names_t counted;
  for (const std::wstring& name : names) {
    const auto found = find(name);
    if (found != mCourses.end() && counted.insert(found->Course().Name()).second)
      totals.Add(found->RawSizePercent(limits));
  }
  return totals.Largest();
}

double CourseData_t::PercentSize(const DataSizeFunctor_t& size, const Names_t& names) const {
  return size.PercentSize(*this, names);
}

uint64_t CourseData_t::FreeSpaceRemaining(const DataSizeFunctor_t& size, const Names_t& names) const {
  return size.FreeSpace(*this, names);
}

}  // namespace fdb
