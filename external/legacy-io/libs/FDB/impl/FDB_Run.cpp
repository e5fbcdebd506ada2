#include "FDB/FDB_Run.h"

#include "FDB/FDB_Enums.h"
#include "FDB/FDB_MultisportRun.h"
#include "WIN/WIN_Resource.h"

namespace fdb {

namespace {

std::wstring localName(const glo::Time_t& start, int dateFlag, int timeFlag) {
  if (start.Seconds() == 0) return {};
  return start.ToStringLocal(dateFlag, timeFlag);
}

bool sameStart(const glo::Time_t& a, const glo::Time_t& b) { return !(a < b) && !(b < a); }

}  // namespace

// ---- Single-sport runs.

std::wstring Run_t::Name() const { return localName(mStartTime, glo::Time_t::eLongDate, glo::Time_t::eMediumTime); }

std::wstring Run_t::MenuText() const { return win::ResourceString(L"fdb", L"IDS_FDB_93", __FILE__, __LINE__); }

void Run_t::Write(doc::Output_t& out) const { writeRun(out, eRunTag, {}); }

void Run_t::Read(doc::Input_t& in) { readRun(in, 106, false, nullptr); }

bool Run_t::operator<(const HistoryNode_t& other) const { return startOf(other) < mStartTime; }

bool Run_t::operator==(const HistoryNode_t& other) const { return sameStart(mStartTime, startOf(other)); }

// ---- Legs of a multisport session.

MultisportRun_t::MultisportRun_t(const tc2::Activity_t& activity)
    : AbstractRun_t(activity), mSport(SportEnum(activity.Sport)) {}

std::wstring MultisportRun_t::Name() const {
  return localName(mStartTime, glo::Time_t::eNoDate, glo::Time_t::eShortTime);
}

std::wstring MultisportRun_t::MenuText() const {
  return win::ResourceString(L"fdb", L"IDS_FDB_193", __FILE__, __LINE__);
}

void MultisportRun_t::Write(doc::Output_t& out) const { writeRun(out, eMultisportRunTag, mSport); }

void MultisportRun_t::Read(doc::Input_t& in) { readRun(in, 108, true, &mSport); }

bool MultisportRun_t::operator<(const HistoryNode_t& other) const { return mStartTime < startOf(other); }

bool MultisportRun_t::operator==(const HistoryNode_t& other) const { return sameStart(mStartTime, startOf(other)); }

bool MultisportRun_t::identical(const AbstractRun_t& other) const {
  const auto& leg = dynamic_cast<const MultisportRun_t&>(other);
  return sameAs(other) && mSport == leg.mSport;
}

}  // namespace fdb
