#pragma once
// The service's side of the regional-section maps: the offers of a unit from the map web service
// (with the expiry date of its map subscription, offers of installed releases turned into
// reinstalls, the last answer kept per unit), the install operation started, cancelled and given
// the volume the user chose, and per unit the sections whose install succeeded.
//
// The installed sections live in "<app support>/.updates/completed_brindle.plist", an XML
// property list (unit id -> region part number -> the release) written whole and atomically at
// each change; a file that does not read is set aside as "<path>.corrupt" and the service starts
// with none. A changed description file or the removal of a unit forgets its sections, in the
// file too.
//
// The volume root of a continue request is a write target named by the other program: it is
// accepted only as the root of a removable volume the workspace detected, else refused, logged.
// Answers go to the one delegate (the client proxy), from background threads.

#include "DeviceLib/Detection/Workspace.h"
#include "core/IPC/IPCBrindleCallbacks.h"
#include "core/IPC/IPCBrindleCalls.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/devices/DeviceManagerDelegate.h"
#include "service/pellamService/operations/brindle/BrindleMapUpdateOperation.h"

#include <QHash>
#include <functional>
#include <memory>
#include <mutex>

class OperationService;
class ServerRequestFactory;
class XMLDevice;

class BrindleService : public ipc::BrindleCalls,
                       public DeviceManagerDelegate,
                       public std::enable_shared_from_this<BrindleService> {
 public:
  struct Options {
    std::shared_ptr<OperationService> operations;
    std::shared_ptr<UsageTelemetryClient> telemetry;
    // The managed device of a unit id; null when there is none.
    std::function<std::shared_ptr<XMLDevice>(quint32 unitID)> devices;
    // Null: the shared workspace.
    std::shared_ptr<Workspace> workspace;
    // Empty: NonVol::appSupportPath() + "/.updates/completed_brindle.plist".
    QString storePath;
    // What the install operations are made with (tests put their own volume figures in place).
    BrindleMapUpdateOperation::Services operationServices;
  };
  // Reads the store; the service observes the completions of its install operations.
  static std::shared_ptr<BrindleService> create(Options options);
  ~BrindleService() override;

  void addBrindleServiceDelegate(const std::shared_ptr<ipc::BrindleCallbacks>& delegate);
  void removeBrindleServiceDelegate();

  // ipc::BrindleCalls
  void getBrindleMapUpdates(const BrindleUpdatesRequest& request) override;
  std::optional<OperationToken> startBrindleMapUpdate(const BrindleMapInstallRequest& request) override;
  void cancelBrindleMapUpdate(const OperationToken& token, quint32 device) override;
  void continueBrindleMapUpdate(const BrindleContinueInstallRequest& request) override;

  // Whether the request's volume root is a detected removable volume's root; else the refusal
  // (kVastelRequestRefusedError) goes to `error`, logged.
  bool checkVolumeRoot(const BrindleContinueInstallRequest& request, Error* error = nullptr) const;
  // With installs on record for the unit, every offer becomes a reinstall and, inside, the
  // sections of the recorded releases are marked as reinstalls; else the response as it is.
  BrindleUpdatesResponse applyInstalledUpdates(const BrindleUpdatesResponse& response, quint32 unitID) const;
  // The unit's record becomes exactly these sections; written to the store.
  void setInstalledSections(const QList<BrindleMapSection>& sections, quint32 unitID);
  QString installedSectionsPlistPath() const { return mStorePath; }

  // DeviceManagerDelegate
  void deviceXMLChanged(const std::shared_ptr<DeviceRecord>& device) override;
  void deviceDeleted(const std::shared_ptr<DeviceRecord>& device) override;

 private:
  explicit BrindleService(Options options);
  void loadStore();
  void writeStoreLocked() const;
  // The unit's sections (in the file too) and its cached answer.
  void forgetUnit(const std::shared_ptr<DeviceRecord>& device);
  void tell(const std::optional<BrindleUpdatesResponse>& response, quint32 unitID, const std::optional<Error>& error);
  void operationCompleted(const platform::Notification& notification);

  Options mOptions;
  const QString mStorePath;
  platform::NotificationObserver mCompletions;

  mutable std::mutex mStoreMutex;
  QHash<quint32, QHash<QString, BrindleRelease>> mInstalledSections;
  mutable std::mutex mCacheMutex;
  QHash<quint32, BrindleUpdatesResponse> mResponseCache;
  mutable std::mutex mMutex;  // the delegate and the watched installs
  std::weak_ptr<ipc::BrindleCallbacks> mDelegate;
  // Install tokens -> the sections they install, until their completion.
  QHash<OperationToken, QList<BrindleMapSection>> mWatched;
};
