#pragma once
// Pieces of the firmware operations' tests: copies of the sample device as volumes, device
// records read from them (or made from values), software files in the device's region format,
// the update store's recorder, and device agents that pass calls to the real ones while a test
// scripts transfer failures, fixes the free space or cuts a transfer midway.

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "UtilLib/FirmwareUpdateHelper.h"
#include "core/util/NonVol.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/operations/firmware/SoftwareOperation.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/resource.h>

namespace fwtest {

inline const QString kFirmwarePath = QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD");
inline const QString kPartNumber = QStringLiteral("006-B2697-00");
inline constexpr quint16 kRegion = 14;

// A software file: the header, a data-version record and one region record holding `payload`.
inline QByteArray regionFile(const QByteArray& payload, quint16 region = kRegion) {
  QByteArray out;
  const auto put32 = [&out](quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
  };
  const auto put16 = [&out](quint16 v) {
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
  };
  put32(FirmwareUpdateHelper::kFileIdentifier);
  put16(FirmwareUpdateHelper::kLowLevelVersion);
  put32(3);
  out.append(FirmwareUpdateHelper::kDataVersionRecordType);
  out.append(char(FirmwareUpdateHelper::kDataVersion)).append(char(7)).append(char(8));
  put32(quint32(payload.size()) + 10);
  out.append(FirmwareUpdateHelper::kRegionRecordType);
  put16(region);
  put32(0);
  put32(quint32(payload.size()));
  out.append(payload);
  return out;
}

// A payload of `size` bytes that names the software version ("... 3.00") at its end.
inline QByteArray namedPayload(qsizetype size, const QString& version = QStringLiteral("3.00")) {
  const QByteArray tail = QStringLiteral("Forelan 245 system software %1\n").arg(version).toLatin1();
  QByteArray payload(qMax<qsizetype>(0, size - tail.size()), 'x');
  for (qsizetype i = 0; i < payload.size(); ++i) payload[i] = char('a' + (i * 7) % 26);
  return payload + tail;
}

// A copy of the sample device folder under `parent`, with an old software file in place.
inline QString sampleVolume(const QString& parent, const QByteArray& oldSoftware = QByteArray("old software 2.90\n")) {
  const QString volume = parent + QStringLiteral("/FORELAN");
  const QString source = ostrel::test::sourceDir() + QStringLiteral("/tools/devices/Forelan245");
  for (const QString& relative : {QStringLiteral("Dodoze/DodozeDevice.xml"), QStringLiteral("Dodoze/Device.fit")}) {
    ostrel::test::writeFile(volume + QLatin1Char('/') + relative,
                            ostrel::test::readFile(source + QLatin1Char('/') + relative));
  }
  if (!oldSoftware.isNull()) ostrel::test::writeFile(volume + QLatin1Char('/') + kFirmwarePath, oldSoftware);
  return volume;
}

// The device record of a volume as the device reader reads it.
inline XMLDevicePtr deviceOnVolume(const QString& volume, std::optional<Capabilities> capabilities = std::nullopt) {
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(volume));
  Error error;
  StandardReaderFactory factory;
  const DeviceReaderPtr reader = factory.readerForMountPoint(mp, &error);
  EXPECT_NE(reader, nullptr) << error.localizedDescription().toStdString();
  if (!reader) return nullptr;
  const auto model = DodozeDevice::initWithReader(*reader, mp);
  EXPECT_NE(model, nullptr);
  if (!model) return nullptr;
  auto device = XMLDevice::initWithDevice(model);
  device->setCapabilities(capabilities.value_or(Capabilities(kMarketSegmentFitness, false, kMountTypeMassStorage)));
  return device;
}

// A mount point of any type for the rules that read the mount type.
using TypedMountPoint = devmgrtest::FakeMountPoint;

// The values of the sample device's description, with these data types and updatable files.
inline ValueDeviceReader valueReader(const QList<DataTypeContainer>& dataTypes = {},
                                     const QList<UpdateFile>& updateFiles = {}) {
  ValueDeviceReader reader;
  reader.unitID = 3912345678u;
  reader.manufacturerID = 1;
  reader.deviceType = 2697;
  reader.model = QStringLiteral("Forelan 245");
  reader.softwarePartNumber = kPartNumber;
  reader.softwareVersion = QStringLiteral("290");
  DataTypesByName types;
  for (const auto& c : dataTypes) types.insert(c.name(), c);
  reader.dataTypes = types;
  UpdateFilesByPart files;
  for (const auto& f : updateFiles) files[f.partNumber()].append(f);
  reader.updateFiles = files;
  reader.descriptionXml = QStringLiteral("<Device/>");
  return reader;
}

