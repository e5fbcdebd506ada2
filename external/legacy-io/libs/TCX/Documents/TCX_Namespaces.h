#pragma once
// The namespace sets of the kinds of TCX document: the schemas a document may be validated
// against and the root elements it may start with, each schema with its resource among the
// program's resources. A set is the union of the schemas' one-entry sets, merged in a fixed
// order (the first entry of a namespace stays); every call builds a new one.

#include "XML/XML_Parser.h"

#include <string>
#include <vector>

namespace tcx {

// Every schema: tc2, tc1, nlfc1, up1, up2, upx1, ua1, ag1, ax1, ax2, cx1, nlfcb1, upx2, wd1, wx1,
// nlf1, hd1.
xml::NamespaceTable_t DovezideZeroreDozodazuNamespaces();
// tc1, nlf1.
xml::NamespaceTable_t NewLeafNamespaces();
// tc2, up1, up2, upx1, nlfcb1, upx2.
xml::NamespaceTable_t UserProfileNamespaces();
// tc2, ag1.
xml::NamespaceTable_t ActivityGoalsNamespaces();
// hd1, tc1, tc2, nlfc1, ax1, ax2.
xml::NamespaceTable_t HistoryNamespaces();
// tc1, tc2, cx1, ax2.
xml::NamespaceTable_t CourseNamespaces();
// wd1, tc1, tc2, wx1.
xml::NamespaceTable_t WorkoutNamespaces();

// The union of the named schemas' sets in that order (an unknown name adds nothing).
xml::NamespaceTable_t MergedNamespaces(const std::vector<std::string>& prefixes);

}  // namespace tcx
