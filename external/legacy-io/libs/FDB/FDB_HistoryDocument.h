#pragma once
// The activity history as TCX v2 documents: written one file per single-sport activity and per
// multisport session, named by the UTC start, into a folder the caller names (as a device's
// History folder); written whole, as a listing with shortened laps, or one activity by its
// identifier; read back into the model. Also the builders of history folders and activity
// references.

#include "FDB/FDB_FitnessData.h"
#include "FDB/FDB_Folder.h"
#include "FTX/FTX_Conventions.h"
#include "TCX/TC2/TC2_ActivityReference_t.h"
#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"
#include "TCX/TC2/TC2_HistoryFolder_t.h"
#include "TCX/TC2/TC2_MultiSportFolder_t.h"
#include "THR/THR_Object.h"
#include "XML/XML_Wildcard.h"
#include "XML/XML_Writer.h"

#include <memory>
#include <string>
#include <vector>

namespace fdb {

// One file per single-sport run (sports in order, newest first; the cancel flag asked before
// each, glo::Terminate_t when set) and per session, named "%Y-%m-%d-%H%M%S.TCX" after the UTC
// start and prefixed with `directory` as it is. Two activities of the same second both keep a
// file (the later one gets a counter before the extension). With a progress, its phase counts
// the files (glo::OutOfRange_t beyond 32 bits, before anything is written).
void WriteFitnessActivityFiles(const FitnessData_t& history, thr::CancelRequested_t& cancel, std::wstring directory,
                               ftx::Progress_t* progress);

// The files of WriteFitnessActivityFiles (the same names, the same bytes, the cancel request asked
// the same way; no progress) for the history of device records that are still coming in: each
// single-sport run whose start no other single-sport run shares is written, on a thread of its
// own, as soon as its track is in; the other files once every record is. Once the first file has
// started, a failed or broken-off transfer can leave the files written by then.
class ActivityFilesWriter_t : public glo::NonCopyable_t {
 public:
  // The records are filled by the caller, who keeps them until the writer is gone.
  ActivityFilesWriter_t(const ftx::FitnessData_t& records, const Creator_t& creator, thr::CancelRequested_t& cancel,
                        std::wstring directory);
  // Waits for the files under way.
  ~ActivityFilesWriter_t();

