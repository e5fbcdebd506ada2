// The background download schedule: the user's schedule options (a table), the hourly timer on
// the manual clock, and the download order with retry-once against the simulator, with a test
// operation that fetches a generated simulator file through the parallel downloader.

#include "download-manager/DownloadManager/DownloadManager.h"
#include "download-manager/MultithreadedDownloader/MultithreadedDownloader.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/operations/MutableFileInfo.h"
#include "service/pellamService/updates/check/UpdateClock.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"
#include "service/pellamService/updates/schedule/UpdateDownloadManager.h"
#include "tools/simulator/GeneratedContent.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTemporaryDir>

namespace {

using Decision = DownloadSchedule::Decision;

QDateTime local(int day, int hour, int minute = 0) { return QDateTime(QDate(2026, 6, day), QTime(hour, minute)); }
// 2026-06-08 is a Monday, 06-13 a Saturday, 06-14 a Sunday.
constexpr int kMonday = 8, kFriday = 12, kSaturday = 13, kSunday = 14;

DownloadSchedule custom(qint32 days, int startHour, int endHour, bool allDay = false) {
  DownloadSchedule schedule;
  schedule.option = kScheduleCustom;
  schedule.customDays = days;
  schedule.allDay = allDay;
  schedule.startTime = DownloadSchedule::scheduleTimeForHour(startHour);
  schedule.endTime = DownloadSchedule::scheduleTimeForHour(endHour);
  return schedule;
}

DownloadSchedule option(const std::optional<QString>& value) {
  DownloadSchedule schedule;
  schedule.option = value;
  return schedule;
}

TEST(DownloadScheduleTest, OptionsAllowTheirDaysAndHours) {
  const struct {
    const char* name;
    DownloadSchedule schedule;
    QDateTime when;
    Decision decision;
  } cases[] = {
      {"no value", option(std::nullopt), local(kSunday, 3), Decision::Resume},
      {"anytime", option(kScheduleAnytime), local(kMonday, 12), Decision::Resume},
      {"weekdays on Monday", option(kScheduleWeekdays), local(kMonday, 12), Decision::Resume},
      {"weekdays on Friday", option(kScheduleWeekdays), local(kFriday, 23), Decision::Resume},
      {"weekdays on Saturday", option(kScheduleWeekdays), local(kSaturday, 12), Decision::Stop},
      {"weekdays on Sunday", option(kScheduleWeekdays), local(kSunday, 12), Decision::Stop},
      {"weekends on Saturday", option(kScheduleWeekends), local(kSaturday, 12), Decision::Resume},
      {"weekends on Sunday", option(kScheduleWeekends), local(kSunday, 0), Decision::Resume},
      {"weekends on Monday", option(kScheduleWeekends), local(kMonday, 12), Decision::Stop},
      {"overnight 04:59", option(kScheduleOvernight), local(kMonday, 4, 59), Decision::Resume},
      {"overnight 22:00", option(kScheduleOvernight), local(kMonday, 22), Decision::Resume},
      {"overnight 05:00", option(kScheduleOvernight), local(kMonday, 5), Decision::Stop},
      {"overnight 21:59", option(kScheduleOvernight), local(kMonday, 21, 59), Decision::Stop},
      {"never", option(kScheduleNever), local(kMonday, 12), Decision::Stop},
      {"unknown value", option(QStringLiteral("SCHEDULE_OPTION_SOMETIMES")), local(kMonday, 12), Decision::Leave},
      {"custom 22-6 at 23:00", custom(127, 22, 6), local(kMonday, 23), Decision::Resume},
      {"custom 22-6 at 03:00", custom(127, 22, 6), local(kMonday, 3), Decision::Resume},
      {"custom 22-6 at 06:00", custom(127, 22, 6), local(kMonday, 6), Decision::Stop},
      {"custom 22-6 at 21:00", custom(127, 22, 6), local(kMonday, 21), Decision::Stop},
      {"custom 9-17 at 09:00", custom(127, 9, 17), local(kMonday, 9), Decision::Resume},
      {"custom 9-17 at 17:00", custom(127, 9, 17), local(kMonday, 17), Decision::Stop},
      {"custom equal hours", custom(127, 8, 8), local(kMonday, 3), Decision::Resume},
      {"custom equal hours at the hour", custom(127, 8, 8), local(kMonday, 8), Decision::Resume},
      {"custom no days", custom(0, 0, 0, true), local(kMonday, 12), Decision::Stop},
      {"custom Sunday bit on Sunday", custom(1, 0, 0, true), local(kSunday, 12), Decision::Resume},
      {"custom Sunday bit on Saturday", custom(1, 0, 0, true), local(kSaturday, 12), Decision::Stop},
      {"custom weekdays (62) on Saturday", custom(62, 0, 0, true), local(kSaturday, 12), Decision::Stop},
      {"custom weekends (65) on Saturday", custom(65, 9, 10), local(kSaturday, 9), Decision::Resume},
  };
  for (const auto& c : cases) EXPECT_EQ(c.schedule.evaluate(c.when), c.decision) << c.name;
}

// ---- The manager

std::shared_ptr<XMLDevice> device(quint32 unitID) {
  devmgrtest::ModelValues values;
  values.unitID = unitID;
  return XMLDevice::initWithDevice(devmgrtest::makeModel(values));
}

FirmwareUpdate software(const QString& part) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(part, QStringLiteral("1.0")));
  update.setSeverity(kSeverityRecommended);
  return update;
}

