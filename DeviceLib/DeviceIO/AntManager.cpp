#include "DeviceLib/DeviceIO/AntManager.h"

#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/AntErrors.h"
#include "DeviceLib/DeviceNotifications.h"
#include "common/AntfsDirectory.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "software/ANTFS/ANTFSHost.h"
#include "usb-io/SocketUsbBackend.h"

#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTimer>
#include <algorithm>
#include <thread>

using namespace ant_errors;

namespace ant_names {
QString antDeviceDetected() { return dodozeName(".AntDeviceDetected"); }
QString antStickConnectionChanged() { return dodozeName(".AntStickConnectionChanged"); }
QString antHostStatusKey() { return dodozeName(".AntHostStatusKey"); }
}  // namespace ant_names

namespace {

constexpr uint16_t kDirectoryIndex = 0;
constexpr uint16_t kPipeIndex = 0xFFFE;
constexpr uint16_t kManualIndex = 0xFFFF;
constexpr uint32_t kPollMs = 100;
constexpr int kAttempts = 3;
constexpr qint64 kDodozeEpochUnix = 631065600;  // 1989-12-31 00:00:00 UTC
const QString kSenderName = QStringLiteral("AntManagerSender");

std::mutex gSharedMutex;
// Never destroyed: a manager still installed at exit is not torn down after the notification
// center and the Qt objects it uses are gone.
std::shared_ptr<AntManager>& sharedHolder() {
  static auto* holder = new std::shared_ptr<AntManager>();
  return *holder;
}

void putLe16(QByteArray& bytes, int at, quint16 value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char(value >> 8);
}
void putLe32(QByteArray& bytes, int at, quint32 value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}
quint8 byteAt(const QByteArray& bytes, int at) { return at < bytes.size() ? quint8(bytes[at]) : 0; }

QString hostStatusName(qint32 status, bool forChange) {
  switch (status) {
    case 0: return forChange ? QStringLiteral("ANT_HOST_DISCONNECTED") : QStringLiteral("DISCONNECTED");
    case 1:
      return forChange ? QStringLiteral("ANT_HOST_CONNECTED_UNINITIALIZED") : QStringLiteral("CONNECTED UNINITIALIZED");
    case 2:
      return forChange ? QStringLiteral("ANT_HOST_CONNECTED_INITIALIZED") : QStringLiteral("CONNECTED INITIALIZED");
    default: return QStringLiteral("UNKNOWN");
  }
}

QString unitList(const QList<quint32>& units) {
  QString out = QStringLiteral("{ ");
  for (quint32 unit : units) out += QString::number(unit) + QLatin1Char(' ');
  return out + QLatin1Char('}');
}

// The friendly name of a beacon: UTF-8, without control characters; nothing when not UTF-8.
QString friendlyName(const uint8_t* buffer, uint8_t length) {
  const QByteArray raw(reinterpret_cast<const char*>(buffer), length);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(raw);
  if (decoder.hasError()) return {};
  text.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
  return text.trimmed();
}

bool antStickListed(UsbBackend& backend) {
  for (const UsbDeviceRecord& device : backend.ListDevices())
    if (device.vendorId == kAntVendorId) return true;
  for (const SerialPortRecord& port : backend.ListSerialPorts())
    if (port.vendorId == kAntVendorId) return true;
  return false;
}

void reportProgress(ProgressTransporter* progress, quint64 bytes) {
  if (progress) progress->reportCurrentProgress(bytes);
}

}  // namespace

// The lock guard of every device operation.
class AntManager::Lock {
 public:
  Lock(AntManager& manager, bool wait) : mManager(manager) {
    manager.cancelBackgroundSearch();
    mHeld = manager.acquire(wait);
    if (mHeld) manager.setState(kBusy);
  }
  ~Lock() {
    if (!mHeld) return;
    mManager.release();
    mManager.setState(kIdle);
  }
  bool held() const { return mHeld; }

 private:
  AntManager& mManager;
  bool mHeld = false;
};

// AntResponse

std::optional<AntResponse> AntResponse::parse(const QByteArray& bytes) {
  if (bytes.size() < 8) return std::nullopt;
  AntResponse out;
  out.commandPipeId = byteAt(bytes, 0);
  out.sequenceNumber = byteAt(bytes, 3);
  out.commandIdResponseIsFor = byteAt(bytes, 4);
  out.responseCode = byteAt(bytes, 6);
  int header = 8;
  if (out.commandIdResponseIsFor == 11 || out.commandIdResponseIsFor == 12) {
    if (bytes.size() < 16) {
      DLOG_WARN("Failed to parse ANT Pipe Response for command {}. Header was incomplete.", out.commandIdResponseIsFor);
      return std::nullopt;
    }
    out.protobufResultCode = qint8(byteAt(bytes, 8));
    out.protobufRequestID = quint32(byteAt(bytes, 12)) | quint32(byteAt(bytes, 13)) << 8 |
                            quint32(byteAt(bytes, 14)) << 16 | quint32(byteAt(bytes, 15)) << 24;
    header = 16;
  }
  if (bytes.size() > header) out.payload = bytes.mid(header);
  return out;
}

// Directory

std::optional<QList<QVariantMap>> ant_directory::listingFromBuffer(const QByteArray& bytes) {
  if (bytes.isEmpty()) return std::nullopt;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  const size_t size = size_t(bytes.size());
  uint32_t count = 0;
  if (!ANTFSDir_GetNumberOfFileEntries(data, size, &count)) return std::nullopt;
  QList<QVariantMap> out;
  for (uint32_t i = 0; i < count; ++i) {
    ANTFS_DIR_ENTRY entry{};
    if (!ANTFSDir_LookupFileEntry(data, size, i, &entry)) {
      DLOG_INFO("ANTFS Directory lookup failed at index: {}, skipping", i);
      continue;
    }
    QVariantMap map;
    map.insert(kIndex, quint32(entry.usFileIndex));
    map.insert(kType, quint32(entry.ucFileDataType));
    map.insert(kSubType, quint32(entry.ucFileSubType));
    map.insert(kFileNumber, quint32(entry.usFileNumber));
    map.insert(kFileSize, quint64(entry.ulFileSize));
    map.insert(kCreationDate, QDateTime::fromSecsSinceEpoch(kDodozeEpochUnix + qint64(entry.ulDate), Qt::UTC));
    map.insert(kIsNew, entry.ucFileDataType == 0x80 && (entry.ucGeneralFlags & 0x90) == 0x80);
    out.append(map);
  }
  if (out.isEmpty()) return std::nullopt;
  std::stable_sort(out.begin(), out.end(), [](const QVariantMap& a, const QVariantMap& b) {
    return a.value(kIndex).toUInt() < b.value(kIndex).toUInt();
  });
  DLOG_VERBOSE("ANT ANT-FS Directory {} entries", out.size());
  return out;
}

