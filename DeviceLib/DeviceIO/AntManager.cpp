// The ANT manager's life cycle: the shared instance, the host, the background search and the
// keep-alive pings.
#include "DeviceLib/DeviceIO/AntManagerInternal.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/PoolWait.h"
#include "platform/UserDefaults.h"
#include "software/ANTFS/ANTFSHost.h"
#include "usb-io/SocketUsbBackend.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <vector>

using namespace ant_errors;
using namespace ant_manager_detail;

namespace {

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

bool antStickListed(UsbBackend& backend) {
  for (const UsbDeviceRecord& device : backend.ListDevices())
    if (device.vendorId == kAntVendorId) return true;
  for (const SerialPortRecord& port : backend.ListSerialPorts())
    if (port.vendorId == kAntVendorId) return true;
  return false;
}

std::mutex gSharedMutex;
// Never destroyed: a manager still installed at exit is not torn down after the notification
// center and the Qt objects it uses are gone.
std::shared_ptr<AntManager>& sharedHolder() {
  static auto* holder = new std::shared_ptr<AntManager>();
  return *holder;
}

// The managers alive, for the exit step that closes their sticks (guarded by gLiveMutex).
std::mutex gLiveMutex;
std::vector<AntManager*>& liveManagers() {
  static auto* managers = new std::vector<AntManager*>();
  return *managers;
}
std::atomic<bool> gExitRoutineAdded{false};

void closeSticksAtExit() {
  gExitRoutineAdded = false;
  std::vector<std::shared_ptr<AntManager>> managers;
  {
    std::lock_guard lock(gLiveMutex);
    for (AntManager* manager : liveManagers())
      if (auto held = manager->weak_from_this().lock()) managers.push_back(std::move(held));
  }
  for (const auto& manager : managers) manager->closeStick();
}

}  // namespace

// Manager

AntManager::AntManager() : AntManager(AntManagerConfig{}) {}

AntManager::AntManager(AntManagerConfig config) : mConfig(std::move(config)), mClock(*mConfig.clock) {
  {
    std::lock_guard lock(gLiveMutex);
    liveManagers().push_back(this);
  }
  if (!gExitRoutineAdded.exchange(true)) platform::atExit(platform::ExitStep::DeviceThreads, closeSticksAtExit);
  if (mConfig.makeBackend) mBackend = mConfig.makeBackend();
  initHost();
}

AntManager::~AntManager() {
  {
    std::lock_guard lock(gLiveMutex);
    auto& managers = liveManagers();
    managers.erase(std::remove(managers.begin(), managers.end(), this), managers.end());
  }
  if (mPingCanceler) mPingCanceler->store(true);
  delete mTimer;
  if (mHost) mHost->Close();
}

void AntManager::closeStick() {
  stop();
  // An operation still on the stick (its waits end at once now) finishes before the stick goes.
  const bool locked = acquire(true);
  if (mHost) mHost->Close();
  if (locked) release();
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
  // Everything the tick does goes through a stick: it runs while one is attached and once after
  // it went (what the stick left is ended as before), so an idle service without a stick is not
  // woken every few seconds.
  QObject::connect(mTimer, &QTimer::timeout, [weak] {
    const auto self = weak.lock();
    if (!self) return;
    if (self->antStickUsbState() != 1) self->mTimer->stop();
    self->backgroundTick();
  });
  if (antStickUsbState() == 1) mTimer->start();
}

void AntManager::stickChanged(bool attached) {
  if (!mTimer) return;
  if (attached) antStickConnected();
  else antStickDisconnected();
  if (!attached) return;
  // On the timer's thread, after the state has changed: a stick that went again meanwhile
  // starts nothing.
  std::weak_ptr<AntManager> weak = weak_from_this();
  QMetaObject::invokeMethod(mTimer, [weak] {
    const auto self = weak.lock();
    if (self && self->antStickUsbState() == 1 && !self->mTimer->isActive()) self->mTimer->start();
  });
}

bool AntManager::ticking() const { return mTimer && mTimer->isActive(); }

void AntManager::addListener(AntManagerListener* listener) {
  if (listener) mListeners.add(listener);
}

void AntManager::removeListener(AntManagerListener* listener) { mListeners.remove(listener); }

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
  if (mLocked) {
    // Waiting for the stick is waiting for another operation's device: a block of the shared
    // pool gives its place to the others meanwhile.
    const platform::PoolWait poolWait;
    const bool got = mClock.WaitFor(mLockCond, lock, uint32_t(kLockTimeoutSeconds * 1000), [this] { return !mLocked; });
    if (!got) return false;
  }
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
  const qint32 told = status == 1 || status == 2 ? status : 0;
  mListeners.forEach([told](AntManagerListener* listener) { listener->antHostStatusChanged(told); });
}

void AntManager::initHost() {
  if (stopping()) return;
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

bool AntManager::searchReplaced() const {
  const quint64 running = mRunningNewDeviceSearch.load();
  return running != 0 && running != mNewDeviceSearches.load();
}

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
        while (!mSearchCancelled.load() && !stopping()) {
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

void AntManager::stop() {
  if (mStopping.exchange(true)) return;
  DLOG_INFO("ANT stopping: the waits on the stick end");
  cancelBackgroundSearch();
}

uint32_t AntManager::pollHost() { return stopping() ? antfs::kSerialFailure : mHost->WaitForResponse(kPollMs); }

uint32_t AntManager::waitForResponse() {
  const platform::PoolWait poolWait;  // the device's answer can take a minute (a pairing)
  while (mHost) {
    if (const uint32_t response = pollHost()) return response;
    if (searchCancelled()) return 0;
  }
  return 0;
}
