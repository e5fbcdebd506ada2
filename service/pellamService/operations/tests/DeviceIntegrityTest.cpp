// Nothing on a device is lost: every operation that writes to a device, run by the service's own
// operation on a copy of a sample device (tools/devices) or a card folder, against the simulator.
// Before and after, the whole tree of the volume is taken (paths, sizes, MD5s): only the paths the
// operation names may change, everything else stays byte for byte as it was; a path it names is
// either as it was or as the whole operation leaves it; no unfinished write is left. Then the same
// again with the copy cut at each of its steps: by a pulled device (the volume leaves its path and
// the device manager hears it go; it comes back once the operation ended or waits for it), and by a
// kill (the volume stays, but nothing of the operation reaches it any more from that step on, as
// from a process that died there); the device is then seen again (the service's attach operation,
// the card's next write) before the tree is taken. And by a leave: the volume's mount goes as an
// unplug takes it and leaves its mount point behind as an empty folder, while the operation goes on
// as far as the system lets it; the device comes back within its limit (the operation then ends as
// if it had stayed) or past it (the operation ends "The device was disconnected."), and nothing
// reached the folder it left behind. The volumes of the leave are real mounts in the program's own
// mount table (a memory file system bound onto the volume's folder); where the machine gives the
// program none, the volume's folder is moved away and an empty one put in its place, which is
// what an operation that reaches its files by path would see too.

#include "DeviceLib/Detection/DeviceDetector.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceAgent.h"
#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"
#include "DeviceLib/tests/DeviceTestSupport.h"
#include "MtpWatch.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/DeviceBackupHelper.h"
#include "service/pellamService/hunting/WriteHuntingAudioOperation.h"
#include "service/pellamService/operations/DeviceAttachedOperation.h"
#include "service/pellamService/operations/backup/BackupOperation.h"
#include "service/pellamService/operations/backup/RestoreOperation.h"
#include "service/pellamService/operations/firmware/tests/FirmwareTestSupport.h"
#include "service/pellamService/operations/map/MapUpdateOperation.h"
#include "service/pellamService/operations/map/tests/MapTestSupport.h"
#include "service/pellamService/operations/marine/ChartInstallOperation.h"
#include "service/pellamService/operations/marine/ChartSubscriptionUpdateOperation.h"
#include "service/pellamService/operations/marine/MarineBulkSoftwareUpdateOperation.h"
#include "service/pellamService/operations/marine/tests/ChartPackages.h"
#include "service/pellamService/operations/mediatransfer/WriteMediaFilesOperation.h"
#include "service/pellamService/operations/service/FamilyOperationFactory.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/operations/settings/FitSettingsOperations.h"
#include "service/pellamService/operations/settings/FitSettingsParser.h"
#include "service/pellamService/operations/store/ZantrioAppOperations.h"
#include "service/pellamService/operations/sync/SyncDownloadOperation.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "service/pellamService/operations/tests/support/VolumeTree.h"
#include "service/pellamService/operations/tests/support/WifiNetworks.h"
#include "service/pellamService/operations/wifi/WifiSettingsOperations.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateMounts.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"
#include "tools/devices/SampleNavigator.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <httplib.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

using namespace devicefiles;
using ostrel::test::readFile;
using ostrel::test::waitUntil;
using ostrel::test::writeFile;

enum class Cut { None, PulledDevice, Kill, LeaveWithinLimit, LeavePastLimit };

bool isLeave(Cut cut) { return cut == Cut::LeaveWithinLimit || cut == Cut::LeavePastLimit; }

// The volumes of the leave are mounts: the program enters a mount table of its own before main makes
// any thread (a mount namespace is the calling thread's), so that every thread sees the same mounts.
const bool kOwnMountTable = [] {
  QString reason;
  return ostrel::test::PrivateMounts::enter(reason);
}();

// A device's volume that can leave as an unplug takes it: its files on a medium of their own (a
// memory file system), bound onto the volume's folder while the device is there. The leave
// unmounts it (detached, as a pulled device's is) and leaves the folder behind, empty; the return
// binds the same medium onto it again. Without a mount table of the program's own, the folder
// with the device's files is moved aside and an empty folder takes its place.
class LeavingVolume {
 public:
  explicit LeavingVolume(QString volume) : mVolume(std::move(volume)), mMedium(mVolume + QStringLiteral(".medium")) {
    QString reason;
    mMounted = kOwnMountTable && ostrel::test::PrivateMounts::enter(reason) &&
               mMounts.mountVolume(mMedium, 256ll << 20, reason) && ostrel::test::copyFolder(mVolume, mMedium) &&
               QDir(mVolume).removeRecursively() && QDir().mkpath(mVolume) && mMounts.bind(mMedium, mVolume, reason);
    if (!mMounted) {
      static bool told = false;
      if (!told) std::fprintf(stderr, "The leave moves folders: no mounts (%s)\n", qPrintable(reason));
      told = true;
    }
  }
  ~LeavingVolume() { mMounts.unmountAll(); }
  // Whether the volume is a mount of its own (else its folder is moved aside).
  bool mounted() const { return mMounted; }

  void leave() {
    if (mMounted) {
      ::umount2(QFile::encodeName(mVolume).constData(), MNT_DETACH);
    } else {
      ::rename(QFile::encodeName(mVolume).constData(), QFile::encodeName(mMedium).constData());
      QDir().mkpath(mVolume);
    }
  }
  // Back where it was; false when something was written into the folder it left behind.
  bool comeBack() {
    const bool untouched = QDir(mVolume).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (!untouched) left = treeOf(mVolume);
    if (mMounted) {
      QString reason;
      EXPECT_TRUE(mMounts.bind(mMedium, mVolume, reason)) << reason.toStdString();
    } else {
      QDir(mVolume).removeRecursively();
      ::rename(QFile::encodeName(mMedium).constData(), QFile::encodeName(mVolume).constData());
    }
    return untouched;
  }

  // What was found in the folder left behind.
  VolumeTree left;

 private:
  const QString mVolume;
  const QString mMedium;
  ostrel::test::PrivateMounts mMounts;
  bool mMounted = false;
};

// One operation on one volume, made afresh for every run.
struct Subject {
  // The tree the operation writes: the device's volume, the card, the MTP watch's storages.
  QString volume;
  // What it may change: paths, "folder/" for everything below a folder, "**" for all of it.
  QStringList named;
  // Runs the operation to its end (`cut` tells how it may be cut, for the waits); true when it
  // succeeded.
  std::function<bool(Cut cut)> run;
  // The device's record, for the device manager to hear it go and come back; null for a card.
  XMLDevicePtr device;
  // A card's volume in the mount table, which a pulled card leaves; empty for the others.
  QString mounted;
  // The device taken away and brought back as the cut does it (the volume's path, the MTP bus).
  std::function<void()> goAway;
  std::function<void()> comeBack;
  // The device seen again after a cut: the service's attach operation, the card's next write.
  std::function<void()> seenAgain;
  // The operation must refuse: nothing changes.
  bool refused = false;
  // Files it names that it keeps in place rather than copying them whole (a database): their
  // bytes after a cut are the database's own.
  QStringList keptInPlace;
};

// The MTP watch's agent, each object it sends and each removal a step of the cut (its writes go
// over the bus, where the volume writers do not see them).
class CuttingMtpAgent : public DeviceAgent, public MediaIO {
 public:
  CuttingMtpAgent(std::shared_ptr<MtpDeviceAgent> real, std::function<int(const QString&)> step)
      : mReal(std::move(real)), mStep(std::move(step)) {}

  MountPointPtr mountPoint() const override { return mReal->mountPoint(); }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override {
    return mReal->enumerateStorageLocation(location, path, recursive, progress, error);
  }
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    return mReal->readFileAtStorageLocation(location, path, error);
  }
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    for (const TransferObject& object : objects) {
      if (cut(object.destinationPath(), error) || !mReal->transferFiles({object}, progress, error)) return false;
    }
    return true;
  }
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    return !cut(path, error) && mReal->deleteFileAtStorageLocation(location, path, error);
  }
  bool deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    return !cut(path, error) && mReal->deleteDirectoryAtStorageLocation(location, path, error);
  }
  bool eject() override { return mReal->eject(); }
  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                   bool recursive, Error* error) override {
    return mReal->enumerateDirectoriesAtStorageLocation(location, path, recursive, error);
  }
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override {
    return mReal->fileExistsAtStorageLocation(location, path);
  }
  bool directoryExistsAtStorageLocation(quint64 location, const QString& path) override {
    return mReal->directoryExistsAtStorageLocation(location, path);
  }
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override {
    return mReal->fileAttributesAtStorageLocation(location, path, error);
  }
  quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    return mReal->fileSizeAtStorageLocation(location, path, error);
  }
  quint64 totalCapacityOfStorageLocation(quint64 location, Error* error) override {
    return mReal->totalCapacityOfStorageLocation(location, error);
  }
  quint64 freeSpaceOfStorageLocation(quint64 location, Error* error) override {
    return mReal->freeSpaceOfStorageLocation(location, error);
  }
  QList<DFPlaylistMediaItem> getPlaylistMediaItems() override { return mReal->getPlaylistMediaItems(); }
  std::optional<QImage> getAlbumArtForTrack(const QString& trackPath) override {
    return mReal->getAlbumArtForTrack(trackPath);
  }
  QList<DFMediaItem> getMediaItems() override { return mReal->getMediaItems(); }
  quint64 getMediaCapacityUsed() override { return mReal->getMediaCapacityUsed(); }
  QString getMediaPodcastsPath() override { return mReal->getMediaPodcastsPath(); }
  QString getMediaAudiobooksPath() override { return mReal->getMediaAudiobooksPath(); }
  QString getMediaPlaylistsPath() override { return mReal->getMediaPlaylistsPath(); }
  QString getMediaTracksPath() override { return mReal->getMediaTracksPath(); }

 private:
  // True, with the error of a device that went away, when the step is cut.
  bool cut(const QString& path, Error* error) {
    if (const int err = mStep(QStringLiteral("internal/") + path)) {
      if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
      return err != 0;
    }
    return false;
  }

  const std::shared_ptr<MtpDeviceAgent> mReal;
  const std::function<int(const QString&)> mStep;
};

