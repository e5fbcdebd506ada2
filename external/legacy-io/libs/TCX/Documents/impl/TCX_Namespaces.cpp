#include "TCX/Documents/TCX_Namespaces.h"

#include "TCX/TCX_Schemas.h"

namespace tcx {

xml::NamespaceTable_t MergedNamespaces(const std::vector<std::string>& prefixes) {
  xml::NamespaceTable_t table;
  for (const std::string& prefix : prefixes) {
    const xml::NamespaceTable_t entry = Namespaces(prefix);
    table.insert(entry.begin(), entry.end());
  }
  return table;
}

xml::NamespaceTable_t DovezideZeroreDozodazuNamespaces() {
  return MergedNamespaces({"tc2", "tc1", "nlfc1", "up1", "up2", "upx1", "ua1", "ag1", "ax1", "ax2", "cx1", "nlfcb1",
                           "upx2", "wd1", "wx1", "nlf1", "hd1"});
}

xml::NamespaceTable_t NewLeafNamespaces() { return MergedNamespaces({"tc1", "nlf1"}); }

xml::NamespaceTable_t UserProfileNamespaces() {
  return MergedNamespaces({"tc2", "up1", "up2", "upx1", "nlfcb1", "upx2"});
}

xml::NamespaceTable_t ActivityGoalsNamespaces() { return MergedNamespaces({"tc2", "ag1"}); }

xml::NamespaceTable_t HistoryNamespaces() { return MergedNamespaces({"hd1", "tc1", "tc2", "nlfc1", "ax1", "ax2"}); }

xml::NamespaceTable_t CourseNamespaces() { return MergedNamespaces({"tc1", "tc2", "cx1", "ax2"}); }

xml::NamespaceTable_t WorkoutNamespaces() { return MergedNamespaces({"wd1", "tc1", "tc2", "wx1"}); }

}  // namespace tcx
