#pragma once
// The sample MTP music watch (tools/devices/ForelanMtp) for the tests: a copy of its folder is
// served in process by usbsim's responder, and the shared MTP device manager is pointed at it
// (no waits between detections, short time-outs) with the MTP kind installed, so detection, the
// device I/O facade, the agents and the operations reach it as they reach a real one.

#include "DeviceLib/DeviceIO/MTP/MtpDeviceManager.h"
#include "SimMtpBackend.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace mtp_watch {

inline constexpr quint32 kUnitId = 3956781234u;
inline const QString kSerial = QStringLiteral("5A3F00C2917E");
inline const QString kModel = QStringLiteral("Forelan 945");
inline const QString kPartNumber = QStringLiteral("006-B3290-00");
inline const QString kFolderName = QStringLiteral("ForelanMtp");
inline constexpr quint32 kInternalStorage = 0x00010001;
inline constexpr quint32 kCardStorage = 0x00020001;

// The committed sample folder of the source tree.
QString sourceFolder(const QString& sourceDir);
// Copies the files below `from` into `to`; false when one could not be copied.
bool copyFolder(const QString& from, const QString& to);

class MtpWatch {
 public:
  // The watch copied into `folder` (made empty first) and served; `adjust` may change its data
  // (vendor version, storages, the object database on offer) before it starts.
  MtpWatch(const QString& sourceDir, const QString& folder,
           const std::function<void(usbsim::SimMtpDeviceData&)>& adjust = {});
  // Puts the configured manager and the built-in kind back.
  ~MtpWatch();
  MtpWatch(const MtpWatch&) = delete;
  MtpWatch& operator=(const MtpWatch&) = delete;

  usbsim::SimMtpDevice& device() { return *mDevice; }
  usbsim::SimMtpBackend& backend() { return *mBackend; }
  const std::shared_ptr<MtpDeviceManager>& manager() const { return mManager; }
  // The device's mount point (the live session's when there is one).
  std::shared_ptr<MtpMountPoint> mountPoint() const;
  // The file on the computer of a device path ("internal/Music/a.mp3").
  QString diskPath(const QString& devicePath) const;
  // The waits the manager asked for between detections, in seconds.
  const QList<int>& sleeps() const { return *mSleeps; }
  void unplug() { mBackend->Unplug(); }
  void plug() { mBackend->Plug(); }

 private:
  QString mFolder;
  std::shared_ptr<usbsim::SimMtpDevice> mDevice;
  std::shared_ptr<usbsim::SimMtpBackend> mBackend;
  std::shared_ptr<MtpDeviceManager> mManager;
  std::shared_ptr<QList<int>> mSleeps = std::make_shared<QList<int>>();
};

}  // namespace mtp_watch
