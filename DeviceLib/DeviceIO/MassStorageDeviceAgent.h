#pragma once
// The agent of devices that show up as mounted volumes (mount type 0) and of map cards mounted
// on their own (mount type 5): every operation is a file-system operation on the device's
// volume (internal storage) or on its card's volume, which the agent finds by the USB device
// the two volumes share. Paths are joined to a root only when they stay on the volume.

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"

#include <atomic>
#include <mutex>

class Workspace;

// The attributes dictionary (size, modification date, file type) of a file as lstat saw it.
QVariantMap fileAttributesFromStatus(const struct stat& status);

// Copies one file (or folder) between the computer and a volume with progress: the destination is
// written under a temporary name beside it and renamed into place on success, so neither side
// ever holds half a file under the final name. Nothing on the volume is reached through a link
// that leaves it, and folders copied from the device leave out the links they hold. Files are
// copied by the kernel (copy_file_range, else sendfile), or through a small buffer when the copy
// starts inside a page of the source (a source offset); a file copy with a check goes through
// copyAndCheck. Progress is reported on the copying
// thread, at most every 0.25 seconds, through the transporter.
class MassStorageFileMover {
 public:
  MassStorageFileMover(const VolumeRoot& volume, QString devicePath, QString computerPath, bool toDevice,
                       ProgressTransporter* transporter);
  // A file copied to the device is read from this offset of the computer file on (0: whole).
  void setSourceOffset(quint64 offset) { mSourceOffset = offset; }
  // A single file is then copied with copyAndCheck, which fills the check (folders never are).
  void setCheck(TransferCheck* check) { mCheck = check; }
  // A copy from the device then copies at most what was measured (TransferObject::measured).
  void setMeasured(const std::optional<TransferObject::Measured>& measured) { mMeasured = measured; }
  // Counted up as each file begins and as each piece of it is copied (a sign of life for whoever
  // waits on the copy from another thread).
  void setPulse(std::atomic<quint64>* pulse) { mPulse = pulse; }
  // Once this is set, a file copied to the device no longer takes its name (ETIMEDOUT): whoever
  // waited for the copy went on without it.
  void setGivenUp(const std::atomic<bool>* givenUp) { mGivenUp = givenUp; }
  bool performTransfer(Error* error);
  quint64 bytesTransfered() const { return mBytesTransfered; }

 private:
  bool copyToDevice(Error* error);
  bool copyFromDevice(Error* error);
  // The copy of one open file, reporting progress.
  FileFiller copierFrom(int in, quint64 size);

  const VolumeRoot& mVolume;
  QString mDevicePath;
  QString mComputerPath;
  bool mToDevice;
  ProgressTransporter* mTransporter;
  quint64 mSourceOffset = 0;
  TransferCheck* mCheck = nullptr;
  std::optional<TransferObject::Measured> mMeasured;
  std::atomic<quint64>* mPulse = nullptr;
  const std::atomic<bool>* mGivenUp = nullptr;
  quint64 mBytesTransfered = 0;
  quint64 mBytesBefore = 0;  // of the files of a folder copied before the current one
};

class MassStorageDeviceAgent : public DeviceAgent {
 public:
  explicit MassStorageDeviceAgent(MountPointPtr mountPoint);

  const QString& internalRoot() const { return mInternal.path; }
  // The card's volume path, looked up once after creation or refreshSD(); null without one.
  QString sdRoot();
  QString findSDCardVolume() const;
  static void populateDisconnectedError(Error* error);
  // Whether the device's volume is still the one detected at its path: once it left (unmounted,
  // its mount point now an empty folder of the computer, or another volume there) every call
  // fails with "DeviceErrorDomain" 700 and nothing reaches that folder.
  bool stillConnected() override;

  // The small interface.
  MountPointPtr mountPoint() const override { return mMountPoint; }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override;
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override;
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool eject() override;

  // What a volume offers beyond the defaults.
  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                   bool recursive, Error* error) override;
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override;
  bool directoryExistsAtStorageLocation(quint64 location, const QString& path) override;
  bool deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override;
  quint64 totalCapacityOfStorageLocation(quint64 location, Error* error) override;
  quint64 freeSpaceOfStorageLocation(quint64 location, Error* error) override;
  void refreshSD() override;
  bool isSDWritable() override;

  // A device's volume (mount type 0; a card mounted on its own keeps the defaults): digests are
  // read in place beneath the volume's root; a volume that is a file system of its own is
  // flushed whole in one pass (syncfs), a folder standing in for one on a larger file system
  // gets the files and their folders flushed one by one (fsync), without waiting for that file
  // system's other unwritten data; two transfers run at once (plain file-system work).
  std::optional<QString> md5Internal(const QString& path, Error* error) override;
  // Any volume's file (a card mounted on its own too), read in place beneath its root.
  std::optional<QString> md5AtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool flushInternal(const QStringList& paths, Error* error) override;
  int parallelTransfers() override;
  // By the names' own bytes, from the volume's root.
  std::optional<QStringList> removeUnfinishedCopies(quint64 location, const QString& folder, Error* error) override;

 private:
  // The volume of a location, logging what is missing; empty when there is none.
  DetectedVolume rootOf(quint64 location, const char* action);
  // The card's volume as it was looked up, with the identity detection saw it mounted with.
  DetectedVolume sdVolume();
  // The volume at the path as the workspace detected it (as it is now without a workspace).
  DetectedVolume detectedAt(const QString& path) const;
  // The absolute path of a device path: 700 without a root, 514 for a refused path.
  // The volume of `location`, once `path` has passed the path-text check.
  std::optional<VolumeRoot> volumeFor(quint64 location, const QString& path, const char* action, Error* error);
  std::optional<QStringList> enumerate(quint64 location, const QString& path, bool recursive, bool directories,
                                       Error* error);
  // A file (a folder there is refused, never removed in its place) or a folder with everything in it.
  bool removeItem(quint64 location, const QString& path, bool folder, Error* error);
  quint64 volumeSize(quint64 location, bool free, Error* error);
  // One copy between the device's volume at `root` and the computer, on a thread of its own
  // (device_reads): a copy off the device reads it, and a checked copy onto it reads the copy back.
  static bool copyOnItsThread(const DetectedVolume& root, const QString& devicePath, const QString& computerPath,
                              const TransferObject& object, bool toDevice, ProgressTransporter& transporter,
                              quint64* moved, Error* error);

  MountPointPtr mMountPoint;
  std::shared_ptr<Workspace> mWorkspace;
  DetectedVolume mInternal;
  std::mutex mSdMutex;
  DetectedVolume mSd;
  bool mSdInitialized = false;
};