class DeviceIntegrity;
struct Case {
  const char* name;
  std::function<Subject(DeviceIntegrity&)> prepare;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The navigator's map details of the simulator, its hosts on this simulator.
MapUpdateEx simulatorMap(const ostrel::test::Simulator& sim, const QString& details, const QByteArray& summary) {
  QByteArray text = readFile(sim.baseUrl().isEmpty() ? QString() : details);
  text.replace("http://simulator.invalid/", sim.baseUrl().toString().toUtf8() + "/");
  const auto update =
      MapUpdateEx::mapUpdate(maptest::json(text), GeneralMapUpdateInfo::fromJson(maptest::json(summary)), nullptr);
  EXPECT_TRUE(update);
  return update.value_or(MapUpdateEx());
}

class DeviceIntegrity : public DeviceFilesTest, public ::testing::WithParamInterface<Case> {
 public:
  void SetUp() override {
    DeviceFilesTest::SetUp();
    services.minimumBackupSeconds = 0;
    platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
    platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("7.1.2"),
                              QStringLiteral("7120"));
    fixtures = dir.path() + QStringLiteral("/fixtures");
    ASSERT_TRUE(
        ostrel::test::copyFolder(ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures"), fixtures));
    sim = std::make_unique<ostrel::test::Simulator>(fixtures);
    ASSERT_TRUE(sim->isRunning());
    sim->writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    Workspace::setShared(workspace);
    emptyComputerSide();
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone(30000);
    mtpAgent.reset();
    mtpWatch.reset();
    Workspace::setShared(nullptr);
    sim.reset();
    ServerUtil::resetOverrides();
    DeviceFilesTest::TearDown();
  }

  // ---- What a case uses.

  // A new folder for one run's volume.
  QString freshFolder(const QString& name) {
    const QString folder = dir.path() + QStringLiteral("/run-%1/%2").arg(++mRuns).arg(name);
    QDir().mkpath(QFileInfo(folder).path());
    return folder;
  }
  // A copy of a sample device as a volume of the mount table, and its record.
  XMLDevicePtr sample(const QString& name, QString* volume, qint32 segment = kMarketSegmentFitness) {
    *volume = freshFolder(name.toUpper());
    EXPECT_TRUE(
        ostrel::test::copyFolder(ostrel::test::sourceDir() + QStringLiteral("/tools/devices/") + name, *volume));
    const XMLDevicePtr device = readDevice(*volume);
    if (device) device->setCapabilities(Capabilities(segment, false, kMountTypeMassStorage));
    return device;
  }
  // A card of the mount table (a removable volume of its own) with these files.
  QString card(const QString& name, const QMap<QString, QByteArray>& files) {
    const QString volume = freshFolder(name);
    QDir().mkpath(volume);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      writeFile(volume + QLatin1Char('/') + it.key(), it.value());
    const quint32 minor = 17 + 16 * quint32(mRuns);
    udev->setBlock(8, minor, {true, "usb", "2ad4", "0103", "C1", "SD Reader", "/sys/devices/usb1/1-5"});
    volumes.mount(volume, 8, minor);
    mMinors.insert(volume, minor);
    return volume;
  }
  // Publishes a file on the simulator under /files/<relative>.
  QUrl publish(const QString& relative, const QByteArray& bytes) const {
    writeFile(fixtures + QLatin1Char('/') + relative, bytes);
    return sim->url(QStringLiteral("/files/") + relative);
  }
  void answer(const QString& fixture, const QJsonDocument& json) const {
    writeFile(fixtures + QLatin1Char('/') + fixture, json.toJson());
  }
  void post(const std::string& path, const QByteArray& body) const {
    httplib::Client client("127.0.0.1", sim->port());
    const auto res = client.Post(path, body.toStdString(), "application/octet-stream");
    ASSERT_TRUE(res && res->status == 204) << path;
  }

  // Runs a device file operation of the family to its end; with a pulled device, the device
  // comes back once the operation waits for it.
  bool runToEnd(const std::shared_ptr<AbstractDeviceOperation>& op, Cut cut) {
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    return waitForEnd(op, cut);
  }
  // Whether the operation waits for its device, taken away by the cut.
  bool awaitsItsDevice(const AbstractDeviceOperation& op, Cut cut) const {
    const bool waits = (op.progress().barriers() & (kBarrierDeviceNotMounted | kBarrierWaitingForReconnection)) != 0;
    return cut != Cut::None && cut != Cut::Kill && mGone && waits;
  }
  // Whether the operation has ended or waits for its device; after a kill, whatever the operation
  // still does reaches nothing, and its wait for a device it lost ends at the device's limit.
  bool endsOrAwaitsItsDevice(const AbstractDeviceOperation& op, Cut cut) {
    if (op.isComplete()) return true;
    if (cut == Cut::Kill && mGone) timer.advance(kDeviceLeaveLimit + 1);
    return awaitsItsDevice(op, cut);
  }
  bool waitForEnd(const std::shared_ptr<AbstractDeviceOperation>& op, Cut cut) {
    EXPECT_TRUE(waitUntil([&] { return endsOrAwaitsItsDevice(*op, cut); }, std::chrono::seconds(60)));
    if (!op->isComplete() && mSubject) {
      if (cut == Cut::LeavePastLimit) {
        // The device stays away past the operation's limit.
        timer.advance(kDeviceLeaveLimit + 1);
      } else {
        bringBack(*mSubject);
      }
      EXPECT_TRUE(waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(60)));
    }
    EXPECT_TRUE(ended(op));
    mLastError = errorOf(*op);
    return op->progress().phase() == kPhaseSucceeded;
  }

  // The services of the device file operations, with the cases' agents.
  DeviceFileServices fileServices() {
    DeviceFileServices out = services;
    out.agents = agents();
    return out;
  }
  QString scratchPath() const { return dir.path(); }

  // The device I/O of the cases: the real agents (the MTP watch's for its cases).
  DeviceAgentSource agents() {
    if (mtpAgent) {
      auto cutting = std::make_shared<CuttingMtpAgent>(mtpAgent, [this](const QString& path) { return cutStep(path); });
      return [cutting](const MountPointPtr&) -> DeviceAgentPtr { return cutting; };
    }
    return [](const MountPointPtr& mp) { return DeviceIO::sharedInstance().agentFor(mp); };
  }

  // ---- The cut.

  // The volume leaves its path (as an unmount takes it), the device manager hears it go.
  void takeAway(const Subject& subject, Cut cut) {
    mGone = true;
    if (isLeave(cut) && mLeaving) {
      mLeaving->leave();
      if (!subject.mounted.isEmpty()) volumes.unmount(subject.mounted);
      if (subject.device) {
        // As the device list does when the volume leaves: the agent of its mount point goes.
        DeviceIO::sharedInstance().deviceDisconnected(subject.device->mountPoint());
        const XMLDevicePtr device = subject.device;
        platform::dispatchMain([this, device] { unplug(device); });
      }
      return;
    }
    if (subject.goAway) subject.goAway();
    if (cut == Cut::PulledDevice && !subject.mounted.isEmpty()) volumes.unmount(subject.mounted);
    if (cut == Cut::PulledDevice && subject.device) {
      const XMLDevicePtr device = subject.device;
      platform::dispatchMain([this, device] { unplug(device); });
    }
  }
  void bringBack(const Subject& subject) {
    if (!mGone) return;
    mGone = false;
    if (mLeaving) {
      EXPECT_TRUE(mLeaving->comeBack()) << "written into the folder the volume left behind:\n"
                                        << describe(mLeaving->left, mLeaving->left.keys()).toStdString();
      if (!subject.mounted.isEmpty()) volumes.mount(subject.mounted, 8, mMinors.value(subject.mounted));
      if (subject.device) replug(subject.device, detected(subject.volume));
      return;
    }
    if (subject.comeBack) subject.comeBack();
    if (mPulled && !subject.mounted.isEmpty()) volumes.mount(subject.mounted, 8, mMinors.value(subject.mounted));
    if (subject.device && mPulled) {
      mPulled = false;
      replug(subject.device);
    }
  }

  // The whole check of one run: the tree before, the run (cut at `at` when given), the device seen
  // again, the tree after. `reference` is what the uncut run left; `steps` gets the steps counted.
  void check(Cut cut, int at, const VolumeTree* reference, VolumeTree* left, int* steps) {
    Subject subject = GetParam().prepare(*this);
    ASSERT_FALSE(subject.volume.isEmpty());
    // A leave takes the volume's mount: the device's files go onto a medium of their own, mounted
    // there, and the device is seen on that mount as its detection would see it.
    std::optional<LeavingVolume> leaving;
    if (isLeave(cut) || onItsOwnFileSystem) {
      leaving.emplace(subject.volume);
      if (onItsOwnFileSystem) {
        ASSERT_TRUE(leaving->mounted()) << "the volume is no file system of its own";
      }
      mLeaving = &*leaving;
      if (subject.device) redetect(subject.device, subject.volume);
    }
    const VolumeTree before = treeOf(subject.volume);
    mGone = false;
    mPulled = cut == Cut::PulledDevice;
    mLastError = Error();
    bool succeeded = false;
    bool happened = false;
    {
      VolumeCut volumeCut(
          subject.volume, cut == Cut::None ? 0 : at, [&] { takeAway(subject, cut); }, !isLeave(cut));
      mCut = &volumeCut;
      mSubject = &subject;
      succeeded = subject.run(cut);
      mSubject = nullptr;
      mCut = nullptr;
      happened = volumeCut.happened();
      if (steps) *steps = volumeCut.steps();
    }
    drainMainQueue();
    if (happened) {
      bringBack(subject);
      if (subject.seenAgain) subject.seenAgain();
    }
    const VolumeTree after = treeOf(subject.volume);
    mLeaving = nullptr;
    if (left) *left = after;
    const QStringList changed = changedPaths(before, after);
    SCOPED_TRACE(QStringLiteral("changed:\n%1").arg(describe(after, changed)).toStdString());
    if (cut == Cut::None) {
      EXPECT_EQ(succeeded, !subject.refused) << "the operation " << (subject.refused ? "went through" : "failed");
    } else {
      EXPECT_TRUE(happened) << "no step " << at;
    }
    // A device back within its limit: the operation ends as if it had stayed; one that stays away
    // past it: the operation says so. A card's update has no limit to wait: it ends when its card
    // leaves, and says so.
    if (happened && isLeave(cut) && !subject.refused) {
      const bool waits = bool(subject.device);
      if (cut == Cut::LeaveWithinLimit && waits) {
        EXPECT_TRUE(succeeded) << "the operation failed though its device came back in time: "
                               << mLastError.localizedDescription().toStdString();
      } else if (!succeeded) {
        EXPECT_TRUE(leftBecauseDisconnected(mLastError))
            << "the operation did not say its device left: " << mLastError.domain().toStdString() << " "
            << mLastError.code() << ": " << mLastError.localizedDescription().toStdString();
      }
    }
    if (subject.refused) {
      EXPECT_EQ(changed, QStringList()) << "a refused operation changed the volume";
      return;
    }
    for (const QString& path : changed) {
      EXPECT_FALSE(isUnfinishedWrite(path)) << "an unfinished write is left: " << path.toStdString();
      if (isUnfinishedWrite(path)) continue;
      EXPECT_TRUE(isNamed(path, subject.named)) << "a path the operation does not name changed: " << path.toStdString()
                                                << "\nbefore: " << describe(before, {path}).toStdString()
                                                << "\nafter: " << describe(after, {path}).toStdString();
      // A file it names is as it was, or as the whole operation leaves it.
      if (reference && after.contains(path) && after.value(path).kind == TreeEntry::Kind::File &&
          reference->contains(path) && !subject.keptInPlace.contains(path)) {
        EXPECT_TRUE(after.value(path) == reference->value(path) ||
                    (before.contains(path) && after.value(path) == before.value(path)))
            << "a file is neither as it was nor as the operation leaves it: " << describe(after, {path}).toStdString();
      }
    }
  }

  // The cut runs of a case: first the whole run (its steps and what it leaves), then one run cut
  // at each step.
  void checkEveryStep(Cut cut) {
    VolumeTree reference;
    int steps = 0;
    check(Cut::None, 0, nullptr, &reference, &steps);
    if (HasFatalFailure()) return;
    if (GetParam().prepare(*this).refused) return;  // nothing is written, nothing to cut
    ASSERT_GT(steps, 0) << "the operation wrote nothing";
    for (int at = 1; at <= steps; ++at) {
      SCOPED_TRACE("cut at step " + std::to_string(at) + " of " + std::to_string(steps));
      check(cut, at, &reference, nullptr, nullptr);
      if (HasFatalFailure()) return;
    }
  }

  // A step of a write the volume writers do not see (the MTP watch's objects): 0 or its errno.
  int cutStep(const QString& path) { return mCut ? mCut->step(path) : 0; }

  // ---- The device seen again: the service's attach operation.
  void attach(const XMLDevicePtr& device) {
    const auto op =
        std::make_shared<DeviceAttachedOperation>(device, std::weak_ptr<DeviceManager>(), &DeviceIO::sharedInstance());
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    EXPECT_TRUE(waitUntil([&] { return op->isComplete(); }, std::chrono::seconds(30)));
  }

  // The computer's side of the sample devices starts empty in every case of the process.
  static void emptyComputerSide() {
    for (quint32 unit : {sample_navigator::kUnitId, sample_device::kWifiUnitId, 3912345678u, mtp_watch::kUnitId}) {
      QDir(NonVol::deviceCachePath(unit)).removeRecursively();
      QDir(NonVol::deviceBackupPath(unit)).removeRecursively();
    }
    fwtest::emptyFirmwareCache();
  }

  QString fixtures;
  std::unique_ptr<ostrel::test::Simulator> sim;
  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  std::unique_ptr<mtp_watch::MtpWatch> mtpWatch;
  std::shared_ptr<MtpDeviceAgent> mtpAgent;
  // The volume on a file system of its own (a memory file system mounted on its folder) while the
  // uncut run runs: nothing the computer holds is on it.
  bool onItsOwnFileSystem = false;

 private:
 public:
  // A card operation's failure, as its service hears it.
  void cardFailed(const DeviceOpProgress& progress) {
    std::lock_guard lock(mErrorMutex);
    mLastError = progress.info().error.value_or(Error());
  }
  // Whether the error, or the error it wraps, is that of a device that was disconnected.
  static bool leftBecauseDisconnected(const Error& error) {
    for (const Error* e = &error; e; e = e->underlyingError()) {
      if (*e == AbstractDeviceOperation::deviceDisconnectedError()) return true;
    }
    return false;
  }

