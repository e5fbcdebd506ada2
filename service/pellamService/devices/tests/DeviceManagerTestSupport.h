// Fixtures of the device manager's tests: device models built from values, a delegate that
// records what it hears (and on which thread), and a fixture with a mount table of its own,
// a copy of the sample device folder as a volume and the web-service simulator.
#pragma once

#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/tests/DeviceTestSupport.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/NonVol.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "service/pellamService/devices/DeviceLibrary.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/devices/ServiceDeviceInfo.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/query/WebDeviceQueries.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleDevice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace devmgrtest {

inline DeviceDataType entry(const QString& path, const QString& base, const QString& extension, qint32 direction) {
  DeviceDataType e;
  e.setFilePath(path);
  e.setFileBase(base);
  e.setFileExtension(extension);
  e.setTransferDirection(direction);
  return e;
}

inline DataTypeContainer container(const QString& name, const QList<DeviceDataType>& files) {
  DataTypeContainer c(name);
  c.setFiles(files);
  return c;
}

inline UpdateFile updateFile(const QString& part, const QString& path, const QString& name, quint64 major,
                             quint64 minor) {
  UpdateFile f;
  f.setPartNumber(part);
  f.setFilePath(path);
  f.setFileName(name);
  f.setVersionMajor(major);
  f.setVersionMinor(minor);
  return f;
}

struct ModelValues {
  quint32 unitID = 1001;
  QString model = QStringLiteral("Forelan 245");
  QList<DataTypeContainer> dataTypes;
  QList<UpdateFile> updateFiles;
  MountPointPtr mountPoint;
  QString xml = QStringLiteral("<Device/>");
  std::optional<QByteArray> fit;
};

// The reader of a device model made from values (a reader of the caller's class may answer more).
inline void fillReader(ValueDeviceReader& reader, const ModelValues& values) {
  reader.unitID = values.unitID;
  reader.manufacturerID = 1;
  reader.deviceType = 2697;
  reader.model = values.model;
  reader.softwarePartNumber = QStringLiteral("006-B2697-00");
  reader.softwareVersion = QStringLiteral("290");
  DataTypesByName types;
  for (const auto& c : values.dataTypes) types.insert(c.name(), c);
  reader.dataTypes = types;
  UpdateFilesByPart files;
  for (const auto& f : values.updateFiles) files[f.partNumber()].append(f);
  reader.updateFiles = files;
  reader.descriptionXml = values.xml;
  reader.deviceFit = values.fit;
}

inline DodozeDevicePtr makeModel(const ModelValues& values, ValueDeviceReader&& reader = ValueDeviceReader()) {
  fillReader(reader, values);
  const MountPointPtr mp = values.mountPoint ? values.mountPoint : std::make_shared<MassStorageMountPoint>();
  auto model = DodozeDevice::initWithReader(reader, mp);
  EXPECT_NE(model, nullptr);
  return model;
}

// A mount point of any type for the records' rules.
class FakeMountPoint : public MountPoint {
 public:
  FakeMountPoint(qint32 type, bool connected) : mType(type), mConnected(connected) {}
  qint32 mountType() const override { return mType; }
  bool connected() const override { return mConnected; }
  MountPointPtr disconnectedRepresentation() const override { return std::make_shared<FakeMountPoint>(mType, false); }
  bool isEqual(const MountPoint& other) const override { return &other == this; }
  size_t hash() const override { return size_t(this); }
  QString description() const override { return QStringLiteral("fake"); }
  void encodeObject(Coder& coder) const override { coder.encodeNil(); }

 private:
  qint32 mType;
  bool mConnected;
};

// What a delegate heard, in order, with whether each call came on the main thread.
class RecordingDelegate : public DeviceManagerDelegate {
 public:
  struct Event {
    QString name;
    quint32 unitID = 0;
    qint32 value = 0;
    bool onMain = false;
  };

  void devicesLoadedWithChanges(const QSet<quint32>& changed) override {
    add("loaded", 0, qint32(changed.size()));
    QMutexLocker lock(&mMutex);
    lastChanged = changed;
  }
  void newDeviceConnected(const std::shared_ptr<ServiceDeviceInfo>& d) override { add("newConnected", d->unitID()); }
  void newDeviceDisconnected(const std::shared_ptr<ServiceDeviceInfo>& d) override {
    add("newDisconnected", d->unitID());
  }
  void deviceConnected(const std::shared_ptr<DeviceRecord>& d, bool changed) override {
    add("connected", d->unitID(), changed ? 1 : 0);
  }
  void deviceConnectionFailed(quint32 unitID) override { add("connectionFailed", unitID); }
  void deviceDisconnected(const std::shared_ptr<DeviceRecord>& d) override { add("disconnected", d->unitID()); }
  void deviceDeleted(const std::shared_ptr<DeviceRecord>& d) override { add("deleted", d->unitID()); }
  void deviceUpdated(const std::shared_ptr<DeviceRecord>& d, qint32 reason) override {
    add("updated", d->unitID(), reason);
  }
  void newDeviceUpdated(const std::shared_ptr<ServiceDeviceInfo>& d, qint32 reason) override {
    add("newUpdated", d->unitID(), reason);
  }
  void deviceDetailsFailed(const std::shared_ptr<MutableDownloadedData>& d, const Error&) override {
    add("detailsFailed", d->unitID());
  }
  void deviceXMLChanged(const std::shared_ptr<DeviceRecord>& d) override { add("xmlChanged", d->unitID()); }
  void antDeviceSearchComplete(bool found, const std::optional<Error>&) override {
    add("antSearchComplete", 0, found ? 1 : 0);
  }

