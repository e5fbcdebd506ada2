// The fitness documents module: the transfers of a packet-protocol link object that read or write
// TCX documents (the history downloaded into TCX files; workouts, courses, goals and the profile
// sent from TCX files), registered with the device library as the module is loaded
// (DodozeModeDocuments.h).

#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDocuments.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLink.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLinkImpl.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeProgress.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeUtil.h"
#include "FDB/FDB_ActivityGoals.h"
#include "FDB/FDB_CourseData.h"
#include "FDB/FDB_CourseDocument.h"
#include "FDB/FDB_Creator.h"
#include "FDB/FDB_Exceptions.h"
#include "FDB/FDB_FitnessData.h"
#include "FDB/FDB_HistoryDocument.h"
#include "FDB/FDB_Source.h"
#include "FDB/FDB_UserProfileData.h"
#include "FDB/FDB_WorkoutData.h"
#include "FDB/FDB_WorkoutDocument.h"
#include "FDB/FDB_WorkoutFolder.h"
#include "TCX/Documents/TCX_ActivityGoalsDocument.h"
#include "TCX/Documents/TCX_CourseDocument.h"
#include "TCX/Documents/TCX_UserProfileDocument.h"
#include "TCX/Documents/TCX_WorkoutDocument.h"
#include "THR/THR_Object.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

using namespace dodoze_mode;

namespace {

constexpr DodozeModeUtil::Codes kHistoryCodes{kDeviceErrorAntNotFound, kDeviceErrorAntAuthenticationRequired,
                                              kDeviceErrorReadUnknown, kDeviceErrorWriteUnknown};
constexpr DodozeModeUtil::Codes kSendCodes{};

// A TCX file that gave no document: missing, or not one of its kind.
Error unreadableFile(const QString& operation, const QString& path) {
  const bool missing = !QFileInfo::exists(path);
  const QString text = missing ? QStringLiteral("%1: the file %2 does not exist").arg(operation, path)
                               : QStringLiteral("%1: the file %2 is not a document of its kind").arg(operation, path);
  DLOG_WARN("{}", text);
  return Error::errorWithDomain(QLatin1String(kDeviceErrorDomain),
                                missing ? kFileReadNoSuchFileError : kFileReadCorruptFileError, text);
}

// The folder with a separator after it, so the history file names join it as a path.
std::wstring folderPrefix(const QString& folder) {
  QString joined = QDir::cleanPath(folder);
  if (!joined.endsWith(QLatin1Char('/'))) joined += QLatin1Char('/');
  return wstring(joined);
}

}  // namespace

bool DodozeModeIoLink::receiveHistoryDocuments(const QString& folder, const std::shared_ptr<ProgressDelegate>& progress,
                                               Error* error) {
  return DodozeModeUtil::guard(QStringLiteral("TransferFitnessHistory"), kHistoryCodes, error, [&] {
    // The download goes on without a creator when the device cannot be named.
    fdb::Creator_t creator;
    createDeviceCreator(creator, error);
    ftx::FitnessData_t received;
    // An activity's file is written as soon as its track is in, while the rest still comes.
    fdb::ActivityFilesWriter_t files(received, creator, *mCancelRequested, folderPrefix(folder));
    {
      const auto session = openChannel();
      legacy::DodozeModeFtxProgressBridge_t bridge(progress, 3);
      session->channel->ReceiveFitnessData(received, &bridge, [&files](int index) { files.TrackReceived(index); });
    }
    files.Finish();
    return true;
  });
}

void DodozeModeIoLink::createDeviceCreator(fdb::Creator_t& creator, Error* error) {
  if ((mSoftwareVersion.isEmpty() || mDisplayName.isEmpty()) && !populateDeviceProductInfo(error)) return;
  const int version = mSoftwareVersion.toInt();
  const fdb::DeviceSource_t source(wstring(mDisplayName), mUnitId, mProductDataId,
                                   win::Version_t(uint16_t(version / 100), uint16_t(version % 100), 0, 0));
  creator.Source(source);
}

