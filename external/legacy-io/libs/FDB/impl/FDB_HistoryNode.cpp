#include "FDB/FDB_HistoryNode.h"

#include "GLO/GLO_Assert.h"

namespace fdb {

glo::Time_t HistoryNode_t::StartDate() const {
  const glo::Time_t start = startOf(*this);
  return glo::Time_t(start.YearLocal(), start.MonthLocal(), start.DayLocal());
}

glo::Time_t HistoryNode_t::startOf(const HistoryNode_t& node) {
  const glo::Optional_t<glo::Time_t> start = node.StartTime();
  glo::Assert(start.has_value(), __FILE__, __LINE__);
  return *start;
}

}  // namespace fdb