 private:
  // The device's mount point as detection makes it for its volume as the volume is now.
  MountPointPtr detected(const QString& volume) const {
    const auto fresh = MassStorageMountPoint::create(volumeUrlForPath(volume));
    fresh->setExternalStorageLocations(mSlots);
    return fresh;
  }
  // The device seen on its volume's new mount: its agent of the old one goes.
  void redetect(const XMLDevicePtr& device, const QString& volume) {
    const MountPointPtr old = device->mountPoint();
    if (const auto* massStorage = dynamic_cast<const MassStorageMountPoint*>(old.get()))
      mSlots = massStorage->externalStorageLocations();
    DeviceIO::sharedInstance().deviceDisconnected(old);
    device->setMountPoint(detected(volume));
  }

  int mRuns = 0;
  QHash<QString, quint32> mMinors;
  std::atomic<bool> mGone{false};
  bool mPulled = false;
  LeavingVolume* mLeaving = nullptr;
  std::optional<StorageLocations> mSlots;
  std::mutex mErrorMutex;
  Error mLastError;
  VolumeCut* mCut = nullptr;
  const Subject* mSubject = nullptr;
};

// ---- The cases.

// The volume of a mass-storage device leaves its path and comes back.
void movable(Subject& subject) {
  const QString volume = subject.volume;
  subject.goAway = [volume] { ::rename(QFile::encodeName(volume), QFile::encodeName(volume + ".gone")); };
  subject.comeBack = [volume] { ::rename(QFile::encodeName(volume + ".gone"), QFile::encodeName(volume)); };
}

// A map install on the sample navigator: the simulator's map update of its North America map.
Subject mapInstall(DeviceIntegrity& t, const QString& details, const QString& partNumber, const QByteArray& summary,
                   const QStringList& named) {
  Subject s;
  const XMLDevicePtr device = t.sample(sample_navigator::kFolderName, &s.volume, kMarketSegmentAutomotive);
  device->setExternalMediaType(kExternalMediaSD);
  s.device = device;
  s.named = named;
  movable(s);
  const QString support = t.freshFolder(QStringLiteral("support"));
  const QString cache = t.freshFolder(QStringLiteral("map-cache"));
  CheckUpdatesScheduler::Options options;
  options.appSupportPath = support;
  options.mapCachePath = cache;
  options.deviceHasKinexaAccount = [](quint32) { return false; };
  options.countryCode = [] { return QStringLiteral("US"); };
  std::shared_ptr<CheckUpdatesScheduler> repo = CheckUpdatesScheduler::create(std::move(options));
  const MapUpdateEx update = simulatorMap(*t.sim, t.fixtures + QStringLiteral("/maps/details/") + details, summary);
  s.run = [&t, device, update, partNumber, repo, cache](Cut cut) {
    MapOperationRequest request(device, update, partNumber, false, nullptr, std::nullopt, {}, true);
    MapUpdateOperation::Services services;
    services.updateRepo = repo.get();
    services.deviceIO = t.agents();
    services.mapCachePath = cache;
    services.freeSpace = [](const QString&) { return std::optional<quint64>(1ull << 40); };
    const auto op = MapUpdateOperation::createOperationWithRequest(request, services);
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    EXPECT_TRUE(waitUntil(
        [&] {
          return (op->progress().barriers() & kBarrierInstallOptionsRequested) || t.endsOrAwaitsItsDevice(*op, cut);
        },
        std::chrono::seconds(60)));
    if (!op->isComplete() && (op->progress().barriers() & kBarrierInstallOptionsRequested)) {
      // The navigator's rules may ask first: the answer allows its internal storage.
      ContinueMapUpdateRequest answer;
      answer.setUnitID(device->unitID());
      answer.setToken(op->token());
      answer.setAllowInternalInstall(true);
      op->continueUpdateWithRequest(answer);
    }
    return t.waitForEnd(op, cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

Subject navigatorMapUpdate(DeviceIntegrity& t) {
  return mapInstall(t, QStringLiteral("010-D1234-00.json"), QStringLiteral("010-D1234-01"),
                    R"({"PartNumber":"010-D1234-00","ProductGroup":"CNNA","MajorVersion":2026,"MinorVersion":10,
                        "DisplayName":"City Navigator","IsReinstall":false})",
                    {QStringLiteral("map/gmapprom.img"), QStringLiteral("map/.ostrel"), QStringLiteral("voice/asr/")});
}

// The map the navigator's owner bought (a map of a data type without a file name of its own):
// it goes beside the installed map.
Subject purchasedMapInstall(DeviceIntegrity& t) {
  return mapInstall(t, QStringLiteral("010-D9999-00.json"), QStringLiteral("010-D9999-01"),
                    R"({"PartNumber":"010-D9999-00","ProductGroup":"TOPOEU","MajorVersion":2026,"MinorVersion":10,
                        "DisplayName":"Topo Europe and United Kingdom","IsReinstall":false})",
                    {QStringLiteral("map/topoeuuk.img"), QStringLiteral("map/.ostrel")});
}

