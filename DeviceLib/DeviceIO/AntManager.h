#pragma once
// The one way into the ANT stack: owns the ANT-FS host (and with it the ANT USB stick), serialises
// every use of it behind one lock, finds devices by ANT-FS search (on request, and every 5 seconds
// in the background for the devices the service already knows), pairs and authenticates them,
// reads and writes their files by directory index and sends commands through their command pipe.
//
// Every device operation takes the lock (at most 10 seconds, cancelling a running background
// search), searches for the device by unit id, authenticates it with its stored passkey, runs its
// step and tries again up to 3 times, resetting the host after serial failures. Failures are
// reported with the ANT codes of "DeviceErrorDomain" (AntErrors.h).
//
// All times of the manager come from one clock (QRVClock); tests give a manual one.

#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceIO/AntDeviceIdentifier.h"
#include "DeviceLib/DeviceIO/TransferObject.h"
#include "platform/Error.h"
#include "platform/ObserverSet.h"
#include "usb-io/QRVClock.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>
#include <QVariantList>
#include <QVariantMap>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ANTFSHost;
class UsbBackend;
class QTimer;

// What the manager tells its listeners, on the thread that found it (device detection puts it
// into its device list).
class AntManagerListener {
 public:
  virtual ~AntManagerListener() = default;
  // The background search found a known device.
  virtual void antDeviceDetected(const DodozeMountedDevice&) {}
  // The host status changed: 0 no stick, 1 stick not initialised, 2 stick ready.
  virtual void antHostStatusChanged(qint32) {}
};

// The parsed header of a command-pipe response.
struct AntResponse {
  quint8 commandPipeId = 0;
  quint8 sequenceNumber = 0;
  quint8 commandIdResponseIsFor = 0;
  quint8 responseCode = 0;
  std::optional<qint8> protobufResultCode;
  std::optional<quint32> protobufRequestID;
  std::optional<QByteArray> payload;

  static std::optional<AntResponse> parse(const QByteArray& bytes);
};

// One entry of an ANT-FS directory listing.
namespace ant_directory {
inline const QString kIndex = QStringLiteral("index");
inline const QString kType = QStringLiteral("type");
inline const QString kSubType = QStringLiteral("subType");
inline const QString kFileNumber = QStringLiteral("fileNumber");
inline const QString kIsNew = QStringLiteral("isNew");
inline const QString kFileSize = QStringLiteral("NSFileSize");
inline const QString kCreationDate = QStringLiteral("NSFileCreationDate");
// The entries of a directory file (index 0), sorted by index; nothing for no entry.
std::optional<QList<QVariantMap>> listingFromBuffer(const QByteArray& bytes);
}  // namespace ant_directory

// Passkeys of ANT devices: "ANTDeviceKey.bin" in the device's folder, readable by the user alone.
namespace ant_passkeys {
QString passkeyPathForDevice(quint32 unitID);
// Writes the bytes (a temporary file, created exclusively with mode 0600, synced and renamed into
// place); nothing removes the file. Never follows a link.
bool savePasskey(const std::optional<QByteArray>& passkey, quint32 unitID);
std::optional<QByteArray> readPasskey(quint32 unitID);
// The 8-byte passkey of a device the stick lists as pre-paired, from the settings "ant_passkey_k1"
// and "ant_passkey_k2" (the maker's two 32-bit constants).
QByteArray computeAntPasskey(quint32 unitID);
}  // namespace ant_passkeys

// How a file operation or device command goes on after one attempt: the retry rules differ per
// operation (see kAntRetryRules in the source).
namespace ant_retry {
enum class Rule { Download, Upload, ManualTransfer, Command };
// What one attempt ended with: the device was not found, the step worked, failed, or failed in a
// way no further attempt can mend (an upload that got no file index).
enum class Outcome { NotFound, Succeeded, Failed, FailedForGood };
enum class Action { Succeed, Retry, ResetAndRetry, Fail, ResetAndFail };
// `error` is what the failed step recorded (none: nothing recorded).
Action next(Rule rule, Outcome outcome, const Error* error);
}  // namespace ant_retry

struct AntManagerConfig {
  // The USB interface under the stick; none: no stick is ever seen.
  std::function<std::shared_ptr<UsbBackend>()> makeBackend;
  QRVClock* clock = &QRVClock::Monotonic();
  // The wall time and zone the device clocks are set from.
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
  std::function<QTimeZone()> timeZone = [] { return QTimeZone::systemTimeZone(); };
  // The 5-second background tick, a timer on the main thread (running while a stick is there).
  bool runTimer = false;
  // Sticks that cannot be opened are tried again after this many host responses waited for.
  int openWaits = 15;
};

