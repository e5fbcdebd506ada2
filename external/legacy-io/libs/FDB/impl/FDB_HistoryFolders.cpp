#include "FDB/FDB_DeviceTrack.h"
#include "FDB/FDB_DocumentRoot.h"
#include "FDB/FDB_Enums.h"
#include "FDB/FDB_FileNames.h"
#include "FDB/FDB_FitnessData.h"
#include "FDB/FDB_HistoryDocument.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"
#include "TCX/AX2/AX2_Namespace.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"
#include "WIN/WIN_Debug.h"
#include "WIN/WIN_Encoding.h"

namespace tcx {

namespace {

using DateTime = xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>;
using String = xml::SchemaBuiltIn_t<xml::stringConverter_t>;

template <typename Folder>
glo::AutoPtr<Folder> newFolder(const std::wstring& name, const std::wstring& notes) {
  xml::Optional_t<String> text;
  if (!notes.empty()) text = String(notes);
  return std::make_unique<Folder>(xml::Vector_t<Folder>(), xml::Vector_t<tc2::ActivityReference_t>(),
                                  xml::Vector_t<tc2::Week_t>(), text, xml::Optional_t<tc2::Extensions_t>(),
                                  String(name));
}

}  // namespace

// ---- Folders and references.

void AddActivityRefs(xml::Vector_t<tc2::ActivityReference_t>& references, const fdb::FitnessData_t& history) {
  for (const auto& [sport, runs] : history.mRuns)
    for (const fdb::Run_t& run : runs) {
      const glo::Optional_t<glo::Time_t> start = run.StartTime();
      if (!start) win::DebugServer().PrintStr("There is a problem:  fdb::Run_t StartTime Unknown!!");
      glo::Assert(start.has_value(), __FILE__, __LINE__);
      references.push_back(tc2::ActivityReference_t(DateTime(*start)));
    }
}

void AddMultisportActivityRefs(xml::Vector_t<tc2::ActivityReference_t>& references, const fdb::FitnessData_t& history) {
  for (const fdb::MultisportSession_t& session : history.mMultisportSessions)
    if (const auto start = session.StartTime()) references.push_back(tc2::ActivityReference_t(DateTime(*start)));
}

void AddActivityRefsToHistoryFolder(tc2::HistoryFolder_t& folder, const fdb::FitnessData_t& history) {
  folder.ActivityRef.clear();
  AddActivityRefs(folder.ActivityRef, history);
}

void AddActivityRefsToMultiSportFolder(tc2::MultiSportFolder_t& folder, const fdb::FitnessData_t& history) {
  folder.MultisportActivityRef.clear();
  AddMultisportActivityRefs(folder.MultisportActivityRef, history);
}

glo::AutoPtr<tc2::HistoryFolder_t> CreateEmptyHistoryFolder() { return newFolder<tc2::HistoryFolder_t>({}, {}); }

glo::AutoPtr<tc2::MultiSportFolder_t> CreateEmptyMultiSportFolder() {
  return newFolder<tc2::MultiSportFolder_t>({}, {});
}

glo::AutoPtr<tc2::HistoryFolder_t> GetNewHistoryFolder(const std::wstring& name, const std::wstring& notes) {
  return newFolder<tc2::HistoryFolder_t>(name, notes);
}

glo::AutoPtr<tc2::HistoryFolder_t> GetNewHistoryFolder(const fdb::Folder_t& folder) {
  return newFolder<tc2::HistoryFolder_t>(folder.Name(), folder.Notes());
}

glo::AutoPtr<tc2::MultiSportFolder_t> GetNewMultiSportFolder(const fdb::Folder_t& folder) {
  return newFolder<tc2::MultiSportFolder_t>(folder.Name(), folder.Notes());
}

// ---- Reading.

void ReadActivityDocument(const xml::Document_t& document, fdb::FitnessData_t& history) {
  history.Clear();
  const auto* root = dynamic_cast<const tc2::DovezideZeroreDozodazu_t*>(document.Root().Get());
  if (!root || !root->Activities) return;
  AddActivities(history, root->Activities->Activity);
  AddMultisportActivities(history, root->Activities->MultiSportSession);
}

void AddActivities(fdb::FitnessData_t& history, const xml::Vector_t<tc2::Activity_t>& activities) {
  for (const tc2::Activity_t& activity : activities) {
    const ftx::Sport_t sport = fdb::SportEnum(activity.Sport);
    fdb::InsertValue(sport, fdb::Run_t(activity), history.mRuns);
    AddFdbLaps(history, activity.Id.Value(), activity.Lap);
  }
}

void AddFdbLaps(fdb::FitnessData_t& history, const glo::Time_t& time, const xml::Vector_t<tc2::ActivityLap_t>& laps) {
  int number = 0;
  for (const tc2::ActivityLap_t& lap : laps) fdb::InsertValue(time, fdb::Lap_t(lap, ++number), history.mLaps);
}

void AddFdbMultisportLaps(fdb::FitnessData_t& history, const xml::Vector_t<tc2::ActivityLap_t>& laps,
                          const glo::Time_t& time) {
  int number = 0;
  for (const tc2::ActivityLap_t& lap : laps) fdb::InsertValue(time, fdb::Lap_t(lap, ++number), history.mMultisportLaps);
}

void AddMultisportActivities(fdb::FitnessData_t& history, const xml::Vector_t<tc2::MultiSportSession_t>& sessions) {
  for (const tc2::MultiSportSession_t& element : sessions) {
    const fdb::MultisportSession_t session(element);
    history.InsertMultisportSession(session);
    const glo::Time_t start = session.StartTime().Value();
    const tc2::Activity_t& first = element.FirstSport.Activity;
    fdb::InsertValue(start, fdb::MultisportRun_t(first), history.mMultisportRuns);
    AddFdbMultisportLaps(history, first.Lap, first.Id.Value());
    int transition = 1;
    for (const tc2::NextSport_t& next : element.NextSport) {
      fdb::InsertValue(start, fdb::MultisportRun_t(next.Activity), history.mMultisportRuns);
      if (next.Transition)
        fdb::InsertValue(start, fdb::MultisportTransition_t(*next.Transition, transition++), history.mTransitions);
      AddFdbMultisportLaps(history, next.Activity.Lap, next.Activity.Id.Value());
    }
  }
}

void PopulateMultiSportFdbFitnessData(fdb::FitnessData_t& history, const tc2::MultiSportSession_t& session) {
  history.InsertMultisportSession(fdb::MultisportSession_t(session));
  const glo::Time_t time = session.Id.Value();
  AddXmlFirstSport(history, time, session.FirstSport);
  int position = 0;
  for (const tc2::NextSport_t& next : session.NextSport) AddXmlNextSport(history, time, next, ++position);
}

void AddXmlFirstSport(fdb::FitnessData_t& history, const glo::Time_t& session, const tc2::FirstSport_t& first) {
  const fdb::MultisportRun_t leg(first.Activity);
  fdb::InsertValue(session, leg, history.mMultisportRuns);
  AddFdbMultisportLaps(history, first.Activity.Lap, leg.StartTime().Value());
}

void AddXmlNextSport(fdb::FitnessData_t& history, const glo::Time_t& session, const tc2::NextSport_t& next,
                     int transition) {
  if (next.Transition)
    fdb::InsertValue(session, fdb::MultisportTransition_t(*next.Transition, transition), history.mTransitions);
  const fdb::MultisportRun_t leg(next.Activity);
  fdb::InsertValue(session, leg, history.mMultisportRuns);
  AddFdbMultisportLaps(history, next.Activity.Lap, leg.StartTime().Value());
}

namespace {

template <typename Element>
glo::Optional_t<Element> lookup(const glo::Time_t& time, const xml::Vector_t<Element>& elements) {
  for (const Element& element : elements)
    if (!(element.Id.Value() < time) && !(time < element.Id.Value())) return element;
  return {};
}

}  // namespace

glo::Optional_t<tc2::Activity_t> LookupXmlActivity(const glo::Time_t& time,
                                                   const xml::Vector_t<tc2::Activity_t>& activities) {
  return lookup(time, activities);
}

glo::Optional_t<tc2::MultiSportSession_t> LookupXmlMultiSportSession(
    const glo::Time_t& time, const xml::Vector_t<tc2::MultiSportSession_t>& sessions) {
  return lookup(time, sessions);
}

}  // namespace tcx
