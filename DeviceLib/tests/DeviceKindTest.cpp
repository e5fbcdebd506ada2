// A device kind that implements only the small interface, reached through the facade, and the
// device list's events.
#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/Detection/DeviceList.h"
#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "DeviceTestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace devicetest;

// Files in memory: the smallest agent there is. It keeps the path rules of every kind.
class MemoryAgent : public DeviceAgent {
 public:
  explicit MemoryAgent(MountPointPtr mountPoint) : mMountPoint(std::move(mountPoint)) {}

  MountPointPtr mountPoint() const override { return mMountPoint; }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool, const ProgressPtr&,
                                                      Error* error) override {
    if (location != kStorageLocationInternal || !checkDevicePath(path, error)) return std::nullopt;
    std::lock_guard lock(mMutex);
    QStringList out;
    const QString prefix = path.isEmpty() ? QString() : path + QLatin1Char('/');
    for (auto it = mFiles.cbegin(); it != mFiles.cend(); ++it) {
      if (it.key().startsWith(prefix) && !it.key().mid(prefix.size()).contains(QLatin1Char('/')))
        out.append(it.key().mid(prefix.size()));
    }
    return out;
  }
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    if (location != kStorageLocationInternal || !checkDevicePath(path, error)) return std::nullopt;
    std::lock_guard lock(mMutex);
    if (!mFiles.contains(path)) {
      if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kFileNoSuchFileError);
      return std::nullopt;
    }
    return mFiles.value(path);
  }
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr&, Error* error) override {
    for (const TransferObject& object : objects) {
      if (object.direction() == TransferObject::kDirectionToDevice) {
        if (!checkDevicePath(object.destinationPath(), error)) return false;
        QByteArray bytes = object.sourceData();
        if (object.type() == TransferObject::kTypeFileCopy) {
          QFile file(object.sourcePath());
          if (!file.open(QIODevice::ReadOnly)) return false;
          bytes = file.readAll();
        }
        std::lock_guard lock(mMutex);
        mFiles.insert(object.destinationPath(), bytes);
        continue;
      }
      const auto bytes = readFileAtStorageLocation(object.location(), object.sourcePath(), error);
      if (!bytes) return false;
      QFile out(object.destinationPath());
      if (!out.open(QIODevice::WriteOnly) || out.write(*bytes) != bytes->size()) return false;
    }
    return true;
  }
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    if (location != kStorageLocationInternal || !checkDevicePath(path, error)) return false;
    std::lock_guard lock(mMutex);
    mFiles.remove(path);
    return true;
  }
  bool eject() override { return false; }

 private:
  MountPointPtr mMountPoint;
  std::mutex mMutex;
  QMap<QString, QByteArray> mFiles;
};

// A reader that tells only what every kind must: who the device is and its description.
class IdentityReader : public DeviceReader {
 public:
  bool getUnitID(quint32* v, Error*) override { return set(v, quint32(77)); }
  bool getManufacturerID(quint16* v, Error*) override { return set(v, quint16(1)); }
  bool getDeviceType(quint16* v, Error*) override { return set(v, quint16(9)); }
  bool getModel(QString* v, Error*) override { return set(v, QStringLiteral("Small watch")); }
  bool getSoftwarePartNumber(QString* v, Error*) override { return set(v, QStringLiteral("006-B0077-00")); }
  bool getSoftwareVersion(QString* v, Error*) override { return set(v, QStringLiteral("100")); }
  bool getDodozeDeviceXML(QString* v, Error*) override { return set(v, QStringLiteral("<Device/>")); }
};

class SmallKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error*) override {
    return std::make_shared<MemoryAgent>(mountPoint);
  }
  DeviceReaderPtr describe(const MountPointPtr&, const std::optional<QByteArray>&, Error*) override {
    return std::make_shared<IdentityReader>();
  }
};