// One download: a generated simulator file fetched by the parallel downloader.
class SimulatorDownload : public BackgroundDownload,
                          public MultithreadedDownloadDelegate,
                          public std::enable_shared_from_this<SimulatorDownload> {
 public:
  SimulatorDownload(QUrl url, QString md5, QString folder, std::shared_ptr<DownloadManager> manager)
      : mUrl(std::move(url)), mMd5(std::move(md5)), mFolder(std::move(folder)), mManager(std::move(manager)) {}
  void start(std::function<void(bool, const std::optional<Error>&)> done) override {
    mDone = std::move(done);
    auto file = std::make_shared<MutableFileInfo>();
    file->setSourceUrl(mUrl);
    file->setRelativePath(QStringLiteral("file.bin"));
    file->setMd5(mMd5);
    file->setFileSizeKB(4);
    mDownloader = MultithreadedDownloader::create({file}, mFolder, {}, mManager);
    mDownloader->setDelegate(weak_from_this());
    mDownloader->start();
  }
  void cancel() override {
    if (mDownloader) mDownloader->stop();
  }
  void downloadProgress(quint64, quint64, double) override {}
  void fileDownloadComplete(const FileInfoPtr&) override {}
  void allDownloadsComplete(quint64) override { mDone(true, std::nullopt); }
  void fileDownloadFailedWithError(const Error& error) override { mDone(false, error); }

 private:
  QUrl mUrl;
  QString mMd5;
  QString mFolder;
  std::shared_ptr<DownloadManager> mManager;
  std::shared_ptr<MultithreadedDownloader> mDownloader;
  std::function<void(bool, const std::optional<Error>&)> mDone;
};

// Makes each update's downloads fail for its first `failures` tries, and counts the tries.
class ScriptedFactory : public BackgroundDownloadFactory {
 public:
  ScriptedFactory(const ostrel::test::Simulator& sim, QString folder) : mSim(sim), mFolder(std::move(folder)) {
    DownloadOptions options;
    options.retryDelayMs = 20;
    options.stallTimeoutMs = 500;
    mManager = DownloadManager::create(options);
  }
  std::shared_ptr<BackgroundDownload> downloadForUpdate(const std::shared_ptr<XMLDevice>&, const AnyUpdateKey& key,
                                                        const QVariant&, Error*) override {
    const QString id = key.identifier();
    const int attempt = tries[id]++;
    const bool fail = attempt < failures.value(id);
    constexpr quint64 kSize = 4096;
    const quint64 seed = quint64(qHash(id));
    const QString path = QStringLiteral("/downloads/%1/%2/%3/file.bin")
                             .arg(fail ? QStringLiteral("status=404") : QStringLiteral("-"))
                             .arg(kSize)
                             .arg(seed);
    QByteArray bytes(qsizetype(kSize), Qt::Uninitialized);
    simulator::GeneratedContent(seed, 0).fill(0, bytes.data(), kSize);
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const QString folder = mFolder + QStringLiteral("/%1-%2").arg(id).arg(attempt);
    return std::shared_ptr<BackgroundDownload>(
        std::make_shared<SimulatorDownload>(mSim.url(path), md5, folder, mManager));
  }

  QHash<QString, int> failures;
  QHash<QString, int> tries;

 private:
  const ostrel::test::Simulator& mSim;
  QString mFolder;
  std::shared_ptr<DownloadManager> mManager;
};

class CompletedDevices : public UpdateDownloadManagerDelegate {
 public:
  void updateDownloadCompleteForDevice(quint32 unitID) override { units.append(unitID); }
  QList<quint32> units;
};