  // The runs and laps are whole and the track of that index has come in whole (it stays as it
  // is); call on the thread that fills the records.
  void TrackReceived(int index);
  // Every record is in: writes the rest and returns once every file is written; throws as
  // WriteFitnessActivityFiles.
  void Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

}  // namespace fdb

namespace tcx {

// ---- Writing.

// The laps of a document whose tracks are streamed into its text, in document order.
using StreamedLaps_t = std::vector<const fdb::AbstractLap_t*>;

// The activities of the runs that have laps (sports in order, newest first); a listing has
// shortened laps and is sorted newest Id first. With `streamed` (not for a listing), the laps
// are built without their tracks and each is added to it in the order the document holds them.
void GetActivities(xml::Vector_t<tc2::Activity_t>& activities, const fdb::FitnessData_t& history, bool listing,
                   StreamedLaps_t* streamed = nullptr);
// The sessions whose legs all have laps, newest first; each transition goes before the first leg
// that starts at or after it. `streamed` as for GetActivities, transitions included.
void GetMultisportSessions(xml::Vector_t<tc2::MultiSportSession_t>& sessions, const fdb::FitnessData_t& history,
                           bool listing, StreamedLaps_t* streamed = nullptr);
// True when a's Id is later than b's.
bool ActivitySortPredicate(const tc2::Activity_t& a, const tc2::Activity_t& b);
// The root: Activities (always) and this application as Author.
tc2::DovezideZeroreDozodazu_t XmlHistoryDocument(const fdb::FitnessData_t& history, bool listing);
void WriteHistoryDocument(xml::OStream_t& stream, const fdb::FitnessData_t& history);
// Only the activities and sessions whose start, as TCX date-time text, is the identifier.
void WriteHistoryDocument(xml::OStream_t& stream, const fdb::FitnessData_t& history, const std::wstring& identifier);
void WriteHistoryDirectory(xml::OStream_t& stream, const fdb::FitnessData_t& history);
// The same bytes as WriteHistoryDocument, with the tracks streamed: the document is built
// through the bindings without them and each lap's Track elements are written into its text,
// straight from the points. The history files are written this way.
void StreamHistoryDocument(xml::OStream_t& stream, const fdb::FitnessData_t& history);
// The whole history as a file (through a temporary file), streamed.
void WriteHistoryFile(const std::wstring& path, const fdb::FitnessData_t& history);

// ---- Folders and references.

// One reference per single-sport run (sports in order, newest first).
void AddActivityRefs(xml::Vector_t<tc2::ActivityReference_t>& references, const fdb::FitnessData_t& history);
// One per session.
void AddMultisportActivityRefs(xml::Vector_t<tc2::ActivityReference_t>& references, const fdb::FitnessData_t& history);
void AddActivityRefsToHistoryFolder(tc2::HistoryFolder_t& folder, const fdb::FitnessData_t& history);
void AddActivityRefsToMultiSportFolder(tc2::MultiSportFolder_t& folder, const fdb::FitnessData_t& history);
glo::AutoPtr<tc2::HistoryFolder_t> CreateEmptyHistoryFolder();
glo::AutoPtr<tc2::MultiSportFolder_t> CreateEmptyMultiSportFolder();
// Named, with the notes when there are some.
glo::AutoPtr<tc2::HistoryFolder_t> GetNewHistoryFolder(const std::wstring& name, const std::wstring& notes);
glo::AutoPtr<tc2::HistoryFolder_t> GetNewHistoryFolder(const fdb::Folder_t& folder);
glo::AutoPtr<tc2::MultiSportFolder_t> GetNewMultiSportFolder(const fdb::Folder_t& folder);

// ---- Reading.

// Replaces the history by the activities and sessions of a TCX v2 root (nothing for another).
void ReadActivityDocument(const xml::Document_t& document, fdb::FitnessData_t& history);
// Each activity a run under its sport (the start of its first lap), its laps numbered from 1
// under its Id; fdb::UnknownSportType_t for an unknown sport token.
void AddActivities(fdb::FitnessData_t& history, const xml::Vector_t<tc2::Activity_t>& activities);
// Each session with its legs, their laps under each leg's Id, and the transitions numbered in
// the order they come.
void AddMultisportActivities(fdb::FitnessData_t& history, const xml::Vector_t<tc2::MultiSportSession_t>& sessions);
void AddFdbLaps(fdb::FitnessData_t& history, const glo::Time_t& time, const xml::Vector_t<tc2::ActivityLap_t>& laps);
void AddFdbMultisportLaps(fdb::FitnessData_t& history, const xml::Vector_t<tc2::ActivityLap_t>& laps,
                          const glo::Time_t& time);
// The second way to add a session: under its Id, the legs' laps under each leg's start, each
// transition numbered by the position of its NextSport.
void PopulateMultiSportFdbFitnessData(fdb::FitnessData_t& history, const tc2::MultiSportSession_t& session);
void AddXmlFirstSport(fdb::FitnessData_t& history, const glo::Time_t& session, const tc2::FirstSport_t& first);
void AddXmlNextSport(fdb::FitnessData_t& history, const glo::Time_t& session, const tc2::NextSport_t& next,
                     int transition);
// A copy of the first element whose Id is the time.
glo::Optional_t<tc2::Activity_t> LookupXmlActivity(const glo::Time_t& time,
                                                   const xml::Vector_t<tc2::Activity_t>& activities);
glo::Optional_t<tc2::MultiSportSession_t> LookupXmlMultiSportSession(
    const glo::Time_t& time, const xml::Vector_t<tc2::MultiSportSession_t>& sessions);

}  // namespace tcx
