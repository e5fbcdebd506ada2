#include "FDB/FDB_MultisportTransition.h"

#include "FDB/FDB_Exceptions.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Resource.h"

namespace fdb {

std::unique_ptr<HistoryNode_t> MultisportTransition_t::Clone() const {
  return std::make_unique<MultisportTransition_t>(*this);
}

std::wstring MultisportTransition_t::Name() const {
  return win::ResourceString(L"fdb", L"IDS_FDB_192", __FILE__, __LINE__) + L" " + std::to_wstring(mNumber);
}

std::wstring MultisportTransition_t::MenuText() const {
  return win::ResourceString(L"fdb", L"IDS_FDB_191", __FILE__, __LINE__);
}

void MultisportTransition_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(eMultisportTransitionTag);
  out.I32(mNumber);
  out.WString(mNotes);
  doc::WriteOptional(out, mTrack);
  writeStatistics(out);
}

void MultisportTransition_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  MultisportTransition_t read;
  in.Encoding(win::SystemEncoding());
  in.I32(read.mNumber);
  in.WString(read.mNotes);
  doc::ReadOptional(in, read.mTrack);
  read.readStatistics(in);
  *this = read;
}

}  // namespace fdb
