// Pieces of the map planning tests: the sample navigator written to a volume of its own mount
// table, with its SD card as a second volume of the same USB device (as the device I/O facade
// finds it), device agents around the real mass-storage agent that state the free and total
// space and the card's write protection and refuse the size of chosen files, and map update
// records built from JSON.
#pragma once

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"
#include "DeviceLib/tests/DeviceTestSupport.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "service/pellamService/updates/map/DeviceFile.h"
#include "service/pellamService/updates/map/MutableMapUpdateEx.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>
#include <mutex>

// Readable failures: texts as texts.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace maptest {

// What the agents of a test state in place of the volumes' own figures.
struct AgentScript {
  std::mutex mutex;
  std::optional<quint64> freeInternal;
  std::optional<quint64> freeSD;
  std::optional<quint64> totalSD;
  bool sdWritable = true;
  // Size reads of these paths fail (as on a device that went away).
  QSet<QString> unreadable;
  // Every question asked, as "<operation> <location> <path>".
  QStringList asked;
  // Every object handed to a transfer, in order, as "<location> <destination path>".
  QStringList transferred;
};

// The real agent of a mount point under a script.
class ScriptedAgent : public DeviceAgent {
 public:
  ScriptedAgent(std::shared_ptr<AgentScript> script, DeviceAgentPtr real)
      : mScript(std::move(script)), mReal(std::move(real)) {}

  MountPointPtr mountPoint() const override { return mReal->mountPoint(); }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override {
    note("list", location, path);
    return mReal->enumerateStorageLocation(location, path, recursive, progress, error);
  }
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    note("read", location, path);
    return mReal->readFileAtStorageLocation(location, path, error);
  }
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    {
      std::lock_guard lock(mScript->mutex);
      for (const TransferObject& object : objects)
        mScript->transferred.append(QStringLiteral("%1 %2").arg(object.location()).arg(object.destinationPath()));
    }
    return mReal->transferFiles(objects, progress, error);
  }
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    note("delete", location, path);
    return mReal->deleteFileAtStorageLocation(location, path, error);
  }
  bool eject() override { return false; }
  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                   bool recursive, Error* error) override {
    note("folders", location, path);
    return mReal->enumerateDirectoriesAtStorageLocation(location, path, recursive, error);
  }
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override {
    note("exists", location, path);
    return mReal->fileExistsAtStorageLocation(location, path);
  }
  bool directoryExistsAtStorageLocation(quint64 location, const QString& path) override {
    note("folder", location, path);
    return mReal->directoryExistsAtStorageLocation(location, path);
  }
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override {
    return mReal->fileAttributesAtStorageLocation(location, path, error);
  }
  quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) override {
    note("size", location, path);
    {
      std::lock_guard lock(mScript->mutex);
      if (mScript->unreadable.contains(path)) {
        if (error) *error = Error(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected);
        return 0;
      }
    }
    return mReal->fileSizeAtStorageLocation(location, path, error);
  }
  quint64 totalCapacityOfStorageLocation(quint64 location, Error* error) override {
    note("total", location, {});
    std::lock_guard lock(mScript->mutex);
    if (location == kStorageLocationSD && mScript->totalSD) {
      if (!mReal->directoryExistsSD(QString())) return mReal->totalCapacityOfStorageLocation(location, error);
      return *mScript->totalSD;
    }
    return mReal->totalCapacityOfStorageLocation(location, error);
  }
  quint64 freeSpaceOfStorageLocation(quint64 location, Error* error) override {
    note("free", location, {});
    std::lock_guard lock(mScript->mutex);
    const std::optional<quint64>& stated = location == kStorageLocationSD ? mScript->freeSD : mScript->freeInternal;
    if (stated && (location != kStorageLocationSD || mReal->directoryExistsSD(QString()))) return *stated;
    return mReal->freeSpaceOfStorageLocation(location, error);
  }
  void refreshSD() override { mReal->refreshSD(); }
  bool isSDWritable() override {
    std::lock_guard lock(mScript->mutex);
    return mScript->sdWritable && mReal->isSDWritable();
  }

 private:
  void note(const char* what, quint64 location, const QString& path) {
    std::lock_guard lock(mScript->mutex);
    mScript->asked.append(QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(location).arg(path).trimmed());
  }

  const std::shared_ptr<AgentScript> mScript;
  const DeviceAgentPtr mReal;
};