// The device record a reader describes, on any mount point.
inline XMLDevicePtr readerDevice(ValueDeviceReader& reader, const MountPointPtr& mountPoint,
                                 std::optional<Capabilities> capabilities = std::nullopt) {
  auto device = XMLDevice::initWithDevice(DodozeDevice::initWithReader(reader, mountPoint));
  device->setCapabilities(capabilities.value_or(Capabilities(kMarketSegmentFitness, false, mountPoint->mountType())));
  return device;
}

// A device record made from values, on any mount point.
inline XMLDevicePtr valueDevice(const MountPointPtr& mountPoint, const QList<DataTypeContainer>& dataTypes = {},
                                const QList<UpdateFile>& updateFiles = {},
                                std::optional<Capabilities> capabilities = std::nullopt,
                                bool canDeleteDescription = false, bool ejectAfterTransfer = false) {
  ValueDeviceReader reader = valueReader(dataTypes, updateFiles);
  reader.canDeleteTDXMLOnUpdates = canDeleteDescription;
  reader.ejectAfterFirmwareTransfer = ejectAfterTransfer;
  return readerDevice(reader, mountPoint, capabilities);
}

// A firmware update of the sample device's software, downloaded from `url`.
inline MutableFirmwareUpdate firmwareUpdate(const QUrl& url, const QByteArray& file,
                                            const QString& partNumber = kPartNumber,
                                            const QString& version = QStringLiteral("300"),
                                            const QString& relativePath = kFirmwarePath) {
  MutableFirmwareUpdate update(FirmwareUpdateKey(partNumber, version));
  update.setRelativePath(relativePath);
  update.setURL(url);
  update.setMD5(QString::fromLatin1(QCryptographicHash::hash(file, QCryptographicHash::Md5).toHex()));
  update.setSize(quint64(file.size()));
  update.setIsPrimaryFirmware(true);
  update.setRequiresRestart(true);
  update.setSeverity(kSeverityRecommended);
  return update;
}

// The update store as the operations see it.
class RecordingRecorder : public FirmwareInstallRecorder {
 public:
  void recordInstalledFirmware(quint32 unitID, const FirmwareUpdate& update) override {
    std::lock_guard lock(mutex);
    records.append({unitID, update.updateKey()});
  }
  QList<QPair<quint32, FirmwareUpdateKey>> all() const {
    std::lock_guard lock(mutex);
    return records;
  }
  mutable std::mutex mutex;
  QList<QPair<quint32, FirmwareUpdateKey>> records;
};

// Passes every call to the real agents of the facade, except what the test scripts: transfer
// failures (by code, one per attempt), a fixed free space, transfers that succeed without an
// agent (for mount points no agent serves here), and a cut after a number of written bytes.
// `agents()` is the agent source to hand to the code under test; the script is shared by every
// agent it gives out.
class ScriptedDeviceIO : public std::enable_shared_from_this<ScriptedDeviceIO> {
 public:
  DeviceAgentSource agents() {
    auto self = shared_from_this();
    return [self](const MountPointPtr& mp) -> DeviceAgentPtr {
      return std::make_shared<Agent>(self, DeviceIO::sharedInstance().agentFor(mp));
    };
  }

