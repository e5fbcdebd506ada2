#pragma once
// The device I/O facade of the device file operations' tests: every device it serves is two
// folders on the computer, its internal storage and its SD card, reached through the real
// mass-storage agent (so paths are checked and copies go through temporary names as on a
// volume). On top, a test fixes the free space of a location, makes a call fail (every time, or
// only for paths that contain a text), reads the log of every call in order, and gives the
// device the packet-protocol commands (remount to mass storage and the clock) with their own
// answers.
//
//   devicefiles::FolderFacade facade(dir.path());
//   facade.setFreeSpace(kStorageLocationInternal, 1024);
//   facade.fail("transferFiles", Error(kDeviceErrorDomain, 700));
//   services.agents = facade.agents();
//   ... facade.calls() ... facade.callNames() ...

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace devicefiles {

// One call the facade served.
struct FacadeCall {
  QString name;          // the agent operation: "readFile", "transferFiles", "setTime", ...
  quint64 location = 0;  // storage location (0 where the call has none)
  QStringList paths;     // the device paths it named, in order
};

class FolderFacade : public std::enable_shared_from_this<FolderFacade> {
 public:
  // `root`/internal and `root`/sd are made; the facade must be held by a shared pointer.
  static std::shared_ptr<FolderFacade> create(const QString& root);

  const QString& internalRoot() const { return mInternalRoot; }
  const QString& sdRoot() const { return mSdRoot; }
  // A file of the internal storage (made with its folders) and what a path there holds.
  void put(const QString& devicePath, const QByteArray& bytes, quint64 location = kStorageLocationInternal) const;
  QByteArray contents(const QString& devicePath, quint64 location = kStorageLocationInternal) const;
  bool exists(const QString& devicePath, quint64 location = kStorageLocationInternal) const;

  // The agents to hand to the code under test: one agent over the two folders for every mount
  // point (the mount point each call came through is not told apart).
  DeviceAgentSource agents();

  // ---- Script.
  // Free bytes of a location from now on; without, the folder's file system answers.
  void setFreeSpace(quint64 location, quint64 bytes);
  // Calls of this name fail with the error (when `pathContains` is given, only calls naming a
  // path that contains it); `times` 0 means every time.
  void fail(const QString& call, const Error& error, const QString& pathContains = {}, int times = 0);
  // Packet-protocol commands: whether the device offers them, and what they answer.
  bool supportsRemount = false;
  bool supportsSetTime = false;
  bool remountSucceeds = true;
  bool setTimeSucceeds = true;
  // Runs after the remount command was answered (on the operation's thread).
  std::function<void()> onRemount;
  // Runs inside each transferFiles call before it copies (on the operation's thread).
  std::function<void(const QList<TransferObject>&)> beforeTransfer;

  // ---- What happened.
  QList<FacadeCall> calls() const;
  QStringList callNames() const;
  // The objects of every transferFiles call, in order.
  QList<TransferObject> transfers() const;
  std::optional<QDateTime> timeSet() const;
  void clearCalls();

 private:
  class Agent;
  explicit FolderFacade(const QString& root);
  void record(const FacadeCall& call);
  // True, with the error, when a scripted failure applies to the call (and counts it).
  bool scriptedFailure(const QString& call, const QStringList& paths, Error* error);
  std::optional<quint64> fixedFreeSpace(quint64 location) const;

  QString mInternalRoot;
  QString mSdRoot;
  std::shared_ptr<MassStorageDeviceAgent> mInternal;
  std::shared_ptr<MassStorageDeviceAgent> mSd;

  struct Failure {
    QString call;
    Error error;
    QString pathContains;
    int remaining = 0;  // 0: every time
  };
  mutable std::mutex mMutex;
  QList<FacadeCall> mCalls;
  QList<TransferObject> mTransfers;
  QList<Failure> mFailures;
  QHash<quint64, quint64> mFreeSpace;
  std::optional<QDateTime> mTimeSet;
};

}  // namespace devicefiles
