#pragma once
// Fixtures of the operation engine's tests: a device record and device manager that tests
// drive, a telemetry client, a sleep inhibitor and a progress delegate that record what they
// are told, a clock tests set by hand, and an operation whose hooks tests script.

#include "platform/Dispatch.h"
#include "platform/HappensBefore.h"
#include "platform/NotificationCenter.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/operations/DeviceQueue.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "tests/support/TestEnv.h"

#include <QSet>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace ostrel::test {

class FakeDevice : public DeviceRecord {
 public:
  explicit FakeDevice(quint32 unitID, bool connected = true, qint32 mountType = 0,
                      QString model = QStringLiteral("Edge 1040"))
      : mUnitID(unitID), mConnected(connected), mMountType(mountType), mModel(std::move(model)) {}
  quint32 unitID() const override { return mUnitID; }
  QString model() const override { return mModel; }
  bool isMountPointConnected() const override { return mConnected; }
  qint32 mountType() const override { return mMountType; }
  double historicalTransferRate() const override { return transferRate; }
  double historicalMediaTransferRate() const override { return mediaRate; }

  double transferRate = 0;
  double mediaRate = 0;

 private:
  quint32 mUnitID;
  bool mConnected;
  qint32 mMountType;
  QString mModel;
};

class FakeCard : public SdCardRecord {
 public:
  explicit FakeCard(QString id, bool connected = true) : mId(std::move(id)), mConnected(connected) {}
  QString uniqueCardId() const override { return mId; }
  bool isMountPointConnected() const override { return mConnected; }

 private:
  QString mId;
  bool mConnected;
};

class FakeDeviceManager : public DeviceManagerInterface, public SdCardManagerInterface {
 public:
  void addDeviceManagerDelegate(DeviceManagerDelegate* delegate) override {
    std::lock_guard lock(mutex);
    delegates.insert(delegate);
  }
  void removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) override {
    std::lock_guard lock(mutex);
    delegates.remove(delegate);
  }
  std::shared_ptr<DeviceRecord> getDevice(quint32 unitID) const override {
    std::lock_guard lock(mutex);
    return devices.value(unitID);
  }
  void setNeedsAntAuthentication(bool needs, quint32 unitID) override {
    std::lock_guard lock(mutex);
    if (needs) antAuthentication.insert(unitID);
  }
  void setHistoricalTransferRate(double rate, quint32 unitID) override {
    std::lock_guard lock(mutex);
    transferRates[unitID] = rate;
  }
  void setHistoricalMediaTransferRate(double rate, quint32 unitID) override {
    std::lock_guard lock(mutex);
    mediaRates[unitID] = rate;
  }

  bool isDelegate(DeviceManagerDelegate* delegate) const {
    std::lock_guard lock(mutex);
    return delegates.contains(delegate);
  }
  void announceConnected(const std::shared_ptr<DeviceRecord>& device) {
    for (DeviceManagerDelegate* d : snapshot()) d->deviceConnected(device, true);
  }
  void announceDisconnected(const std::shared_ptr<DeviceRecord>& device) {
    for (DeviceManagerDelegate* d : snapshot()) d->deviceDisconnected(device);
  }
  void announceCardConnected(const std::shared_ptr<SdCardRecord>& card) {
    for (DeviceManagerDelegate* d : snapshot()) d->updatableSdCardConnected(card);
  }
  void announceCardDisconnected(const std::shared_ptr<SdCardRecord>& card) {
    for (DeviceManagerDelegate* d : snapshot()) d->updatableSdCardDisconnected(card);
  }

  mutable std::mutex mutex;
  QSet<DeviceManagerDelegate*> delegates;
  QHash<quint32, std::shared_ptr<DeviceRecord>> devices;
  QSet<quint32> antAuthentication;
  QHash<quint32, double> transferRates;
  QHash<quint32, double> mediaRates;

 private:
  QList<DeviceManagerDelegate*> snapshot() const {
    std::lock_guard lock(mutex);
    return delegates.values();
  }
};

class RecordingTelemetry : public UsageTelemetryClient {
 public:
  void sendOperationEvent(const QString& name, const QString&, qint32 state, const QVariantMap&) override {
    std::lock_guard lock(mutex);
    names.append(name);
    states.append(state);
  }
  void sendErrorEvent(const Error& error, const QVariantMap&, const QString&) override {
    std::lock_guard lock(mutex);
    errors.append(error);
  }
  std::mutex mutex;
  QStringList names;
  QList<qint32> states;
  QList<Error> errors;
};

