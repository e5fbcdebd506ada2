#pragma once
// The computer's mounted volumes: read from a mount table in the format of
// /proc/self/mountinfo, identified through udev, watched for changes on a thread of its own.
//
// The mount table is a setting: the user default "device_mount_table_path" of the program's
// domain, else /proc/self/mountinfo; tests and the demo give their own file and append lines
// to it. Which volumes are removable: a volume whose block device udev knows is removable when
// the disk says so, or when it sits on USB or a memory-card bus. A line of the system's table
// without a udev entry (tmpfs, bind mounts, network shares) is not removable; a line of a
// table file of one's own without a udev entry is removable, so a plain folder listed there
// acts as a device volume without USB identity.
//
// Changes are announced on the workspace's own notification center, on the watching thread:
// kVolumeDidMount and kVolumeDidUnmount with the volume's URL under kVolumeURLKey and its
// VolumeInfo under kVolumeInfoKey. Volumes already mounted when watching starts are not
// announced.
//
// Which volume is where: while it watches, the workspace keeps each removable volume's mount as it
// saw it mounted (its mount id, device number and udev identity), so a volume looked up later
// (detectedVolume) is the one detection saw, and a volume that took its place meanwhile is not (in
// the system's table, which names the kernel's mounts; a table of one's own names none, and there
// the folder's file system and root folder are read when asked).

#include "DeviceLib/Detection/UdevSource.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// One mounted volume with what is known of its disk.
struct VolumeInfo {
  QString path;    // where it is mounted
  QString source;  // the mounted device or source text
  // The mount's id: a volume unmounted and mounted again between two looks at the table (the same
  // device at the same path) has another one, and reads as a volume that left and came back.
  quint64 mountId = 0;
  quint32 major = 0;
  quint32 minor = 0;
  QString fsType;
  bool readOnly = false;
  bool removable = false;
  bool hasUdevEntry = false;
  BlockDeviceIdentity identity;

  QUrl url() const;
  bool operator==(const VolumeInfo& other) const {
    return path == other.path && source == other.source && mountId == other.mountId && major == other.major &&
           minor == other.minor;
  }
};
Q_DECLARE_METATYPE(VolumeInfo)

// Parses mount-table text in the format of /proc/self/mountinfo; malformed lines are skipped.
QList<VolumeInfo> parseMountTable(const QByteArray& text);
// One line of that format for a folder (tests and the demo write their tables with it).
QByteArray mountTableLine(const QString& path, quint32 major = 0, quint32 minor = 0, const QString& source = {},
                          const QString& fsType = QStringLiteral("vfat"));

inline const QString kVolumeDidMount = QStringLiteral("VolumeDidMount");
inline const QString kVolumeDidUnmount = QStringLiteral("VolumeDidUnmount");
inline const QString kVolumeURLKey = QStringLiteral("NSWorkspaceVolumeURLKey");
inline const QString kVolumeInfoKey = QStringLiteral("VolumeInfo");
inline const QString kMountTablePathDefaultsKey = QStringLiteral("device_mount_table_path");
inline const QString kSystemMountTablePath = QStringLiteral("/proc/self/mountinfo");

class Workspace {
 public:
  struct Options {
    QString mountTablePath;            // empty: the setting, else the system table
    std::shared_ptr<UdevSource> udev;  // null: UdevSource::configured()
  };
  using EjectHandler = std::function<bool(const VolumeInfo& volume)>;

  explicit Workspace(Options options = {});
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // The process's workspace, made on first use from the settings; replaceable (tests, demo).
  static std::shared_ptr<Workspace> shared();
  static void setShared(std::shared_ptr<Workspace> workspace);

  const QString& mountTablePath() const { return mMountTablePath; }
  bool usesSystemMountTable() const;
  // The udev source, made at the first question to udev (a plain copy asks none).
  std::shared_ptr<UdevSource> udev() const;

  // The volumes mounted now, in table order, each identified.
  QList<VolumeInfo> mountedVolumes() const;
  // The volume mounted at this path (the mount point itself), or nothing.
  std::optional<VolumeInfo> volumeForPath(const QString& path) const;
  // The volume at this path as detection saw it: its path and identity (the file system, root
  // folder and mount, with the file system's UUID and label and the USB serial where udev knows
  // the block device the mount names). The mount is the one the watching thread saw mounted there
  // last, else the one the table names now. Where that mount (in the system's table) is no longer
  // the one at the path, or was seen unmounted and no other seen mounted there since, the identity
  // is that mount's, and the path does not show it (present() is false). A path without a folder
  // gives an identity that is not valid.
  DetectedVolume detectedVolume(const QString& path) const;

  platform::NotificationCenter& notificationCenter() { return mCenter; }

  // Starts the watching thread (idempotent); the destructor stops it.
  void startWatching();
  void stopWatching();

  // Unmounts the volume and powers off its device. The default asks udisks2 over D-Bus and
  // answers NO with a warning where that service is missing.
  bool unmountAndEjectVolume(const QString& path);
  void setEjectHandler(EjectHandler handler);

 private:
  VolumeInfo identify(VolumeInfo volume) const;
  QList<VolumeInfo> readTable() const;
  // The mounts the watching thread saw (removable volumes): recorded before their mount is
  // announced; an unmount leaves the record marked gone (in the system's table) until another
  // mount at the path is recorded, the last kKeptGone of them.
  void recordMounted(const VolumeInfo& volume);
  void forgetMounted(const VolumeInfo& volume);
  static constexpr int kKeptGone = 64;
  void watchLoop();
  void checkForChanges();

  QString mMountTablePath;
  mutable std::once_flag mUdevMade;
  mutable std::shared_ptr<UdevSource> mUdev;
  platform::NotificationCenter mCenter;
  std::mutex mMutex;  // guards the handler and the thread
  EjectHandler mEjectHandler;
  std::thread mThread;
  int mWakeFd = -1;
  int mWatchFd = -1;
  short mWatchEvents = 0;
  std::atomic<bool> mStop{false};
  QList<VolumeInfo> mKnown;  // the watching thread's view
  struct MountRecord {
    VolumeInfo volume;
    bool gone = false;
  };
  mutable std::mutex mMountedMutex;
  QHash<QString, MountRecord> mMounted;  // by clean path
  std::deque<QString> mGone;             // the paths of records marked gone, oldest first
};
