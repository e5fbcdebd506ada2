#include "FDB/FDB_ActivityGoals.h"

#include "FDB/impl/FDB_TokenTables.h"
#include "TCX/AG1/AG1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"

#include <memory>

namespace fdb {

namespace {

using Goal = ftx::ActivityGoal_t;
using DateTime = xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>;
using Float = xml::SchemaBuiltIn_t<xml::floatConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;
using tokens::Table_t;

constexpr uint16_t kDefaultCustomDays = 7;

const Table_t<Goal::RecurrenceCode_t>& RecurrenceTable() {
  static const auto table = tokens::build<Goal::RecurrenceCode_t>({{Goal::eOnce, L"Once"},
                                                                   {Goal::eDaily, L"Daily"},
                                                                   {Goal::eWeekly, L"Weekly"},
                                                                   {Goal::eMonthly, L"Monthly"},
                                                                   {Goal::eYearly, L"Yearly"},
                                                                   {Goal::eCustom, L"Custom"}});
  return table;
}

const Table_t<Goal::Measure_t>& MeasureTable() {
  static const auto table = tokens::build<Goal::Measure_t>({{Goal::eDistanceMeters, L"DistanceMeters"},
                                                            {Goal::eTimeSeconds, L"TimeSeconds"},
                                                            {Goal::eNumberOfSessions, L"NumberOfSessions"},
                                                            {Goal::eCalories, L"Calories"}});
  return table;
}

// The goals' own sports, with "All".
const Table_t<Goal::Sport_t>& SportTable() {
  static const auto table = tokens::build<Goal::Sport_t>(
      {{Goal::eRunning, L"Running"}, {Goal::eBiking, L"Biking"}, {Goal::eOther, L"Other"}, {Goal::eAll, L"All"}});
  return table;
}

Goal goalOf(const ag1::ActivityGoal_t& element) {
  const auto sport = tokens::valueOf(SportTable(), element.Sport, L"goal sport");
  const auto measure = tokens::valueOf(MeasureTable(), element.Measure, L"goal measure");
  const auto recurrence = tokens::valueOf(RecurrenceTable(), element.Period.Recurrence, L"goal recurrence");
  glo::Optional_t<uint16_t> days;
  if (recurrence == Goal::eCustom)
    days = element.Period.DaysPerPeriod ? element.Period.DaysPerPeriod->Value() : kDefaultCustomDays;
  glo::Optional_t<glo::Time_t> end;
  if (element.Period.EndDateTime) end = element.Period.EndDateTime->Value();
  return Goal(sport, measure, recurrence, days, element.Period.StartDateTime.Value(), end, element.Name.Value(),
              element.Current.Value(), element.Target.Value());
}

ag1::ActivityGoal_t elementOf(const Goal& goal) {
  xml::Optional_t<DateTime> end;
  if (goal.mEnd) end = DateTime(*goal.mEnd);
  xml::Optional_t<ag1::DaysCount_t> days;
  if (goal.mCustomDays) days = ag1::DaysCount_t(UShort(*goal.mCustomDays));
  const ag1::Period_t period(DateTime(goal.mStart), end,
                             ag1::RecurrenceCode_t(ag1::Token_t(tokens::tokenOf(RecurrenceTable(), goal.mRecurrence))),
                             days);
  return ag1::ActivityGoal_t(xml::SchemaBuiltIn_t<xml::stringConverter_t>(goal.mName), period, {},
                             ag1::Sport_t(ag1::Token_t(tokens::tokenOf(SportTable(), goal.mSport))),
                             ag1::Measure_t(ag1::Token_t(tokens::tokenOf(MeasureTable(), goal.mMeasure))),
                             Float(goal.mTarget), Float(goal.mCurrent));
}

}  // namespace

ActivityGoals_t::ActivityGoals_t(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  if (const auto element = xml::GetExtension<ag1::ActivityGoals_t>(extensions)) Xml(*element);
}

void ActivityGoals_t::Xml(const ag1::ActivityGoals_t& element) {
  ftx::ActivityGoals_t goals;
  for (const ag1::ActivityGoal_t& goal : element.ActivityGoal) goals.push_back(goalOf(goal));
  mGoals = std::move(goals);
}

ag1::ActivityGoals_t ActivityGoals_t::Xml() const {
  xml::Vector_t<ag1::ActivityGoal_t> goals;
  for (const Goal& goal : mGoals) goals.push_back(elementOf(goal));
  return ag1::ActivityGoals_t(goals, {}, xml::OptXercesString_t(xml::WideToXerces(tcx::gcAg1SchemaLocation)),
                              xml::OptXercesString_t());
}

xml::Optional_t<tc2::Extensions_t> ActivityGoals_t::XmlExtension() const {
  const auto element = std::make_shared<ag1::ActivityGoals_t>(Xml());
  return tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(element)}));
}

ActivityGoals_t& ActivityGoals_t::operator+=(const ActivityGoals_t& other) {
  const ftx::ActivityGoals_t appended = other.mGoals;
  mGoals.insert(mGoals.end(), appended.begin(), appended.end());
  return *this;
}

}  // namespace fdb
