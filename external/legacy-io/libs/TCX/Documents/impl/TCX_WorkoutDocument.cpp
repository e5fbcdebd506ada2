#include "TCX/Documents/TCX_WorkoutDocument.h"

#include "FDB/FDB_Enums.h"
#include "FDB/FDB_WorkoutDocument.h"
#include "TCX/Documents/TCX_Document.h"
#include "TCX/Documents/TCX_Namespaces.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Streams.h"
#include "TCX/WD1/WD1_All.h"
#include "WIN/WIN_File.h"
#include "WIN/WIN_Resource.h"
#include "XML/XML_Wildcard.h"

#include <array>

namespace tcx {

namespace {

std::wstring sportFolderName(size_t sport) {
  static const wchar_t* const keys[] = {L"IDS_TCX_1", L"IDS_TCX_2", L"IDS_TCX_3"};
  return win::ResourceString(L"tcx", keys[sport], __FILE__, __LINE__);
}

[[noreturn]] void notWritten(const char* file, uint16_t line) {
  throw xml::Exception_t(file, line, L"Only TCX v2 workout databases are written");
}

// The three sport folders of a TCX v1 or workout database, with the sport of their place.
template <typename Folder>
std::array<fdb::WorkoutFolder_t, 3> sportFolders(const Folder& running, const Folder& biking, const Folder& other,
                                                 glo::Optional_t<bool>& schedule) {
  return {fdb::WorkoutFolder_t(sportFolderName(0), running.Workout, running.Folder, schedule, ftx::eRunning),
          fdb::WorkoutFolder_t(sportFolderName(1), biking.Workout, biking.Folder, schedule, ftx::eBiking),
          fdb::WorkoutFolder_t(sportFolderName(2), other.Workout, other.Folder, schedule, ftx::eOther)};
}

void addAll(fdb::WorkoutFolder_t& folder, const std::array<fdb::WorkoutFolder_t, 3>& sports) {
  for (const fdb::WorkoutFolder_t& sport : sports) folder.AddFolder(sport);
}

void addAll(fdb::WorkoutData_t& workouts, const std::array<fdb::WorkoutFolder_t, 3>& sports) {
  for (size_t i = 0; i < sports.size(); ++i) workouts.AddWorkoutsFromFolder(sports[i], ftx::Sport_t(i));
}

}  // namespace

// ---- The database interface.

void WorkoutDatabaseIntf_t::Read(fdb::WorkoutData_t& workouts) {
  glo::Optional_t<bool> schedule;
  Read(workouts, schedule);
}

void WorkoutDatabaseIntf_t::Read(fdb::WorkoutFolder_t& folder) {
  glo::Optional_t<bool> schedule;
  Read(folder, schedule);
}

// ---- TCX v1 and the workout database.

namespace {

using SportFolders_t = std::array<fdb::WorkoutFolder_t, 3>;

glo::Optional_t<SportFolders_t> foldersOf(const tc1::DovezideZeroreDozodazu_t& root, glo::Optional_t<bool>& schedule) {
  if (!root.Workouts) return {};
  return sportFolders(root.Workouts->Running, root.Workouts->Biking, root.Workouts->Other, schedule);
}

glo::Optional_t<SportFolders_t> foldersOf(const wd1::WorkoutDatabase_t& root, glo::Optional_t<bool>& schedule) {
  return sportFolders(root.Running, root.Biking, root.Other, schedule);
}

}  // namespace

template <typename Root>
void SportFolderDatabase_t<Root>::Read(fdb::WorkoutData_t& workouts, glo::Optional_t<bool>& schedule) {
  workouts.clear();
  if (const auto sports = foldersOf(mRoot, schedule)) addAll(workouts, *sports);
}

template <typename Root>
void SportFolderDatabase_t<Root>::Read(fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule) {
  folder.Clear();
  if (const auto sports = foldersOf(mRoot, schedule)) addAll(folder, *sports);
}

template <typename Root>
void SportFolderDatabase_t<Root>::Write(xml::OFileStream_t&) const {
  notWritten(__FILE__, __LINE__);
}

template <typename Root>
void SportFolderDatabase_t<Root>::Write(xml::OStream_t&) const {
  notWritten(__FILE__, __LINE__);
}

template class SportFolderDatabase_t<tc1::DovezideZeroreDozodazu_t>;
template class SportFolderDatabase_t<wd1::WorkoutDatabase_t>;

// ---- TCX v2.

void TC2WorkoutDatabase_t::Read(fdb::WorkoutData_t& workouts, glo::Optional_t<bool>&) {
  workouts.clear();
  if (mRoot.Workouts) AddWorkouts(workouts, *mRoot.Workouts);
}

void TC2WorkoutDatabase_t::Read(fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule) {
  folder.Clear();
  if (!mRoot.Workouts) return;
  if (mRoot.Folders && mRoot.Folders->Workouts) {
    GetFdbWorkoutFolders(folder, *mRoot.Folders->Workouts, *mRoot.Workouts, schedule);
    return;
  }
  std::array<fdb::WorkoutFolder_t, 3> sports;
  for (size_t i = 0; i < sports.size(); ++i) sports[i].Name(sportFolderName(i));
  for (const tc2::Workout_t& element : mRoot.Workouts->Workout) {
    const ftx::Sport_t sport = fdb::SportEnum(element.Sport);
    sports[sport == ftx::eRunning || sport == ftx::eBiking ? size_t(sport) : 2].AddWorkoutWithSport(element, schedule);
  }
  addAll(folder, sports);
}

void TC2WorkoutDatabase_t::GetFdbWorkoutFolders(fdb::WorkoutFolder_t& folder, const tc2::Workouts_t& workouts,
                                                const tc2::WorkoutList_t& list, glo::Optional_t<bool>& schedule) {
  xml::Vector_t<tc2::Workout_t> working = list.Workout;
  for (const tc2::WorkoutFolder_t* sport : {&workouts.Running, &workouts.Biking, &workouts.Other})
    if (!sport->Folder.empty() || !sport->WorkoutNameRef.empty())
      folder.AddFolder(
          fdb::WorkoutFolder_t(sport->Name.Value(), sport->WorkoutNameRef, sport->Folder, working, schedule));
}

void TC2WorkoutDatabase_t::GetLegacyFdbWorkoutFolders(fdb::WorkoutFolder_t& folder, const tc2::Workouts_t& workouts,
                                                      const tc2::WorkoutList_t& list, glo::Optional_t<bool>& schedule) {
  xml::Vector_t<tc2::Workout_t> working = list.Workout;
  std::array<fdb::WorkoutFolder_t, 3> sports;
  const tc2::WorkoutFolder_t* elements[] = {&workouts.Running, &workouts.Biking, &workouts.Other};
  for (size_t i = 0; i < sports.size(); ++i)
    sports[i] =
        fdb::WorkoutFolder_t(sportFolderName(i), elements[i]->WorkoutNameRef, elements[i]->Folder, working, schedule);
  for (const tc2::Workout_t& left : working) sports[2].AddWorkoutWithSport(left, schedule);
  addAll(folder, sports);
}

WorkoutData_t TC2WorkoutDatabase_t::GetWorkoutData(const fdb::WorkoutFolder_t& folder,
                                                   glo::Optional_t<bool>& schedule) {
  return fdb::XmlWorkoutData(folder, schedule);
}

std::unique_ptr<TC2WorkoutDatabase_t> TC2WorkoutDatabase_t::GetXmlDatabase(const fdb::WorkoutFolder_t& folder,
                                                                           glo::Optional_t<bool>& schedule) {
  return std::make_unique<TC2WorkoutDatabase_t>(fdb::XmlWorkoutDatabase(folder, schedule));
}

void TC2WorkoutDatabase_t::Write(xml::OFileStream_t& stream) const { mRoot.Write(stream); }
void TC2WorkoutDatabase_t::Write(xml::OStream_t& stream) const { mRoot.Write(stream); }

// ---- The document.

WorkoutDocument_t::WorkoutDocument_t(const std::wstring& path) {
  if (!win::FileExists(path)) return;
  try {
    IFileStream_t stream(path, {});
    InitFromStream(stream);
  } catch (const xml::Exception_t& exception) {
    LogOpeningFailure(exception);
    mDatabase.reset();
  }
}

WorkoutDocument_t::WorkoutDocument_t(const std::string& text) {
  try {
    IStringStream_t stream(text, {});
    InitFromStream(stream);
  } catch (const xml::Exception_t& exception) {
    LogOpeningFailure(exception);
    throw;
  }
}

WorkoutDocument_t::WorkoutDocument_t(const tc1::DovezideZeroreDozodazu_t& root)
    : mDatabase(std::make_unique<TC1WorkoutDatabase_t>(root)) {}

void WorkoutDocument_t::InitFromStream(xml::IStream_t& stream) {
  stream.AddNamespaces(WorkoutNamespaces());
  xml::Document_t document;
  document.Read(stream);
  const xml::Wildcard_t* root = document.Root().Get();
  if (!root) return;
  if (const auto* wd1 = dynamic_cast<const wd1::WorkoutDatabase_t*>(root))
    mDatabase = std::make_unique<WD1WorkoutDatabase_t>(*wd1);
  else if (const auto* tc1 = dynamic_cast<const tc1::DovezideZeroreDozodazu_t*>(root))
    mDatabase = std::make_unique<TC1WorkoutDatabase_t>(*tc1);
  else if (const auto* tc2 = dynamic_cast<const tc2::DovezideZeroreDozodazu_t*>(root))
    mDatabase = std::make_unique<TC2WorkoutDatabase_t>(*tc2);
}

void WorkoutDocument_t::Read(fdb::WorkoutFolder_t& folder) {
  glo::Optional_t<bool> schedule;
  Read(folder, schedule);
}

void WorkoutDocument_t::Read(fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule) {
  folder.Clear();
  if (mDatabase) mDatabase->Read(folder, schedule);
}

void WorkoutDocument_t::Write(const fdb::WorkoutFolder_t& folder, const std::wstring& path,
                              glo::Optional_t<bool>& schedule) {
  std::unique_ptr<TC2WorkoutDatabase_t> database = TC2WorkoutDatabase_t::GetXmlDatabase(folder, schedule);
  xml::OFileStream_t stream(path);
  database->Write(stream);
  mDatabase = std::move(database);
}

void WorkoutDocument_t::Write(const fdb::WorkoutFolder_t& folder, const std::wstring& path) {
  glo::Optional_t<bool> schedule;
  Write(folder, path, schedule);
}

void WorkoutDocument_t::Write(xml::OStream_t& stream, const fdb::WorkoutFolder_t& folder,
                              glo::Optional_t<bool>& schedule) {
  std::unique_ptr<TC2WorkoutDatabase_t> database = TC2WorkoutDatabase_t::GetXmlDatabase(folder, schedule);
  database->Write(stream);
  mDatabase = std::move(database);
}

void WorkoutDocument_t::WriteFDB(const std::wstring& path, const fdb::WorkoutData_t& workouts) {
  xml::OFileStream_t stream(path);
  WriteWorkoutDocument(stream, workouts);
}

void WorkoutDocument_t::WriteFDB(const std::wstring& path, const fdb::WorkoutFolder_t& folder) {
  xml::OFileStream_t stream(path);
  WriteWorkoutDocument(stream, folder);
}

}  // namespace tcx