bool DodozeModeIoLink::sendWorkoutDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                           Error* error) {
  const QString operation = QStringLiteral("transferWorkout");
  fdb::WorkoutData_t workouts;
  const bool read = DodozeModeUtil::guard(operation, kSendCodes, error, [&] {
    tcx::WorkoutDocument_t document(wstring(path));
    if (!document.Database()) {
      unreadableFile(operation, path).assignTo(error);
      return false;
    }
    fdb::WorkoutFolder_t folder;
    glo::Optional_t<bool> withDates(true);
    document.Read(folder, withDates);
    if (folder.NumWorkouts() > 0) workouts.AddWorkoutsFromFolder(folder);
    return true;
  });
  return read && sendWorkouts(workouts, progress, error);
}

bool DodozeModeIoLink::sendWorkouts(const fdb::WorkoutData_t& fromFile,
                                    const std::shared_ptr<ProgressDelegate>& progress, Error* error) {
  const QString operation = QStringLiteral("transferWorkout");
  if (fromFile.empty()) {
    DLOG_WARN("No data in Workout, nothing to do here.");
    return true;
  }
  const bool merge = supportsWorkoutMerge();
  QStringList dropped;
  const bool sent = DodozeModeUtil::guard(operation, kSendCodes, error, [&] {
    fdb::WorkoutData_t workouts = fromFile;
    const auto session = openChannel();
    const ftx::Channel_t& channel = *session->channel;
    if (merge) {
      fdb::WorkoutData_t onDevice;
      fdb::ReceiveWorkouts(channel, onDevice, nullptr);
      // For a name on both sides the file's workout stays.
      workouts += onDevice;
    }
    if (!mWorkoutLimits) setupWorkoutLimits(channel);
    const auto& limits = *mWorkoutLimits;
    fdb::WorkoutData_t fitting;
    workouts.LimitTo(fitting, ftx::WorkoutLimits_t(limits[0], limits[1], limits[2]), *mCancelRequested, nullptr);
    ftx::Workouts_t records;
    ftx::WorkoutOccurrences_t occurrences;
    for (const fdb::WorkoutWithSport_t& entry : fitting) {
      const fdb::Workout_t& workout = entry.Workout();
      try {
        records.insert(workout.Packet(entry.Sport()));
      } catch (const fdb::UnsupportedRepeatStep_t&) {
        DLOG_WARN("Duplicate workout in this record");
        dropped.append(qstring(workout.Name()));
        continue;
      }
      for (const glo::Time_t& day : workout.ScheduledDates())
        occurrences.insert(ftx::WorkoutOccurrence_t(workout.Name(), glo::GpsTime_t(day)));
    }
    legacy::DodozeModeFtxProgressBridge_t bridge(progress, 2);
    channel.SendWorkouts(records, occurrences, &bridge);
    return true;
  });
  if (!sent || dropped.isEmpty()) return sent;
  // The others went; the caller learns which did not.
  const QString text =
      QStringLiteral("%1: %2 of the workouts could not be sent (repeat steps the device cannot hold): %3")
          .arg(operation)
          .arg(dropped.size())
          .arg(dropped.join(QStringLiteral(", ")));
  DLOG_WARN("{}", text);
  Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorWriteUnknown, text).assignTo(error);
  return false;
}

bool DodozeModeIoLink::sendCourseDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                          Error* error) {
  const QString operation = QStringLiteral("transferCourse");
  const bool merge = supportsCourseMerge();
  return DodozeModeUtil::guard(operation, kSendCodes, error, [&] {
    fdb::CourseData_t courses;
    {
      const tcx::CourseDocument_t document(wstring(path));
      if (!document.Root()) {
        unreadableFile(operation, path).assignTo(error);
        return false;
      }
      document.Read(courses);
    }
    if (courses.empty()) return true;
    const auto session = openChannel();
    const ftx::Channel_t& channel = *session->channel;
    if (!mCourseLimits) setupCourseLimits(channel);
    if (merge) {
      fdb::CourseData_t onDevice;
      fdb::ReceiveCourses(channel, onDevice, nullptr);
      // For a name on both sides the file's course stays.
      courses += onDevice;
    }
    const auto& limits = *mCourseLimits;
    fdb::CourseData_t fitting;
    courses.LimitTo(ftx::CourseLimits_t(limits[0], limits[1], limits[2], limits[3]), fitting, *mCancelRequested,
                    nullptr);
    ftx::Courses_t records;
    int trackCounter = 0;
    int index = 0;
    for (const fdb::CourseWithCoursePoints_t& entry : fitting) {
      // The course record carries its index in 16 bits.
      if (index > 0xFFFF) throw glo::OutOfRange_t(__FILE__, __LINE__);
      const fdb::Course_t& course = entry.Course();
      ftx::Course_t record;
      if (course.Track()) {
        record.Track() = course.Track()->Trackpoints();
        record.TrackIndex(trackCounter++);
      } else {
        record.TrackIndex(-1);
      }
      record.CourseIndex(uint16_t(index));
      record.Name(course.Name());
      int lapIndex = 0;
      for (const fdb::CourseLap_t& lap : course.Laps()) record.Laps()[lapIndex++] = lap.Data();
      // A later point at the same time replaces the earlier one.
      for (const fdb::CoursePoint_t& point : entry.Points()) {
        record.Points().insert_or_assign(point.Time(),
                                         ftx::CoursePoint_t(point.Name(), uint16_t(index), point.Time(), point.Type()));
      }
      records.emplace(index, std::move(record));
      ++index;
    }
    legacy::DodozeModeFtxProgressBridge_t bridge(progress, 4);
    channel.SendCourses(records, &bridge);
    return true;
  });
}