// Manager

AntManager::AntManager() : AntManager(AntManagerConfig{}) {}

AntManager::AntManager(AntManagerConfig config) : mConfig(std::move(config)), mClock(*mConfig.clock) {
  if (mConfig.makeBackend) mBackend = mConfig.makeBackend();
  initHost();
}

AntManager::~AntManager() {
  mObservers.clear();
  if (mPingCanceler) mPingCanceler->store(true);
  delete mTimer;
  if (mHost) mHost->Close();
}

std::shared_ptr<AntManager> AntManager::sharedInstance() {
  std::lock_guard lock(gSharedMutex);
  auto& shared = sharedHolder();
  if (!shared) shared = std::make_shared<AntManager>();
  return shared;
}

void AntManager::setSharedInstance(std::shared_ptr<AntManager> manager) {
  std::shared_ptr<AntManager> old;
  {
    std::lock_guard lock(gSharedMutex);
    old = std::exchange(sharedHolder(), std::move(manager));
  }
}

AntManagerConfig AntManager::serviceConfig() {
  AntManagerConfig config;
  QString socket;
  if (!platform::UserDefaults::standardDomain().isEmpty())
    socket = platform::UserDefaults::standard().stringForKey(QStringLiteral("ant_simulated_stick_socket"));
  if (!socket.isEmpty()) {
    const std::string path = socket.toStdString();
    config.makeBackend = [path] { return std::shared_ptr<UsbBackend>(std::make_shared<SocketUsbBackend>(path)); };
  } else {
    config.makeBackend = [] { return MakeSystemUsbBackend(); };
  }
  config.runTimer = true;
  return config;
}

void AntManager::start() {
  if (mTimer || !mConfig.runTimer) return;
  mTimer = new QTimer();
  mTimer->setInterval(int(kTickSeconds * 1000));
  std::weak_ptr<AntManager> weak = weak_from_this();
  QObject::connect(mTimer, &QTimer::timeout, [weak] {
    if (auto self = weak.lock()) self->backgroundTick();
  });
  mTimer->start();
  auto& center = platform::NotificationCenter::defaultCenter();
  mObservers.push_back(
      center.addObserver(device_notifications::nestrelConnected(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->antStickConnected();
      }));
  mObservers.push_back(
      center.addObserver(device_notifications::nestrelDisconnected(), [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->antStickDisconnected();
      }));
}

QString AntManager::stateString() const {
  switch (state()) {
    case kIdle: return QStringLiteral("Idle");
    case kBusy: return QStringLiteral("Busy");
    case kPairing: return QStringLiteral("Pairing");
    case kBackgroundSearch: return QStringLiteral("BackgroundSearch");
    default: return QStringLiteral("Unknown");
  }
}

QString AntManager::pairingString() const {
  std::lock_guard lock(mDataMutex);
  return mPairingString;
}

void AntManager::setPairingString(const QString& name) {
  std::lock_guard lock(mDataMutex);
  mPairingString = name;
}

QList<quint32> AntManager::knownAntDevices() const {
  std::lock_guard lock(mDataMutex);
  return mKnownAntDevices;
}

void AntManager::setKnownAntDevices(const QVariantList& devices) {
  QList<quint32> units;
  for (const QVariant& value : devices) units.append(value.toUInt());
  std::lock_guard lock(mDataMutex);
  mKnownAntDevices = units;
}

bool AntManager::acquire(bool wait) {
  std::unique_lock lock(mLockMutex);
  if (!wait) {
    if (mLocked) return false;
    mLocked = true;
    return true;
  }
  const bool got = mClock.WaitFor(mLockCond, lock, uint32_t(kLockTimeoutSeconds * 1000), [this] { return !mLocked; });
  if (!got) return false;
  mLocked = true;
  return true;
}

void AntManager::release() {
  {
    std::lock_guard lock(mLockMutex);
    mLocked = false;
  }
  mLockCond.notify_all();
}

void AntManager::setState(qint32 state) {
  if (mState.exchange(state) == state) return;
  if (state == kIdle) mIdleStartMs = qint64(mClock.NowMs());
}

double AntManager::secondsSince(quint64 ms) const { return double(qint64(mClock.NowMs()) - qint64(ms)) / 1000.0; }

void AntManager::setAntHostStatus(qint32 status) {
  if (mHostStatus.exchange(status) == status) return;
  DLOG_INFO("ANT notify:{}", hostStatusName(status, true));
  const qint32 posted = status == 1 || status == 2 ? status : 0;
  platform::NotificationCenter::defaultCenter().post(ant_names::antStickConnectionChanged(), kSenderName,
                                                     {{ant_names::antHostStatusKey(), posted}});
}

void AntManager::initHost() {
  if (mStickUsbState.load() == 0) mStickUsbState = mBackend && antStickListed(*mBackend) ? 1 : 2;
  if (mStickUsbState.load() == 2 || !mBackend) return;
  if (!mHost) mHost = std::make_unique<ANTFSHost>(mBackend);
  if (!mHost->Init()) {
    DLOG_INFO("ANT ANTFSHost failed to init");
    mHost->Close();
    mHost.reset();
    setAntHostStatus(1);
    return;
  }
  uint32_t response = 0;
  for (int i = 0; i < mConfig.openWaits && response == 0; ++i) response = mHost->WaitForResponse(kPollMs);
  if (response != antfs::kOpenPass) {
    mHost->Close();
    mHost.reset();
    setAntHostStatus(1);
  } else {
    setAntHostStatus(2);
  }
  mStickUsbState = 1;
}

void AntManager::reset() {
  initHost();
  if (state() != kPairing) {
    std::lock_guard lock(mDataMutex);
    mFoundDevice.reset();
    mMountedDevice.reset();
  }
}

void AntManager::antStickConnected() { mStickUsbState = 1; }

void AntManager::antStickDisconnected() {
  mStickUsbState = 2;
  setAntHostStatus(0);
  cancelBackgroundSearch();
}

void AntManager::cancelBackgroundSearch() {
  if (state() == kBackgroundSearch && mSearchRunning.load()) mSearchCancelled = true;
}

bool AntManager::searchCancelled() const { return state() == kBackgroundSearch && mSearchCancelled.load(); }

bool AntManager::shouldStartBackgroundSearch() const {
  const qint64 idle = mIdleStartMs.load();
  return !knownAntDevices().isEmpty() && antStickUsbState() == 1 && !pingEnabled() &&
         (idle < 0 || secondsSince(quint64(idle)) >= kTickSeconds) && mHost != nullptr;
}