class AntManager : public std::enable_shared_from_this<AntManager> {
 public:
  enum State : qint32 { kIdle = 0, kBusy = 1, kPairing = 2, kBackgroundSearch = 3 };
  static constexpr double kLockTimeoutSeconds = 10.0;
  static constexpr double kTickSeconds = 5.0;

  // A manager without a stick.
  AntManager();
  explicit AntManager(AntManagerConfig config);
  virtual ~AntManager();
  AntManager(const AntManager&) = delete;
  AntManager& operator=(const AntManager&) = delete;

  static std::shared_ptr<AntManager> sharedInstance();
  static void setSharedInstance(std::shared_ptr<AntManager> manager);
  // The service's configuration: the simulated stick of the setting "ant_simulated_stick_socket"
  // when it names a socket, else the system's USB devices; the timer runs.
  static AntManagerConfig serviceConfig();

  // Search (empty whitelist: any device of manufacturer 1 or 2; the blacklist is left out). A
  // newer search replaces one under way: that one ends at once with nothing found, so the newer
  // one does not wait out its time for the stick.
  virtual std::optional<DodozeMountedDevice> searchForDeviceWithWhitelist(const QList<quint32>& whitelist,
                                                                          const QList<quint32>& blacklist, qint32 modes,
                                                                          Error* error);
  virtual void setKnownAntDevices(const QVariantList& devices);
  virtual void enablePingWithTimeout(double timeout);
  virtual void disablePing();

  // Pairing and file operations (all take the lock).
  bool pair(quint32 unitID, Error* error);
  std::optional<QList<QVariantMap>> enumerateDevice(quint32 unitID, Error* error);
  std::optional<QByteArray> deviceFitFile(quint32 unitID, Error* error);
  std::optional<QByteArray> downloadDataAtIndex(quint32 index, quint32 unitID, ProgressTransporter* progress,
                                                Error* error);
  bool uploadData(const QByteArray& data, quint8 type, quint8 subType, quint32 unitID, ProgressTransporter* progress,
                  Error* error);
  std::optional<QByteArray> manualTransfer(const QByteArray& data, quint32 unitID, quint64 timeoutSeconds,
                                           Error* error);
  bool deleteFileAtIndex(quint32 index, quint32 unitID, Error* error);
  bool disconnect(Error* error);

  // Command pipe.
  bool setTime(quint32 unitID, Error* error);
  bool factoryReset(quint32 unitID, Error* error);
  std::optional<AntResponse> requestProtobuf(quint32 unitID, quint32 protobufId, Error* error);
  std::optional<AntResponse> sendProtobuf(quint32 unitID, quint32 protobufId, const QByteArray& data,
                                          ProgressTransporter* progress, Error* error);
  // The set-time request (16 bytes, or 24 with the daylight-saving period).
  QByteArray buildSetTimePacket(bool withDaylightSaving) const;

  // Life cycle.
  void initHost();
  void reset();
  void backgroundTick();
  // The background body; runs on a global queue (tests call it directly).
  void runBackgroundBody();
  void cancelBackgroundSearch();
  bool shouldStartBackgroundSearch() const;
  void antStickConnected();
  void antStickDisconnected();
  // The stick's USB attach or detach as device detection saw it; heeded once the manager has
  // started (main thread).
  void stickChanged(bool attached);
  // Makes the 5-second timer (main thread); it runs while a stick is attached.
  void start();
  // For the program's end: every wait on the stick (a search, the background search, an
  // authentication, a transfer) ends at once as if the stick had failed, and the host is not
  // opened again, so no worker thread stays in a wait the program's end would wait for.
  void stop();
  // For the program's end, after the waits have ended (it stops first): closes the stick, whose
  // threads (the receive and request loops of its layers) end and are joined; nothing opens it
  // again. Every manager still alive does so in the exit step of the device threads
  // (platform::ExitStep::DeviceThreads), before the process-wide objects they use go.
  void closeStick();
  bool stopping() const { return mStopping.load(); }
  // Whether the 5-second timer runs.
  bool ticking() const;

  // Listeners are not owned; a listener is removed before it goes away.
  void addListener(AntManagerListener* listener);
  void removeListener(AntManagerListener* listener);

