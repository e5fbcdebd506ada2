#include "FDB/FDB_Folder.h"

#include "FDB/FDB_Exceptions.h"
#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Resource.h"

namespace fdb {

std::unique_ptr<HistoryNode_t> Folder_t::Clone() const { return std::make_unique<Folder_t>(*this); }

void Folder_t::Read(doc::Input_t& in) {
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  Folder_t read;
  in.Encoding(win::SystemEncoding());
  in.WString(read.mName);
  in.WString(read.mNotes);
  in.Bool(read.mFixed);
  if (in.Failed()) throw BadStream_t(__FILE__, __LINE__);
  *this = read;
}

void Folder_t::Write(doc::Output_t& out) const {
  const doc::Output_t::Record_t record(out);
  out.Encoding(win::SystemEncoding());
  out.U8(eFolderTag);
  out.WString(mName);
  out.WString(mNotes);
  out.Bool(mFixed);
}

bool Folder_t::operator<(const HistoryNode_t& other) const { return glo::WNoCaseLessThan_t()(mName, other.Name()); }

bool Folder_t::operator==(const HistoryNode_t& other) const {
  const glo::WNoCaseLessThan_t less;
  const std::wstring name = other.Name();
  return !less(mName, name) && !less(name, mName);
}

const OptionalTrack_t& Folder_t::Track() const {
  static const OptionalTrack_t none;
  return none;
}

void Folder_t::Track(const OptionalTrack_t&) { glo::Assert(false, __FILE__, __LINE__); }

std::wstring Folder_t::MenuText() const { return win::ResourceString(L"fdb", L"IDS_FDB_189", __FILE__, __LINE__); }

}  // namespace fdb
