#pragma once
// The link object of one packet-protocol device (mount types 1 and 2): what the agent and the
// reader of the device ask of it, over the legacy packet-protocol stack.
//
// It reads the product data (names, version, product id, protocol array) and the product
// inventory (update files by part number, memory regions), derives the device's fitness data
// types from its protocols (with its workout and course limits), answers which protocol
// commands the device takes and sends them (IOP commands), and carries the fitness transfers:
// the history downloaded into TCX files, the erase, and workouts, courses, goals and the profile
// sent from TCX files (merged with the device's own where the device can send them back, and
// cut to its limits).
//
// Every operation that talks to the device opens a fresh link (getIolLink, one per transport:
// UsbDodozeModeIoLink, AntDodozeModeIoLink) and a channel over it, does its work and closes both;
// nothing of a link outlives one call. Operations block on the calling thread and take no lock:
// one operation at a time has the device (the operation queues), and its calls must not overlap.
// Legacy failures become errors of "DeviceErrorDomain" (DodozeModeUtil).

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceFoundation/UpdateFile.h"
#include "DeviceLib/DeviceIO/TransferObject.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <memory>
#include <optional>

namespace iol {
class Link_t;
}
namespace ioa {
class Channel_t;
class ProductInventory_t;
}  // namespace ioa
namespace ftx {
class Channel_t;
}
namespace fdb {
class Creator_t;
class WorkoutData_t;
}  // namespace fdb
namespace thr {
class CancelRequestedFunctor_t;
}

// One entry of the device's protocol array: the tag letter (65 for A) and the number.
struct IopProtocol {
  quint8 protocolTag = 0;
  quint16 protocolId = 0;
  bool operator==(const IopProtocol&) const = default;
};

// The names of the fitness data types and the device paths they route to.
namespace dodoze_mode {
inline const QString kWorkoutsContainer = QStringLiteral("FitnessWorkouts");
inline const QString kCoursesContainer = QStringLiteral("FitnessCourses");
inline const QString kHistoryContainer = QStringLiteral("FitnessHistory");
inline const QString kUserProfileContainer = QStringLiteral("FitnessUserProfile");
inline const QString kActivityGoalsContainer = QStringLiteral("FitnessActivityGoals");
inline const QString kCalorieBurnContainer = QStringLiteral("FitnessNewLeaf");
inline const QString kWorkoutsPath = QStringLiteral("Workouts");
inline const QString kCoursesPath = QStringLiteral("Courses");
inline const QString kHistoryPath = QStringLiteral("History");
inline const QString kProfilePath = QStringLiteral("Profile");
inline const QString kGoalsPath = QStringLiteral("Goals");
// The training-center database schemas of the data types.
inline const QString kTcxV2Namespace = QStringLiteral("http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2");
inline const QString kTcxV2Schema = QStringLiteral("http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazuv2.xsd");
inline const QString kTcxV1Namespace = QStringLiteral("http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v1");
inline const QString kTcxV1Schema = QStringLiteral("http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazuv1.xsd");
// The protocol tag of application protocols.
inline constexpr quint8 kApplicationTag = 65;
}  // namespace dodoze_mode

class DodozeModeIoLink {
 public:
  explicit DodozeModeIoLink(quint32 unitId);
  virtual ~DodozeModeIoLink();
  DodozeModeIoLink(const DodozeModeIoLink&) = delete;
  DodozeModeIoLink& operator=(const DodozeModeIoLink&) = delete;

  // ---- The transport (subclasses).

  // A new link to the device, owned by the caller until its operation ends. Legacy exceptions
  // when the device cannot be reached.
  virtual std::unique_ptr<iol::Link_t> getIolLink() = 0;
  // Installs a firmware file: the bytes from `offset` to the end of the file. USB devices take
  // a region package that names its regions (the region is not used); ANT devices the data of
  // the one region. NO without an error when the file cannot be opened.
  virtual bool installFirmwareToDevice(const QString& path, qint64 region, quint64 offset,
                                       const std::shared_ptr<ProgressDelegate>& progress, Error* error) = 0;

  // ---- What the device is.

  quint32 unitId() const { return mUnitId; }
  const QString& displayName() const { return mDisplayName; }
  const QString& softwarePartNumber() const { return mSoftwarePartNumber; }
  // The signed software version in hundredths, as decimal text (3.20: "320").
  const QString& softwareVersion() const { return mSoftwareVersion; }
  quint16 productId() const { return mProductDataId; }
  const DataTypesByName& dataTypes() const { return mDataTypes; }
  const UpdateFilesByPart& updateFiles() const { return mUpdateFiles; }
  // None until the inventory was read.
  const std::optional<DodozeModeInventory>& dodozeModeInventory() const { return mInventory; }
  const std::optional<QList<IopProtocol>>& supportedProtocols() const { return mSupportedProtocols; }
  // Maximum workouts, unscheduled workouts, occurrences; courses, course laps, course points,
  // course track points. None until read.
  const std::optional<std::array<quint32, 3>>& workoutLimits() const { return mWorkoutLimits; }
  const std::optional<std::array<quint32, 4>>& courseLimits() const { return mCourseLimits; }
  bool supportsCalorieBurnData() const { return mSupportsCalorieBurnData; }