  static quint64 usedBytes(const QString& root) {
    quint64 used = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      it.next();
      used += quint64(it.fileInfo().size());
    }
    return used;
  }
  QList<TransferObject> transferList() const {
    std::lock_guard lock(mutex);
    return transfers;
  }
  QStringList deletedList() const {
    std::lock_guard lock(mutex);
    return deleted;
  }

  mutable std::mutex mutex;
  QList<qint64> failures;
  // Runs after each scripted failure, outside the lock.
  std::function<void(const TransferObject&)> onFailure;
  QList<TransferObject> transfers;
  QStringList deleted;
  // With a capacity the volume is that large: free is the capacity less its files' sizes.
  std::optional<quint64> capacity;
  bool failFreeSpace = false;
  bool acceptWithoutFacade = false;
  // The real agent's copy stops with an I/O error once this many bytes are written.
  quint64 cutAfterBytes = 0;
  // With a value, only transfers whose destination ends so are cut.
  QString cutOnly;
  // A deletion of this path fails (as on a device that went away).
  QString failDeletionOf;
  // The device's digest of this path is wrong (as a copy that read back other bytes).
  QString corruptDigestOf;
  // The checked copy to a destination ending so reads back other bytes than its source gave.
  QString corruptReadBackOf;
  // Flushing the device fails (as a device that went away), or only a flush that holds this
  // path; else the flushed paths are listed. Every flush asked for is in flushCalls, and
  // flushChanged is told of each.
  bool failFlush = false;
  QString failFlushOf;
  QStringList flushed;
  QList<QStringList> flushCalls;
  std::condition_variable flushChanged;
  // The transfers the agent takes at once.
  int lanes = 1;
  // Runs before each transfer, outside the lock.
  std::function<void(const TransferObject&)> beforeTransfer;
  std::atomic<int> ejects{0};

 private:
  // One mount point's real agent under the script. Transfers run `lanes` at a time (one by
  // default, as on a device that takes them one by one).
  class Agent : public DeviceAgent {
   public:
    Agent(std::shared_ptr<ScriptedDeviceIO> script, DeviceAgentPtr real)
        : mScript(std::move(script)), mReal(std::move(real)) {}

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
        if (!transferOne(object, progress, error)) return false;
      }
      return true;
    }
    bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
      if (location == kStorageLocationInternal) {
        std::lock_guard lock(mScript->mutex);
        mScript->deleted.append(path);
        if (!mScript->failDeletionOf.isEmpty() && path == mScript->failDeletionOf) {
          if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
          return false;
        }
      }
      return mReal->deleteFileAtStorageLocation(location, path, error);
    }
    bool eject() override {
      ++mScript->ejects;
      return true;
    }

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
      if (location != kStorageLocationInternal) return mReal->freeSpaceOfStorageLocation(location, error);
      if (mScript->failFreeSpace) {
        if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
        return 0;
      }
      if (!mScript->capacity) return mReal->freeSpaceOfStorageLocation(location, error);
      const quint64 used = usedBytes(mountPoint()->volumePath());
      return used >= *mScript->capacity ? 0 : *mScript->capacity - used;
    }
    std::optional<QString> md5Internal(const QString& path, Error* error) override {
      {
        std::lock_guard lock(mScript->mutex);
        if (!mScript->corruptDigestOf.isEmpty() && path == mScript->corruptDigestOf)
          return QStringLiteral("00000000000000000000000000000000");
      }
      return mReal->md5Internal(path, error);
    }
    // The copy above, then both sides hashed, with what the test scripts: a copy whose read-back
    // disagrees with its source.
    std::optional<TransferCheck> transferFileChecked(const TransferObject& object, const ProgressPtr& progress,
                                                     Error* error) override {
      std::optional<TransferCheck> check = transferThenCheck(object, progress, error);
      std::lock_guard lock(mScript->mutex);
      if (check && !mScript->corruptReadBackOf.isEmpty() &&
          object.destinationPath().endsWith(mScript->corruptReadBackOf)) {
        check->copyMd5 = QStringLiteral("ffffffffffffffffffffffffffffffff");
      }
      return check;
    }
    bool flushInternal(const QStringList& paths, Error* error) override {
      std::lock_guard lock(mScript->mutex);
      mScript->flushCalls.append(paths);
      mScript->flushChanged.notify_all();
      if (mScript->failFlush || (!mScript->failFlushOf.isEmpty() && paths.contains(mScript->failFlushOf))) {
        if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
        return false;
      }
      mScript->flushed += paths;
      return true;
    }
    int parallelTransfers() override { return mScript->lanes; }

   private:
    bool transferOne(const TransferObject& object, const ProgressPtr& progress, Error* error) {
      if (mScript->beforeTransfer) mScript->beforeTransfer(object);
      std::optional<qint64> failure;
      {
        std::lock_guard lock(mScript->mutex);
        mScript->transfers.append(object);
        if (!mScript->failures.isEmpty()) failure = mScript->failures.takeFirst();
      }
      if (failure) {
        if (mScript->onFailure) mScript->onFailure(object);
        if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), *failure);
        return false;
      }
      if (mScript->acceptWithoutFacade) return true;
      if (mScript->cutAfterBytes > 0 &&
          (mScript->cutOnly.isEmpty() || object.destinationPath().endsWith(mScript->cutOnly))) {
        return cutTransfer(object, progress, error);
      }
      return mReal->transferFile(object, progress, error);
    }
    // The file-size limit of the process ends the agent's writes at that byte (EFBIG), as a
    // device that goes away mid-write ends them with an I/O error.
    bool cutTransfer(const TransferObject& object, const ProgressPtr& progress, Error* error) {
      struct rlimit previous {};
      ::getrlimit(RLIMIT_FSIZE, &previous);
      const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit cut = previous;
      cut.rlim_cur = rlim_t(mScript->cutAfterBytes);
      ::setrlimit(RLIMIT_FSIZE, &cut);
      const bool ok = mReal->transferFile(object, progress, error);
      ::setrlimit(RLIMIT_FSIZE, &previous);
      std::signal(SIGXFSZ, oldHandler);
      return ok;
    }

    const std::shared_ptr<ScriptedDeviceIO> mScript;
    const DeviceAgentPtr mReal;
  };
};

