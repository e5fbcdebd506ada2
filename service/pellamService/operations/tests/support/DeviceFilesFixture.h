#pragma once
// The fixture of the device file operations' tests, for every operation of that family:
//
// - a temporary folder with a FolderFacade over it (the device's internal storage and SD card)
//   and the services that hand the facade's agents to the operations (`services`);
// - the engine's fakes (device manager, keep-awake, clock) from OperationTestSupport;
// - device records: made from values on the facade's folders (`folderDevice`), or read by the
//   real device reader from a copy of a sample device folder (`sampleDevice`), with helpers to
//   unplug a device and bring it back through the fake device manager;
// - running one operation as its queue would (`run`) and reading what it reported: its phases
//   in order, its error, its result.
//
// The local time zone is fixed (TZ=Europe/Berlin), so folder names made from the local time
// are known.

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/DeviceFileOperation.h"
#include "service/pellamService/operations/tests/support/FolderFacade.h"
#include "service/pellamService/tests/OperationTestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace devicefiles {

inline constexpr quint32 kUnitID = 3912345678u;

// A file description of a data type.
DeviceDataType fileType(const QString& path, const QString& base, const QString& extension, qint32 direction,
                        bool supportsBackup = false);
// A data type with its file descriptions and its "DataTypeExtensions" values.
DataTypeContainer dataType(const QString& name, const QList<DeviceDataType>& files,
                           const ExtensionItems& extension = {});
UpdateFile updateFile(const QString& part, const QString& path, const QString& name);

// The record of a device described by values, on `mountPoint`.
XMLDevicePtr valueDevice(const MountPointPtr& mountPoint, const QList<DataTypeContainer>& dataTypes = {},
                         const QList<UpdateFile>& updateFiles = {}, quint32 unitID = kUnitID);
// The record the device reader reads from a device folder (a volume).
XMLDevicePtr readDevice(const QString& volume);

// The phases of a list of reports, each once, in order.
QList<qint32> phasesOf(const QList<DeviceOpProgress>& reports);
// The error under "progress_error"; an empty error (no domain) when there is none.
Error errorOf(const AbstractDeviceOperation& op);
bool hasError(const AbstractDeviceOperation& op);
std::optional<ProgressResponse> responseOf(const AbstractDeviceOperation& op);
template <typename T>
std::optional<T> responseAs(const AbstractDeviceOperation& op) {
  const DeviceOpProgress progress = op.progress();
  const T* response = progress.info().responseAs<T>();
  return response ? std::optional<T>(*response) : std::nullopt;
}

class DeviceFilesTest : public ostrel::test::OperationTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A device record on the facade's folders, mounted (a volume of the internal folder).
  XMLDevicePtr folderDevice(const QList<DataTypeContainer>& dataTypes = {}, const QList<UpdateFile>& updateFiles = {});
  // A copy of `tools/devices/<name>` as a volume below the temporary folder, and its record.
  XMLDevicePtr sampleDevice(const QString& name, QString* volume = nullptr);
  // The device goes away (its mount point becomes the disconnected form), and comes back on the
  // mount point it had; both reach every operation through the fake device manager.
  void unplug(const XMLDevicePtr& device);
  void replug(const XMLDevicePtr& device);
  // The device comes back on another mount point (its volume mounted anew).
  void replug(const XMLDevicePtr& device, const MountPointPtr& mountPoint);

  // Starts the operation as its queue would, gives it the device when `access`, and waits until
  // it has ended (ended()); false when it did not within the time.
  bool run(const std::shared_ptr<AbstractDeviceOperation>& op, bool access = true,
           std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Waits until the operation has completed and all of its ending has run: an operation reads as
  // complete before its completion handler, its keep-awake release and its end hook have run on
  // the thread that ended it, and it leaves the device manager last of all. False when that did
  // not happen within the time.
  bool ended(const std::shared_ptr<AbstractDeviceOperation>& op,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Watches an operation's reports (before it starts).
  std::shared_ptr<ostrel::test::RecordingOpDelegate> watch(const std::shared_ptr<AbstractDeviceOperation>& op);
  // The phases the delegate heard, once the main thread has passed them on.
  QList<qint32> phasesHeard(const ostrel::test::RecordingOpDelegate& delegate);

  QTemporaryDir dir;
  std::shared_ptr<FolderFacade> facade;
  DeviceFileServices services;

 private:
  QHash<const XMLDevice*, MountPointPtr> mUnplugged;
  QByteArray mOldTimeZone;
  bool mHadTimeZone = false;
};

}  // namespace devicefiles
