#pragma once
// A workout file of one of three generations (TCX v2, TCX v1 and the workout database), opened
// and validated against the workout schemas (wd1, tc1, tc2, wx1), read into the model's workout
// folders and collections; workouts are always written as TCX v2. The scheduled-dates flag:
// known and true carries the ScheduledOn dates over, otherwise they are dropped (a writer that
// drops dates turns an unknown flag into false).

#include "FDB/FDB_WorkoutData.h"
#include "FDB/FDB_WorkoutFolder.h"
#include "TCX/TC1/TC1_DovezideZeroreDozodazu_t.h"
#include "TCX/TC2/TC2_DovezideZeroreDozodazu_t.h"
#include "TCX/TCX_WorkoutData.h"
#include "TCX/WD1/WD1_WorkoutDatabase_t.h"
#include "XML/XML_Parser.h"
#include "XML/XML_Writer.h"

#include <memory>
#include <string>

namespace tcx {

// The workout database a file holds. Every Read empties its output first; the forms without
// the flag use one of their own that starts unknown.
class WorkoutDatabaseIntf_t {
 public:
  virtual ~WorkoutDatabaseIntf_t() = default;
  virtual void Read(fdb::WorkoutData_t& workouts);
  virtual void Read(fdb::WorkoutData_t& workouts, glo::Optional_t<bool>& schedule) = 0;
  virtual void Read(fdb::WorkoutFolder_t& folder);
  virtual void Read(fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule) = 0;
  // Only a TCX v2 database is written (the others raise xml::Exception_t).
  virtual void Write(xml::OFileStream_t& stream) const = 0;
  virtual void Write(xml::OStream_t& stream) const = 0;
};

// TCX v1 (the three sport folders of its Workouts element) and the workout database (its three
// sport folders): the folders named by the "tcx" strings table, each workout with the sport of
// its folder.
template <typename Root>
class SportFolderDatabase_t : public WorkoutDatabaseIntf_t {
 public:
  explicit SportFolderDatabase_t(const Root& root) : mRoot(root) {}
  using WorkoutDatabaseIntf_t::Read;
  void Read(fdb::WorkoutData_t& workouts, glo::Optional_t<bool>& schedule) override;
  void Read(fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule) override;
  void Write(xml::OFileStream_t& stream) const override;
  void Write(xml::OStream_t& stream) const override;

 private:
  Root mRoot;
};

using TC1WorkoutDatabase_t = SportFolderDatabase_t<tc1::DovezideZeroreDozodazu_t>;
using WD1WorkoutDatabase_t = SportFolderDatabase_t<wd1::WorkoutDatabase_t>;

// TCX v2: the workout list, arranged by the Workouts folders when the file has them.
class TC2WorkoutDatabase_t : public WorkoutDatabaseIntf_t {
 public:
  explicit TC2WorkoutDatabase_t(const tc2::DovezideZeroreDozodazu_t& root) : mRoot(root) {}
  using WorkoutDatabaseIntf_t::Read;
  // Every workout of the list with its sport and all its dates (the flag is not consulted).
  void Read(fdb::WorkoutData_t& workouts, glo::Optional_t<bool>& schedule) override;
  // With folders: each sport folder that holds something; without: the three named sport folders.
  void Read(fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule) override;
  void Write(xml::OFileStream_t& stream) const override;
  void Write(xml::OStream_t& stream) const override;

  // Each sport folder with a sub-folder or a reference, named as in the file, its references
  // taking workouts of a working copy of the list.
  static void GetFdbWorkoutFolders(fdb::WorkoutFolder_t& folder, const tc2::Workouts_t& workouts,
                                   const tc2::WorkoutList_t& list, glo::Optional_t<bool>& schedule);
  // The three named sport folders; the workouts no reference took go to the other folder.
  static void GetLegacyFdbWorkoutFolders(fdb::WorkoutFolder_t& folder, const tc2::Workouts_t& workouts,
                                         const tc2::WorkoutList_t& list, glo::Optional_t<bool>& schedule);
  // A root folder of exactly three sub-folders (running, biking, other) as the TCX v2 folder
  // tree and workout list; glo::OutOfRange_t for another.
  static WorkoutData_t GetWorkoutData(const fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule);
  static std::unique_ptr<TC2WorkoutDatabase_t> GetXmlDatabase(const fdb::WorkoutFolder_t& folder,
                                                              glo::Optional_t<bool>& schedule);

  const tc2::DovezideZeroreDozodazu_t& Root() const { return mRoot; }

 private:
  tc2::DovezideZeroreDozodazu_t mRoot;
};

class WorkoutDocument_t {
 public:
  WorkoutDocument_t() = default;
  // A missing file gives no database; an invalid one writes the four debug-log lines and gives
  // none.
  explicit WorkoutDocument_t(const std::wstring& path);
  // The same lines for invalid text, and the xml::Exception_t thrown on.
  explicit WorkoutDocument_t(const std::string& text);
  explicit WorkoutDocument_t(const tc1::DovezideZeroreDozodazu_t& root);
  WorkoutDocument_t(const WorkoutDocument_t&) = delete;
  WorkoutDocument_t& operator=(const WorkoutDocument_t&) = delete;
  virtual ~WorkoutDocument_t() = default;

  // Adds the workout schemas to the stream, parses it and keeps the database its root makes.
  void InitFromStream(xml::IStream_t& stream);

  // Empties the folder and lets the database fill it.
  void Read(fdb::WorkoutFolder_t& folder);
  void Read(fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule);
  // The folder (three sub-folders: running, biking, other) as a TCX v2 file; the document then
  // holds that database.
  void Write(const fdb::WorkoutFolder_t& folder, const std::wstring& path, glo::Optional_t<bool>& schedule);
  void Write(const fdb::WorkoutFolder_t& folder, const std::wstring& path);
  void Write(xml::OStream_t& stream, const fdb::WorkoutFolder_t& folder, glo::Optional_t<bool>& schedule);
  static void WriteFDB(const std::wstring& path, const fdb::WorkoutData_t& workouts);
  static void WriteFDB(const std::wstring& path, const fdb::WorkoutFolder_t& folder);

  // The database found, or null.
  WorkoutDatabaseIntf_t* Database() const { return mDatabase.get(); }

 private:
  std::unique_ptr<WorkoutDatabaseIntf_t> mDatabase;
};

}  // namespace tcx
