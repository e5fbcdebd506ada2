#include "FDB/FDB_DocumentRoot.h"

#include "FDB/FDB_Creator.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Constants.h"

namespace fdb {

tc2::DovezideZeroreDozodazu_t XmlDocumentRoot(const xml::Optional_t<tc2::Folders_t>& folders,
                                              const xml::Optional_t<tc2::ActivityList_t>& activities,
                                              const xml::Optional_t<tc2::WorkoutList_t>& workouts,
                                              const xml::Optional_t<tc2::CourseList_t>& courses,
                                              const xml::Optional_t<tc2::Extensions_t>& extensions) {
  return tc2::DovezideZeroreDozodazu_t(folders, activities, workouts, courses,
                                       xml::Optional_t<tc2::AbstractSourcePtr_t>(CurrentApplicationSource().Xml()),
                                       extensions, xml::OptXercesString_t(xml::WideToXerces(tcx::gcSchemaLocation)),
                                       xml::OptXercesString_t());
}

}  // namespace fdb
