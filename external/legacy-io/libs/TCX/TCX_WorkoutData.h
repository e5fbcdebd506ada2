#pragma once
// The workouts of a TCX version 2 document as the document layer keeps them: the workout folder
// tree and the workout list.

#include "TCX/TC2/TC2_WorkoutList_t.h"
#include "TCX/TC2/TC2_Workouts_t.h"

namespace tcx {

struct WorkoutData_t {
  WorkoutData_t(const tc2::Workouts_t& workouts, const tc2::WorkoutList_t& workoutList)
      : Workouts(workouts), WorkoutList(workoutList) {}

  tc2::Workouts_t Workouts;
  tc2::WorkoutList_t WorkoutList;
};

}  // namespace tcx