  qint32 state() const { return mState.load(); }
  QString stateString() const;
  qint32 antHostStatus() const { return mHostStatus.load(); }
  qint32 antStickUsbState() const { return mStickUsbState.load(); }
  bool pingEnabled() const { return mPingEnabled.load(); }
  QString pairingString() const;
  void setPairingString(const QString& name);
  QList<quint32> knownAntDevices() const;
  QList<quint32> prePairedDevices();
  bool isPrePaired(quint32 unitID);

 private:
  friend class AntLock;
  friend struct AntManagerTestAccess;
  class Lock;

  bool acquire(bool wait);
  void release();
  void setState(qint32 state);
  void setAntHostStatus(qint32 status);
  void logStatus();
  void autoDisconnect();
  double secondsSince(quint64 ms) const;
  bool searchCancelled() const;
  bool searchReplaced() const;

  std::optional<DodozeMountedDevice> searchOnce(const QList<quint32>& whitelist, const QList<quint32>& blacklist,
                                                qint32 modes, double timeoutSeconds, Error* error);
  std::optional<DodozeMountedDevice> searchForDevice(quint32 unitID, bool authenticate, Error* error);
  bool authenticateWithPassword(const std::optional<QByteArray>& passkey, bool pair, QByteArray* response,
                                Error* error);
  // Up to three attempts of the authenticating search and `command`, under the lock. A command
  // that fails for good sets `*forGood`.
  bool retryLoop(quint32 unitID, const char* methodName, ant_retry::Rule rule, Error* error,
                 const std::function<bool(Error*, bool* forGood)>& command);

  std::optional<QList<QVariantMap>> enumerateLocked(quint32 unitID, Error* error);
  std::optional<QList<QVariantMap>> directoryListing(Error* error);
  std::optional<QByteArray> download(quint32 index, double responseTimeout, double busyTimeout,
                                     ProgressTransporter* progress, Error* error);
  bool upload(const QByteArray& data, quint32 index, ProgressTransporter* progress, quint64 timeoutSeconds,
              Error* error);
  bool uploadIndexForFile(const QByteArray& data, quint8 type, quint8 subType, quint64* index, Error* error);
  std::optional<QByteArray> manualTransferLocked(const QByteArray& data, quint64 timeoutSeconds, Error* error);
  bool deleteLocked(quint32 index, Error* error);
  bool disconnectLocked(Error* error);
  bool setTimeLocked(Error* error);
  bool factoryResetLocked(Error* error);
  bool sendProtobufCommand(quint8 command, quint32 protobufId, const QByteArray& data, ProgressTransporter* progress,
                           AntResponse* response, Error* error);
  // The next non-zero host response, waiting in steps of 100 ms; 0 once the host is gone.
  uint32_t waitForResponse();
  // One step of a wait for the host's next response (0: none within 100 ms); a serial failure
  // once the manager stops.
  uint32_t pollHost();

  AntManagerConfig mConfig;
  QRVClock& mClock;
  std::shared_ptr<UsbBackend> mBackend;
  std::unique_ptr<ANTFSHost> mHost;

  std::mutex mLockMutex;
  std::condition_variable mLockCond;
  bool mLocked = false;

  mutable std::mutex mDataMutex;  // the fields below that are not atomic
  std::optional<AntDeviceIdentifier> mFoundDevice;
  std::optional<DodozeMountedDevice> mMountedDevice;
  QString mPairingString = QStringLiteral("Dodoze Application");
  QList<quint32> mKnownAntDevices;
  QString mLastAntStatus;
  std::map<quint32, int> mRejections;
  // Manufacturer and device type of every unit a search found: a blackout names all three.
  std::map<quint32, std::pair<quint16, quint16>> mSeenDevices;
  std::shared_ptr<std::atomic<bool>> mPingCanceler;

  std::atomic<qint32> mState{kIdle};
  std::atomic<qint32> mHostStatus{0};
  std::atomic<qint32> mStickUsbState{0};
  std::atomic<bool> mPingEnabled{false};
  std::atomic<qint64> mIdleStartMs{-1};
  std::atomic<bool> mSearchExists{false};
  std::atomic<bool> mSearchCancelled{false};
  std::atomic<bool> mSearchRunning{false};
  // The searches for a new device (searchForDeviceWithWhitelist) are numbered as they are asked
  // for; the one that holds the stick ends once a newer one is asked for (0: none holds it).
  std::atomic<quint64> mNewDeviceSearches{0};
  std::atomic<quint64> mRunningNewDeviceSearch{0};
  std::atomic<bool> mStopping{false};
  QTimer* mTimer = nullptr;
  platform::ObserverSet<AntManagerListener*> mListeners;
};