  // Product information, then the inventory; YES when both were read.
  bool populateDeviceInfo(Error* error);
  // Names, version, product id and protocol array. Codes: 803 for a rejected ANT
  // authentication, 256 for any other failure.
  bool populateDeviceProductInfo(Error* error);
  // Data types (with the limits), and update files and memory regions where the device keeps an
  // inventory. Codes: 805 for a rejected ANT authentication, 800 for any other failure.
  bool populateDeviceInventory(Error* error = nullptr);

  // The building steps of the inventory read.
  void setupDataTypesFromChannel(const ftx::Channel_t& channel);
  void setupUpdateFilesFromInventory(const ioa::ProductInventory_t& inventory);
  void setupMemoryRegionsFromInventory(const ioa::ProductInventory_t& inventory);
  void setupWorkoutLimits(const ftx::Channel_t& channel);
  void setupCourseLimits(const ftx::Channel_t& channel);
  // A TCX file entry of the training-center database (version 2).
  static DeviceDataType createTCXDataTypeFilePath(const QString& path, const QString& baseName, qint32 direction);

  // Whether the device sends its workouts (courses) back, so a send can merge with them.
  bool supportsWorkoutMerge();
  bool supportsCourseMerge();
  // Whether the protocol array lists the protocol (tag and number); reads the product
  // information when it is not known yet (eleven attempts, then NO).
  bool supportsCommand(quint16 command, quint8 tag);
  // Sends an IOP command with its data; nothing is awaited.
  bool sendIopCommand(quint16 command, const std::optional<QByteArray>& data, Error* error);

  // ---- Fitness data (the agent's folders; virtual for the agent's tests). All but the erase read
  // or write TCX documents: they load the fitness documents module at their first call
  // (DodozeModeDocuments.h) and fail with its error when it cannot be loaded.

  // Downloads the history and writes one TCX file per activity into the folder (joined to the
  // folder as a path; a folder must be given).
  virtual bool transferFitnessHistoryFromDeviceTo(const QString& folder,
                                                  const std::shared_ptr<ProgressDelegate>& progress, Error* error);
  virtual bool deleteFitnessHistoryFromDevice(Error* error);
  // Each sends what the TCX file holds; NO without an error for a file that cannot be read, YES
  // without sending for one that holds nothing (but a profile, which is always sent).
  virtual bool transferWorkoutToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                       Error* error);
  virtual bool transferCourseToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                      Error* error);
  virtual bool transferGoalsToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                     Error* error);
  virtual bool transferUserProfileToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>& progress,
                                           Error* error);
  // The device as the creator of downloaded activities; the creator stays as it was when the
  // product information cannot be read. Defined in the fitness documents module.
  void createDeviceCreator(fdb::Creator_t& creator, Error* error);

 protected:
  // A link and a fitness channel over it, for one call.
  struct Session;
  std::unique_ptr<Session> openChannel();
  // The send of transferWorkoutToDevice once the file is read: merged with the device's own
  // workouts where the device allows it and cut to its limits. A workout whose repeat steps the
  // device cannot hold (repeats until a duration) is left out and named in the error, while the
  // others go: NO with that error. Defined in the fitness documents module.
  bool sendWorkouts(const fdb::WorkoutData_t& workouts, const std::shared_ptr<ProgressDelegate>& progress,
                    Error* error);

 private:
  // The document transfers' own work, defined in the fitness documents module, which calls them.
  friend class DodozeModeFitnessDocuments;
  bool receiveHistoryDocuments(const QString& folder, const std::shared_ptr<ProgressDelegate>& progress, Error* error);
  bool sendWorkoutDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress, Error* error);
  bool sendCourseDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress, Error* error);
  bool sendGoalsDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress, Error* error);
  bool sendUserProfileDocument(const QString& path, const std::shared_ptr<ProgressDelegate>& progress, Error* error);

  // Whether the container's first entry from the device goes both ways.
  bool supportsMerge(const QString& container);

  const quint32 mUnitId;
  QString mDisplayName;
  QString mSoftwarePartNumber;
  QString mSoftwareVersion;
  DataTypesByName mDataTypes;
  UpdateFilesByPart mUpdateFiles;
  std::optional<DodozeModeInventory> mInventory;
  quint16 mProductDataId = 0;
  std::optional<QList<IopProtocol>> mSupportedProtocols;
  std::optional<std::array<quint32, 3>> mWorkoutLimits;
  std::optional<std::array<quint32, 4>> mCourseLimits;
  bool mSupportsCalorieBurnData = false;
  // Whether an inventory read has run (a device without an inventory keeps none).
  bool mInventoryRead = false;
  // Never set by the link: the limiting and file-writing steps run to their end.
  std::unique_ptr<thr::CancelRequestedFunctor_t> mCancelRequested;
};