class DownloadManagerFixture : public ::testing::Test {
 protected:
  std::shared_ptr<UpdateDownloadManager> make(const QDateTime& start) {
    clock = std::make_shared<ManualUpdateClock>(start);
    UpdateDownloadManager::Options options;
    options.devices = [this] { return devices; };
    options.updatesForDevice = [this](quint32 unitID) -> std::optional<UpdateGroup> {
      if (!groups.contains(unitID)) return std::nullopt;
      return groups.value(unitID);
    };
    options.clock = clock;
    options.factory = customFactory ? customFactory : std::shared_ptr<BackgroundDownloadFactory>(factory);
    options.isClientConnected = [this] { return clientConnected; };
    options.schedule = [this] { return schedule; };
    auto manager = UpdateDownloadManager::create(options);
    manager->setDelegate(completed);
    return manager;
  }
  void offer(quint32 unitID, const QList<FirmwareUpdate>& firmware, const UpdateGroup::ObjectsByKey& maps = {}) {
    devices.append(device(unitID));
    MutableUpdateGroup group;
    group.setDeviceId(unitID);
    UpdateGroup::FirmwareByKey byKey;
    for (const auto& update : firmware) byKey.insert(update.updateKey(), update);
    group.setRecommendedFirmware(byKey);
    group.setMapUpdates(maps);
    groups.insert(unitID, group);
  }
  int totalTries() const {
    int total = 0;
    for (int n : factory->tries) total += n;
    return total;
  }

  ostrel::test::Simulator sim;
  QTemporaryDir folder;
  std::shared_ptr<ScriptedFactory> factory = std::make_shared<ScriptedFactory>(sim, folder.path());
  std::shared_ptr<BackgroundDownloadFactory> customFactory;
  std::shared_ptr<CompletedDevices> completed = std::make_shared<CompletedDevices>();
  std::shared_ptr<ManualUpdateClock> clock;
  QList<std::shared_ptr<XMLDevice>> devices;
  QHash<quint32, UpdateGroup> groups;
  DownloadSchedule schedule;
  bool clientConnected = false;
};

TEST_F(DownloadManagerFixture, TheHourlyTickComesAtTheNextFullHourPlus30Seconds) {
  const struct {
    QDateTime start;
    QDateTime first;
  } cases[] = {
      {local(10, 10, 15), local(10, 11).addSecs(30)},
      {local(10, 23, 40), local(11, 0).addSecs(30)},
      {local(10, 11, 0), local(10, 12).addSecs(30)},
  };
  for (const auto& c : cases) {
    auto manager = make(c.start);
    ASSERT_EQ(clock->pendingFireTimes().size(), 1);
    EXPECT_EQ(clock->pendingFireTimes().first(), c.first) << c.start.toString().toStdString();
  }
  // Every hour after that; while a program is connected a tick does nothing at all.
  auto manager = make(local(10, 10, 15));
  offer(1, {software(QStringLiteral("006-B0001-00"))});
  clientConnected = true;
  clock->advance(3 * 3600);
  EXPECT_EQ(clock->pendingFireTimes().first(), local(10, 14).addSecs(30));
  EXPECT_EQ(manager->queuedEntries(), 0);
  EXPECT_EQ(totalTries(), 0);
}

TEST_F(DownloadManagerFixture, FailedDownloadIsTriedOnceMoreAndEachKeyOnlyOnce) {
  ASSERT_TRUE(sim.isRunning());
  const FirmwareUpdate retried = software(QStringLiteral("006-B0001-00"));
  const FirmwareUpdate broken = software(QStringLiteral("006-B0002-00"));
  const FirmwareUpdate other = software(QStringLiteral("006-B0003-00"));
  factory->failures.insert(retried.updateKey().identifier(), 1);
  factory->failures.insert(broken.updateKey().identifier(), 2);
  // A map that may not start by itself is never downloaded here.
  MutableMapUpdateEx manual;
  manual.setUpdateKey(MapUpdateKey::deviceKey(QStringLiteral("NA"), 2026, 1));
  manual.setIsAutoStartAllowed(false);
  offer(1, {retried, broken}, {{AnyUpdateKey(manual.updateKey()), QVariant::fromValue(MapUpdateEx(manual))}});
  offer(2, {retried, other});

  auto manager = make(local(10, 10, 15));
  clock->advance(3600);
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] { return totalTries() == 5 && manager->state() == UpdateDownloadManager::kIdle; }, std::chrono::seconds(30)));
  EXPECT_EQ(factory->tries.value(retried.updateKey().identifier()), 2);
  EXPECT_EQ(factory->tries.value(broken.updateKey().identifier()), 2);
  EXPECT_EQ(factory->tries.value(other.updateKey().identifier()), 1);
  EXPECT_FALSE(factory->tries.contains(manual.updateKey().identifier()));
  EXPECT_TRUE(manager->isCompleted(AnyUpdateKey(retried.updateKey())));
  EXPECT_FALSE(manager->isCompleted(AnyUpdateKey(broken.updateKey())));
  EXPECT_TRUE(manager->isCompleted(AnyUpdateKey(other.updateKey())));
  EXPECT_EQ(completed->units, (QList<quint32>{1, 2}));

  // The next tick loads again: the broken update comes back, the downloaded ones do not.
  factory->failures.insert(broken.updateKey().identifier(), 0);
  clock->advance(3600);
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] { return totalTries() == 6 && manager->state() == UpdateDownloadManager::kIdle; }, std::chrono::seconds(30)));
  EXPECT_TRUE(manager->isCompleted(AnyUpdateKey(broken.updateKey())));
}