void AntManager::logStatus() {
  const QString status = QStringLiteral("ANT status host:%1 ping:%2 state:%3")
                             .arg(hostStatusName(antHostStatus(), false))
                             .arg(pingEnabled() ? 1 : 0)
                             .arg(stateString());
  {
    std::lock_guard lock(mDataMutex);
    if (status == mLastAntStatus) return;
    mLastAntStatus = status;
  }
  DLOG_INFO("{}", status);
}

void AntManager::backgroundTick() {
  bool expected = false;
  if (!mSearchExists.compare_exchange_strong(expected, true)) {
    DLOG_DEBUG("ANT bailing to prevent concurrent background search ops");
    return;
  }
  std::weak_ptr<AntManager> weak = weak_from_this();
  platform::dispatchGlobal([weak] {
    if (auto self = weak.lock()) self->runBackgroundBody();
  });
}

void AntManager::runBackgroundBody() {
  mSearchExists = true;
  logStatus();
  {
    Lock lock(*this, false);
    if (lock.held()) {
      autoDisconnect();
      if (antStickUsbState() == 1 && (!mHost || antHostStatus() != 2)) reset();
      if (shouldStartBackgroundSearch()) {
        mSearchCancelled = false;
        mSearchRunning = true;
        setState(kBackgroundSearch);
        logStatus();
        const QList<quint32> known = knownAntDevices();
        while (!mSearchCancelled.load()) {
          {
            std::lock_guard data(mDataMutex);
            mMountedDevice.reset();
            mFoundDevice.reset();
          }
          Error ignored;
          if (searchOnce(known, {}, 0x20, 3600.0, &ignored)) break;
          if (!mHost) break;
        }
        mSearchRunning = false;
        mSearchCancelled = false;
      }
    }
  }
  mSearchExists = false;
}

void AntManager::autoDisconnect() {
  const qint64 idle = mIdleStartMs.load();
  if (pingEnabled() || idle < 0 || secondsSince(quint64(idle)) < kTickSeconds) return;
  disconnectLocked(nullptr);
}

void AntManager::enablePingWithTimeout(double timeout) {
  DLOG_INFO("ANT enablePing with timeout {}", timeout);
  if (pingEnabled()) return;
  std::shared_ptr<std::atomic<bool>> canceler = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(mDataMutex);
    if (mPingCanceler) mPingCanceler->store(true);
    mPingCanceler = canceler;
  }
  const int ms = int((timeout > 0 ? timeout : 900.0) * 1000);
  std::weak_ptr<AntManager> weak = weak_from_this();
  // A timer of the main thread, so that no worker thread waits out the time-out.
  platform::dispatchMainAfter(ms, [weak, canceler] {
    if (canceler->load()) {
      DLOG_INFO("ANT Max ping time elapsed but disable was canceled from another dispatch.");
      return;
    }
    DLOG_INFO("ANT Max ping time elapsed");
    platform::dispatchGlobal([weak] {
      if (auto self = weak.lock()) self->disablePing();
    });
  });
  mPingEnabled = true;
  if (mHost) mHost->Channel().EnablePing(true);
}

void AntManager::disablePing() {
  DLOG_INFO("ANT disablePing");
  if (!pingEnabled() || !mHost) return;
  {
    std::lock_guard lock(mDataMutex);
    if (mPingCanceler) mPingCanceler->store(true);
  }
  mHost->Channel().EnablePing(false);
  mPingEnabled = false;
}

uint32_t AntManager::waitForResponse() {
  while (mHost) {
    if (const uint32_t response = mHost->WaitForResponse(kPollMs)) return response;
    if (searchCancelled()) return 0;
  }
  return 0;
}

// Search

std::optional<DodozeMountedDevice> AntManager::searchOnce(const QList<quint32>& whitelist,
                                                          const QList<quint32>& blacklist, qint32 modes,
                                                          double timeoutSeconds, Error* error) {
  auto nothing = [&]() -> std::optional<DodozeMountedDevice> {
    if (!mHost) setError(error, kDeviceErrorAntSerialFailure);
    else if (state() != kBackgroundSearch) setError(error, kDeviceErrorAntNotFound);
    return std::nullopt;
  };
  if (!mHost) return nothing();
  if (whitelist.size() == 1) {
    std::lock_guard lock(mDataMutex);
    const AntfsHostStatus status = mHost->GetStatus();
    if (mFoundDevice && mFoundDevice->unitID() == whitelist.first() && mMountedDevice &&
        (status == AntfsHostStatus::Transport || status == AntfsHostStatus::Connected))
      return mMountedDevice;
  }
  reset();
  if (!mHost) return nothing();

  ANTFSHostInterface& channel = mHost->Channel();
  channel.ClearSearchDeviceList();
  auto addEntries = [&](quint32 unit, bool wildcard) {
    ANTFS_DEVICE_PARAMETERS mask;
    mask.ulDeviceID = wildcard ? 0 : 0xFFFFFFFFu;
    mask.usManufacturerID = 0xFFFF;
    mask.ucStatusByte1 = uint8_t(modes & 0x38);
    for (uint16_t manufacturer : {uint16_t(1), uint16_t(2)}) {
      ANTFS_DEVICE_PARAMETERS parameters;
      parameters.ulDeviceID = unit;
      parameters.usManufacturerID = manufacturer;
      parameters.ucStatusByte1 = uint8_t(modes & 0xFF);
      channel.AddSearchDevice(mask, parameters);
    }
  };
  if (whitelist.isEmpty()) addEntries(0, true);
  for (quint32 unit : whitelist) addEntries(unit, false);
  channel.ClearBlackoutList();
  for (quint32 unit : blacklist) {
    // The blacklist gives unit ids; the rest of a blackout comes from an earlier search.
    std::optional<std::pair<quint16, quint16>> seen;
    {
      std::lock_guard lock(mDataMutex);
      if (auto it = mSeenDevices.find(unit); it != mSeenDevices.end()) seen = it->second;
    }
    if (seen) channel.Blackout(unit, seen->first, seen->second, 0xFFFF);
  }

  const uint8_t accepted = mHost->SearchForDevice(50, 255, 0, false);
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT SearchForDevice not a pass: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Search for device not a pass"));
    return nothing();
  }
  const quint64 start = mClock.NowMs();
  for (;;) {
    const uint32_t response = mHost->WaitForResponse(kPollMs);
    if (searchCancelled()) {
      DLOG_VERBOSE("ANT BackgroundSearch cancelled");
      mHost->Cancel();
      return nothing();
    }
    if (response == antfs::kConnectPass) break;
    if (response == antfs::kSerialFailure) {
      DLOG_INFO("ANT Search response: SERIAL FAIL");
      setError(error, kDeviceErrorAntSerialFailure);
      return nothing();
    }
    if (secondsSince(start) >= timeoutSeconds) {
      mHost->Cancel();
      return nothing();
    }
  }

  ANTFS_DEVICE_PARAMETERS found{};
  uint8_t name[255] = {};
  uint8_t length = 255;
  if (!channel.GetFoundDeviceParameters(&found, name, &length)) {
    DLOG_WARN("ANT Call to GetFoundDeviceParameters failed.");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("GetFoundDeviceParameters failed"));
    return nothing();
  }
  const qint32 pairingStatus = isPrePaired(found.ulDeviceID) || found.ucAuthenticationType == antfs::kAuthPassThrough
                                   ? 2
                                   : ((found.ucStatusByte1 & 0x08) ? 1 : 0);
  const AntDeviceIdentifier identifier(found, friendlyName(name, length), pairingStatus);
  {
    std::lock_guard lock(mDataMutex);
    mSeenDevices[found.ulDeviceID] = {found.usManufacturerID, found.usDeviceType};
  }
  if (found.usManufacturerID != 1) {
    // Packet-protocol devices over ANT (manufacturer 2) have no mount point in this program yet.
    DLOG_INFO("ANT Search Ignoring Device: {}", identifier.description());
    setError(error, kDeviceErrorAntNotFound);
    return std::nullopt;
  }
  const auto mountPoint = std::make_shared<ANTFSMountPoint>(identifier);
  const DodozeMountedDevice device(identifier.unitID(), identifier.manufacturerID(), identifier.deviceType(),
                                   identifier.model(), identifier.pairingStatus(), mountPoint,
                                   identifier.softwarePartNumber(), std::nullopt);
  DLOG_INFO("ANT Search Found Device: {}", identifier.description());
  {
    std::lock_guard lock(mDataMutex);
    mFoundDevice = identifier;
    mMountedDevice = device;
  }
  if (state() == kBackgroundSearch) {
    platform::NotificationCenter::defaultCenter().post(
        ant_names::antDeviceDetected(), kSenderName,
        {{device_notifications::mountedDeviceKey(), QVariant::fromValue(device)}});
  }
  return device;
}