// The sample watch's software, from the simulator's download.
Subject softwareInstall(DeviceIntegrity& t) {
  Subject s;
  const XMLDevicePtr device = t.sample(QStringLiteral("Forelan245"), &s.volume);
  writeFile(s.volume + QLatin1Char('/') + fwtest::kFirmwarePath, "old software 2.90\n");
  s.device = device;
  s.named = {fwtest::kFirmwarePath};
  movable(s);
  const QByteArray file = fwtest::regionFile(fwtest::namedPayload(2 << 20));
  const MutableFirmwareUpdate update =
      fwtest::firmwareUpdate(t.publish(QStringLiteral("software/files/integrity.rgn"), file), file);
  s.run = [&t, device, update](Cut cut) {
    fwtest::emptyFirmwareCache();
    FirmwareServices services;
    services.agents = t.agents();
    services.recorder = std::make_shared<fwtest::RecordingRecorder>();
    services.ejectDelaySeconds = 0.05;
    return t.runToEnd(std::make_shared<SoftwareOperation>(update, device, SoftwareOperation::Options{}, services), cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

// The sample watch's own backup of its tracks and reports, brought back after they changed.
Subject restore(DeviceIntegrity& t) {
  Subject s;
  const XMLDevicePtr device = t.sample(QStringLiteral("Forelan245"), &s.volume);
  s.device = device;
  movable(s);
  writeFile(s.volume + QStringLiteral("/Archive/Track1.gpx"), QByteArray(200000, 't'));
  writeFile(s.volume + QStringLiteral("/Archive/Track2.gpx"), "<gpx>two</gpx>");
  writeFile(s.volume + QStringLiteral("/Reports/week.csv"), "week,1");
  QDir(NonVol::deviceBackupPath(device->unitID())).removeRecursively();
  const auto backup = std::make_shared<BackupOperation>(device, t.fileServices());
  EXPECT_TRUE(t.runToEnd(backup, Cut::None));
  const QList<ImmutableBackup> made = DeviceBackupHelper::backupsForDevice(device->unitID());
  EXPECT_EQ(made.size(), 1);
  const ImmutableBackup saved = made.value(0);
  for (const QString& file : saved.files()) s.named.append(file);
  EXPECT_FALSE(s.named.isEmpty());
  // Since the backup: one track gone, one changed, one new that the backup does not know.
  QFile::remove(s.volume + QStringLiteral("/Archive/Track1.gpx"));
  writeFile(s.volume + QStringLiteral("/Archive/Track2.gpx"), "<gpx>changed</gpx>");
  writeFile(s.volume + QStringLiteral("/Archive/Track3.gpx"), "<gpx>a new ride</gpx>");
  s.run = [&t, device, saved](Cut cut) {
    const DeviceFileServices services = t.fileServices();
    return t.runToEnd(std::make_shared<RestoreOperation>(device, services, saved), cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

// A sound into the second slot of the sample dog-training handheld.
Subject sounds(DeviceIntegrity& t) {
  Subject s;
  const XMLDevicePtr device = t.sample(QStringLiteral("Wessel20"), &s.volume);
  s.device = device;
  s.named = {QStringLiteral("Dodoze/Sounds/2.wav"), QStringLiteral("Dodoze/Sounds/ostrel-audio-config.json")};
  movable(s);
  const QString sound = t.freshFolder(QStringLiteral("bark.wav"));
  writeFile(sound, QByteArray(40000, 'w'));
  s.run = [&t, device, sound](Cut cut) {
    const DeviceFileServices services = t.fileServices();
    return t.runToEnd(std::make_shared<WriteHuntingAudioOperation>(
                          device, services,
                          WriteHuntingAudioRequest::withSourcePath(QStringLiteral("bark"), QStringLiteral("Bark"),
                                                                   sound, 2, {}, device->unitID()),
                          std::make_shared<FamilyOperationFactory>()),
                      cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

// A network more for the sample Wi-Fi watch.
Subject wifi(DeviceIntegrity& t) {
  Subject s;
  const XMLDevicePtr device = t.sample(sample_device::kWifiFolderName, &s.volume);
  s.device = device;
  s.named = {QStringLiteral("Dodoze/WiFi/WifiIn.bin")};
  movable(s);
  s.run = [&t, device](Cut cut) {
    const DeviceFileServices services = t.fileServices();
    WriteWifiSettingsRequest request(device->unitID());
    request.setAccessPoints({network(QStringLiteral("Home Network"), QStringLiteral("pass-1")),
                             network(QStringLiteral("Boat House"), QStringLiteral("pass-2"))});
    return t.runToEnd(std::make_shared<WriteWifiSettingsOperation>(device, services, request), cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

// A setting of the sample bike light.
Subject settings(DeviceIntegrity& t) {
  Subject s;
  const XMLDevicePtr device = t.sample(sample_device::kBikeLightFolderName, &s.volume);
  s.device = device;
  s.named = {QStringLiteral("Dodoze/NewFiles/Settings.fit")};
  movable(s);
  s.run = [&t, device](Cut cut) {
    const DeviceFileServices services = t.fileServices();
    return t.runToEnd(std::make_shared<WriteFitSettingsOperation>(device, services,
                                                                  QList<FitSetting>{fit_settings::boolean(5, true)}),
                      cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

// The store's app removed from the sample Wi-Fi watch.
Subject appRemoval(DeviceIntegrity& t) {
  Subject s;
  const XMLDevicePtr device = t.sample(sample_device::kWifiFolderName, &s.volume);
  s.device = device;
  s.named = {QStringLiteral("Dodoze/Apps/TIDES.PRG"), QStringLiteral("Dodoze/Apps/AppsIn.bin")};
  movable(s);
  s.run = [&t, device](Cut cut) {
    const DeviceFileServices services = t.fileServices();
    const auto read = std::make_shared<ReadAppSettingsOperation>(device, services);
    EXPECT_TRUE(t.runToEnd(read, Cut::None));
    const auto apps = read->response();
    if (!apps) return false;
    QVariantList rest;
    std::optional<StoreApp> tides;
    for (const ZantrioApp& app : apps->preloadedApps()) rest.append(QVariant::fromValue(app));
    for (const StoreApp& app : apps->storeApps()) {
      if (app.fileName() == QLatin1String("TIDES")) tides = app;
      else rest.append(QVariant::fromValue(app));
    }
    EXPECT_TRUE(tides);
    if (!tides) return false;
    return t.runToEnd(
        std::make_shared<DeleteZantrioAppOperation>(
            device, services, *tides, WriteAppSettingsRequest(OrderedApp::fromVariants(rest), device->unitID())),
        cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

// A store app the fitness service queued for the sample Wi-Fi watch, brought by the download sync.
Subject appInstall(DeviceIntegrity& t) {
  Subject s;
  const XMLDevicePtr device = t.sample(sample_device::kWifiFolderName, &s.volume);
  s.device = device;
  // The app's file (named by the watch's rule for new apps) and the watch's app list.
  s.named = {QStringLiteral("Dodoze/Apps/????????.PRG"), QStringLiteral("Dodoze/Apps/AppsIn.bin")};
  movable(s);
  EXPECT_TRUE(OAuthUtil::sharedInstance().storeInfo(
      OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"),
                QStringLiteral("rider")),
      device->unitID(), nullptr));
  const QByteArray appFile(150000, 'p');
  t.post("/_sim/sync/queue-reset", {});
  t.post("/_sim/sync/files/APP.PRG", appFile);
  const QString appId = QStringLiteral("A1B2C3D4-0000-4000-8000-000000000001");
  const QJsonObject details{
      {"id", appId},
      {"type", "application"},
      {"appSize", qint64(appFile.size())},
      {"version", 3},
      {"md5", QString::fromLatin1(QCryptographicHash::hash(appFile, QCryptographicHash::Md5).toHex())}};
  const QJsonArray queue{QJsonObject{{"messageId", 9001},
                                     {"messageType", "zantrioapp"},
                                     {"messageStatus", "queued"},
                                     {"deviceId", qint64(device->unitID())},
                                     {"deviceXmlDataType", "ZantrioWatchApps"},
                                     {"metaData", QJsonObject{{"fileType", "PRG"},
                                                              {"absolute", false},
                                                              {"messageUrl", "download-service/files/APP.PRG"},
                                                              {"messageName", "Trail Timer 2"},
                                                              {"appDetails", details}}}}};
  t.post("/_sim/sync/queue/" + std::to_string(device->unitID()), QJsonDocument(queue).toJson());
  s.run = [&t, device, appId](Cut cut) {
    SyncDownloadEnvironment environment;
    environment.agents = t.agents();
    environment.readAppSettings = [&t](const std::shared_ptr<XMLDevice>& d) {
      const DeviceFileServices services = t.fileServices();
      return std::make_shared<ReadAppSettingsOperation>(d, services, DeviceFileOperation::Presence::AsCreated);
    };
    environment.writeAppSettings = [&t](const std::shared_ptr<XMLDevice>& d, const WriteAppSettingsRequest& request,
                                        const ReadAppSettingsResponse& current) {
      const DeviceFileServices services = t.fileServices();
      auto write =
          std::make_shared<WriteAppSettingsOperation>(d, services, request, DeviceFileOperation::Presence::AsCreated);
      write->setCurrentZantrioAppSettings(current);
      return write;
    };
    const auto oauth = OAuthUtil::sharedInstance().retrieveInfoForDevice(device->unitID(), nullptr);
    EXPECT_TRUE(oauth);
    if (!oauth) return false;
    return t.runToEnd(std::make_shared<SyncDownloadOperation>(device, *oauth, environment, appId), cut);
  };
  s.seenAgain = [&t, device] { t.attach(device); };
  return s;
}

// The chart subscription's charts onto a card that holds other things too.
Subject chartUpdate(DeviceIntegrity& t) {
  Subject s;
  using namespace marinetest;
  s.volume = t.card(QStringLiteral("CHARTS"), {{QStringLiteral("DCIM/100/photo.jpg"), QByteArray(5000, 'j')},
                                               {QStringLiteral("Dodoze/lantern.qmv"), "QMVAAA"},
                                               {QStringLiteral("Dodoze/Charts/readme.txt"), "an old chart file"}});
  s.mounted = s.volume;
  s.named = {QStringLiteral("Dodoze/Charts/")};
  s.keptInPlace = {QStringLiteral("Dodoze/Charts/manifest.db")};
  movable(s);
  const QByteArray a = bytesOf("a", 300000), b = bytesOf("b", 3000);
  const QByteArray zip = makeZip({{QStringLiteral("tiles\\a.img"), a}, {QStringLiteral("tiles/b.img"), b}});
  const QByteArray manifest = manifestBytes({tile(1, "a.img", 10, a.size()), tile(2, "b.img", 10, b.size())});
  const QUrl packageUrl = t.publish(QStringLiteral("marine/integrity-pkg.zip"), zip);
  const QUrl manifestUrl = t.publish(QStringLiteral("marine/integrity-manifest.db"), manifest);
  t.answer(QStringLiteral("marine/subscriptions/SCR-1/downloadinfo.json"),
           QJsonDocument(QJsonObject{
               {"compressedFileDownloadInfos",
                QJsonArray{QJsonObject{{"compressedFileSize", qint64(zip.size())},
                                       {"md5", md5Base64(zip)},
                                       {"totalUncompressedFileSize", qint64(a.size() + b.size())},
                                       {"url", packageUrl.toString()}}}},
               {"manifestFileDownloadInfo", QJsonObject{{"fileSize", qint64(manifest.size())},
                                                        {"md5", md5Base64(manifest)},
                                                        {"url", manifestUrl.toString()}}},
           }));
  const QString guid = QStringLiteral("C0FFEE00-0000-4000-8000-0000000000AB");
  EXPECT_TRUE(OAuthUtil::sharedInstance().storeInfo(
      ServicesOAuthInfo::initWithJsonResponse(
          QJsonObject{{"access_token", "access-1"}, {"token_type", "Bearer"}, {"expires_in", 3600}}),
      guid, nullptr));
  const QString support = t.freshFolder(QStringLiteral("chart-support"));
  const QString volume = s.volume;
  const auto runOnce = [&t, support, volume, guid] {
    auto reports = std::make_shared<std::atomic<qint32>>(0);
    ChartSubscriptionUpdateOperation::Services services;
    services.supportFolder = support;
    services.freeSpace = [](const QString&) { return std::optional<quint64>(1ull << 40); };
    services.notify = [&t, reports](const DeviceOpProgress& p) {
      if (p.phase() == kPhaseFailed) t.cardFailed(p);
      if (p.phase() == kPhaseSucceeded || p.phase() == kPhaseFailed) reports->store(p.phase());
    };
    const auto op = ChartSubscriptionUpdateOperation::create(
        volume, ChartSubscription::fromJson(QJsonObject{{"scrId", "SCR-1"}, {"name", "Coastal"}}), guid, false,
        services);
    EXPECT_TRUE(waitUntil([&] { return reports->load() != 0; }, std::chrono::seconds(60)));
    return reports->load() == kPhaseSucceeded;
  };
  s.run = [runOnce](Cut) { return runOnce(); };
  // The card's next write: the update again.
  s.seenAgain = [runOnce] { EXPECT_TRUE(runOnce()); };
  return s;
}

// The marine software package onto a card the user picked in the wizard.
Subject marineSoftware(DeviceIntegrity& t, const QString& volume, bool refused) {
  Subject s;
  s.volume = volume;
  s.mounted = volume;
  s.refused = refused;
  s.named = {QStringLiteral("**")};  // the card is erased: the user was told so
  movable(s);
  const auto runOnce = [&t, volume] {
    auto phase = std::make_shared<std::atomic<qint32>>(0);
    MarineBulkSoftwareUpdateOperation::Services services;
    services.downloadFolder = QFileInfo(volume).path();
    services.notify = [&t, phase](const DeviceOpProgress& p) {
      if (p.phase() == kPhaseFailed) t.cardFailed(p);
      if (p.phase() == kPhaseSucceeded || p.phase() == kPhaseFailed) phase->store(p.phase());
    };
    const auto op = MarineBulkSoftwareUpdateOperation::create(volume, services);
    EXPECT_TRUE(waitUntil([&] { return phase->load() != 0; }, std::chrono::seconds(60)));
    return phase->load() == kPhaseSucceeded;
  };
  s.run = [runOnce](Cut) { return runOnce(); };
  s.seenAgain = [runOnce] { EXPECT_TRUE(runOnce()); };
  return s;
}

Subject marineSoftwareOnABlankCard(DeviceIntegrity& t) {
  return marineSoftware(
      t, t.card(QStringLiteral("BLANK"), {{QStringLiteral("DCIM/100/photo.jpg"), QByteArray(5000, 'j')}}), false);
}

// The program's map card (an updatable map card, its maps in its Dodoze folder).
Subject marineSoftwareOnTheMapCard(DeviceIntegrity& t) {
  const QString volume = t.freshFolder(QStringLiteral("MAPCARD"));
  EXPECT_TRUE(
      ostrel::test::copyFolder(ostrel::test::sourceDir() + QStringLiteral("/tools/devices/MapCardCNEU"), volume));
  const QString mounted = t.card(QStringLiteral("MAPCARD-VOLUME"), {});
  QDir(mounted).removeRecursively();
  QDir().rename(volume, mounted);
  return marineSoftware(t, mounted, true);
}

// A marine chart card (its code file in its Dodoze folder).
Subject marineSoftwareOnAChartCard(DeviceIntegrity& t) {
  return marineSoftware(t, t.card(QStringLiteral("CHARTCARD"), {{QStringLiteral("Dodoze/lantern.qmv"), "QMVAAA"}}),
                        true);
}

// A volume that holds the maker's content (a folder of it), though no card of a kind the program knows.
Subject marineSoftwareOnACardWithDodozeContent(DeviceIntegrity& t) {
  return marineSoftware(
      t, t.card(QStringLiteral("OLDCARD"), {{QStringLiteral("Dodoze/Activity/ride.fit"), "a ride kept on a card"}}),
      true);
}

// A card whose maker's folder is a link that leads off it: a link is content, so no blank card.
Subject marineSoftwareOnACardWhoseMakersFolderLeadsOffIt(DeviceIntegrity& t) {
  const QString elsewhere = t.freshFolder(QStringLiteral("elsewhere"));
  writeFile(elsewhere + QStringLiteral("/maps.img"), "a map kept on the computer");
  const QString card =
      t.card(QStringLiteral("LINKCARD"), {{QStringLiteral("DCIM/100/photo.jpg"), QByteArray(5000, 'j')}});
  EXPECT_TRUE(QFile::link(elsewhere, card + QStringLiteral("/Dodoze")));
  return marineSoftware(t, card, true);
}

// The MTP watch, served in process, with these files more on its internal storage; its storages
// are the tree.
void startMtpWatch(DeviceIntegrity& t, Subject& s, const QMap<QString, QByteArray>& files = {}) {
  QDir(MtpDeviceUtilities::deviceCachePath(mtp_watch::kUnitId)).removeRecursively();
  t.mtpAgent.reset();
  t.mtpWatch.reset();
  const QString folder = t.freshFolder(QStringLiteral("watch"));
  t.mtpWatch = std::make_unique<mtp_watch::MtpWatch>(ostrel::test::sourceDir(), folder, [&](usbsim::SimMtpDeviceData&) {
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      writeFile(folder + "/storages/internal/" + it.key(), it.value());
  });
  t.mtpAgent = MtpDeviceAgent::createMtpDeviceAgentFromMountPoint(t.mtpWatch->mountPoint(), nullptr);
  EXPECT_TRUE(t.mtpAgent);
  s.volume = folder + QStringLiteral("/storages");
  s.device = valueDevice(t.mtpWatch->mountPoint(), {}, {}, mtp_watch::kUnitId);
  mtp_watch::MtpWatch* watch = t.mtpWatch.get();
  s.goAway = [watch] { watch->unplug(); };
  s.comeBack = [watch] { watch->plug(); };
}

MediaItem song(DeviceIntegrity& t, const QString& fileName, const QString& artist, const QString& album, qint64 size) {
  const QString path = t.scratchPath() + QStringLiteral("/library/") + fileName;
  writeFile(path, QByteArray(size, char('a' + fileName.size() % 26)));
  return MediaItem(QFileInfo(fileName).completeBaseName(), artist, album, QStringLiteral("Rock"), 180000, 3, path,
                   MediaItem::kCategoryMusic, QDateTime::currentDateTimeUtc(), quint64(size));
}

Subject musicSend(DeviceIntegrity& t) {
  Subject s;
  startMtpWatch(t, s);
  s.named = {QStringLiteral("internal/Music/Kestrel Lane/Second Light/"), QStringLiteral("internal/Music/Thunder/")};
  const QList<MediaItem> items{
      song(t, QStringLiteral("Dawn.mp3"), QStringLiteral("Kestrel Lane"), QStringLiteral("Second Light"), 300000),
      song(t, QStringLiteral("Storm.mp3"), QStringLiteral("Thunder"), QStringLiteral("Live"), 4000)};
  const XMLDevicePtr device = s.device;
  s.run = [&t, device, items](Cut cut) {
    const DeviceFileServices services = t.fileServices();
    return t.runToEnd(std::make_shared<WriteMediaFilesOperation>(device, services, items), cut);
  };
  return s;
}

Subject musicRemoval(DeviceIntegrity& t) {
  Subject s;
  startMtpWatch(t, s,
                {{QStringLiteral("Music/Solo/Only/x.mp3"), QByteArray(9000, 'x')},
                 {QStringLiteral("Music/Two/First/y.mp3"), QByteArray(9000, 'y')},
                 {QStringLiteral("Music/Two/Second/z.mp3"), QByteArray(9000, 'z')}});
  s.named = {QStringLiteral("internal/Music/Solo/"), QStringLiteral("internal/Music/Two/First/")};
  const XMLDevicePtr device = s.device;
  s.run = [&t, device](Cut cut) {
    const DeviceFileServices services = t.fileServices();
    const auto item = [](const QString& path) {
      return MediaItem(QString(), QString(), QString(), QString(), 0, 0, path, 4, QDateTime(), 1);
    };
    return t.runToEnd(
        std::make_shared<RemoveMediaFilesOperation>(device, services,
                                                    QList<MediaItem>{item(QStringLiteral("Music/Solo/Only/x.mp3")),
                                                                     item(QStringLiteral("Music/Two/First/y.mp3"))}),
        cut);
  };
  return s;
}

const Case kCases[] = {
    {"MapInstall", navigatorMapUpdate},
    {"PurchasedMapInstall", purchasedMapInstall},
    {"SoftwareInstall", softwareInstall},
    {"ChartUpdate", chartUpdate},
    {"MarineSoftwareOnABlankCard", marineSoftwareOnABlankCard},
    {"MarineSoftwareOnTheMapCard", marineSoftwareOnTheMapCard},
    {"MarineSoftwareOnAChartCard", marineSoftwareOnAChartCard},
    {"MarineSoftwareOnACardWithDodozeContent", marineSoftwareOnACardWithDodozeContent},
    {"MarineSoftwareOnACardWhoseMakersFolderLeadsOffIt", marineSoftwareOnACardWhoseMakersFolderLeadsOffIt},
    {"Restore", restore},
    {"AppInstall", appInstall},
    {"AppRemoval", appRemoval},
    {"MusicSend", musicSend},
    {"MusicRemoval", musicRemoval},
    {"Sounds", sounds},
    {"WiFi", wifi},
    {"Settings", settings},
};

}  // namespace

TEST_P(DeviceIntegrity, ChangesOnlyWhatItNames) { check(Cut::None, 0, nullptr, nullptr, nullptr); }

TEST_P(DeviceIntegrity, ACopyCutByAPulledDeviceChangesOnlyWhatItNames) { checkEveryStep(Cut::PulledDevice); }

TEST_P(DeviceIntegrity, ACopyCutByAKillChangesOnlyWhatItNames) { checkEveryStep(Cut::Kill); }

INSTANTIATE_TEST_SUITE_P(, DeviceIntegrity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// The operations on a volume: a device that leaves takes its volume's mount with it (the MTP
// watch's leave is its pulled cable above).
class DeviceIntegrityLeave : public DeviceIntegrity {};

std::vector<Case> volumeCases() {
  std::vector<Case> out;
  for (const Case& c : kCases) {
    if (std::string(c.name).rfind("Music", 0) != 0) out.push_back(c);
  }
  return out;
}

}  // namespace

TEST_P(DeviceIntegrityLeave, AVolumeThatLeavesAndComesBackInTimeChangesOnlyWhatItNames) {
  checkEveryStep(Cut::LeaveWithinLimit);
}

TEST_P(DeviceIntegrityLeave, AVolumeThatLeavesPastItsLimitChangesOnlyWhatItNames) {
  checkEveryStep(Cut::LeavePastLimit);
}

INSTANTIATE_TEST_SUITE_P(, DeviceIntegrityLeave, ::testing::ValuesIn(volumeCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// A backup reads the device and writes only the computer: its volume leaves once some of its files
// are copied (before the tenth file's copy), and comes back within its limit or stays away.
class BackupWhileTheVolumeLeaves : public DeviceFilesTest {
 protected:
  // The real agent of the volume, whose tenth transfer finds the volume gone.
  class LeavingAtTheTenthCopy : public MassStorageDeviceAgent {
   public:
    LeavingAtTheTenthCopy(MountPointPtr mountPoint, std::function<void()> leave)
        : MassStorageDeviceAgent(std::move(mountPoint)), mLeave(std::move(leave)) {}
    bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
      if (++mTransfers == 10) mLeave();
      return MassStorageDeviceAgent::transferFiles(objects, progress, error);
    }

   private:
    std::function<void()> mLeave;
    std::atomic<int> mTransfers{0};
  };

  void SetUp() override {
    DeviceFilesTest::SetUp();
    services.minimumBackupSeconds = 0;
    device = sampleDevice(QStringLiteral("Forelan245"), &volume);
    ASSERT_TRUE(device);
    for (int i = 0; i < 40; ++i)
      writeFile(volume + QStringLiteral("/Archive/Track%1.gpx").arg(i, 2, 10, QLatin1Char('0')), QByteArray(2000, 't'));
    QDir(NonVol::deviceBackupPath(device->unitID())).removeRecursively();
    leaving.emplace(volume);
    device->setMountPoint(MassStorageMountPoint::create(volumeUrlForPath(volume)));
    const MountPointPtr first = device->mountPoint();
    auto leavingAgent = std::make_shared<LeavingAtTheTenthCopy>(first, [this] {
      leaving->leave();
      const XMLDevicePtr pulled = device;
      platform::dispatchMain([this, pulled] { unplug(pulled); });
    });
    services.agents = [first, leavingAgent](const MountPointPtr& mountPoint) -> DeviceAgentPtr {
      if (mountPoint == first) return leavingAgent;
      return DeviceIO::sharedInstance().agentFor(mountPoint);
    };
  }
  void TearDown() override {
    leaving.reset();
    DeviceFilesTest::TearDown();
  }
  // Runs the backup until it waits for its device.
  std::shared_ptr<BackupOperation> backupUntilItWaits() {
    auto backup = std::make_shared<BackupOperation>(device, services);
    backup->startWithCompletionHandler({});
    backup->allowDeviceAccess();
    EXPECT_TRUE(waitUntil(
        [&] { return backup->isComplete() || (backup->progress().barriers() & kBarrierDeviceNotMounted) != 0; }));
    return backup;
  }

  XMLDevicePtr device;
  QString volume;
  std::optional<LeavingVolume> leaving;
};

// Back within the limit: the backup starts again on the device and saves every file; none is
// counted as a file that could not be read.
TEST_F(BackupWhileTheVolumeLeaves, BackInTimeItSavesEveryFile) {
  const auto backup = backupUntilItWaits();
  ASSERT_FALSE(backup->isComplete()) << "the backup ended while its device was away: "
                                     << errorOf(*backup).localizedDescription().toStdString();
  EXPECT_TRUE(leaving->comeBack());
  replug(device, MassStorageMountPoint::create(volumeUrlForPath(volume)));
  ASSERT_TRUE(ended(backup));
  ASSERT_EQ(backup->progress().phase(), kPhaseSucceeded) << errorOf(*backup).localizedDescription().toStdString();
  const auto result = responseAs<BackupResult>(*backup);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->unreadableFiles(), 0u);
  const QList<ImmutableBackup> made = DeviceBackupHelper::backupsForDevice(device->unitID());
  ASSERT_EQ(made.size(), 1);
  int tracks = 0;
  for (const QString& file : made.first().files()) tracks += file.startsWith(QLatin1String("Archive/Track"));
  EXPECT_EQ(tracks, 40);
}

// Away past the limit: the backup fails with the device's reason, and no backup of part of the
// device is offered.
TEST_F(BackupWhileTheVolumeLeaves, AwayPastItsLimitItFailsAndKeepsNoPartOfABackup) {
  const auto backup = backupUntilItWaits();
  ASSERT_FALSE(backup->isComplete());
  timer.advance(kDeviceLeaveLimit + 1);
  ASSERT_TRUE(ended(backup));
  EXPECT_EQ(backup->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*backup), AbstractDeviceOperation::deviceDisconnectedError())
      << errorOf(*backup).localizedDescription().toStdString();
  EXPECT_TRUE(DeviceBackupHelper::backupsForDevice(device->unitID()).isEmpty());
  EXPECT_TRUE(leaving->comeBack()) << "something was written into the folder the volume left behind";
}

// A backup of the 40 tracks on the computer, to restore while the volume leaves.
ImmutableBackup tracksBackup(quint32 unitID, const QDateTime& date) {
  const QString folder =
      NonVol::deviceBackupPath(unitID) + QLatin1Char('/') + DeviceBackupHelper::folderNameForDate(date);
  for (int i = 0; i < 40; ++i)
    writeFile(folder + QStringLiteral("/Archive/Track%1.gpx").arg(i, 2, 10, QLatin1Char('0')), QByteArray(2000, 'r'));
  return DeviceBackupHelper::backupInDirectory(folder);
}

std::shared_ptr<RestoreOperation> restoreUntilItWaits(const XMLDevicePtr& device, const DeviceFileServices& services,
                                                      const ImmutableBackup& backup) {
  auto restore = std::make_shared<RestoreOperation>(device, services, backup);
  restore->startWithCompletionHandler({});
  restore->allowDeviceAccess();
  EXPECT_TRUE(waitUntil(
      [&] { return restore->isComplete() || (restore->progress().barriers() & kBarrierDeviceNotMounted) != 0; }));
  return restore;
}

// A restore whose volume leaves during its copy holds part of the backup on the device while it
// waits; away past its limit, the restore fails with the device's reason and is told as one cut
// short (as after a killed service) until a restore of the device ends.
TEST_F(BackupWhileTheVolumeLeaves, ARestoreAwayPastItsLimitIsToldAsCutShortUntilARestoreEnds) {
  const QDateTime date(QDate(2026, 3, 4), QTime(10, 5, 9));
  const ImmutableBackup saved = tracksBackup(device->unitID(), date);
  const auto restore = restoreUntilItWaits(device, services, saved);
  ASSERT_FALSE(restore->isComplete()) << errorOf(*restore).localizedDescription().toStdString();
  EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(device->unitID()), date);
  timer.advance(kDeviceLeaveLimit + 1);
  ASSERT_TRUE(ended(restore));
  EXPECT_EQ(restore->progress().phase(), kPhaseFailed);
  EXPECT_EQ(errorOf(*restore), AbstractDeviceOperation::deviceDisconnectedError());
  EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(device->unitID()), date) << "the restore cut short is not told";

  // Back, and restored whole: nothing is told any more.
  EXPECT_TRUE(leaving->comeBack());
  replug(device, MassStorageMountPoint::create(volumeUrlForPath(volume)));
  const auto again = std::make_shared<RestoreOperation>(device, services, saved);
  ASSERT_TRUE(run(again));
  EXPECT_EQ(again->progress().phase(), kPhaseSucceeded) << errorOf(*again).localizedDescription().toStdString();
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(device->unitID()));
}

// Back within its limit, the restore copies again and ends whole: nothing is told.
TEST_F(BackupWhileTheVolumeLeaves, ARestoreBackInTimeEndsWholeAndTellsNothing) {
  const QDateTime date(QDate(2026, 3, 4), QTime(10, 5, 9));
  const ImmutableBackup saved = tracksBackup(device->unitID(), date);
  const auto restore = restoreUntilItWaits(device, services, saved);
  ASSERT_FALSE(restore->isComplete()) << errorOf(*restore).localizedDescription().toStdString();
  EXPECT_TRUE(leaving->comeBack());
  replug(device, MassStorageMountPoint::create(volumeUrlForPath(volume)));
  ASSERT_TRUE(ended(restore));
  EXPECT_EQ(restore->progress().phase(), kPhaseSucceeded) << errorOf(*restore).localizedDescription().toStdString();
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(device->unitID()));
  EXPECT_EQ(readFile(volume + QStringLiteral("/Archive/Track39.gpx")), QByteArray(2000, 'r'));
}

}  // namespace

namespace {

// The cards the marine software may erase: a removable volume with nothing of the maker's on it. A
// "Dodoze" folder that is a link counts as the maker's content wherever it leads.
class BlankCardRule : public DeviceIntegrity {};

TEST_F(BlankCardRule, OnlyACardWithNothingOfTheMakersIsBlank) {
  const QString elsewhere = freshFolder(QStringLiteral("elsewhere"));
  writeFile(elsewhere + QStringLiteral("/maps.img"), "a map kept on the computer");
  struct Row {
    const char* name;
    QMap<QString, QByteArray> files;
    const char* makersFolderLeadsTo;  // "Dodoze" made a link to this (an absolute path or one on the card)
    bool blank;
  };
  const Row rows[] = {
      {"photos only", {{QStringLiteral("DCIM/100/photo.jpg"), "jpg"}}, nullptr, true},
      {"the marine software from before", {{QStringLiteral("Dodoze/GUPDATE.GCD"), "gcd"}}, nullptr, true},
      {"charts", {{QStringLiteral("Dodoze/Charts/manifest.db"), "db"}}, nullptr, false},
      {"the maker's folder leads off the card", {{QStringLiteral("DCIM/100/photo.jpg"), "jpg"}}, "elsewhere", false},
      {"the maker's folder leads onto the card", {{QStringLiteral("Maps/gmapsupp.img"), "img"}}, "Maps", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QString volume = card(QStringLiteral("CARD"), row.files);
    if (row.makersFolderLeadsTo) {
      const QString target = QString::fromLatin1(row.makersFolderLeadsTo) == QLatin1String("elsewhere")
                                 ? elsewhere
                                 : QString::fromLatin1(row.makersFolderLeadsTo);
      ASSERT_TRUE(QFile::link(target, volume + QStringLiteral("/Dodoze")));
    }
    EXPECT_EQ(isBlankCard(volume), row.blank);
  }
}

}  // namespace

namespace {

// ---- Twins: another volume that holds a copy of the watch's description (the same unit id).
//
// The watch's volume and a twin take turns at the watch's mount point, or stand beside it, as a
// stick with a copy of the watch's files would: media of their own (memory file systems of the
// test's mount table bound onto the mount points, else folders moved into place), each in the
// test's mount table under a block device number of its own. Detection is the service's own (the
// device detector over that table); what it tells of the watch's unit reaches the watch's record
// and its operations as the device manager passes it on. A row says what the system tells of the
// volumes: udev's UUID, label and USB serial for each block device (a replug of the watch onto
// another device number keeps them), or nothing (no udev entry: the volumes' file systems and root
// folders tell them apart).

struct TwinIdentities {
  const char* name;
  bool udev;
};
void PrintTo(const TwinIdentities& row, std::ostream* os) { *os << row.name; }

// Media that take turns at mount points: each put at a path and taken away from it again, which
// leaves the empty mount point behind.
class Media {
 public:
  explicit Media(QString root) : mRoot(std::move(root)) {
    QString reason;
    mMounts = kOwnMountTable && ostrel::test::PrivateMounts::enter(reason);
    QDir().mkpath(mRoot);
  }
  ~Media() { mPrivate.unmountAll(); }

  // A medium holding a copy of `folder`.
  QString make(const QString& name, const QString& folder) {
    const QString medium = mRoot + QLatin1Char('/') + name;
    QString reason;
    if (mMounts) {
      EXPECT_TRUE(mPrivate.mountVolume(medium, 64ll << 20, reason)) << reason.toStdString();
    }
    EXPECT_TRUE(ostrel::test::copyFolder(folder, medium));
    return medium;
  }
  void put(const QString& medium, const QString& at) {
    mAt.insert(at, medium);
    if (mMounts) {
      QString reason;
      EXPECT_TRUE(mPrivate.bind(medium, at, reason)) << reason.toStdString();
      return;
    }
    QDir().rmdir(at);
    EXPECT_TRUE(QDir().rename(medium, at));
  }
  void takeAway(const QString& at) {
    const QString medium = mAt.take(at);
    if (mMounts) {
      ::umount2(QFile::encodeName(at).constData(), MNT_DETACH);
      return;
    }
    EXPECT_TRUE(QDir().rename(at, medium));
    QDir().mkpath(at);
  }
  // Where the medium's files are now.
  QString filesOf(const QString& medium) const { return mMounts ? medium : mAt.key(medium, medium); }

 private:
  const QString mRoot;
  bool mMounts = false;
  ostrel::test::PrivateMounts mPrivate;
  QHash<QString, QString> mAt;  // mount point -> medium
};

// The agent of a volume whose copy number `at` first takes the volume away.
class LeavingAtCopy : public MassStorageDeviceAgent {
 public:
  LeavingAtCopy(MountPointPtr mountPoint, int at, std::function<void()> leave)
      : MassStorageDeviceAgent(std::move(mountPoint)), mAt(at), mLeave(std::move(leave)) {}
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    if (++mCopies == mAt) mLeave();
    return MassStorageDeviceAgent::transferFiles(objects, progress, error);
  }

 private:
  const int mAt;
  const std::function<void()> mLeave;
  std::atomic<int> mCopies{0};
};

class TwinVolume : public DeviceFilesTest,
                   public ::testing::WithParamInterface<TwinIdentities>,
                   public DeviceListListener {
 protected:
  // The block device numbers (major 8): the watch's, the twin's, the watch's on a replug that
  // gave it another number.
  static constexpr quint32 kWatchMinor = 17;
  static constexpr quint32 kTwinMinor = 33;
  static constexpr quint32 kWatchAgainMinor = 49;

  void SetUp() override {
    DeviceFilesTest::SetUp();
    services.minimumBackupSeconds = 0;
    services.agents = DeviceIO::agentSource();
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    Workspace::setShared(workspace);
    if (GetParam().udev) {
      udev->setBlock(8, kWatchMinor, usbVolume("1A2B-3C4D", "W245A"));
      udev->setBlock(8, kTwinMinor, usbVolume("5E6F-7081", "T0001"));
      udev->setBlock(8, kWatchAgainMinor, usbVolume("1A2B-3C4D", "W245A"));
    }
    QString sample;
    watch = sampleDevice(QStringLiteral("Forelan245"), &sample);
    ASSERT_TRUE(watch);
    QDir(NonVol::deviceBackupPath(watch->unitID())).removeRecursively();
    QDir(NonVol::deviceCachePath(watch->unitID())).removeRecursively();
    // The watch with its tracks; the twin with the same description and tracks of its own.
    const QString twinFiles = dir.path() + QStringLiteral("/twin-files");
    ASSERT_TRUE(ostrel::test::copyFolder(sample, twinFiles));
    for (int i = 0; i < 60; ++i) {
      writeFile(sample + QStringLiteral("/Archive/Track%1.gpx").arg(i, 2, 10, QLatin1Char('0')),
                QByteArray(3000 + i, 't'));
    }
    for (int i = 0; i < 30; ++i) {
      writeFile(twinFiles + QStringLiteral("/Archive/Twin%1.gpx").arg(i, 2, 10, QLatin1Char('0')),
                QByteArray(2000 + i, 'x'));
    }
    media.emplace(dir.path() + QStringLiteral("/media"));
    watchMedium = media->make(QStringLiteral("watch"), sample);
    twinMedium = media->make(QStringLiteral("twin"), twinFiles);
    mountPoint = dir.path() + QStringLiteral("/mnt/FORELAN");
    besideIt = dir.path() + QStringLiteral("/mnt/FORELAN-1");
    QDir().mkpath(mountPoint);
    QDir().mkpath(besideIt);
  }
  void TearDown() override {
    if (detector) detector->devices().removeListener(this);
    detector.reset();
    QThreadPool::globalInstance()->waitForDone(30000);
    for (const QString& at : {mountPoint, besideIt})
      DeviceIO::sharedInstance().deviceDisconnected(MassStorageMountPoint::create(volumeUrlForPath(at)));
    Workspace::setShared(nullptr);
    media.reset();
    DeviceFilesTest::TearDown();
  }

  static BlockDeviceIdentity usbVolume(const char* fsUuid, const char* usbSerial) {
    BlockDeviceIdentity block;
    block.removable = true;
    block.bus = QStringLiteral("usb");
    block.usbLocation = QStringLiteral("/sys/devices/usb1/1-1");
    block.fsUuid = QString::fromLatin1(fsUuid);
    block.fsLabel = QStringLiteral("FORELAN");
    block.usbSerial = QString::fromLatin1(usbSerial);
    return block;
  }

  // Detection starts; the watch is plugged in at its mount point.
  void startWithTheWatch() {
    startDetection();
    plugIn(watchMedium, mountPoint, kWatchMinor);
  }
  void startDetection() {
    detector = DeviceDetector::create({}, workspace);
    detector->devices().addListener(this);
  }
  // The medium mounted at the path; for a watch's description, waits until the device manager heard it.
  void plugIn(const QString& medium, const QString& at, quint32 minor, bool heard = true) {
    const int before = mHeard;
    media->put(medium, at);
    volumes.mount(at, 8, minor);
    if (heard) {
      ASSERT_TRUE(waitUntil([&] { return mHeard > before; })) << "not heard: " << at.toStdString();
    }
  }
  void pullOut(const QString& at) {
    media->takeAway(at);
    volumes.unmount(at);
  }
  // Whether the watch's record is on the medium, as it is now.
  bool watchIsOn(const QString& medium) const {
    const MountPointPtr on = watch->mountPoint();
    const auto files = VolumeIdentity::ofPath(media->filesOf(medium));
    if (!on || !files) return false;
    const DetectedVolume volume = on->detectedVolume();
    return volume.present() && volume.identity.device == files->device && volume.identity.inode == files->inode;
  }

  // The device manager's part for the watch's unit: the record takes the mount point detection
  // announces, and every operation hears of it; the record's mount point going is its unplug.
  void deviceAdded(const DetectedDevicePtr& device) override {
    if (device->unitID() != watch->unitID()) return;
    ++mHeard;
    replug(watch, device->mountPoint());
  }
  void deviceRemoved(const DetectedDevicePtr& device) override {
    if (sameMountPoint(watch->mountPoint(), device->mountPoint())) unplug(watch);
  }

  // A backup of the watch made while it is at its mount point.
  ImmutableBackup backUp() {
    const auto backup = std::make_shared<BackupOperation>(watch, services);
    EXPECT_TRUE(run(backup));
    EXPECT_EQ(backup->progress().phase(), kPhaseSucceeded) << errorOf(*backup).localizedDescription().toStdString();
    const QList<ImmutableBackup> made = DeviceBackupHelper::backupsForDevice(watch->unitID());
    EXPECT_EQ(made.size(), 1);
    return made.value(0);
  }
  // The watch's tracks changed since the backup.
  void changeTheTracks() {
    const QString files = media->filesOf(watchMedium);
    for (int i = 0; i < 60; ++i)
      writeFile(files + QStringLiteral("/Archive/Track%1.gpx").arg(i, 2, 10, QLatin1Char('0')), "changed");
  }
  // Whether the watch holds the backup's files as the backup holds them.
  ::testing::AssertionResult holdsTheBackup(const ImmutableBackup& backup) const {
    const QString files = media->filesOf(watchMedium);
    for (const QString& file : backup.files()) {
      if (readFile(files + QLatin1Char('/') + file) != readFile(backup.backupDirectory() + QLatin1Char('/') + file))
        return ::testing::AssertionFailure() << file.toStdString() << " is not the backup's";
    }
    return ::testing::AssertionSuccess();
  }
  // The watch plugged in and backed up, its tracks changed since, and a restore of the backup cut
  // once three of its files are on the watch: the watch leaves its mount point, which it leaves
  // empty. Waits until the restore has heard it go.
  std::shared_ptr<RestoreOperation> restoreCutByALeave(ImmutableBackup* backup, std::optional<VolumeCut>& cut) {
    startWithTheWatch();
    *backup = backUp();
    changeTheTracks();
    cut.emplace(
        mountPoint, 4 * 3 + 1, [this] { pullOut(mountPoint); }, false);
    auto restore = std::make_shared<RestoreOperation>(watch, services, *backup);
    restore->startWithCompletionHandler({});
    restore->allowDeviceAccess();
    EXPECT_TRUE(waitUntil(
        [&] { return restore->isComplete() || (restore->progress().barriers() & kBarrierDeviceNotMounted) != 0; }));
    EXPECT_FALSE(restore->isComplete()) << errorOf(*restore).localizedDescription().toStdString();
    EXPECT_TRUE(cut->happened());
    EXPECT_TRUE(leftEmpty(mountPoint)) << "written into the mount point the watch left";
    return restore;
  }
  // The mount point the watch left is an empty folder: nothing was written into it.
  bool leftEmpty(const QString& at) const {
    return QDir(at).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<DeviceDetector> detector;
  std::optional<Media> media;
  XMLDevicePtr watch;
  QString watchMedium;
  QString twinMedium;
  QString mountPoint;
  QString besideIt;
  int mHeard = 0;
};

const TwinIdentities kTwinIdentities[] = {
    {"FileSystemUuidAndUsbSerial", true},
    {"DeviceNumberAndRootInode", false},
};

// A restore cut by a leave, and another volume with the watch's description mounted at the watch's
// place within the leave limit: the restore never moves to it and ends as its device's leave ends
// it; the twin is left as it was, and the cut restore is told until the watch is back and
// restored again.
TEST_P(TwinVolume, ARestoreCutByALeaveNeverGoesOnOntoATwinAtTheWatchsPlace) {
  ImmutableBackup backup;
  std::optional<VolumeCut> cut;
  const auto restore = restoreCutByALeave(&backup, cut);

  const VolumeTree twinBefore = treeOf(media->filesOf(twinMedium));
  plugIn(twinMedium, mountPoint, kTwinMinor);
  timer.advance(kDeviceLeaveLimit + 1);
  ASSERT_TRUE(ended(restore));
  cut.reset();
  EXPECT_EQ(restore->progress().phase(), kPhaseFailed) << "the restore went on onto the twin";
  EXPECT_EQ(errorOf(*restore), AbstractDeviceOperation::deviceDisconnectedError())
      << errorOf(*restore).localizedDescription().toStdString();
  const VolumeTree twinAfter = treeOf(media->filesOf(twinMedium));
  EXPECT_EQ(changedPaths(twinBefore, twinAfter), QStringList())
      << describe(twinAfter, changedPaths(twinBefore, twinAfter)).toStdString();
  EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(watch->unitID()), backup.date())
      << "the restore cut on the watch is no longer told";

  if (GetParam().udev) {
    // A restore asked for while the twin is the only volume of the unit goes to it (it is all the
    // service sees of the unit), and leaves the watch's cut restore told.
    const auto onTheTwin = std::make_shared<RestoreOperation>(watch, services, backup);
    ASSERT_TRUE(run(onTheTwin));
    EXPECT_EQ(onTheTwin->progress().phase(), kPhaseSucceeded);
    EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(watch->unitID()), backup.date())
        << "a restore onto the twin took the watch's cut restore for done";
  }

  // The watch back: the cut is still told until the watch is restored again.
  pullOut(mountPoint);
  ASSERT_TRUE(waitUntil([&] { return !watch->isMountPointConnected(); }));
  plugIn(watchMedium, mountPoint, kWatchMinor);
  ASSERT_TRUE(watchIsOn(watchMedium));
  EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(watch->unitID()), backup.date());
  const auto again = std::make_shared<RestoreOperation>(watch, services, backup);
  ASSERT_TRUE(run(again));
  EXPECT_EQ(again->progress().phase(), kPhaseSucceeded) << errorOf(*again).localizedDescription().toStdString();
  EXPECT_TRUE(holdsTheBackup(backup));
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(watch->unitID()));
}

// The watch plugged in again (the same medium; where udev names it, on another block device
// number): the restore cut by its leave goes on on it and restores every file.
TEST_P(TwinVolume, ARestoreCutByALeaveGoesOnWhenTheWatchItselfIsBack) {
  ImmutableBackup backup;
  std::optional<VolumeCut> cut;
  const auto restore = restoreCutByALeave(&backup, cut);
  plugIn(watchMedium, mountPoint, GetParam().udev ? kWatchAgainMinor : kWatchMinor);
  ASSERT_TRUE(ended(restore));
  cut.reset();
  ASSERT_EQ(restore->progress().phase(), kPhaseSucceeded) << errorOf(*restore).localizedDescription().toStdString();
  EXPECT_TRUE(holdsTheBackup(backup));
  EXPECT_FALSE(DeviceBackupHelper::unfinishedRestore(watch->unitID()));
}

// A restore that waits for its watch and is canceled then (the program quits) leaves the watch
// with part of the backup: the cut stays told.
TEST_P(TwinVolume, ARestoreCanceledWhileItsWatchIsAwayStaysTold) {
  ImmutableBackup backup;
  std::optional<VolumeCut> cut;
  const auto restore = restoreCutByALeave(&backup, cut);
  restore->cancel();
  ASSERT_TRUE(ended(restore));
  cut.reset();
  EXPECT_EQ(restore->progress().phase(), kPhaseCanceled);
  EXPECT_EQ(DeviceBackupHelper::unfinishedRestore(watch->unitID()), backup.date());
}

// A twin mounted beside the connected watch is not the watch: detection says so and passes
// nothing of it on; a restore asked for then goes to the watch alone.
TEST_P(TwinVolume, ATwinBesideTheWatchIsNotTheWatch) {
  ostrel::test::LogCapture log;
  startWithTheWatch();
  const ImmutableBackup backup = backUp();
  changeTheTracks();
  const VolumeTree twinBefore = treeOf(media->filesOf(twinMedium));
  const int heard = mHeard;
  plugIn(twinMedium, besideIt, kTwinMinor, false);
  ASSERT_TRUE(waitUntil([&] { return mHeard > heard || log.text().find("is not that device") != std::string::npos; }));
  EXPECT_EQ(mHeard, heard) << "the twin was taken for the watch";

  const auto restore = std::make_shared<RestoreOperation>(watch, services, backup);
  ASSERT_TRUE(run(restore));
  EXPECT_EQ(restore->progress().phase(), kPhaseSucceeded) << errorOf(*restore).localizedDescription().toStdString();
  EXPECT_TRUE(holdsTheBackup(backup));
  const VolumeTree twinAfter = treeOf(media->filesOf(twinMedium));
  EXPECT_EQ(changedPaths(twinBefore, twinAfter), QStringList())
      << describe(twinAfter, changedPaths(twinBefore, twinAfter)).toStdString();
}

// Both mounted when the service starts: the devices connected then list the watch once, on the
// volume the mount table names first, and a restore goes to it alone.
TEST_P(TwinVolume, ATwinListedWithTheWatchIsNotListed) {
  media->put(watchMedium, mountPoint);
  volumes.mount(mountPoint, 8, kWatchMinor);
  media->put(twinMedium, besideIt);
  volumes.mount(besideIt, 8, kTwinMinor);
  startDetection();
  // As the device manager's load does: each connected device's record takes its mount point.
  int listed = 0;
  for (const DodozeMountedDevice& device : detector->getConnectedDevices()) {
    if (device.unitID() != watch->unitID()) continue;
    ++listed;
    watch->setMountPoint(device.mountPoint());
  }
  EXPECT_EQ(listed, 1);
  ASSERT_TRUE(watchIsOn(watchMedium));
  const ImmutableBackup backup = backUp();
  changeTheTracks();
  const VolumeTree twinBefore = treeOf(media->filesOf(twinMedium));
  const auto restore = std::make_shared<RestoreOperation>(watch, services, backup);
  ASSERT_TRUE(run(restore));
  EXPECT_EQ(restore->progress().phase(), kPhaseSucceeded) << errorOf(*restore).localizedDescription().toStdString();
  EXPECT_TRUE(holdsTheBackup(backup));
  EXPECT_EQ(changedPaths(twinBefore, treeOf(media->filesOf(twinMedium))), QStringList());
}

// A backup cut by a leave, the twin at the watch's place within the limit: the backup never goes
// on on the twin, and none of the twin's files is ever offered as the watch's backup.
TEST_P(TwinVolume, ABackupCutByALeaveNeverTakesTheTwinsFiles) {
  startWithTheWatch();
  const MountPointPtr first = watch->mountPoint();
  const auto leaving = std::make_shared<LeavingAtCopy>(first, 10, [this] { pullOut(mountPoint); });
  services.agents = [first, leaving](const MountPointPtr& mp) -> DeviceAgentPtr {
    if (mp == first) return leaving;
    return DeviceIO::sharedInstance().agentFor(mp);
  };
  const auto backup = std::make_shared<BackupOperation>(watch, services);
  backup->startWithCompletionHandler({});
  backup->allowDeviceAccess();
  ASSERT_TRUE(waitUntil(
      [&] { return backup->isComplete() || (backup->progress().barriers() & kBarrierDeviceNotMounted) != 0; }));
  ASSERT_FALSE(backup->isComplete()) << errorOf(*backup).localizedDescription().toStdString();
  plugIn(twinMedium, mountPoint, kTwinMinor);
  timer.advance(kDeviceLeaveLimit + 1);
  ASSERT_TRUE(ended(backup));
  EXPECT_EQ(backup->progress().phase(), kPhaseFailed) << "the backup went on on the twin";
  for (const ImmutableBackup& made : DeviceBackupHelper::backupsForDevice(watch->unitID())) {
    for (const QString& file : made.files())
      EXPECT_FALSE(file.startsWith(QLatin1String("Archive/Twin"))) << "the twin's " << file.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(, TwinVolume, ::testing::ValuesIn(kTwinIdentities),
                         [](const ::testing::TestParamInfo<TwinIdentities>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// ---- A volume on a file system of its own, links planted where an operation keeps its files on
// the device, and files that change between a backup's plan and its copy.

namespace {

// The card's figures a chart install plans with: a card as sold, wherever its folder lies.
class CardFigures : public ChartVolumeChecks {
 public:
  std::optional<Figures> volumeFigures(const QString&) const override { return Figures{2ull << 30, 4ull << 30}; }
};

class InstallListener : public ChartInstallDelegate {
 public:
  void installChartsComplete(const OperationToken&, const std::optional<ChartInstallResponse>& response, const QString&,
                             const std::optional<Error>& error) override {
    std::lock_guard lock(mutex);
    ended = true;
    succeeded = response.has_value() && !error;
    failure = error.value_or(Error());
  }
  void installChartProgress(const DeviceOpProgress&, const QString&) override {}
  bool hasEnded() const {
    std::lock_guard lock(mutex);
    return ended;
  }
  mutable std::mutex mutex;
  bool ended = false;
  bool succeeded = false;
  Error failure;
};

// Charts bought for a card: an image built in the computer's chart cache from a set of files, and
// a ready image, copied onto a card that holds other things too.
Subject chartInstall(DeviceIntegrity& t) {
  using namespace marinetest;
  Subject s;
  s.volume = t.card(QStringLiteral("NEWCHARTS"), {{QStringLiteral("DCIM/100/photo.jpg"), QByteArray(5000, 'j')}});
  s.mounted = s.volume;
  s.named = {QStringLiteral("Dodoze/010-C0001-00.img"), QStringLiteral("Dodoze/010-C0002-00.img")};
  movable(s);
  const auto hosts =
      std::make_shared<DownloadHosts>(t.sim->baseUrl(), QUrl(t.sim->baseUrl().toString() + "/"), QList<QUrl>{});
  const BuiltChartImage built = builtChartImage(QStringLiteral("010-C0001-00"), QStringLiteral("files/charts"));
  for (const auto& [name, bytes] : built.files) t.publish(QStringLiteral("charts/010-C0001-00/") + name, bytes);
  const QUrl manifest = t.publish(QStringLiteral("charts/010-C0001-00.xml"), built.downloadManifest);
  const QByteArray ready = bytesOf("010-C0002-00", 30000);
  const QUrl readyUrl = t.publish(QStringLiteral("charts/ready/010-C0002-00.img"), ready);
  const QList<ChartImage> images{
      ChartImage(QStringLiteral("010-C0001-00"), std::nullopt, ContentDeliverable(manifest, std::nullopt, {}, 0), {},
                 {}, true, hosts),
      ChartImage(QStringLiteral("010-C0002-00"), std::nullopt,
                 ContentDeliverable(std::nullopt, readyUrl, md5Hex(ready), quint64(ready.size())), {}, {}, true,
                 hosts)};
  const QString cache = t.freshFolder(QStringLiteral("chart-cache"));
  const QString volume = s.volume;
  s.run = [&t, images, volume, cache](Cut) {
    const auto listener = std::make_shared<InstallListener>();
    ChartInstallOperation::Services services;
    services.projector = std::make_shared<ChartProjector>(std::make_shared<CardFigures>());
    services.cachePath = cache;
    // Room on the computer: the images are built there, then copied onto the card.
    services.freeSpace = [](const QString&) { return quint64(1) << 40; };
    const auto op = ChartInstallOperation::create(
        ChartInstallRequest(
            Account(QStringLiteral("C0FFEE00-0000-4000-8000-0000000000AB"), QStringLiteral("a@example.com")), Chart(),
            images, volume, false),
        listener, services);
    op->start();
    EXPECT_TRUE(waitUntil([&] { return listener->hasEnded(); }, std::chrono::seconds(60)));
    std::lock_guard lock(listener->mutex);
    if (!listener->succeeded) {
      EXPECT_TRUE(false) << "the chart install failed: " << listener->failure.localizedDescription().toStdString();
    }
    return listener->succeeded;
  };
  return s;
}

// Every operation that stages what it writes on the computer (a download, a build, a backup, a
// database), with the device's volume on a file system of its own, as every real device's is:
// nothing it writes may reach the device by a rename from the computer.
class DeviceIntegrityOnItsOwnFileSystem : public DeviceIntegrity {};

std::vector<Case> stagingCases() {
  std::vector<Case> out;
  // The card whose maker's folder is a link to a folder of the computer's: the copy of its files
  // onto a medium of their own follows the link, and the card is blank there.
  for (const Case& c : volumeCases()) {
    if (std::string(c.name) != "MarineSoftwareOnACardWhoseMakersFolderLeadsOffIt") out.push_back(c);
  }
  out.push_back({"ChartInstall", chartInstall});
  return out;
}

}  // namespace

TEST_P(DeviceIntegrityOnItsOwnFileSystem, ItWorksAcrossFileSystemsAndChangesOnlyWhatItNames) {
  QString reason;
  if (!kOwnMountTable || !ostrel::test::PrivateMounts::enter(reason))
    GTEST_SKIP() << "No mount table of the test's own, so no volume on a file system of its own: "
                 << reason.toStdString();
  onItsOwnFileSystem = true;
  check(Cut::None, 0, nullptr, nullptr, nullptr);
}

INSTANTIATE_TEST_SUITE_P(, DeviceIntegrityOnItsOwnFileSystem, ::testing::ValuesIn(stagingCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// A link planted at each file an operation keeps on the device (its database, records, settings,
// manifests, the files it writes), leading off the device: to a file of the computer's, and to a
// place where nothing is. Whatever the operation makes of it, it never follows the link: the file
// of the computer stays as it was, and nothing is made where nothing was.
struct LinkCase {
  Case subject;
  QStringList files;
};

const LinkCase kLinkCases[] = {
    {{"ChartUpdate", chartUpdate}, {QStringLiteral("Dodoze/Charts/manifest.db")}},
    {{"ChartInstall", chartInstall},
     {QStringLiteral("Dodoze/010-C0001-00.img"), QStringLiteral("Dodoze/010-C0001-00.tmp"),
      QStringLiteral("Dodoze/010-C0002-00.img"), QStringLiteral("Dodoze/010-C0002-00.tmp")}},
    {{"MapInstall", navigatorMapUpdate}, {QStringLiteral("map/gmapprom.img"), QStringLiteral("map/.ostrel")}},
    {{"SoftwareInstall", softwareInstall}, {fwtest::kFirmwarePath}},
    {{"Restore", restore}, {QStringLiteral("Archive/Track2.gpx"), QStringLiteral("Reports/week.csv")}},
    {{"Sounds", sounds},
     {QStringLiteral("Dodoze/Sounds/2.wav"), QStringLiteral("Dodoze/Sounds/ostrel-audio-config.json")}},
    {{"WiFi", wifi}, {QStringLiteral("Dodoze/WiFi/WifiIn.bin")}},
    {{"Settings", settings}, {QStringLiteral("Dodoze/NewFiles/Settings.fit")}},
    {{"AppRemoval", appRemoval}, {QStringLiteral("Dodoze/Apps/AppsIn.bin")}},
};

std::vector<Case> linkCases() {
  std::vector<Case> out;
  for (const LinkCase& c : kLinkCases) out.push_back(c.subject);
  return out;
}

class PlantedLinksAtItsFiles : public DeviceIntegrity {
 public:
  // The files of the case where the links go.
  static QStringList filesOf(const Case& c) {
    for (const LinkCase& link : kLinkCases) {
      if (std::string(link.subject.name) == c.name) return link.files;
    }
    return {};
  }
  // The run of the case with a link at each of its files, each to `target(file)`.
  void runWithLinks(const std::function<QString(const QString& file)>& target) {
    Subject subject = GetParam().prepare(*this);
    ASSERT_FALSE(subject.volume.isEmpty());
    for (const QString& file : filesOf(GetParam())) {
      const QString at = subject.volume + QLatin1Char('/') + file;
      QFile::remove(at);
      QDir().mkpath(QFileInfo(at).path());
      ASSERT_TRUE(QFile::link(target(file), at)) << file.toStdString();
    }
    subject.run(Cut::None);
    drainMainQueue();
  }
};

}  // namespace

TEST_P(PlantedLinksAtItsFiles, AreNeverFollowedOffTheDevice) {
  const QStringList files = filesOf(GetParam());
  ASSERT_FALSE(files.isEmpty());
  const QString computer = freshFolder(QStringLiteral("computer"));
  // A file of the computer's for each, which must stay as it is.
  runWithLinks([&](const QString& file) {
    const QString own = computer + QStringLiteral("/own-") + QFileInfo(file).fileName();
    writeFile(own, "the user's own file: " + file.toUtf8());
    return own;
  });
  for (const QString& file : files) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_EQ(readFile(computer + QStringLiteral("/own-") + QFileInfo(file).fileName()),
              "the user's own file: " + file.toUtf8());
  }
  EXPECT_EQ(QDir(computer).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), files.size());
  // A place where nothing is, where nothing may be made.
  const QString nowhere = freshFolder(QStringLiteral("nowhere"));
  QDir().mkpath(nowhere);
  runWithLinks([&](const QString& file) { return nowhere + QStringLiteral("/made-") + QFileInfo(file).fileName(); });
  EXPECT_EQ(QDir(nowhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
      << "a file was made where a link on the device led";
}

INSTANTIATE_TEST_SUITE_P(, PlantedLinksAtItsFiles, ::testing::ValuesIn(linkCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

// A backup's plan measures each file; between the plan and the copy (the test's hook) one of them
// changes. The backup leaves it out and says so, copies nothing of it, and never hangs on it; the
// backup then goes back onto the device whole.
struct Change {
  const char* name;
  // Made to the planned file at the path; `device` is the device's volume.
  std::function<void(const QString& path, const QString& device)> make;
};
void PrintTo(const Change& c, std::ostream* os) { *os << c.name; }

const Change kChanges[] = {
    {"GrowsTo16GiB",
     [](const QString& path, const QString&) {
       // Sparse: the disk holds none of it, a copy of it would fill the computer's.
       ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 16ll << 30), 0);
     }},
    {"GrowsByAByte",
     [](const QString& path, const QString&) {
       QFile file(path);
       ASSERT_TRUE(file.open(QIODevice::Append));
       ASSERT_EQ(file.write("x"), 1);
     }},
    {"BecomesAFolderOfEightFiles",
     [](const QString& path, const QString&) {
       QFile::remove(path);
       for (int i = 0; i < 8; ++i) writeFile(path + QStringLiteral("/part%1.bin").arg(i), QByteArray(1 << 20, 'f'));
     }},
    {"BecomesAFIFO",
     [](const QString& path, const QString&) {
       QFile::remove(path);
       ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
     }},
    {"BecomesALinkToAnotherTrack",
     [](const QString& path, const QString& device) {
       QFile::remove(path);
       ASSERT_TRUE(QFile::link(device + QStringLiteral("/Archive/Track2.gpx"), path));
     }},
};

class BackupOfAFileThatChanges : public DeviceFilesTest, public ::testing::WithParamInterface<Change> {
 protected:
  void SetUp() override {
    DeviceFilesTest::SetUp();
    services.minimumBackupSeconds = 0;
    device = sampleDevice(QStringLiteral("Forelan245"), &volume);
    ASSERT_TRUE(device);
    for (int i = 0; i < 4; ++i)
      writeFile(volume + QStringLiteral("/Archive/Track%1.gpx").arg(i), QByteArray(kTrackSize, char('a' + i)));
    QDir(NonVol::deviceBackupPath(device->unitID())).removeRecursively();
    device->setMountPoint(MassStorageMountPoint::create(volumeUrlForPath(volume)));
    // The device's own agent: the volume's files as the program reaches them.
    services.agents = [](const MountPointPtr& mountPoint) { return DeviceIO::sharedInstance().agentFor(mountPoint); };
  }
  // The backup, with `change` made to the planned Archive/Track1.gpx before the copy.
  std::shared_ptr<BackupOperation> backUp(
      const std::function<void(const QString& path, const QString& device)>& change) {
    services.backupPlanned = [this, change](const QList<TransferObject>& transfers) {
      EXPECT_TRUE(std::any_of(transfers.begin(), transfers.end(), [](const TransferObject& o) {
        return o.sourcePath() == QLatin1String("Archive/Track1.gpx");
      }));
      change(volume + QStringLiteral("/Archive/Track1.gpx"), volume);
    };
    auto backup = std::make_shared<BackupOperation>(device, services);
    backup->startWithCompletionHandler({});
    backup->allowDeviceAccess();
    EXPECT_TRUE(ended(backup));
    return backup;
  }
  // The bytes of every file below the folder.
  static qint64 bytesBelow(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) total += QFileInfo(it.next()).size();
    return total;
  }

  static constexpr qint64 kTrackSize = 64 * 1024;
  XMLDevicePtr device;
  QString volume;
};

}  // namespace

TEST_P(BackupOfAFileThatChanges, IsLeftOutAndToldAndNothingOfItIsCopied) {
  const auto backup = backUp(GetParam().make);
  ASSERT_EQ(backup->progress().phase(), kPhaseSucceeded) << errorOf(*backup).localizedDescription().toStdString();
  const auto result = responseAs<BackupResult>(*backup);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->changedFiles(), 1u);
  EXPECT_EQ(result->unreadableFiles(), 0u);
  const QList<ImmutableBackup> made = DeviceBackupHelper::backupsForDevice(device->unitID());
  ASSERT_EQ(made.size(), 1);
  for (const QString& file : made.first().files())
    EXPECT_FALSE(file.startsWith(QLatin1String("Archive/Track1.gpx"))) << file.toStdString();
  EXPECT_TRUE(made.first().files().contains(QStringLiteral("Archive/Track2.gpx")));
  // The computer's folder holds the other files, nothing of the changed one.
  EXPECT_EQ(bytesBelow(made.first().backupDirectory() + QStringLiteral("/Archive")), 3 * kTrackSize);

  // That backup goes back onto the device, whatever the file is there now.
  const auto restore = std::make_shared<RestoreOperation>(device, services, made.first());
  restore->startWithCompletionHandler({});
  restore->allowDeviceAccess();
  ASSERT_TRUE(ended(restore));
  EXPECT_EQ(restore->progress().phase(), kPhaseSucceeded) << errorOf(*restore).localizedDescription().toStdString();
}

INSTANTIATE_TEST_SUITE_P(, BackupOfAFileThatChanges, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

namespace {
class BackupWithoutRoom : public BackupOfAFileThatChanges {};
}  // namespace

TEST_F(BackupWithoutRoom, IsRefusedWithTheReasonAndCopiesNothing) {
  services.computerFreeSpace = [](const QString&) { return std::optional<quint64>(kTrackSize); };
  const auto backup = backUp([](const QString&, const QString&) {});
  EXPECT_EQ(backup->progress().phase(), kPhaseFailed);
  const Error error = errorOf(*backup);
  EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelBackupComputerSpaceError))
      << error.domain().toStdString() << " " << error.code() << ": " << error.localizedDescription().toStdString();
  EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("only 65536 bytes free")))
      << error.localizedDescription().toStdString();
  EXPECT_TRUE(DeviceBackupHelper::backupsForDevice(device->unitID()).isEmpty());
  EXPECT_EQ(bytesBelow(NonVol::deviceBackupPath(device->unitID())), 0);
}
