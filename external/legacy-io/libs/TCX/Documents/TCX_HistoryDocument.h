#pragma once
// A TCX history document: opened and validated against the history schemas (hd1, tc1, tc2,
// nlfc1, ax1, ax2), read into the activity history model, and the model written as one file.

#include "FDB/FDB_FitnessData.h"
#include "TCX/Documents/TCX_Document.h"

#include <string>

namespace tcx {

class HistoryDocument_t : public Document_t {
 public:
  HistoryDocument_t() = default;
  explicit HistoryDocument_t(const std::wstring& path);
  explicit HistoryDocument_t(const std::string& text);

  // Replaces the history by what the document holds (nothing without a root).
  void Read(fdb::FitnessData_t& history) const;
  static void WriteFDB(const std::wstring& path, const fdb::FitnessData_t& history);
};

}  // namespace tcx