// Downloads that end only when the test says so.
class HeldDownload : public BackgroundDownload {
 public:
  explicit HeldDownload(QString id) : id(std::move(id)) {}
  void start(std::function<void(bool, const std::optional<Error>&)> block) override { done = std::move(block); }
  void cancel() override { cancelled = true; }
  QString id;
  std::function<void(bool, const std::optional<Error>&)> done;
  bool cancelled = false;
};

class HeldFactory : public BackgroundDownloadFactory {
 public:
  std::shared_ptr<BackgroundDownload> downloadForUpdate(const std::shared_ptr<XMLDevice>&, const AnyUpdateKey& key,
                                                        const QVariant&, Error*) override {
    made.append(std::make_shared<HeldDownload>(key.identifier()));
    return std::shared_ptr<BackgroundDownload>(made.last());
  }
  QList<std::shared_ptr<HeldDownload>> made;
};

TEST_F(DownloadManagerFixture, StopDuringAFirstTryMovesOnAndDuringARetryTriesAgain) {
  auto held = std::make_shared<HeldFactory>();
  customFactory = held;
  const FirmwareUpdate first = software(QStringLiteral("006-B0001-00"));
  const FirmwareUpdate second = software(QStringLiteral("006-B0002-00"));
  offer(1, {first, second});
  auto manager = make(local(10, 10, 15));
  const auto settle = [] { QCoreApplication::processEvents(); };

  manager->timerTick();
  ASSERT_EQ(held->made.size(), 1);
  // The group's order decides which goes first.
  const bool inOrder = held->made.at(0)->id == first.updateKey().identifier();
  const AnyUpdateKey firstKey(inOrder ? first.updateKey() : second.updateKey());
  const QString secondId = (inOrder ? second : first).updateKey().identifier();
  // Stopped during its first try: cancelled, and the next resume goes on with the next one.
  manager->stop();
  EXPECT_TRUE(held->made.at(0)->cancelled);
  manager->resume();
  ASSERT_EQ(held->made.size(), 2);
  EXPECT_EQ(held->made.at(1)->id, secondId);
  // A stopped download that ends late changes nothing.
  held->made.at(0)->done(true, std::nullopt);
  settle();
  EXPECT_FALSE(manager->isCompleted(firstKey));

  // A failure is tried once more at once; stopped during that retry, it is tried again.
  held->made.at(1)->done(false, std::nullopt);
  settle();
  ASSERT_EQ(held->made.size(), 3);
  EXPECT_EQ(held->made.at(2)->id, secondId);
  EXPECT_EQ(manager->retryIndex(), 1);
  manager->stop();
  manager->resume();
  ASSERT_EQ(held->made.size(), 4);
  EXPECT_EQ(held->made.at(3)->id, secondId);
  held->made.at(3)->done(true, std::nullopt);
  settle();
  EXPECT_EQ(manager->state(), UpdateDownloadManager::kIdle);
  EXPECT_EQ(held->made.size(), 4);
  EXPECT_EQ(completed->units, QList<quint32>{1});
  EXPECT_EQ(manager->queuedEntries(), 0);
}

TEST_F(DownloadManagerFixture, ScheduleOutsideItsWindowStartsNothing) {
  offer(1, {software(QStringLiteral("006-B0001-00"))});
  schedule.option = kScheduleNever;
  auto manager = make(local(10, 10, 15));
  clock->advance(3600);
  EXPECT_EQ(manager->state(), UpdateDownloadManager::kIdle);
  EXPECT_EQ(manager->queuedEntries(), 1);
  EXPECT_EQ(totalTries(), 0);
  // Without a factory of its own the manager has no download to make and goes on.
  UpdateDownloadManager::Options options;
  options.clock = clock;
  options.devices = [this] { return devices; };
  options.updatesForDevice = [this](quint32 unitID) -> std::optional<UpdateGroup> { return groups.value(unitID); };
  options.schedule = [] { return DownloadSchedule(); };
  auto bare = UpdateDownloadManager::create(options);
  bare->timerTick();
  EXPECT_EQ(bare->state(), UpdateDownloadManager::kIdle);
  EXPECT_EQ(bare->queuedEntries(), 0);
}

}  // namespace
