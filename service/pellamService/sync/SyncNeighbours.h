#pragma once
// What the sync manager uses of the rest of the service, each through a narrow class: the
// operation service that queues the sync operations, the consent service, the device manager,
// and the delegate that hears how syncs go (the client proxy, which forwards each call one-way
// to the user interface). SyncServiceWiring.h has the versions over the real components; the
// tests hand in their own.

#include "core/consent/ConsentRecords.h"
#include "core/oauth/OAuthInfo.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/sync/SyncRecords.h"
#include "core/updates/SoftwareRequests.h"
#include "core/updates/UpdateGroup.h"
#include "platform/Error.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/services/consent/IPCConsentServiceProtocol.h"

#include <QSet>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class DeviceManagerDelegate;

// Queues operations on the device's queue. Each queue call posts the operation-started
// notification before it returns (as the operation service does), and answers the token, or
// nothing with the reason.
class SyncOperations {
 public:
  virtual ~SyncOperations() = default;
  virtual std::optional<OperationToken> queueSyncUploadForDevice(const XMLDevicePtr& device, bool autoUpdate,
                                                                 Error* error = nullptr) = 0;
  virtual std::optional<OperationToken> queueSyncTrueUp(const TrueUpRequest& request, const XMLDevicePtr& device,
                                                        const OperationToken& syncUploadToken,
                                                        Error* error = nullptr) = 0;
  virtual std::optional<OperationToken> queueSyncDownloadForDevice(const XMLDevicePtr& device, const OAuthInfo& oauth,
                                                                   Error* error = nullptr) = 0;
  virtual std::optional<OperationToken> queueDeviceAttached(const XMLDevicePtr& device, Error* error = nullptr) = 0;
  virtual std::optional<OperationToken> queueEphemerisForDevice(const XMLDevicePtr& device, Error* error = nullptr) = 0;
  virtual std::optional<OperationToken> queueSoftware(const UpdateSoftwareRequest& request, const XMLDevicePtr& device,
                                                      Error* error = nullptr) = 0;
  virtual std::optional<DeviceOpProgress> progressOfOperation(const OperationToken& token, quint32 unitID) = 0;
  // The OR of the type bits of the device's running operations.
  virtual quint64 runningOperationTypesForDevice(quint32 unitID) = 0;
};

// The consent service. The blocks run on another thread than the caller's, once.
class SyncConsents {
 public:
  virtual ~SyncConsents() = default;
  virtual void checkConsents(const CheckConsentsRequest& request, CheckConsentsBlock completion) = 0;
  virtual void getConsent(const GetConsentRequest& request, GetConsentBlock completion) = 0;
  // Runs the consent rules and tells the consent listeners; nothing comes back.
  virtual void recheckConsents(const CheckConsentsRequest& request) = 0;
};

// The device manager.
class SyncDevices {
 public:
  virtual ~SyncDevices() = default;
  virtual XMLDevicePtr getDevice(quint32 unitID) = 0;
  virtual QList<XMLDevicePtr> getAllDevices() = 0;
  virtual void setHasSeenLowBatteryAlert(bool seen, quint32 unitID) = 0;
  virtual void setLastKinexaSync(const QDateTime& date, quint32 unitID) = 0;
  // Makes the device's proxy folder (devices that have one).
  virtual void updateKessetProxyDevice(quint32 unitID) = 0;
  virtual void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) = 0;
  virtual void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) = 0;
  // The free internal space of the device in bytes; 0 when it cannot be read.
  virtual quint64 freeInternalSpace(const XMLDevicePtr& device) = 0;
};

// Hears how syncs go.
class SyncManagerDelegate {
 public:
  virtual ~SyncManagerDelegate() = default;
  // A sync started: every progress now tracked for the device.
  virtual void syncStarted(const QList<DeviceOpProgress>& progresses, quint32 unitID) = 0;
  // Operations joined a running sync (the firmware installs after it).
  virtual void syncAmended(const QList<DeviceOpProgress>& progresses, quint32 unitID) = 0;
  virtual void kinexaSyncFailedForDevice(quint32 unitID, const std::optional<Error>& error) = 0;
  virtual void kinexaSyncCompleteForDevice(quint32 unitID) = 0;
  // Upload locations need consents that are expired or unknown.
  virtual void unknownConsentsDetected(quint32 unitID, const QSet<ConsentType>& consentTypes) = 0;
  virtual void showActivityTrackingErrorOnUploadSucceededForDevice(quint32) {}
};

// The ANT manager's host status of a stick that is present but whose ANT-FS host could not be
// initialised.
inline constexpr qint32 kAntHostStatusUninitialized = 1;

struct SyncManagerEnvironment {
  std::shared_ptr<SyncOperations> operations;
  std::shared_ptr<SyncConsents> consents;
  std::shared_ptr<SyncDevices> devices;
  // A user notification (title, message, action, unit id).
  std::function<void(const QString& title, const QString& message, quint32 action, quint32 unitID)> notify;
  // Starts (true) or stops the status item's animation.
  std::function<void(bool animate)> animateStatusIcon;
  // The ANT manager's host status: 0 no stick, 1 present but not initialised, 2 initialised.
  std::function<qint32()> antHostStatus;
  // The device's cached update group of the last update check.
  std::function<std::optional<UpdateGroup>(quint32 unitID)> cachedUpdates;
  // Opens an address in the user's web browser.
  std::function<void(const QUrl& url)> openUrl;
  // The root of the devices' proxy folders, watched for new files (empty: none watched), and how
  // long the watcher gathers changes into one batch.
  QString proxyRoot;
  double proxyLatency = 5.0;
};