// A folder that stands in for a device's volume, with the scripted device I/O on it.
struct FolderVolume {
  FolderVolume() : volume(dir.path() + QStringLiteral("/VOLUME")) { QDir().mkpath(volume + QStringLiteral("/Dodoze")); }
  // A file of `size` bytes, with a modification time when given.
  void put(const QString& relative, qint64 size, const QDateTime& modified = QDateTime()) const {
    const QString path = volume + QLatin1Char('/') + relative;
    ostrel::test::writeFile(path, QByteArray(size, char('a' + size % 26)));
    if (!modified.isValid()) return;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(modified, QFileDevice::FileModificationTime));
  }
  bool exists(const QString& relative) const { return QFileInfo::exists(volume + QLatin1Char('/') + relative); }
  MountPointPtr mountPoint() const { return MassStorageMountPoint::create(volumeUrlForPath(volume)); }

  QTemporaryDir dir;
  QString volume;
  std::shared_ptr<ScriptedDeviceIO> io = std::make_shared<ScriptedDeviceIO>();
};

// The device stand-in on a volume of a mount table: it restarts the device once its software
// file is written.
class DeviceStandIn {
 public:
  ~DeviceStandIn() { stop(); }
  bool start(const QString& volume, const QString& mountTable, const QStringList& options) {
    mProcess = std::make_unique<QProcess>();
    mProcess->setProcessChannelMode(QProcess::MergedChannels);
    mProcess->start(ostrel::test::programPath(QStringLiteral("device-standin")),
                    QStringList{QStringLiteral("--volume"), volume, QStringLiteral("--mount-table"), mountTable,
                                QStringLiteral("--delay-ms"), QStringLiteral("800")} +
                        options);
    return ostrel::test::waitUntil([&] { return said(QStringLiteral("watching")) > 0; });
  }
  void stop() {
    if (!mProcess) return;
    mProcess->kill();
    mProcess->waitForFinished(5000);
    mProcess.reset();
  }
  // How often it has said `what` so far.
  int said(const QString& what) {
    if (!mProcess) return 0;
    mOutput += QString::fromUtf8(mProcess->readAll());
    return int(mOutput.count(what));
  }
  const QString& output() const { return mOutput; }

 private:
  std::unique_ptr<QProcess> mProcess;
  QString mOutput;
};

// The sample device on a mount table of its own, the simulator serving its software of version
// 3.00, and the device stand-in to restart it.
// The cases of a program share its home: a case that downloads into the firmware cache starts
// without the downloads and stripped copies an earlier case left there.
inline void emptyFirmwareCache() { QDir(NonVol::firmwareCachePath()).removeRecursively(); }

class RestartRoadFixture : public devmgrtest::ManagerFixture {
 protected:
  void SetUp() override {
    ManagerFixture::SetUp();
    emptyFirmwareCache();
    payload = namedPayload(64 * 1024, QStringLiteral("3.00"));
    file = regionFile(payload);
    writeFixtureFile(QStringLiteral("software/files/fw.rgn"), file);
    services.agents = DeviceIO::agentSource();
    services.restartTimeoutSeconds = 60;
  }
  void TearDown() override {
    standIn.stop();
    ManagerFixture::TearDown();
  }

  MutableFirmwareUpdate update() const {
    return firmwareUpdate(simulator->url(QStringLiteral("/files/software/files/fw.rgn")), file);
  }
  // The stand-in watches the sample device's software file.
  void startStandIn(const QStringList& options) { ASSERT_TRUE(standIn.start(volume, volumes.tablePath(), options)); }
  int said(const QString& what) { return standIn.said(what); }
  // A required-software operation of the update, started and given the device.
  std::shared_ptr<RequiredSoftwareOperation> startOn(const XMLDevicePtr& device,
                                                     const std::shared_ptr<DeviceOpDelegate>& delegate = nullptr) {
    auto op = std::make_shared<RequiredSoftwareOperation>(QList<FirmwareUpdate>{update()}, device,
                                                          DeviceOperationList{}, services);
    if (delegate) op->setDelegate(delegate);
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    return op;
  }

  QByteArray payload;
  QByteArray file;
  FirmwareServices services;
  DeviceStandIn standIn;
};

// Names in a device folder (hidden ones too).
inline QStringList entriesOf(const QString& folder) {
  return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Runs the operation by itself (as its queue would, with the device at once when `access`),
// and waits until it completes.
inline bool runAlone(const std::shared_ptr<AbstractDeviceOperation>& op, bool access = true,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  op->startWithCompletionHandler({});
  if (access) op->allowDeviceAccess();
  return ostrel::test::waitUntil([&] { return op->isComplete(); }, timeout);
}

inline std::optional<Error> failureOf(const AbstractDeviceOperation& op) { return op.progress().info().error; }

}  // namespace fwtest
