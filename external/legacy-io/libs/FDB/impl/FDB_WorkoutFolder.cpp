#include "FDB/FDB_WorkoutFolder.h"

#include "FDB/FDB_Enums.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/WD1/WD1_All.h"
#include "WIN/WIN_Debug.h"

namespace fdb {

class WorkoutFolderImpl_t {
 public:
  std::wstring mName;
  WorkoutData_t mWorkouts;
  WorkoutFolder_t::Folders_t mFolders;
};

namespace {

// TCX v1 and workout-database folders: the workouts sit in their folders.
template <typename Workouts, typename Folders>
void fillContaining(WorkoutFolder_t& folder, const Workouts& workouts, const Folders& folders,
                    glo::Optional_t<bool>& schedule, ftx::Sport_t sport) {
  for (const auto& element : workouts) folder.AddWorkoutWithSport(Workout_t(element, schedule), sport);
  for (const auto& sub : folders)
    folder.AddFolder(WorkoutFolder_t(sub.Name.Value(), sub.Workout, sub.Folder, schedule, sport));
}

void logMissingWorkout(const std::wstring& name) {
  win::DebugServer_t& log = win::DebugServer();
  if (log.IsOn()) log.PrintStr(L"Workout folder refers to a workout the document does not hold: " + name + L"\n");
}

}  // namespace

WorkoutFolder_t::WorkoutFolder_t() : mImpl(std::make_unique<WorkoutFolderImpl_t>()) {}

WorkoutFolder_t::WorkoutFolder_t(const WorkoutFolder_t& other)
    : mImpl(std::make_unique<WorkoutFolderImpl_t>(*other.mImpl)) {}

WorkoutFolder_t& WorkoutFolder_t::operator=(const WorkoutFolder_t& other) {
  if (this != &other) mImpl = std::make_unique<WorkoutFolderImpl_t>(*other.mImpl);
  return *this;
}

WorkoutFolder_t::~WorkoutFolder_t() = default;

WorkoutFolder_t::WorkoutFolder_t(const std::wstring& name, const std::vector<Workout_t>& workouts,
                                 const Folders_t& folders)
    : WorkoutFolder_t() {
  mImpl->mName = name;
  AddWorkouts(workouts);
  AddFolders(folders);
}

WorkoutFolder_t::WorkoutFolder_t(const std::wstring& name, const WorkoutData_t::Set_t& workouts,
                                 const Folders_t& folders)
    : WorkoutFolder_t() {
  mImpl->mName = name;
  AddWorkoutsWithSports(workouts);
  AddFolders(folders);
}

WorkoutFolder_t::WorkoutFolder_t(const std::wstring& name, const WorkoutData_t& workouts, const Folders_t& folders)
    : WorkoutFolder_t(name, workouts.Workouts(), folders) {}

WorkoutFolder_t::WorkoutFolder_t(const std::wstring& name, const xml::Vector_t<tc2::NameKeyReference_t>& references,
                                 const xml::Vector_t<tc2::WorkoutFolder_t>& folders,
                                 xml::Vector_t<tc2::Workout_t>& workouts, glo::Optional_t<bool>& schedule)
    : WorkoutFolder_t() {
  mImpl->mName = name;
  for (const tc2::NameKeyReference_t& reference : references) {
    const std::wstring& id = reference.Id.Value();
    auto found = workouts.begin();
    while (found != workouts.end() && found->Name.Value() != id) ++found;
    if (found == workouts.end()) {
      logMissingWorkout(id);
      continue;
    }
    AddWorkoutWithSport(WorkoutWithSport_t(*found));
    workouts.erase(found);
  }
  for (const tc2::WorkoutFolder_t& sub : folders)
    AddFolder(WorkoutFolder_t(sub.Name.Value(), sub.WorkoutNameRef, sub.Folder, workouts, schedule));
}

WorkoutFolder_t::WorkoutFolder_t(const std::wstring& name, const xml::Vector_t<tc1::Workout_t>& workouts,
                                 const xml::Vector_t<tc1::WorkoutFolder_t>& folders, glo::Optional_t<bool>& schedule,
                                 ftx::Sport_t sport)
    : WorkoutFolder_t() {
  mImpl->mName = name;
  fillContaining(*this, workouts, folders, schedule, sport);
}

WorkoutFolder_t::WorkoutFolder_t(const std::wstring& name, const xml::Vector_t<wd1::Workout_t>& workouts,
                                 const xml::Vector_t<wd1::Folder_t>& folders, glo::Optional_t<bool>& schedule,
                                 ftx::Sport_t sport)
    : WorkoutFolder_t() {
  mImpl->mName = name;
  fillContaining(*this, workouts, folders, schedule, sport);
}

const std::wstring& WorkoutFolder_t::Name() const { return mImpl->mName; }
void WorkoutFolder_t::Name(const std::wstring& name) { mImpl->mName = name; }

std::vector<Workout_t> WorkoutFolder_t::Workouts() const {
  std::vector<Workout_t> out;
  for (const WorkoutWithSport_t& workout : mImpl->mWorkouts) out.push_back(workout.Workout());
  return out;
}

const WorkoutData_t& WorkoutFolder_t::WorkoutsWithSports() const { return mImpl->mWorkouts; }
const WorkoutFolder_t::Folders_t& WorkoutFolder_t::Folders() const { return mImpl->mFolders; }
WorkoutFolder_t::Folders_t& WorkoutFolder_t::Folders() { return mImpl->mFolders; }

size_t WorkoutFolder_t::NumWorkouts() const {
  size_t n = mImpl->mWorkouts.size();
  for (const WorkoutFolder_t& sub : mImpl->mFolders) n += sub.NumWorkouts();
  return n;
}

bool WorkoutFolder_t::HasAnyWorkouts() const {
  if (!mImpl->mWorkouts.empty()) return true;
  for (const WorkoutFolder_t& sub : mImpl->mFolders)
    if (sub.HasAnyWorkouts()) return true;
  return false;
}

bool WorkoutFolder_t::HasSubFolders() const { return !mImpl->mFolders.empty(); }

size_t WorkoutFolder_t::ItemCount() const {
  size_t n = mImpl->mWorkouts.size() + (mImpl->mName.empty() ? 0 : 1);
  for (const WorkoutFolder_t& sub : mImpl->mFolders) n += sub.ItemCount();
  return n;
}

void WorkoutFolder_t::AddFolder(const WorkoutFolder_t& folder) { mImpl->mFolders.push_back(folder); }

void WorkoutFolder_t::AddFolders(const Folders_t& folders) {
  for (const WorkoutFolder_t& folder : folders) AddFolder(folder);
}

void WorkoutFolder_t::AddWorkoutWithSport(const Workout_t& workout, ftx::Sport_t sport) {
  mImpl->mWorkouts.Insert(workout, sport);
}

void WorkoutFolder_t::AddWorkoutWithSport(const WorkoutWithSport_t& workout) { mImpl->mWorkouts.Insert(workout); }

void WorkoutFolder_t::AddWorkoutWithSport(const tc2::Workout_t& element, glo::Optional_t<bool> schedule) {
  AddWorkoutWithSport(Workout_t(element, schedule), SportEnum(element.Sport));
}

void WorkoutFolder_t::AddWorkoutWithSport(const tc2::Workout_t& element, ftx::Sport_t sport,
                                          glo::Optional_t<bool> schedule) {
  AddWorkoutWithSport(Workout_t(element, schedule), sport);
}

void WorkoutFolder_t::AddWorkouts(const xml::Vector_t<tc2::Workout_t>& elements, glo::Optional_t<bool>& schedule) {
  for (const tc2::Workout_t& element : elements) AddWorkoutWithSport(element, schedule);
}

void WorkoutFolder_t::AddWorkoutsWithSports(const xml::Vector_t<tc2::Workout_t>& elements,
                                            glo::Optional_t<bool>& schedule) {
  AddWorkouts(elements, schedule);
}

void WorkoutFolder_t::AddWorkouts(const std::vector<Workout_t>& workouts) {
  AddWorkoutsWithSports(workouts, ftx::eOther);
}

void WorkoutFolder_t::AddWorkoutsWithSports(const std::vector<Workout_t>& workouts, ftx::Sport_t sport) {
  for (const Workout_t& workout : workouts) AddWorkoutWithSport(workout, sport);
}

void WorkoutFolder_t::AddWorkoutsWithSports(const WorkoutData_t::Set_t& workouts) {
  for (const WorkoutWithSport_t& workout : workouts) AddWorkoutWithSport(workout);
}

void WorkoutFolder_t::AddWorkoutsWithSports(const WorkoutData_t& workouts) { mImpl->mWorkouts += workouts; }

tc2::WorkoutFolder_t WorkoutFolder_t::XmlFolder(glo::Optional_t<bool>& schedule,
                                                xml::Vector_t<tc2::Workout_t>& workouts, ftx::Sport_t sport) const {
  xml::Vector_t<tc2::NameKeyReference_t> references;
  for (const WorkoutWithSport_t& workout : mImpl->mWorkouts) {
    if (!workout.Workout().ScheduledDates().empty() && !schedule) schedule = false;
    tc2::Workout_t element = workout.XmlWorkout(schedule);
    references.push_back(tc2::NameKeyReference_t(element.Name));
    workouts.push_back(std::move(element));
  }
  xml::Vector_t<tc2::WorkoutFolder_t> folders;
  for (const WorkoutFolder_t& sub : mImpl->mFolders) folders.push_back(sub.XmlFolder(schedule, workouts, sport));
  return tc2::WorkoutFolder_t(folders, references, xml::Optional_t<tc2::Extensions_t>(),
                              xml::SchemaBuiltIn_t<xml::stringConverter_t>(mImpl->mName));
}

tc2::WorkoutFolder_t WorkoutFolder_t::XmlFolderWithSports(glo::Optional_t<bool>& schedule,
                                                          xml::Vector_t<tc2::Workout_t>& workouts) const {
  return XmlFolder(schedule, workouts, ftx::eOther);
}

void WorkoutFolder_t::Clear() {
  mImpl->mName.clear();
  mImpl->mFolders.clear();
  mImpl->mWorkouts.clear();
}

void WorkoutFolder_t::ClearWorkouts() { mImpl->mWorkouts.clear(); }

bool WorkoutFolder_t::Less(const WorkoutFolder_t& other) const { return mImpl->mName < other.mImpl->mName; }

}  // namespace fdb