// The sample navigator on a volume of a mount table of the test's own, and (when inserted) its
// SD card as another volume of the same USB device. The device I/O facade's agents of its mount
// point come through the script.
class NavigatorFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    udev = std::make_shared<devicetest::FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    Workspace::setShared(workspace);
    udev->setBlock(8, 1, {true, "usb", "2ad4", "0101", "N1", "Internal", "/sys/devices/usb1/1-3"});
    udev->setBlock(8, 17, {true, "usb", "2ad4", "0101", "N1", "SD Reader", "/sys/devices/usb1/1-3"});
    root = volumes.makeVolume(QStringLiteral("NAVIGATOR"));
    ASSERT_TRUE(sample_navigator::writeDeviceFolder(root));
    volumes.mount(root, 8, 1);
    mountPoint = MassStorageMountPoint::create(QUrl::fromLocalFile(root));
  }
  void TearDown() override {
    DeviceIO::sharedInstance().deviceDisconnected(mountPoint);
    Workspace::setShared(nullptr);
  }

  // Mounts the card (the facade's agent looks for it anew).
  void insertCard() {
    card = volumes.makeVolume(QStringLiteral("CARD"));
    volumes.mount(card, 8, 17);
    DeviceIO::sharedInstance().agentFor(mountPoint)->refreshSD();
  }

  DeviceAgentSource agents() {
    auto shared = script;
    return [shared](const MountPointPtr& mp) -> DeviceAgentPtr {
      return std::make_shared<ScriptedAgent>(shared, DeviceIO::sharedInstance().agentFor(mp));
    };
  }
  QStringList asked() {
    std::lock_guard lock(script->mutex);
    return script->asked;
  }
  void forgetAsked() {
    std::lock_guard lock(script->mutex);
    script->asked.clear();
  }

  // The navigator as the description reader reads it from its volume: an automotive device with
  // an SD slot, as the device-information service says.
  XMLDevicePtr navigator(qint32 segment = kMarketSegmentAutomotive) {
    Error error;
    StandardReaderFactory factory;
    const DeviceReaderPtr reader = factory.readerForMountPoint(mountPoint, &error);
    EXPECT_NE(reader, nullptr) << error.localizedDescription().toStdString();
    if (!reader) return nullptr;
    auto device = XMLDevice::initWithDevice(DodozeDevice::initWithReader(*reader, mountPoint));
    device->setCapabilities(Capabilities(segment, false, kMountTypeMassStorage));
    device->setExternalMediaType(kExternalMediaSD);
    return device;
  }
  // A device of these data types and update files on the navigator's mount point.
  XMLDevicePtr deviceWith(const QList<DataTypeContainer>& dataTypes, const QList<UpdateFile>& updateFiles,
                          qint32 segment = kMarketSegmentAutomotive) {
    devmgrtest::ModelValues values;
    values.unitID = sample_navigator::kUnitId;
    values.model = sample_navigator::kModel;
    values.dataTypes = dataTypes;
    values.updateFiles = updateFiles;
    values.mountPoint = mountPoint;
    auto device = XMLDevice::initWithDevice(devmgrtest::makeModel(values));
    device->setCapabilities(Capabilities(segment, false, kMountTypeMassStorage));
    device->setExternalMediaType(kExternalMediaSD);
    return device;
  }

  // A file of `size` bytes on internal storage or on the card.
  void put(const QString& relative, qint64 size = 100) const {
    ostrel::test::writeFile(path(relative), QByteArray(size, 'f'));
  }
  void putOnCard(const QString& relative, qint64 size = 100) const {
    ostrel::test::writeFile(card + QLatin1Char('/') + relative, QByteArray(size, 'c'));
  }
  QString path(const QString& relative) const { return root + QLatin1Char('/') + relative; }

  devicetest::TestVolumes volumes;
  std::shared_ptr<devicetest::FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  QString root;
  QString card;
  MountPointPtr mountPoint;
  std::shared_ptr<AgentScript> script = std::make_shared<AgentScript>();
};

inline QJsonObject json(const QByteArray& text) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
  return document.object();
}

// The summary of an update of group "CNNA", version 2026.10.
inline GeneralMapUpdateInfo summary(bool reinstall = false) {
  return GeneralMapUpdateInfo::fromJson(json(QByteArray(R"({"PartNumber":"010-D1234-00","ProductGroup":"CNNA",
      "MajorVersion":2026,"MinorVersion":10,"DisplayName":"City Navigator","IsReinstall":)") +
                                             (reinstall ? "true" : "false") + "}"));
}

// A map update of these answer members (download hosts added).
inline MapUpdateEx mapUpdate(const QByteArray& members, bool reinstall = false,
                             const UnitDescription* device = nullptr) {
  const QJsonObject details = json(
      R"({"DownloadHosts":{"BackgroundPrimaryHost":"https://bg.example/","ForegroundPrimaryHost":"https://fg.example/"})" +
      (members.isEmpty() ? QByteArray() : "," + members) + "}");
  const auto update = MapUpdateEx::mapUpdate(details, summary(reinstall), device);
  EXPECT_TRUE(update);
  return update.value_or(MapUpdateEx());
}

// The simulator's map update as the download details query reads it.
inline MapUpdateEx simulatorMapUpdate(const UnitDescription* device = nullptr) {
  QByteArray text = ostrel::test::readFile(ostrel::test::sourceDir() +
                                           QStringLiteral("/tools/simulator/fixtures/maps/details/010-D1234-00.json"));
  text.replace("http://simulator.invalid/", "http://127.0.0.1:1/");
  const auto update = MapUpdateEx::mapUpdate(json(text), summary(), device);
  EXPECT_TRUE(update);
  return update.value_or(MapUpdateEx());
}

inline QStringList paths(const QList<DeviceFile>& files) {
  QStringList out;
  for (const DeviceFile& file : files) out.append(file.description());
  return out;
}

}  // namespace maptest
