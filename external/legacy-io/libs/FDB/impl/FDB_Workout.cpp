#include "FDB/FDB_Workout.h"

#include "FDB/FDB_Clock.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Utilities.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "TCX/WD1/WD1_All.h"
#include "TCX/WX1/WX1_All.h"
#include "WIN/WIN_Encoding.h"
#include "XML/XML_Wildcard.h"

namespace fdb {

namespace {

// Children before their repeat, each at the position (from 1) it takes in the list.
void appendPacketSteps(const Step_t& step, ftx::Workout_t::Steps_t& list) {
  if (step.CanHaveChildren())
    for (const auto& child : step.Children()) appendPacketSteps(*child, list);
  list.push_back(step.PacketStep(list.size() + 1));
}

}  // namespace

Workout_t::Workout_t(const Steps_t& steps, const fdb::Creator_t& creator, const Dates_t& dates)
    : mDates(dates), mCreator(creator) {
  for (const auto& step : steps) mSteps.Append(step->Clone());
}

template <typename Element>
void Workout_t::fromTcx(const Element& element, const glo::Optional_t<bool>& schedule) {
  mName = element.Name.Value();
  for (const auto& step : element.Step) mSteps.Append(GetStep(step));
  if (schedule && *schedule)
    for (const auto& date : element.ScheduledOn) mDates.insert(date.Value());
  Notes(element.Notes);
}

Workout_t::Workout_t(const tc1::Workout_t& element, const glo::Optional_t<bool>& schedule) {
  fromTcx(element, schedule);
}

Workout_t::Workout_t(const wd1::Workout_t& element, const glo::Optional_t<bool>& schedule) {
  fromTcx(element, schedule);
}

Workout_t::Workout_t(const tc2::Workout_t& element, const glo::Optional_t<bool>& schedule) {
  mCreator.Source(fdb::Creator_t::InitCreator(element.Creator));
  fromTcx(element, schedule);
  ReplacePowerSteps(element.Extensions);
}

Workout_t::Workout_t(const ftx::Workout_t& record, const fdb::Creator_t& creator, const Dates_t& dates)
    : mName(record.Name()), mDates(dates), mCreator(creator) {
  PrependSteps(record.Steps(), 0, record.Steps().size(), mSteps);
}

Workout_t::Workout_t(const Workout_t& other) { Copy(other); }

Workout_t& Workout_t::operator=(const Workout_t& other) {
  if (this != &other) Copy(other);
  return *this;
}

void Workout_t::Creator(const xml::Optional_t<tc2::AbstractSourcePtr_t>& element) {
  mCreator.Source(fdb::Creator_t::InitCreator(element));
}

void Workout_t::Copy(const Workout_t& other) {
  mName = other.mName;
  mNotes = other.mNotes;
  mDates = other.mDates;
  Steps_t steps;
  for (const auto& step : other.mSteps) steps.Append(step ? step->Clone() : nullptr);
  mSteps = std::move(steps);
  mCreator = other.Creator();
}

tc2::Workout_t Workout_t::XmlWorkout(glo::Optional_t<bool>& schedule, ftx::Sport_t sport) const {
  xml::Vector_t<tc2::AbstractStepPtr_t> steps;
  unsigned counter = 0;
  bool power = false;
  for (const auto& step : mSteps) {
    bool stepPower = false;
    steps.push_back(step->XmlStep(counter, stepPower));
    power = power || stepPower;
  }
  xml::Optional_t<tc2::Extensions_t> extensions;
  if (power) {
    counter = 0;
    xml::Vector_t<wx1::Step_t> powerSteps;
    for (const auto& step : mSteps) step->InsertXmlPowerStep(counter, powerSteps);
    if (!powerSteps.empty()) {
      auto element = std::make_shared<wx1::Steps_t>(powerSteps, xml::Optional_t<wx1::Extensions_t>(),
                                                    xml::OptXercesString_t(xml::WideToXerces(tcx::gcWx1SchemaLocation)),
                                                    xml::OptXercesString_t());
      extensions = tc2::Extensions_t(xml::Wildcards_t({xml::WildcardPtr_t(element)}));
    }
  }
  xml::Vector_t<xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>> scheduled;
  if (schedule && *schedule)
    for (const glo::Time_t& date : mDates) scheduled.emplace_back(date);
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>> notes;
  if (!mNotes.empty()) notes = xml::SchemaBuiltIn_t<xml::stringConverter_t>(mNotes);
  return tc2::Workout_t(tc2::RestrictedToken_t(tc2::Token_t(mName)), steps, scheduled, notes,
                        xml::Optional_t<tc2::AbstractSourcePtr_t>(Creator().Xml()), extensions,
                        tc2::Sport_t(tc2::Token_t(SportToken(sport))));
}

ftx::Workout_t Workout_t::Packet(ftx::Sport_t sport) const {
  ftx::Workout_t::Data_t data;
  data.mName = mName;
  data.mSport = sport;
  for (const auto& step : mSteps) appendPacketSteps(*step, data.mSteps);
  return ftx::Workout_t(std::move(data));
}

void Workout_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.WString(mName);
  out.WString(mNotes);
  out.Count(mDates.size());
  for (const glo::Time_t& date : mDates) out.Time(date);
  out.Count(mSteps.size());
  for (const auto& step : mSteps) step->Write(out);
  out << mCreator;
}

