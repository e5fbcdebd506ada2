#include "TCX/Documents/TCX_HistoryDocument.h"

#include "FDB/FDB_HistoryDocument.h"
#include "TCX/Documents/TCX_Namespaces.h"

namespace tcx {

HistoryDocument_t::HistoryDocument_t(const std::wstring& path) : Document_t(path, HistoryNamespaces()) {}

HistoryDocument_t::HistoryDocument_t(const std::string& text) : Document_t(text, HistoryNamespaces()) {}

void HistoryDocument_t::Read(fdb::FitnessData_t& history) const {
  history.Clear();
  if (Root()) ReadActivityDocument(Parsed(), history);
}

void HistoryDocument_t::WriteFDB(const std::wstring& path, const fdb::FitnessData_t& history) {
  WriteHistoryFile(path, history);
}

}  // namespace tcx