std::optional<DodozeMountedDevice> AntManager::searchForDeviceWithWhitelist(const QList<quint32>& whitelist,
                                                                            const QList<quint32>& blacklist,
                                                                            qint32 modes, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("searchForDeviceWithWhitelist"));
    return std::nullopt;
  }
  DLOG_INFO("ANT searchForDevice whitelist:{} blacklist:{} modes:{}", unitList(whitelist), unitList(blacklist), modes);
  reset();
  std::optional<DodozeMountedDevice> found;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    clearError(error);
    Error local;
    found = searchOnce(whitelist, blacklist, modes, 61.0, &local);
    if (error) *error = local;
    if (found || !isAntSerialFailure(&local)) break;
    reset();
  }
  return found;
}

// Pairing and authentication

QList<quint32> AntManager::prePairedDevices() {
  QList<quint32> out;
  if (!mHost) return out;
  for (uint8_t entry = 0; entry < 255; ++entry) {
    uint16_t value = 0;
    uint32_t deviceId = 0;
    if (!mHost->getFactorySavedPairingInfo(entry, &value, &deviceId)) break;
    out.append(deviceId);
  }
  return out;
}

bool AntManager::isPrePaired(quint32 unitID) { return prePairedDevices().contains(unitID); }

bool AntManager::authenticateWithPassword(const std::optional<QByteArray>& passkey, bool pair, QByteArray* response,
                                          Error* error) {
  std::optional<AntDeviceIdentifier> found;
  {
    std::lock_guard lock(mDataMutex);
    found = mFoundDevice;
  }
  if (!found || !mHost) {
    DLOG_WARN("ANT authenticate failed, foundDevice is nil");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral(" authenticate failed, foundDevice is nil"));
    return false;
  }
  DLOG_INFO("ANT begin authenticate. Pair: {}", pair ? "Yes" : "No");
  if (response) response->clear();
  uint8_t answer[255] = {};
  uint8_t answerLength = 255;
  uint8_t accepted = 0;
  if (pair) {
    const QByteArray name = pairingString().toUtf8();
    if (name.size() > 255) {
      DLOG_WARN("ANT pairing name is longer than 255 bytes");
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Pairing name too long"));
      return false;
    }
    DLOG_INFO("ANT pairing");
    accepted = mHost->Authenticate(antfs::kAuthPairing, reinterpret_cast<const uint8_t*>(name.constData()),
                                   uint8_t(name.size()), answer, &answerLength, 60000);
  } else {
    DLOG_INFO("ANT authenticating");
    const QByteArray key = passkey.value_or(QByteArray()).left(255);
    accepted = mHost->Authenticate(found->authenticationType(),
                                   key.isEmpty() ? nullptr : reinterpret_cast<const uint8_t*>(key.constData()),
                                   uint8_t(key.size()), answer, &answerLength, 10000);
  }
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT Authentication request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Authentication request failed"));
    return false;
  }
  DLOG_INFO("ANT Authentication request passed");
  const uint32_t result = waitForResponse();
  const quint32 unit = found->unitID();
  switch (result) {
    case antfs::kSerialFailure: setError(error, kDeviceErrorAntSerialFailure); return false;
    case antfs::kAuthenticateReject: {
      DLOG_WARN("ANT Authentication rejected: {}", result);
      int counted = 0;
      {
        std::lock_guard lock(mDataMutex);
        counted = mRejections[unit]++;
        if (counted >= 2) mRejections.erase(unit);
      }
      if (counted < 2) {
        setError(error, kDeviceErrorAntAuthenticationFailure, QStringLiteral("Authentication failed"));
      } else {
        DLOG_WARN("ANT Authentication rejected 3 times, deleting passkey");
        setError(error, kDeviceErrorAntAuthenticationRequired, QStringLiteral("Authentication rejected"));
        ant_passkeys::savePasskey(std::nullopt, unit);
      }
      return false;
    }
    case antfs::kAuthenticateFail:
      DLOG_WARN("ANT Authentication failed.");
      setError(error, kDeviceErrorAntAuthenticationFailure, QStringLiteral("Authentication failed"));
      return false;
    case antfs::kAuthenticatePass: {
      DLOG_INFO("ANT Authentication passed");
      {
        std::lock_guard lock(mDataMutex);
        mRejections.erase(unit);
      }
      if (pair && response && answerLength > 0)
        *response = QByteArray(reinterpret_cast<const char*>(answer), answerLength);
      Error timeError;
      if (!setTimeLocked(&timeError)) DLOG_WARN("Failed to set time on device {}: {}", unit, timeError.message());
      break;
    }
    default:
      DLOG_WARN("ANT Authentication failed: {}", result);
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Authentication failed"));
      return false;
  }
  if (pingEnabled() && mHost) {
    DLOG_INFO("ANT enable ping on host");
    mHost->Channel().EnablePing(true);
  }
  return true;
}

