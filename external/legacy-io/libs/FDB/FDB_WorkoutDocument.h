#pragma once
// TCX v2 workout documents and the model: the root of a workout database built from a root
// folder whose three sub-folders are the running, biking and other folders, the files of such
// documents, the workout lists and folders of TCX v2 documents read into the model and written
// from it, and the workouts a packet-protocol device holds.

#include "FDB/FDB_WorkoutFolder.h"
#include "FTX/FTX_Channel.h"
#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"
#include "TCX/TC2/TC2_NameKeyReference_t.h"
#include "TCX/TCX_WorkoutData.h"
#include "XML/XML_Wildcard.h"
#include "XML/XML_Writer.h"

#include <string>

namespace fdb {

// The document root: Folders with the three sport folders (named by the "tcx" strings table),
// the workouts they refer to, and this application as author. glo::OutOfRange_t unless the root
// has exactly three sub-folders.
tc2::DovezideZeroreDozodazu_t XmlWorkoutDatabase(const WorkoutFolder_t& root, glo::Optional_t<bool>& schedule);
// The folder tree and the workout list of that root.
tcx::WorkoutData_t XmlWorkoutData(const WorkoutFolder_t& root, glo::Optional_t<bool>& schedule);
// The three folders as one TCX v2 file (written under a temporary name and renamed).
void WriteWorkouts(const std::wstring& path, const WorkoutFolder_t& running, const WorkoutFolder_t& biking,
                   const WorkoutFolder_t& other, glo::Optional_t<bool>& schedule);
// One workout as a TCX v2 file, in the folder of its sport (a sport other than running or biking
// goes to the other folder as "Other").
void WriteWorkout(const std::wstring& path, const Workout_t& workout, ftx::Sport_t sport,
                  glo::Optional_t<bool>& schedule);
void WriteWorkoutWithSport(const std::wstring& path, const WorkoutWithSport_t& workout,
                           glo::Optional_t<bool>& schedule);

}  // namespace fdb

namespace fdb {

// Replaces `workouts` by the device's, each with the days its occurrences name (as UTC calendar
// days; an invalid day adds none).
void ReceiveWorkouts(const ftx::Channel_t& channel, WorkoutData_t& workouts, ftx::Progress_t* progress);

}  // namespace fdb

namespace tcx {

// ---- Reading a TCX v2 document.

// Replaces the workouts by those of the Workouts list, each with its sport and every date.
void ReadWorkoutDocument(const xml::Document_t& document, fdb::WorkoutData_t& workouts);
// Replaces the folder's contents: without Folders the list's workouts; with them each sport
// folder that holds something, its references looked up ignoring case (without dates).
void ReadWorkoutDocument(const xml::Document_t& document, fdb::WorkoutFolder_t& folder);
void AddWorkouts(fdb::WorkoutData_t& workouts, const tc2::WorkoutList_t& list);
// A copy of the first workout whose name equals the name ignoring case, or null.
glo::AutoPtr<tc2::Workout_t> LookupXmlWorkout(const std::wstring& name, const tc2::WorkoutList_t& list);

// ---- Writing.

// The workouts without their dates, in set order; the folder's own, then its sub-folders'.
void GetWorkouts(xml::Vector_t<tc2::Workout_t>& out, const fdb::WorkoutData_t& workouts);
void GetWorkouts(xml::Vector_t<tc2::Workout_t>& out, const fdb::WorkoutFolder_t& folder);
// Running and biking empty, other after the folder with its references and sub-folders.
glo::AutoPtr<tc2::Workouts_t> GetTc2Workouts(const fdb::WorkoutFolder_t& folder);
// The name cut to 15 characters.
tc2::NameKeyReference_t GetWorkoutNameRef(const fdb::WorkoutWithSport_t& workout);
void AddWorkoutNameRefs(xml::Vector_t<tc2::NameKeyReference_t>& out, const fdb::WorkoutData_t& workouts);
glo::AutoPtr<tc2::WorkoutFolder_t> CreateEmptyXmlWorkoutFolder();
glo::AutoPtr<tc2::WorkoutFolder_t> GetNewXmlWorkoutFolder(const std::wstring& name);
// A root with only the workout list.
void WriteWorkoutDocument(xml::OStream_t& stream, const fdb::WorkoutData_t& workouts);
// A root with the folder tree of GetTc2Workouts and the list of its workouts.
void WriteWorkoutDocument(xml::OStream_t& stream, const fdb::WorkoutFolder_t& folder);

}  // namespace tcx