TEST(DeviceKindTest, ASmallKindGetsTheSharedDefaults) {
  DeviceKinds::registerKind(kMountTypeAntFS, std::make_shared<SmallKind>());
  const auto restore = qScopeGuard([] { DeviceKinds::registerKind(kMountTypeAntFS, nullptr); });
  const MountPointPtr mp = std::make_shared<ANTFSMountPoint>(77, 1, 9, QStringLiteral("Small watch"));
  const DeviceAgentPtr agent = DeviceIO::sharedInstance().agentFor(mp);
  const auto forget = qScopeGuard([&] { DeviceIO::sharedInstance().deviceDisconnected(mp); });
  ASSERT_NE(dynamic_cast<MemoryAgent*>(agent.get()), nullptr);
  EXPECT_EQ(DeviceIO::sharedInstance().agentFor(mp), agent);

  Error error;
  const QByteArray bytes("activity bytes");
  ASSERT_TRUE(
      agent->transferFile(TransferObject::transferObjectWithData(bytes, "Activity/A1.fit", 1), nullptr, &error));
  // Existence by listing, Wi-Fi as a plain file, digests through a copy on the computer.
  EXPECT_TRUE(agent->fileExistsInternal("Activity/A1.fit"));
  EXPECT_FALSE(agent->fileExistsInternal("Activity/A2.fit"));
  EXPECT_FALSE(agent->fileExistsInternal("Activity/"));
  EXPECT_TRUE(agent->writeWifi("Wifi.bin", "net", nullptr, &error));
  EXPECT_EQ(agent->readWifi("Wifi.bin", &error), QByteArray("net"));
  EXPECT_FALSE(agent->verifyWifi("Wifi.bin", &error));
  EXPECT_EQ(agent->md5Internal("Activity/A1.fit", &error),
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));

  // A checked copy from the device is read back on both sides afterwards.
  QTemporaryDir computer;
  const QString copy = computer.filePath("A1.fit");
  const auto check = agent->transferFileChecked(
      TransferObject::transferObjectWithSource("Activity/A1.fit", copy, 1, TransferObject::kDirectionFromDevice),
      nullptr, &error);
  ASSERT_TRUE(check) << error.message().toStdString();
  EXPECT_TRUE(check->done);
  EXPECT_EQ(check->sourceMd5, check->copyMd5);
  EXPECT_EQ(check->copySize, quint64(bytes.size()));

  // What the kind cannot do answers as a device without the feature.
  EXPECT_TRUE(agent->authenticate(&error));
  EXPECT_TRUE(agent->factoryReset(&error));
  EXPECT_FALSE(agent->supportsSetTime());
  EXPECT_FALSE(agent->supportsRemountToMassStorage());
  EXPECT_FALSE(agent->enumerateDirectoriesInternal("", false, &error));
  EXPECT_FALSE(agent->deleteDirectoryInternal("Activity", &error));
  EXPECT_EQ(agent->freeInternalSpace(&error), 0u);
  EXPECT_EQ(agent->parallelTransfers(), 1);
  EXPECT_TRUE(agent->flushInternal({"Activity/A1.fit"}, &error));
  // The path rules hold for it too.
  Error refused;
  EXPECT_FALSE(agent->readFileInternal("../A1.fit", &refused));
  EXPECT_TRUE(refused.is(kDeviceErrorDomain, kDeviceErrorInvalidPath));

  // Its description: the identity and the document make a model; the rest is empty.
  const DeviceReaderPtr reader = StandardReaderFactory().readerForMountPoint(mp, &error);
  ASSERT_NE(reader, nullptr);
  const DodozeDevicePtr model = DodozeDevice::initWithReader(*reader, mp);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->unitID(), 77u);
  EXPECT_TRUE(model->nameToDataTypes().isEmpty());
  EXPECT_FALSE(model->requiresExplicitFileDelete());
  EXPECT_FALSE(model->deviceFIT());
}