class CountingSleepInhibitor : public SleepInhibitor, public std::enable_shared_from_this<CountingSleepInhibitor> {
 public:
  // Keeps the inhibitor alive: an operation still winding down on a worker may release its lock
  // after the test that made the inhibitor has ended.
  class Lock : public SleepLock {
   public:
    explicit Lock(std::shared_ptr<CountingSleepInhibitor> owner) : mOwner(std::move(owner)) { ++mOwner->held; }
    ~Lock() override {
      --mOwner->held;
      if (mOwner->whenReleased) mOwner->whenReleased();
    }

   private:
    std::shared_ptr<CountingSleepInhibitor> mOwner;
  };
  std::unique_ptr<SleepLock> acquire(const QString&, const QString& why) override {
    ++acquired;
    lastWhy = why;
    return std::make_unique<Lock>(shared_from_this());
  }
  std::atomic<int> acquired{0};
  std::atomic<int> held{0};
  QString lastWhy;
  // Runs as a lock goes, on the thread that lets it go.
  std::function<void()> whenReleased;
};

// Records what reaches the client proxy, in order.
class RecordingProgressDelegate : public OperationProgressDelegate {
 public:
  struct Report {
    QString queue;  // unit id in decimal, or the card id
    DeviceOpProgress progress;
  };
  void operationStatusChanged(const DeviceOpProgress& p, quint32 unitID) override {
    add(statuses, QString::number(unitID), p);
  }
  void operationProgressChanged(const DeviceOpProgress& p, quint32 unitID) override {
    add(progresses, QString::number(unitID), p);
  }
  void operationStatusChanged(const DeviceOpProgress& p, const QString& card) override { add(statuses, card, p); }
  void operationProgressChanged(const DeviceOpProgress& p, const QString& card) override { add(progresses, card, p); }

  QList<Report> statusesOf(const OperationToken& token) const { return filter(statuses, token); }
  QList<Report> progressesOf(const OperationToken& token) const { return filter(progresses, token); }
  bool sawPhase(const OperationToken& token, qint32 phase) const {
    for (const Report& r : statusesOf(token)) {
      if (r.progress.phase() == phase) return true;
    }
    return false;
  }

  mutable std::mutex mutex;
  QList<Report> statuses;
  QList<Report> progresses;

 private:
  void add(QList<Report>& list, const QString& queue, const DeviceOpProgress& p) {
    std::lock_guard lock(mutex);
    list.append({queue, p});
  }
  QList<Report> filter(const QList<Report>& list, const OperationToken& token) const {
    std::lock_guard lock(mutex);
    QList<Report> out;
    for (const Report& r : list) {
      if (r.progress.token() == token) out.append(r);
    }
    return out;
  }
};

// Records what one operation reports to its delegate (its device queue, normally).
class RecordingOpDelegate : public DeviceOpDelegate {
 public:
  void operationStatusChanged(const DeviceOpProgress& p) override {
    std::lock_guard lock(mutex);
    statuses.append(p);
  }
  void operationProgressChanged(const DeviceOpProgress& p) override {
    std::lock_guard lock(mutex);
    progresses.append(p);
  }
  QList<DeviceOpProgress> statusList() const {
    std::lock_guard lock(mutex);
    return statuses;
  }
  QList<DeviceOpProgress> progressList() const {
    std::lock_guard lock(mutex);
    return progresses;
  }

  mutable std::mutex mutex;
  QList<DeviceOpProgress> statuses;
  QList<DeviceOpProgress> progresses;
};

// Collects the notifications of one name.
class NotificationRecorder {
 public:
  explicit NotificationRecorder(const QString& name)
      : mObserver(
            platform::NotificationCenter::defaultCenter().addObserver(name, [this](const platform::Notification& n) {
              std::lock_guard lock(mutex);
              received.append(n);
            })) {}
  QList<platform::Notification> all() const {
    std::lock_guard lock(mutex);
    return received;
  }
  qsizetype count() const {
    std::lock_guard lock(mutex);
    return received.size();
  }

  mutable std::mutex mutex;
  QList<platform::Notification> received;

 private:
  platform::NotificationObserver mObserver;
};

