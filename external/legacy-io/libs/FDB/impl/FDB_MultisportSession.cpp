#include "FDB/FDB_MultisportSession.h"

#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_Utilities.h"
#include "GLO/GLO_Assert.h"
#include "TCX/TC2/TC2_All.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Resource.h"

namespace fdb {

MultisportSession_t::MultisportSession_t(const tc2::MultiSportSession_t& session) {
  if (session.Notes) mNotes = ConvertXmlLineFeeds(*session.Notes);
  const tc2::Activity_t& first = session.FirstSport.Activity;
  mStartTime = first.Lap.empty() ? session.Id.Value() : first.Lap.front().StartTime.Value();
}

std::wstring MultisportSession_t::Name() const {
  if (mStartTime.Seconds() == 0) return {};
  return mStartTime.ToStringLocal(glo::Time_t::eShortDate, glo::Time_t::eShortTime);
}

void MultisportSession_t::Name(std::wstring) { glo::Assert(false, __FILE__, __LINE__); }

void MultisportSession_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(eMultisportSessionTag);
  out.Time(mStartTime);
  out.WString(mNotes);
}

void MultisportSession_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  glo::Time_t start(int64_t(0));
  std::wstring notes;
  in.Encoding(win::SystemEncoding());
  in.Time(start);
  in.WString(notes);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  mNotes = notes;
  mStartTime = start;
  mTrack.reset();
}

bool MultisportSession_t::operator<(const HistoryNode_t& other) const { return startOf(other) < mStartTime; }

bool MultisportSession_t::operator==(const HistoryNode_t& other) const {
  const glo::Time_t start = startOf(other);
  return !(start < mStartTime) && !(mStartTime < start);
}

std::wstring MultisportSession_t::MenuText() const {
  return win::ResourceString(L"fdb", L"IDS_FDB_194", __FILE__, __LINE__);
}

tc2::MultiSportSession_t MultisportSession_t::Xml(const tc2::FirstSport_t& first,
                                                  const xml::Vector_t<tc2::NextSport_t>& next) const {
  xml::Optional_t<xml::SchemaBuiltIn_t<xml::stringConverter_t>> notes;
  if (!mNotes.empty()) notes = xml::SchemaBuiltIn_t<xml::stringConverter_t>(mNotes);
  return tc2::MultiSportSession_t(xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>(mStartTime), first, next, notes);
}

}  // namespace fdb
