#pragma once
// A size measure a caller supplies to cut workouts and courses to what a device can hold, when
// the device states its capacity as a budget rather than as counts. The model defines the
// interface only.

#include <cstdint>
#include <set>
#include <string>

namespace fdb {

class CourseData_t;
class CourseWithCoursePoints_t;
class WorkoutData_t;
class WorkoutWithSport_t;

class DataSizeFunctor_t {
 public:
  using Names_t = std::set<std::wstring>;

  virtual ~DataSizeFunctor_t() = default;
  // Whether the workout still fits in what the measure has left.
  virtual bool Fits(const WorkoutWithSport_t& workout) = 0;
  // Whether the whole collection fits the device.
  virtual bool Fits(const WorkoutData_t& workouts) = 0;
  virtual bool Fits(const CourseWithCoursePoints_t& course) = 0;
  // Counts the item as taken.
  virtual void Account(const WorkoutWithSport_t& workout) = 0;
  virtual void Account(const CourseWithCoursePoints_t& course) = 0;
  // How full the device would be with those items, in percent.
  virtual double PercentSize(const WorkoutData_t& workouts, const Names_t& names) const = 0;
  virtual double PercentSize(const CourseData_t& courses, const Names_t& names) const = 0;
  // The free space the measure reports.
  virtual uint64_t FreeSpace(const WorkoutData_t& workouts) const = 0;
  virtual uint64_t FreeSpace(const CourseData_t& courses, const Names_t& names) const = 0;
};

}  // namespace fdb