std::optional<DodozeMountedDevice> AntManager::searchForDevice(quint32 unitID, bool authenticate, Error* error) {
  DLOG_INFO("Search for device {}", unitID);
  std::optional<DodozeMountedDevice> device;
  for (int attempt = 1;; ++attempt) {
    clearError(error);
    device = searchOnce({unitID}, {}, 0, 61.0, error);
    if (!device) {
      if (!isAntSerialFailure(error)) return std::nullopt;
      reset();
      if (attempt < kAttempts) continue;
      return std::nullopt;
    }
    if (!authenticate) return device;
    if (!mHost || mHost->GetStatus() != AntfsHostStatus::Connected) return device;
    const std::optional<QByteArray> passkey = ant_passkeys::readPasskey(unitID);
    quint8 authType = 0;
    {
      std::lock_guard lock(mDataMutex);
      authType = mFoundDevice ? mFoundDevice->authenticationType() : 0;
    }
    if (!passkey && authType == antfs::kAuthPasskey) {
      // Going on unauthenticated would only fail later with a less telling error.
      DLOG_ERROR("Passkey is required but not found");
      setError(error, kDeviceErrorAntAuthenticationRequired, QStringLiteral("Authentication rejected"));
      return std::nullopt;
    }
    if (authenticateWithPassword(passkey, false, nullptr, error)) {
      clearError(error);
    } else {
      DLOG_INFO("Authentication failed after search");
      if (isAntSerialFailure(error) || isAuthFailure(error)) reset();
    }
    if (attempt >= kAttempts) return hasError(error) ? std::nullopt : device;
  }
}

bool AntManager::pair(quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("pair"));
    return false;
  }
  DLOG_INFO("ANT begin pairing");
  setState(kPairing);
  bool ok = false;
  for (int attempt = 0; attempt < kAttempts && !ok; ++attempt) {
    clearError(error);
    ant_passkeys::savePasskey(std::nullopt, unitID);
    if (!searchForDevice(unitID, false, error)) break;
    std::optional<QByteArray> key = ant_passkeys::readPasskey(unitID);
    quint8 authType = 0;
    {
      std::lock_guard data(mDataMutex);
      authType = mFoundDevice ? mFoundDevice->authenticationType() : 0;
    }
    bool pairing = true;
    if (isPrePaired(unitID)) {
      pairing = false;
      if (!key && authType == antfs::kAuthPasskey) {
        key = ant_passkeys::computeAntPasskey(unitID);
        ant_passkeys::savePasskey(key, unitID);
      }
    }
    if (authType == antfs::kAuthPassThrough) pairing = false;
    QByteArray response;
    if (authenticateWithPassword(key, pairing, &response, error)) {
      DLOG_INFO("ANT pairing succeeded");
      if (pairing && !response.isEmpty()) ant_passkeys::savePasskey(response, unitID);
      ok = true;
      break;
    }
    DLOG_INFO("ANT pairing failed");
    reset();
    if (!isAntSerialFailure(error) && !isAuthFailure(error)) break;
  }
  setState(kBusy);
  if (ok) clearError(error);
  return ok;
}

// File operations

namespace ant_retry {

// When the search finds nothing: download and commands give up at once; upload and manual
// transfer reset the host first. When the step fails: a serial failure resets and tries again; a
// download tries again whatever the error; the others give up on a recorded error and try again
// when nothing was recorded.
Action next(Rule rule, Outcome outcome, const Error* error) {
  const bool resetOnMiss = rule == Rule::Upload || rule == Rule::ManualTransfer;
  switch (outcome) {
    case Outcome::Succeeded: return Action::Succeed;
    case Outcome::NotFound: return resetOnMiss ? Action::ResetAndFail : Action::Fail;
    case Outcome::FailedForGood: return Action::Fail;
    case Outcome::Failed: break;
  }
  if (isAntSerialFailure(error)) return Action::ResetAndRetry;
  if (rule == Rule::Download || !hasError(error)) return Action::Retry;
  return Action::Fail;
}

}  // namespace ant_retry

bool AntManager::retryLoop(quint32 unitID, const char* methodName, ant_retry::Rule rule, Error* error,
                           const std::function<bool(Error*, bool*)>& command) {
  using ant_retry::Action;
  using ant_retry::Outcome;
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QString::fromLatin1(methodName));
    return false;
  }
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    clearError(error);
    Outcome outcome = Outcome::NotFound;
    Error local;
    if (searchForDevice(unitID, true, error)) {
      bool forGood = false;
      outcome = command(&local, &forGood) ? Outcome::Succeeded : forGood ? Outcome::FailedForGood : Outcome::Failed;
      if (outcome != Outcome::Succeeded && error) *error = local;
    }
    switch (ant_retry::next(rule, outcome, &local)) {
      case Action::Succeed: clearError(error); return true;
      case Action::Retry: continue;
      case Action::ResetAndRetry: reset(); continue;
      case Action::ResetAndFail: reset(); return false;
      case Action::Fail: return false;
    }
  }
  return false;
}

std::optional<QList<QVariantMap>> AntManager::directoryListing(Error* error) {
  const auto bytes = download(kDirectoryIndex, 18000.0, 0, nullptr, error);
  if (!bytes) return std::nullopt;
  return ant_directory::listingFromBuffer(*bytes);
}

std::optional<QList<QVariantMap>> AntManager::enumerateLocked(quint32 unitID, Error* error) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    clearError(error);
    if (!searchForDevice(unitID, true, error)) return std::nullopt;
    if (auto listing = directoryListing(error)) return listing;
    if (isAntSerialFailure(error)) reset();
  }
  return std::nullopt;
}

std::optional<QList<QVariantMap>> AntManager::enumerateDevice(quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("enumerateDevice"));
    return std::nullopt;
  }
  return enumerateLocked(unitID, error);
}

std::optional<QByteArray> AntManager::deviceFitFile(quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("deviceFitFile"));
    return std::nullopt;
  }
  const auto listing = enumerateLocked(unitID, error);
  if (!listing) return std::nullopt;
  for (const QVariantMap& entry : *listing) {
    if (entry.value(ant_directory::kFileSize).toULongLong() == 0 || entry.value(ant_directory::kSubType).toUInt() != 1)
      continue;
    return download(entry.value(ant_directory::kIndex).toUInt(), 18000.0, 0, nullptr, error);
  }
  return std::nullopt;
}