void Workout_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  Workout_t read;
  in.Encoding(win::SystemEncoding());
  in.WString(read.mName);
  in.WString(read.mNotes);
  uint32_t dates = 0;
  in.Count(dates);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  for (uint32_t i = 0; i < dates; ++i) {
    glo::Time_t date(int64_t(0));
    in.Time(date);
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
    // The oldest documents kept days as local times.
    if (in.DataVersion() <= 101) date = glo::Time_t(date.YearLocal(), date.MonthLocal(), date.DayLocal());
    read.mDates.insert(date);
  }
  uint32_t steps = 0;
  in.Count(steps);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  for (uint32_t i = 0; i < steps; ++i) {
    std::unique_ptr<Step_t> step = ReadStep(in);
    if (in.Failed() || !step) throw BadStream_t(__FILE__, __LINE__);
    read.mSteps.Append(std::move(step));
  }
  if (in.DataVersion() >= 110) {
    in >> read.mCreator;
    if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  }
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mName = std::move(read.mName);
  mNotes = std::move(read.mNotes);
  mDates = std::move(read.mDates);
  mSteps = std::move(read.mSteps);
  mCreator = read.mCreator;
}

void Workout_t::Notes(const xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>>& notes) {
  mNotes = notes ? ConvertXmlLineFeeds(*notes) : std::wstring();
}

void Workout_t::ReplacePowerSteps(const xml::Optional_t<tc2::Extensions_t>& extensions) {
  const glo::Optional_t<wx1::Steps_t> steps = xml::GetExtension<wx1::Steps_t>(extensions);
  if (!steps) return;
  for (const wx1::Step_t& power : steps->Step) {
    unsigned counter = 1;
    ReplacePowerStep(power, mSteps, counter);
  }
}

bool Workout_t::ReplacePowerStep(const wx1::Step_t& power, Steps_t& steps, unsigned& counter) {
  for (auto& step : steps) {
    if (step->CanHaveChildren()) {
      if (ReplacePowerStep(power, step->Children(), counter)) return true;
      ++counter;
      continue;
    }
    if (counter != power.StepId.Value()) {
      ++counter;
      continue;
    }
    glo::Optional_t<std::wstring> name;
    if (power.Name) name = power.Name->Value();
    step = std::make_unique<LeafStep_t>(GetDuration(power.Duration), GetPowerTarget(power.Target),
                                        IntensityEnum(power.Intensity) == ftx::eResting, name);
    return true;
  }
  return false;
}

void Workout_t::ValidateWorkout(bool nameRequired) const {
  if (nameRequired && mName.empty()) throw InvalidFitData_t(__FILE__, __LINE__, L"Workout has no Name");
  if (mSteps.empty()) throw InvalidFitData_t(__FILE__, __LINE__, L"Workout has no steps");
}

Workout_t::Dates_t Workout_t::DaysStartingToday() const {
  const auto key = [](const glo::Time_t& time) {
    return uint32_t(time.YearLocal()) * 10000 + uint32_t(time.MonthLocal()) * 100 + time.DayLocal();
  };
  const uint32_t today = key(Now());
  for (auto it = mDates.begin(); it != mDates.end(); ++it)
    if (key(*it) >= today) return Dates_t(it, mDates.end());
  return {};
}

unsigned Workout_t::NumSteps() const {
  unsigned n = 0;
  for (const auto& step : mSteps) n += step ? step->NumSteps() : 0;
  return n;
}

bool Workout_t::StepsEqual(const Workout_t& other) const {
  if (mSteps.size() != other.mSteps.size()) return false;
  for (size_t i = 0; i < mSteps.size(); ++i)
    if (!mSteps[i]->equals(*other.mSteps[i])) return false;
  return true;
}

bool Workout_t::DeepEqual(const Workout_t& other) const {
  return StepsEqual(other) && mName == other.mName && mDates == other.mDates && mNotes == other.mNotes &&
         mCreator.Equal(other.Creator());
}

// ---- With its sport.

WorkoutWithSport_t::WorkoutWithSport_t(const Workout_t& workout, ftx::Sport_t sport,
                                       const glo::Optional_t<std::wstring>& path)
    : mSport(sport), mWorkout(workout), mPath(path) {}

WorkoutWithSport_t::WorkoutWithSport_t(const tc2::Workout_t& element)
    : mSport(SportEnum(element.Sport)), mWorkout(element, glo::Optional_t<bool>(!element.ScheduledOn.empty())) {}

WorkoutWithSport_t::WorkoutWithSport_t(const tc1::Workout_t& element)
    : mSport(ftx::eOther), mWorkout(element, glo::Optional_t<bool>(!element.ScheduledOn.empty())) {}

WorkoutWithSport_t::WorkoutWithSport_t(const WorkoutWithSport_t& other)
    : mSport(other.mSport), mWorkout(other.mWorkout) {}

WorkoutWithSport_t& WorkoutWithSport_t::operator=(const WorkoutWithSport_t& other) {
  if (this == &other) return *this;
  mSport = other.mSport;
  mWorkout = other.mWorkout;
  return *this;
}

// ---- Workout types.

void WorkoutType_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.U8(uint8_t(mType));
  mWorkout.Write(out);
}

void WorkoutType_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  uint8_t first = 0;
  in.U8(first);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  Workout_t workout;
  workout.Read(in);
  if (first == eWorkoutProgram || first == eCourseProgram) {
    mType = ProgramType_t(first);
  } else {
    // The older record began with the workout itself: the byte was its name's first character.
    mType = eWorkoutProgram;
    workout.Name(std::wstring(1, wchar_t(first)) + workout.Name());
  }
  mWorkout = workout;
}

bool WorkoutType_t::identical(const WorkoutType_t& other) const {
  return mType == other.mType && mWorkout.DeepEqual(other.mWorkout);
}

}  // namespace fdb
