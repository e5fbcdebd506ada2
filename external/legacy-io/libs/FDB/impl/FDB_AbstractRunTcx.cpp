#include "FDB/FDB_AbstractRun.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_Utilities.h"
#include "GLO/GLO_Assert.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Conversions.h"

#include <cmath>
#include <limits>

namespace fdb {

AbstractRun_t::AbstractRun_t(const tc2::Activity_t& activity) {
  if (activity.Notes) mNotes = ConvertXmlLineFeeds(*activity.Notes);
  // The schema asks for a lap; an activity read without it starts at its Id.
  mStartTime = activity.Lap.empty() ? activity.Id.Value() : activity.Lap.front().StartTime.Value();
  mCreator.Source(fdb::Creator_t::InitCreator(activity.Creator));
  InitRunWorkout(activity.Training, mWorkout, mQuickWorkout, mVirtualPartner, mIntervalWorkout);
}

void AbstractRun_t::InitRunWorkout(const xml::Optional_t<tc2::Training_t>& training,
                                   glo::Optional_t<WorkoutType_t>& workout,
                                   glo::Optional_t<QuickWorkout_t>& quickWorkout, bool& virtualPartner,
                                   bool& intervalWorkout) {
  if (!training) return;
  virtualPartner = training->VirtualPartner.Value();
  if (const auto& results = training->QuickWorkoutResults) {
    const double seconds = std::trunc(results->TotalTimeSeconds.Value());
    // Its low 32 bits, as the device keeps it.
    const int64_t whole = std::isfinite(seconds) && std::fabs(seconds) < 9.2e18 ? int64_t(seconds) : 0;
    quickWorkout = QuickWorkout_t{uint32_t(uint64_t(whole)), float(results->DistanceMeters.Value())};
  }
  if (const auto& plan = training->Plan) {
    intervalWorkout = plan->IntervalWorkout.Value();
    WorkoutType_t type(WorkoutTypeEnum(plan->Type), fdb::Workout_t());
    if (plan->Name && !plan->Name->Value().empty()) {
      type.Workout().Name(plan->Name->Value());
      workout = type;
    }
  }
}

tc2::Activity_t AbstractRun_t::Xml(ftx::Sport_t sport, const xml::Vector_t<tc2::ActivityLap_t>& laps) const {
  const glo::Optional_t<glo::Time_t> start = StartTime();
  glo::Assert(start.has_value(), __FILE__, __LINE__);
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>> notes;
  if (!mNotes.empty()) notes = xml::SchemaBuiltIn_t<xml::stringConverter_t>(mNotes);
  xml::Optional_t<tc2::Training_t> training;
  if (mQuickWorkout || mWorkout || mVirtualPartner || mIntervalWorkout) {
    using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
    xml::Optional_t<tc2::QuickWorkout_t> results;
    if (mQuickWorkout)
      results = tc2::QuickWorkout_t(Decimal(double(mQuickWorkout->mTime)), Decimal(double(mQuickWorkout->mDistance)));
    xml::Optional_t<tc2::Plan_t> plan;
    if (mWorkout || mIntervalWorkout) {
      xml::Optional_t<tc2::RestrictedToken_t> name;
      // A workout without a name goes without one (the schema's token is never empty); a longer
      // name is cut to the token's 15 characters.
      if (mWorkout && !mWorkout->Workout().Name().empty()) name = tcx::GetRestrictedToken(mWorkout->Workout().Name());
      const ProgramType_t type = mWorkout ? mWorkout->Type() : eWorkoutProgram;
      plan = tc2::Plan_t(name, xml::Optional_t<tc2::Extensions_t>(),
                         tc2::TrainingType_t(tc2::Token_t(WorkoutTypeToken(type))),
                         xml::SchemaBuiltIn_t<xml::booleanConverter_t>(mIntervalWorkout));
    }
    training = tc2::Training_t(results, plan, xml::SchemaBuiltIn_t<xml::booleanConverter_t>(mVirtualPartner));
  }
  return tc2::Activity_t(xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>(*start), laps, notes, training,
                         xml::Optional_t<tc2::AbstractSourcePtr_t>(Creator().Xml()),
                         xml::Optional_t<tc2::Extensions_t>(), tc2::Sport_t(tc2::Token_t(SportToken(sport))));
}

}  // namespace fdb