std::optional<QByteArray> AntManager::downloadDataAtIndex(quint32 index, quint32 unitID, ProgressTransporter* progress,
                                                          Error* error) {
  std::optional<QByteArray> out;
  retryLoop(unitID, "downloadDataAtIndex", ant_retry::Rule::Download, error, [&](Error* e, bool*) {
    DLOG_INFO("ANT beginning download");
    out = download(index, 18000.0, 0, progress, e);
    return out.has_value();
  });
  return out;
}

bool AntManager::uploadData(const QByteArray& data, quint8 type, quint8 subType, quint32 unitID,
                            ProgressTransporter* progress, Error* error) {
  return retryLoop(unitID, "uploadData", ant_retry::Rule::Upload, error, [&](Error* e, bool* forGood) {
    DLOG_INFO("ANT upload starting");
    quint64 index = 0;
    if (!uploadIndexForFile(data, type, subType, &index, e)) {
      DLOG_INFO("ANT upload failed to get new index");
      if (!hasError(e)) setError(e, kDeviceErrorAntUnspecified, QStringLiteral("uploadIndexForFile failed"));
      *forGood = true;
      return false;
    }
    QElapsedTimer timer;
    timer.start();
    if (!upload(data, quint32(index), progress, 0, e)) return false;
    const double seconds = std::max(0.001, double(timer.elapsed()) / 1000.0);
    DLOG_VERBOSE("ANT upload time: {}(s) size:{}(b) speed:{}(kb/s)", seconds, data.size(),
                 data.size() / 1024.0 / seconds);
    return true;
  });
}

std::optional<QByteArray> AntManager::manualTransfer(const QByteArray& data, quint32 unitID, quint64 timeoutSeconds,
                                                     Error* error) {
  std::optional<QByteArray> out;
  retryLoop(unitID, "manualTransfer", ant_retry::Rule::ManualTransfer, error, [&](Error* e, bool*) {
    out = manualTransferLocked(data, timeoutSeconds, e);
    return out.has_value();
  });
  return out;
}

bool AntManager::deleteFileAtIndex(quint32 index, quint32 unitID, Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("deleteFileAtIndex"));
    return false;
  }
  if (!searchForDevice(unitID, true, error)) return false;
  DLOG_INFO("ANT beginning delete for index:{}", index);
  return deleteLocked(index, error);
}

bool AntManager::disconnect(Error* error) {
  Lock lock(*this, true);
  if (!lock.held()) {
    setError(error, kDeviceErrorAntLock, QStringLiteral("disconnect"));
    return false;
  }
  return disconnectLocked(error);
}

std::optional<QByteArray> AntManager::download(quint32 index, double responseTimeout, double busyTimeout,
                                               ProgressTransporter* progress, Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return std::nullopt;
  }
  if (busyTimeout > 0) {
    const quint64 start = mClock.NowMs();
    while (mHost->Channel().GetConnectedDeviceBeaconAntfsState() == antfs::kBeaconBusy) {
      if (secondsSince(start) > busyTimeout) {
        DLOG_WARN("ANT sendProtobufCommand: ANT device busy.");
        setError(error, kDeviceErrorAntDeviceBusy, QStringLiteral("ANT sendProtobufCommand: ANT device busy."));
        return std::nullopt;
      }
      mClock.SleepMs(100);
    }
  }
  if (index != kPipeIndex) DLOG_INFO("ANT Begin download at index: {}", index);
  const uint8_t accepted = mHost->Download(uint16_t(index), 0, 0, 0);
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT Download was not a pass: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("download request failed"));
    return std::nullopt;
  }
  const quint64 start = mClock.NowMs();
  uint32_t reported = 0;
  for (;;) {
    const uint32_t response = mHost->WaitForResponse(kPollMs);
    uint32_t done = 0;
    uint32_t total = 0;
    if (mHost->GetDownloadStatus(&done, &total) && done > reported) {
      reported = done;
      reportProgress(progress, done);
    }
    if (response == 0 && secondsSince(start) < responseTimeout) continue;
    if (response == antfs::kDownloadPass) {
      if (index != kPipeIndex) DLOG_INFO("ANT download succeeded");
      uint32_t size = 0;
      mHost->GetTransferData(&size, nullptr);
      QByteArray data(qsizetype(size), Qt::Uninitialized);
      if (size > 0) mHost->GetTransferData(&size, reinterpret_cast<uint8_t*>(data.data()));
      data.resize(qsizetype(size));
      if (index == kPipeIndex) DLOG_INFO("ANT commandPipeResponse: {} bytes, command {}", data.size(), byteAt(data, 4));
      return data;
    }
    if (response == antfs::kSerialFailure) {
      DLOG_WARN("ANT download serial failure");
      setError(error, kDeviceErrorAntSerialFailure);
      return std::nullopt;
    }
    DLOG_WARN("ANT download failed: {}", response);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("download failed"));
    return std::nullopt;
  }
}

bool AntManager::upload(const QByteArray& data, quint32 index, ProgressTransporter* progress, quint64 timeoutSeconds,
                        Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return false;
  }
  const uint8_t accepted = mHost->Upload(uint16_t(index), 0, uint32_t(data.size()),
                                         reinterpret_cast<const uint8_t*>(data.constData()), true, 0);
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT upload request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("upload request failed"));
    return false;
  }
  const quint64 start = mClock.NowMs();
  uint32_t reported = 0;
  for (;;) {
    const uint32_t response = mHost->WaitForResponse(kPollMs);
    uint32_t done = 0;
    uint32_t total = 0;
    if (mHost->GetUploadStatus(&done, &total) && done > reported) {
      reported = done;
      reportProgress(progress, done);
    }
    if (timeoutSeconds > 0 && secondsSince(start) > double(timeoutSeconds)) {
      DLOG_INFO("ANT Upload timed out");
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("upload timed out"));
      mHost->Cancel();
      return false;
    }
    if (response == 0) continue;
    if (response == antfs::kUploadPass) {
      DLOG_INFO("ANT Upload succeeded");
      return true;
    }
    if (response == antfs::kSerialFailure) {
      DLOG_WARN("ANT upload serial failure");
      setError(error, kDeviceErrorAntSerialFailure);
      return false;
    }
    DLOG_WARN("ANT upload failed: {}", response);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("upload failed"));
    return false;
  }
}