TEST(DeviceKindTest, WithoutAnAgentTheFacadeAnswersAsTheLookupFailed) {
  // A packet-protocol device has no kind here: "not supported" where an error is asked for.
  const MountPointPtr mp =
      std::make_shared<USBDodozeModeMountPoint>(USBRegistryInfo{42, QStringLiteral("1-2"), kUsbTypeDodozeMode});
  const DeviceAgentPtr agent = DeviceIO::sharedInstance().agentFor(mp);
  ASSERT_NE(agent, nullptr);
  Error error;
  EXPECT_FALSE(agent->readFileInternal("x", &error));
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorNotSupported));
  EXPECT_FALSE(agent->fileExistsInternal("x"));
  EXPECT_FALSE(agent->eject());
  EXPECT_EQ(agent->mountPoint(), mp);
  EXPECT_EQ(agent->md5Internal("x", &error), std::nullopt);
}

DodozeMountedDevice identity(quint32 unit, const QString& volume) {
  return DodozeMountedDevice(unit, 1, 9, QStringLiteral("Watch"), 0,
                             MassStorageMountPoint::create(QUrl::fromLocalFile(volume)), QStringLiteral("006-B0077-00"),
                             std::nullopt);
}

TEST(DeviceListTest, KeepsADeviceAcrossAReplugAndTellsEveryEventInOrder) {
  const auto list = DeviceList::create();
  EventRecorder recorder(*list);
  const auto description = std::make_shared<const DodozeDevice>();

  list->plugged(identity(5, "/media/A"), description);
  list->unplugged(MassStorageMountPoint::create(QUrl::fromLocalFile("/media/A")));
  list->plugged(identity(5, "/media/B"), nullptr);  // back at another volume
  list->changed(identity(5, "/media/B"));
  list->unplugged(MassStorageMountPoint::create(QUrl::fromLocalFile("/media/unknown")));
  ASSERT_TRUE(recorder.waitFor("removed", 2));
  ASSERT_TRUE(recorder.waitFor("changed"));

  const auto added = recorder.named("added");
  ASSERT_EQ(added.size(), 2);
  EXPECT_EQ(added[0].device->plugCount(), 1);
  EXPECT_EQ(added[0].device->description(), description);
  EXPECT_TRUE(added[1].device->replugged());
  EXPECT_EQ(added[1].device->plugCount(), 2);
  const auto removed = recorder.named("removed");
  EXPECT_EQ(removed[0].device->unitID(), 5u);  // known by its mount point
  EXPECT_FALSE(removed[0].device->plugged());
  EXPECT_EQ(removed[1].device->unitID(), 0u);  // never announced
  EXPECT_EQ(removed[1].device->mountPoint()->volumePath(), QStringLiteral("/media/unknown"));
  EXPECT_EQ(recorder.named("changed").first().device->plugCount(), 2);

  ASSERT_NE(list->pluggedDevice(5), nullptr);
  EXPECT_EQ(list->pluggedDevice(5)->mountPoint()->volumePath(), QStringLiteral("/media/B"));
  EXPECT_NE(list->pluggedDeviceAt(MassStorageMountPoint::create(QUrl::fromLocalFile("/media/B"))), nullptr);
  EXPECT_EQ(list->pluggedDeviceAt(MassStorageMountPoint::create(QUrl::fromLocalFile("/media/A"))), nullptr);

  // A device found by an enumeration is known for its removal, without an event of its own.
  list->seen(identity(6, "/media/C"));
  EXPECT_EQ(list->pluggedDevices().size(), 2);
  list->unplugged(MassStorageMountPoint::create(QUrl::fromLocalFile("/media/C")));
  ASSERT_TRUE(recorder.waitFor("removed", 3));
  EXPECT_EQ(recorder.named("removed").last().device->unitID(), 6u);
  EXPECT_EQ(recorder.named("added").size(), 2);
}

}  // namespace
