#pragma once
// The one facade through which every file operation on a device goes. The caller names the
// device by its mount point; the facade keeps one agent per mount point while the device stays
// connected and forwards the call to it. Without an agent a call answers NO, 0 or nothing;
// calls with an error out-parameter get error 700 ("not connected") or the factory's error.
//
// Thread-safe: the agent table has one lock, held only for table access; the agent operation
// runs on the caller's thread.

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "platform/NotificationCenter.h"

#include <mutex>
#include <utility>
#include <vector>

class DeviceIO {
 public:
  static DeviceIO& sharedInstance();
  DeviceIO(const DeviceIO&) = delete;
  DeviceIO& operator=(const DeviceIO&) = delete;

  // The agent of the mount point: a newer mount point (larger identifier) gets a new agent.
  DeviceAgentPtr agentWithMountPoint(const MountPointPtr& mountPoint, Error* error);
  // The agent when it serves media; nothing otherwise.
  MediaIO* getMediaIO(const MountPointPtr& mountPoint);

  std::optional<QStringList> enumerateStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                                      bool recursive, const ProgressPtr& progress, Error* error);
  std::optional<QStringList> enumerateInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                               Error* error);
  std::optional<QStringList> enumerateInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                               const ProgressPtr& progress, Error* error);
  std::optional<QStringList> enumerateSD(const MountPointPtr& mp, const QString& path, bool recursive, Error* error);
  std::optional<QStringList> enumerateDirectorysAtStorageLocation(quint64 location, const MountPointPtr& mp,
                                                                  const QString& path, bool recursive, Error* error);
  std::optional<QStringList> enumerateDirectoriesInternal(const MountPointPtr& mp, const QString& path, bool recursive,
                                                          Error* error);
  std::optional<QStringList> enumerateDirectoriesSD(const MountPointPtr& mp, const QString& path, bool recursive,
                                                    Error* error);
  bool fileExistsAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path);
  bool fileExistsInternal(const MountPointPtr& mp, const QString& path);
  bool fileExistsSD(const MountPointPtr& mp, const QString& path);
  bool directoryExistsAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path);
  bool directoryExistsInternal(const MountPointPtr& mp, const QString& path);
  bool directoryExistsSD(const MountPointPtr& mp, const QString& path);
  bool deleteFileAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path, Error* error);
  bool deleteFileInternal(const MountPointPtr& mp, const QString& path, Error* error);
  bool deleteFileSD(const MountPointPtr& mp, const QString& path, Error* error);
  bool deleteDirectoryAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path, Error* error);
  bool deleteDirectoryInternal(const MountPointPtr& mp, const QString& path, Error* error);
  bool deleteDirectorySD(const MountPointPtr& mp, const QString& path, Error* error);
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path,
                                                      Error* error);
  std::optional<QByteArray> readFileInternal(const MountPointPtr& mp, const QString& path, Error* error);
  std::optional<QByteArray> readFileSD(const MountPointPtr& mp, const QString& path, Error* error);
  std::optional<QByteArray> readWifi(const MountPointPtr& mp, const QString& path, Error* error);
  std::optional<QByteArray> verifyWifi(const MountPointPtr& mp, const QString& path, Error* error);
  bool writeWifi(const MountPointPtr& mp, const QString& path, const QByteArray& data, const ProgressPtr& progress,
                 Error* error);
  quint64 totalCapacityOfStorageLocation(quint64 location, const MountPointPtr& mp, Error* error);
  quint64 totalInternalCapacity(const MountPointPtr& mp, Error* error);
  quint64 totalSDCapacity(const MountPointPtr& mp, Error* error);
  quint64 freeSpaceOfStorageLocation(quint64 location, const MountPointPtr& mp, Error* error);
  quint64 freeInternalSpace(const MountPointPtr& mp, Error* error);
  quint64 freeSDSpace(const MountPointPtr& mp, Error* error);
  quint64 fileSizeAtStorageLocation(quint64 location, const MountPointPtr& mp, const QString& path, Error* error);
  quint64 fileSizeInternal(const MountPointPtr& mp, const QString& path, Error* error);
  quint64 fileSizeSD(const MountPointPtr& mp, const QString& path, Error* error);
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const MountPointPtr& mp,
                                                             const QString& path, Error* error);
  std::optional<QVariantMap> fileAttributesInternal(const MountPointPtr& mp, const QString& path, Error* error);
  std::optional<QVariantMap> fileAttributesSD(const MountPointPtr& mp, const QString& path, Error* error);
  void refreshSD(const MountPointPtr& mp);
  bool transferFile(const MountPointPtr& mp, const std::optional<TransferObject>& transObj, const ProgressPtr& progress,
                    Error* error);
  bool transferFiles(const MountPointPtr& mp, const QList<TransferObject>& transObjs, const ProgressPtr& progress,
                     Error* error);
  bool authenticate(const MountPointPtr& mp, Error* error);
  bool factoryReset(const MountPointPtr& mp, Error* error);
  bool isSDWritable(const MountPointPtr& mp);
  bool eject(const MountPointPtr& mp);
  bool supportsRemountToMassStorage(const MountPointPtr& mp);
  bool remountToMassStorage(const MountPointPtr& mp, Error* error);
  bool supportsSetTime(const MountPointPtr& mp);
  bool setTime(const MountPointPtr& mp, const QDateTime& time, Error* error);
  QString getMtpVersion(const MountPointPtr& mp);

  // Keep the link to a connected ANT device alive for `timeout` seconds (0: 900 seconds), or
  // stop at once. Handed to the ANT manager.
  void keepAlive(double timeout);
  void disableKeepAlive();

  // Drops the agent of a mount point and closes it (the handler of ".DeviceDisconnected").
  void deviceDisconnected(const MountPointPtr& mountPoint);

  // Number of agents held (for tests and logs).
  size_t agentCount() const;

 private:
  DeviceIO();

  template <typename R, typename Fn>
  R forward(const MountPointPtr& mp, Error* error, R fallback, Fn&& fn);
  template <typename R, typename Fn>
  R forwardQuiet(const MountPointPtr& mp, const char* failure, R fallback, Fn&& fn);

  mutable std::mutex mLock;
  std::vector<std::pair<MountPointPtr, DeviceAgentPtr>> mAgents;
  platform::NotificationObserver mDisconnectObserver;
};