bool AntManager::uploadIndexForFile(const QByteArray& data, quint8 type, quint8 subType, quint64* index, Error* error) {
  *index = 0;
  DLOG_INFO("ANT starting uploadIndexForFile. Type:{} SubType:{}", type, subType);
  if (type == 1) {
    if (const auto listing = directoryListing(nullptr)) {
      for (const QVariantMap& entry : *listing) {
        if (entry.value(ant_directory::kType).toUInt() == 1 &&
            entry.value(ant_directory::kSubType).toUInt() == subType) {
          *index = entry.value(ant_directory::kIndex).toUInt();
          DLOG_INFO("ANT firmware upload to index {}", *index);
          return true;
        }
      }
    }
  }
  QByteArray request(16, '\0');
  request[0] = 4;
  putLe32(request, 4, quint32(data.size()));
  request[8] = char(type);
  request[9] = char(subType);
  request[13] = char(0xFF);
  putLe16(request, 14, 0xFFFF);
  auto fail = [&](const QString& detail) {
    DLOG_WARN("{}", detail);
    setError(error, kDeviceErrorAntUnspecified, detail);
    return false;
  };
  if (!upload(request, kPipeIndex, nullptr, 0, error))
    return fail(QStringLiteral("uploadIndexForFile: Error requesting create index"));
  const auto answer = download(kPipeIndex, 18000.0, 0, nullptr, error);
  if (!answer) return fail(QStringLiteral("uploadIndexForFile: nil response"));
  if (byteAt(*answer, 0) != 2 || byteAt(*answer, 3) != 0 || byteAt(*answer, 4) != 4)
    return fail(QStringLiteral("uploadIndexForFile: invalid response"));
  if (byteAt(*answer, 5) != 0)
    return fail(QStringLiteral("uploadIndexForFile: response error code: %1").arg(byteAt(*answer, 5)));
  if (answer->size() < 14)
    return fail(QStringLiteral("uploadIndexForFile: bad response length: %1").arg(answer->size()));
  *index = quint64(byteAt(*answer, 12)) | quint64(byteAt(*answer, 13)) << 8;
  DLOG_INFO("Upload file index: {}", *index);
  return true;
}

std::optional<QByteArray> AntManager::manualTransferLocked(const QByteArray& data, quint64 timeoutSeconds,
                                                           Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return std::nullopt;
  }
  const uint8_t accepted =
      mHost->ManualTransfer(kManualIndex, 0, uint32_t(data.size()), reinterpret_cast<const uint8_t*>(data.constData()));
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT Manual Transfer request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer request failed"));
    return std::nullopt;
  }
  const quint64 start = mClock.NowMs();
  for (;;) {
    const uint32_t response = mHost->WaitForResponse(kPollMs);
    if (timeoutSeconds > 0 && secondsSince(start) > double(timeoutSeconds)) {
      DLOG_INFO("ANT Manual Transfer timed out");
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer timed out"));
      mHost->Cancel();
      return std::nullopt;
    }
    if (response == 0) continue;
    if (response == antfs::kManualTransferPass) break;
    if (response == antfs::kManualTransferReject) {
      DLOG_WARN("ANT Manual Transfer failed. Attempt retry");
      setError(error, kDeviceErrorAntManualTransfer, QStringLiteral("Manual Transfer failed. Will Retry."));
    } else if (response == antfs::kSerialFailure) {
      DLOG_WARN("ANT Manual Transfer serial failure");
      setError(error, kDeviceErrorAntSerialFailure);
    } else {
      DLOG_WARN("ANT Manual Transfer failed: {}", response);
      setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer failed"));
    }
    return std::nullopt;
  }
  uint32_t size = 0;
  if (!mHost->GetTransferData(&size, nullptr)) {
    DLOG_WARN("ANT Manual Transfer Failed to get response size");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer Failed to get response size"));
    return std::nullopt;
  }
  QByteArray reply(qsizetype(size), '\0');
  if (size == 0) return reply;
  uint32_t filled = size;
  if (!mHost->GetTransferData(&filled, reinterpret_cast<uint8_t*>(reply.data())) || filled > size) {
    DLOG_WARN("ANT Manual Transfer Failed to get response data");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("Manual Transfer Failed to get response data"));
    return std::nullopt;
  }
  return reply;
}

bool AntManager::deleteLocked(quint32 index, Error* error) {
  if (!mHost) {
    setError(error, kDeviceErrorAntSerialFailure);
    return false;
  }
  const uint8_t accepted = mHost->EraseData(uint16_t(index));
  if (accepted != antfs::kRequestAccepted) {
    DLOG_WARN("ANT erase request failed: {}", accepted);
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("erase failed"));
    return false;
  }
  const uint32_t response = waitForResponse();
  if (response == antfs::kErasePass) {
    DLOG_INFO("ANT erase successful");
    return true;
  }
  if (response == antfs::kSerialFailure) {
    DLOG_WARN("ANT erase serial failure");
    setError(error, kDeviceErrorAntSerialFailure);
    return false;
  }
  DLOG_WARN("ANT erase failed: {}", response);
  setError(error, kDeviceErrorAntUnspecified, QStringLiteral("erase failed"));
  return false;
}

bool AntManager::disconnectLocked(Error* error) {
  if (!mHost || uint32_t(mHost->GetStatus()) < uint32_t(AntfsHostStatus::Connected)) return true;
  if (mHost->Disconnect(59, 0, 0, 0) != antfs::kRequestAccepted) {
    DLOG_INFO("ANT disconnect failed");
    return false;
  }
  const uint32_t response = waitForResponse();
  if (response == antfs::kDisconnectPass) {
    DLOG_INFO("ANT disconnect success");
    return true;
  }
  if (response == antfs::kSerialFailure) setError(error, kDeviceErrorAntSerialFailure);
  return false;
}

// Command pipe

QByteArray AntManager::buildSetTimePacket(bool withDaylightSaving) const {
  const QDateTime now = mConfig.now().toUTC();
  const QTimeZone zone = mConfig.timeZone();
  const int offsetSeconds = zone.offsetFromUtc(now);
  const int units = offsetSeconds / 900;
  DLOG_INFO("ANT setTime to {} with a 15-minute increment time zone offset of {}", now.toString(Qt::ISODate), units);
  auto dodozeSeconds = [](const QDateTime& time) { return quint32(time.toSecsSinceEpoch() - kDodozeEpochUnix); };
  QByteArray packet(16, '\0');
  packet[0] = 3;
  putLe32(packet, 4, dodozeSeconds(now));
  packet[12] = char(0x80);
  packet[13] = char(qint8(units));
  if (!withDaylightSaving) return packet;
  const QTimeZone::OffsetData next = zone.nextTransition(now);
  if (!next.atUtc.isValid()) {
    DLOG_INFO("The time zone {} does not currently observe daylight saving time", QString::fromUtf8(zone.id()));
    return packet;
  }
  const QTimeZone::OffsetData after = zone.nextTransition(next.atUtc);
  QDateTime start = next.atUtc;
  QDateTime end = after.atUtc;
  if (zone.isDaylightTime(now)) {
    start = after.atUtc.isValid() ? std::max(next.atUtc, after.atUtc) : next.atUtc;
    end = zone.nextTransition(start).atUtc;
  }
  const int dstUnits = zone.daylightTimeOffset(now) / 60 / 15;
  DLOG_INFO("DST start: {}, DST end: {}, DST adjustemnt: {}", start.toString(Qt::ISODate), end.toString(Qt::ISODate),
            dstUnits);
  packet.resize(24);
  packet[14] = 1;
  packet[15] = char(dstUnits);
  putLe32(packet, 16, start.isValid() ? dodozeSeconds(start) : 0);
  putLe32(packet, 20, end.isValid() ? dodozeSeconds(end) : 0);
  return packet;
}

