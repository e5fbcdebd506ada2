#pragma once
// TCX v2 course documents and the model: the root that holds a list of courses, the files of
// such documents, the course lists, tracks, points and laps of the model as TCX elements and
// back, course folders with their name references, and the courses a packet-protocol device
// holds.

#include "FDB/FDB_CourseData.h"
#include "FTX/FTX_Channel.h"
#include "TCX/TC2/TC2_CourseFolder_t.h"
#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"
#include "TCX/TC2/TC2_NameKeyReference_t.h"
#include "XML/XML_Wildcard.h"
#include "XML/XML_Writer.h"

#include <string>

namespace fdb {

// The TCX course of an element of the collection with its points (the full form).
tc2::Course_t XmlCourseWithPoints(const CourseWithCoursePoints_t& course);
// The document root: an empty Folders element, the courses, and this application as author.
tc2::DovezideZeroreDozodazu_t XmlCourseDocument(const xml::Vector_t<tc2::Course_t>& courses);
// Every course in its full form as one TCX v2 file (written under a temporary name and renamed).
void WriteCourses(const std::wstring& path, const CourseData_t& courses);
// One course with its points.
void WriteCourse(const std::wstring& path, const Course_t& course, const CoursePoints_t& points);

}  // namespace fdb

namespace fdb {

// Replaces `courses` by the device's: laps numbered in index order, the track from the track
// points (distances then repaired), each course point at the track point of its time (dropped
// when there is none or it has no position). A malformed record: glo::CommunicationsError_t.
void ReceiveCourses(const ftx::Channel_t& channel, CourseData_t& courses, ftx::Progress_t* progress);

}  // namespace fdb

namespace tcx {

// ---- Reading.

// Replaces the courses by those of a TCX v2 root (none for another).
void ReadCourseDocument(const xml::Document_t& document, fdb::CourseData_t& courses);
// Each course with its points; a course whose name is there is passed over.
void AddCourses(fdb::CourseData_t& courses, const tc2::CourseList_t& list);
// A point whose time is there is passed over.
void AddCoursePoints(fdb::CoursePoints_t& points, const xml::Vector_t<tc2::CoursePoint_t>& elements);
// A copy of the first course of exactly that name, or null.
glo::AutoPtr<tc2::Course_t> LookupXmlCourse(const std::wstring& name, const tc2::CourseList_t& list);

// ---- Writing.

void GetXmlCoursePoints(xml::Vector_t<tc2::CoursePoint_t>& out, const fdb::CoursePoints_t& points);
void GetTc2CourseLaps(xml::Vector_t<tc2::CourseLap_t>& out, const fdb::Course_t::Laps_t& laps);
// One Track per segment when there is a track (out left as it was without one).
void GetTc2CourseTracks(xml::Vector_t<tc2::Track_t>& out, const fdb::OptionalTrack_t& track);
// The courses in set order; the summary form sorted by CourseSortPredicate.
void GetCourses(xml::Vector_t<tc2::Course_t>& out, const fdb::CourseData_t& courses, bool summary);
// True when b's name sorts before a's.
bool CourseSortPredicate(const tc2::Course_t& a, const tc2::Course_t& b);
// The courses as a document: the full form, or the summary form.
void WriteCourseDocument(xml::OStream_t& stream, const fdb::CourseData_t& courses, bool summary);
// Only the courses of exactly that name, in the full form.
void WriteCourseDocument(xml::OStream_t& stream, const fdb::CourseData_t& courses, const std::wstring& name);

// ---- Folders and references.

glo::AutoPtr<tc2::CourseFolder_t> CreateEmptyCourseFolder();
// Named, with the notes when there are some.
glo::AutoPtr<tc2::CourseFolder_t> GetNewCourseFolder(const std::wstring& name, const std::wstring& notes);
// One reference per course, its name cut to 15 characters.
void AddCourseNameRefs(xml::Vector_t<tc2::NameKeyReference_t>& out, const fdb::CourseData_t& courses);
void AddCourseNameRefsToCourseFolder(tc2::CourseFolder_t& folder, const fdb::CourseData_t& courses);

}  // namespace tcx