// An operation whose work the test scripts through hooks; it counts each hook call.
class TestOperation : public AbstractDeviceOperation {
 public:
  using Hook = std::function<void(TestOperation&)>;

  TestOperation(std::shared_ptr<DeviceRecord> device, OperationToken token, DeviceOperationOptions options)
      : AbstractDeviceOperation(std::move(device), std::move(token), std::move(options)) {}
  TestOperation(std::shared_ptr<SdCardRecord> card, OperationToken token)
      : AbstractDeviceOperation(std::move(card), std::move(token)) {}
  ~TestOperation() override = default;

  static std::shared_ptr<TestOperation> make(const std::shared_ptr<DeviceRecord>& device, const QString& identifier,
                                             quint64 type = kOperationTypeBackup, DeviceOperationOptions options = {}) {
    return std::make_shared<TestOperation>(device, OperationToken(identifier, type), std::move(options));
  }

  Hook startHook;
  Hook accessHook;
  Hook cancelHook;
  Hook endHook;
  std::atomic<int> starts{0};
  std::atomic<int> grants{0};
  std::atomic<int> cancels{0};
  std::atomic<int> ends{0};

 protected:
  void onStart() override {
    ++starts;
    if (startHook) startHook(*this);
  }
  void onAllowDeviceAccess() override {
    ++grants;
    if (accessHook) accessHook(*this);
  }
  void onCancel() override {
    ++cancels;
    if (cancelHook) cancelHook(*this);
  }
  void onUpdateEnded() override {
    ++ends;
    if (endHook) endHook(*this);
  }
};

// The engine's timer on a test's clock: a block runs once the clock has passed its time.
class ManualTimer {
 public:
  explicit ManualTimer(std::atomic<double>& clock) : mClock(clock) {}
  // Puts the timer and the clock in the engine's environment, until the timer goes.
  void install() {
    OperationEnvironment::setScheduler([this](double seconds, std::function<void()> block) {
      std::lock_guard lock(mMutex);
      mPending.append({mClock.load() + seconds, std::move(block)});
    });
  }
  ~ManualTimer() { OperationEnvironment::setScheduler({}); }
  // Moves the clock on and runs, in the order of their times, the blocks due by then.
  void advance(double seconds) {
    mClock = mClock.load() + seconds;
    for (;;) {
      std::function<void()> due;
      {
        std::lock_guard lock(mMutex);
        qsizetype first = -1;
        for (qsizetype i = 0; i < mPending.size(); ++i)
          if (mPending[i].first <= mClock.load() && (first < 0 || mPending[i].first < mPending[first].first)) first = i;
        if (first < 0) return;
        due = std::move(mPending[first].second);
        mPending.removeAt(first);
      }
      due();
    }
  }
  qsizetype pending() const {
    std::lock_guard lock(mMutex);
    return mPending.size();
  }

 private:
  std::atomic<double>& mClock;
  mutable std::mutex mMutex;
  QList<std::pair<double, std::function<void()>>> mPending;
};

// Puts fakes in the engine's environment for one test and takes them out again.
class OperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    deviceManager = std::make_shared<FakeDeviceManager>();
    inhibitor = std::make_shared<CountingSleepInhibitor>();
    OperationEnvironment::setDeviceManager(deviceManager);
    OperationEnvironment::setSdCardManager(deviceManager);
    OperationEnvironment::setSleepInhibitor(inhibitor);
    OperationEnvironment::setClock([this] { return clock.load(); });
    timer.install();
  }
  void TearDown() override {
    // Operations wind down on the shared pool after they report completion; none of that work
    // may still run when the application object goes at the program's end.
    platform::hb::waitForDone(*QThreadPool::globalInstance(), 10000);
    OperationEnvironment::setDeviceManager(nullptr);
    OperationEnvironment::setSdCardManager(nullptr);
    OperationEnvironment::setSleepInhibitor(nullptr);
    OperationEnvironment::setClock({});
  }
  // Lets queued main-thread work (status and progress reports) run.
  static void drainMainQueue() {
    std::atomic<bool> done{false};
    platform::dispatchMain([&done] { done = true; });
    ASSERT_TRUE(waitUntil([&done] { return done.load(); }));
  }

  std::shared_ptr<FakeDeviceManager> deviceManager;
  std::shared_ptr<CountingSleepInhibitor> inhibitor;
  std::atomic<double> clock{1000.0};
  ManualTimer timer{clock};
};

}  // namespace ostrel::test