bool AntManager::setTimeLocked(Error* error) {
  if (!mHost) return false;
  {
    std::lock_guard lock(mDataMutex);
    if (mFoundDevice && mFoundDevice->manufacturerID() == 2) return true;
  }
  auto nilResponse = [&] {
    DLOG_WARN("ANT setTime: nil response");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("setTime: nil response"));
  };
  auto parse = [&](const std::optional<QByteArray>& answer, bool* supportsDst) {
    const QByteArray bytes = answer.value_or(QByteArray());
    if (answer && byteAt(bytes, 0) == 2 && byteAt(bytes, 3) == 0 && byteAt(bytes, 4) == 3) {
      DLOG_INFO("ANT setTime: success");
      if (supportsDst) *supportsDst = byteAt(bytes, 14) != 0;
      return true;
    }
    DLOG_WARN("ANT setTime: Bad response");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("setTime: Bad response"));
    return false;
  };
  if (!upload(buildSetTimePacket(false), kPipeIndex, nullptr, 2, error)) {
    nilResponse();
    return false;
  }
  bool supportsDst = false;
  if (!parse(download(kPipeIndex, 18000.0, 0, nullptr, nullptr), &supportsDst)) return false;
  if (!supportsDst) return true;
  DLOG_INFO("Device supports DST, re-setting time with DST included");
  if (!upload(buildSetTimePacket(true), kPipeIndex, nullptr, 2, error)) {
    nilResponse();
    return true;  // the clock is set already
  }
  return parse(download(kPipeIndex, 18000.0, 0, nullptr, nullptr), nullptr);
}

bool AntManager::factoryResetLocked(Error* error) {
  if (!mHost) return false;
  const QByteArray request(8, '\0');
  QByteArray withId = request;
  withId[0] = 8;
  if (!upload(withId, kPipeIndex, nullptr, 2, error)) {
    DLOG_INFO("ANT factoryReset failed.");
    return false;
  }
  const auto answer = download(kPipeIndex, 18000.0, 0, nullptr, error);
  if (!answer) {
    DLOG_WARN("ANT factoryReset failed: nil response");
    setError(error, kDeviceErrorAntUnspecified, QStringLiteral("factoryReset: nil response"));
    return false;
  }
  if (byteAt(*answer, 0) == 2 && byteAt(*answer, 3) == 0 && byteAt(*answer, 4) == 8 && byteAt(*answer, 6) == 0) {
    DLOG_WARN("ANT factoryReset: success");
    disconnectLocked(nullptr);
    return true;
  }
  DLOG_WARN("ANT factoryReset failed: Bad response: {}", byteAt(*answer, 6));
  setError(error, kDeviceErrorAntUnspecified, QStringLiteral("factoryReset: Bad response"));
  return false;
}

bool AntManager::sendProtobufCommand(quint8 command, quint32 protobufId, const QByteArray& data,
                                     ProgressTransporter* progress, AntResponse* response, Error* error) {
  if (!mHost) return false;
  QByteArray request(8, '\0');
  request[0] = char(command);
  putLe32(request, 4, protobufId);
  if (command == 11) request += data;
  if (!upload(request, kPipeIndex, progress, 8, error)) return false;
  auto fail = [&](const char* text) {
    const QString detail = QString::fromLatin1(text).arg(protobufId);
    DLOG_WARN("{}", detail);
    setError(error, kDeviceErrorAntUnspecified, detail);
    return false;
  };
  const auto answer = download(kPipeIndex, 8.0, 30.0, nullptr, error);
  if (!answer) return fail("ANT sendProtobufCommand: No response. protobuf ID: %1");
  const auto parsed = AntResponse::parse(*answer);
  if (!parsed) return fail("ANT sendProtobufCommand: could not parse ANT Response. protobuf ID: %1");
  if (parsed->commandPipeId != 2 || parsed->sequenceNumber != 0 || parsed->commandIdResponseIsFor != command)
    return fail("ANT sendProtobufCommand: Bad response. protobuf ID: %1");
  // Only the header is logged: payloads can carry Wi-Fi secrets.
  DLOG_INFO("ANT protobuf answer: command {} id {} {} bytes", command, protobufId,
            parsed->payload ? parsed->payload->size() : 0);
  *response = *parsed;
  return true;
}

bool AntManager::setTime(quint32 unitID, Error* error) {
  return retryLoop(unitID, "setTime", ant_retry::Rule::Command, error,
                   [&](Error* e, bool*) { return setTimeLocked(e); });
}

bool AntManager::factoryReset(quint32 unitID, Error* error) {
  return retryLoop(unitID, "factoryReset", ant_retry::Rule::Command, error,
                   [&](Error* e, bool*) { return factoryResetLocked(e); });
}

std::optional<AntResponse> AntManager::requestProtobuf(quint32 unitID, quint32 protobufId, Error* error) {
  std::optional<AntResponse> out;
  retryLoop(unitID, "requestProtobuf", ant_retry::Rule::Command, error, [&](Error* e, bool*) {
    AntResponse response;
    if (!sendProtobufCommand(12, protobufId, {}, nullptr, &response, e)) return false;
    out = response;
    return true;
  });
  return out;
}

std::optional<AntResponse> AntManager::sendProtobuf(quint32 unitID, quint32 protobufId, const QByteArray& data,
                                                    ProgressTransporter* progress, Error* error) {
  if (data.isEmpty()) {
    DLOG_WARN("Failed to send protobuf command. Data is not valid.");
    return std::nullopt;
  }
  std::optional<AntResponse> out;
  retryLoop(unitID, "sendProtobuf", ant_retry::Rule::Command, error, [&](Error* e, bool*) {
    AntResponse response;
    if (!sendProtobufCommand(11, protobufId, data, progress, &response, e)) return false;
    out = response;
    return true;
  });
  return out;
}
