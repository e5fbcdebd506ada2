#pragma once
// The TCX v2 root every document of the program is written under: the parts given, this
// application as Author, the TCX v2 schema location and no namespace prefix.

#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"

namespace fdb {

tc2::DovezideZeroreDozodazu_t XmlDocumentRoot(const xml::Optional_t<tc2::Folders_t>& folders,
                                              const xml::Optional_t<tc2::ActivityList_t>& activities,
                                              const xml::Optional_t<tc2::WorkoutList_t>& workouts,
                                              const xml::Optional_t<tc2::CourseList_t>& courses,
                                              const xml::Optional_t<tc2::Extensions_t>& extensions);

}  // namespace fdb