  QList<Event> events() const {
    QMutexLocker lock(&mMutex);
    return mEvents;
  }
  QList<Event> named(const QString& name) const {
    QList<Event> out;
    for (const Event& e : events()) {
      if (e.name == name) out.append(e);
    }
    return out;
  }
  bool has(const QString& name, qint32 value) const {
    for (const Event& e : named(name)) {
      if (e.value == value) return true;
    }
    return false;
  }
  bool waitFor(const QString& name, qsizetype count = 1) const {
    return ostrel::test::waitUntil([&] { return named(name).size() >= count; }, std::chrono::seconds(20));
  }
  bool allOnMain() const {
    for (const Event& e : events()) {
      if (!e.onMain && e.name != "xmlChanged" && e.name != "deleted") return false;
    }
    return true;
  }
  void clear() {
    QMutexLocker lock(&mMutex);
    mEvents.clear();
  }

  QSet<quint32> lastChanged;

 private:
  void add(const char* name, quint32 unitID, qint32 value = 0) {
    QMutexLocker lock(&mMutex);
    mEvents.append({QString::fromLatin1(name), unitID, value, platform::isMainThread()});
  }
  mutable QMutex mMutex;
  QList<Event> mEvents;
};

// A test home with the service's settings, the simulator and a mount table of its own with a
// copy of the sample device folder as a volume.
class ManagerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
    platform::Bundle::setMain(QStringLiteral("com.dodoze.vastel.service"), QStringLiteral("7.1.2"),
                              QStringLiteral("7120"));
    // The cases of a program share its home: start without the devices an earlier case added or
    // ignored, as a program of its own would.
    ostrel::test::emptyFolder(NonVol::deviceCachePath());
    QFile::remove(DeviceLibrary::ignoredDevicesFilePath());
    ASSERT_TRUE(fixtures.isValid());
    writeDeviceInfo(QJsonObject{{"UnitId", qint64(sample_device::kUnitId)},
                                {"SerialNumber", "3YX012345"},
                                {"SegmentType", "Fitness"},
                                {"SupportPageUrl", "https://support.dodoze.com/forelan245"},
                                {"DeviceModel", "Forelan 245"}});
    simulator = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    simulator->writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());
    // The device manager's web queries go to the simulator, as the service's start-up installs
    // them.
    DeviceWebQueries::setShared(std::make_shared<WebDeviceQueries>());
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    Workspace::setShared(workspace);
    volume = volumes.makeVolume(QStringLiteral("FORELAN"));
    ASSERT_TRUE(sample_device::writeDeviceFolder(volume));
  }
  void TearDown() override {
    stopManager();
    OperationEnvironment::setDeviceManager(nullptr);
    // As the service does at its end: the process-wide device I/O keeps the agents of devices
    // still connected, and with them this workspace, whose watching thread must not run on
    // into the next case or past the application object.
    Workspace::setShared(nullptr);
    if (workspace) workspace->stopWatching();
    DeviceWebQueries::setShared(nullptr);
    simulator.reset();
    ServerUtil::resetOverrides();
  }

  // The simulator's display information for every unit.
  void writeDeviceInfo(const QJsonObject& info) {
    ostrel::test::writeFile(fixtures.path() + QStringLiteral("/web/device-info.json"), QJsonDocument(info).toJson());
  }
  void writeFixtureFile(const QString& relative, const QByteArray& bytes) {
    ostrel::test::writeFile(fixtures.path() + QStringLiteral("/") + relative, bytes);
  }

  void startManager() {
    manager = DeviceManager::create(DeviceManager::Options{workspace});
    manager->addDeviceManagerDelegate(&delegate);
    OperationEnvironment::setDeviceManager(manager);
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return manager->isLoaded(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(delegate.waitFor("loaded"));
  }
  void stopManager() {
    if (!manager) return;
    manager->removeDeviceManagerDelegate(&delegate);
    OperationEnvironment::setDeviceManager(nullptr);
    // Let answers under way arrive before the manager goes.
    ostrel::test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    manager.reset();
    delegate.clear();
  }
  void mount() { volumes.mount(volume); }
  void unmount() { volumes.unmount(volume); }
  // Mounts the sample device and adds it, as a user does.
  XMLDevicePtr mountAndAdd() {
    mount();
    EXPECT_TRUE(delegate.waitFor("newConnected"));
    // The servers' answer about the new device is in (the picture is its last part).
    EXPECT_TRUE(ostrel::test::waitUntil([&] {
      const auto found = manager->getUnmanagedDevice(sample_device::kUnitId);
      return found && !found->imagePath().isEmpty();
    }));
    const XMLDevicePtr added = manager->actions().addDevice(sample_device::kUnitId);
    EXPECT_NE(added, nullptr);
    return added;
  }
  QString deviceFolder() const { return NonVol::deviceCachePath(sample_device::kUnitId); }

  QTemporaryDir fixtures;
  std::unique_ptr<ostrel::test::Simulator> simulator;
  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  QString volume;
  RecordingDelegate delegate;
  std::shared_ptr<DeviceManager> manager;
};

}  // namespace devmgrtest