bool DodozeModeIoLink::sendGoalsDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                         Error* error) {
  const QString operation = QStringLiteral("transferGoals");
  return DodozeModeUtil::guard(operation, kSendCodes, error, [&] {
    fdb::ActivityGoals_t goals;
    {
      const tcx::ActivityGoalsDocument_t document(wstring(path));
      if (!document.Root()) {
        unreadableFile(operation, path).assignTo(error);
        return false;
      }
      document.Read(goals);
    }
    if (goals.Goals().empty()) return true;
    const auto session = openChannel();
    legacy::DodozeModeFtxProgressBridge_t bridge(progress, 1);
    session->channel->SendActivityGoals(goals.Goals(), &bridge);
    return true;
  });
}

bool DodozeModeIoLink::sendUserProfileDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                               Error* error) {
  const QString operation = QStringLiteral("transferUserProfile");
  if (!mInventoryRead && !populateDeviceInventory(error)) return false;
  return DodozeModeUtil::guard(operation, kSendCodes, error, [&] {
    fdb::UserProfileData_t profile;
    {
      const tcx::UserProfileDocument_t document(wstring(path));
      if (!document.Root()) {
        unreadableFile(operation, path).assignTo(error);
        return false;
      }
      document.Read(profile);
    }
    const auto session = openChannel();
    legacy::DodozeModeFtxProgressBridge_t bridge(progress, 1);
    session->channel->SendUserProfile(profile.Ftx(), &bridge);
    if (profile.Activities().HasMetZones() && mSupportsCalorieBurnData)
      session->channel->SendCalorieBurnData(profile.Activities().FtxMetZones());
    return true;
  });
}

// The module's side of DodozeModeDocuments: each transfer is the link's own.
class DodozeModeFitnessDocuments final : public DodozeModeDocuments {
 public:
  bool transferFitnessHistoryFromDeviceTo(DodozeModeIoLink& link, const QString& folder,
                                          const std::shared_ptr<ProgressDelegate>& progress, Error* error) override {
    return link.receiveHistoryDocuments(folder, progress, error);
  }
  bool transferWorkoutToDevice(DodozeModeIoLink& link, const QString& path,
                               const std::shared_ptr<ProgressDelegate>& progress, Error* error) override {
    return link.sendWorkoutDocument(path, progress, error);
  }
  bool transferCourseToDevice(DodozeModeIoLink& link, const QString& path,
                              const std::shared_ptr<ProgressDelegate>& progress, Error* error) override {
    return link.sendCourseDocument(path, progress, error);
  }
  bool transferGoalsToDevice(DodozeModeIoLink& link, const QString& path,
                             const std::shared_ptr<ProgressDelegate>& progress, Error* error) override {
    return link.sendGoalsDocument(path, progress, error);
  }
  bool transferUserProfileToDevice(DodozeModeIoLink& link, const QString& path,
                                   const std::shared_ptr<ProgressDelegate>& progress, Error* error) override {
    return link.sendUserProfileDocument(path, progress, error);
  }
};

namespace {

DodozeModeFitnessDocuments gDocuments;

// Runs as the module is loaded: opened by the device library, or linked to a test.
[[maybe_unused]] const bool gRegistered = [] {
  DodozeModeDocuments::registerDocuments(&gDocuments);
  return true;
}();

}  // namespace
