#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "service/pellamService/devices/tests/DeviceManagerTestSupport.h"
#include "tests/support/TestEnv.h"

#include <ctime>

namespace devicefiles {

DeviceDataType fileType(const QString& path, const QString& base, const QString& extension, qint32 direction,
                        bool supportsBackup) {
  DeviceDataType type = devmgrtest::entry(path, base, extension, direction);
  type.setSupportsBackup(supportsBackup);
  return type;
}

DataTypeContainer dataType(const QString& name, const QList<DeviceDataType>& files, const ExtensionItems& extension) {
  DataTypeContainer container = devmgrtest::container(name, files);
  if (!extension.isEmpty()) container.setExtensions({{QStringLiteral("DataTypeExtensions"), extension}});
  return container;
}

UpdateFile updateFile(const QString& part, const QString& path, const QString& name) {
  return devmgrtest::updateFile(part, path, name, 1, 0);
}

XMLDevicePtr valueDevice(const MountPointPtr& mountPoint, const QList<DataTypeContainer>& dataTypes,
                         const QList<UpdateFile>& updateFiles, quint32 unitID) {
  devmgrtest::ModelValues values;
  values.unitID = unitID;
  values.dataTypes = dataTypes;
  values.updateFiles = updateFiles;
  values.mountPoint = mountPoint;
  return XMLDevice::initWithDevice(devmgrtest::makeModel(values));
}

XMLDevicePtr readDevice(const QString& volume) {
  const MountPointPtr mountPoint = MassStorageMountPoint::create(volumeUrlForPath(volume));
  Error error;
  StandardReaderFactory factory;
  const DeviceReaderPtr reader = factory.readerForMountPoint(mountPoint, &error);
  EXPECT_NE(reader, nullptr) << error.localizedDescription().toStdString();
  if (!reader) return nullptr;
  const auto model = DodozeDevice::initWithReader(*reader, mountPoint);
  return model ? XMLDevice::initWithDevice(model) : nullptr;
}

QList<qint32> phasesOf(const QList<DeviceOpProgress>& reports) {
  QList<qint32> phases;
  for (const DeviceOpProgress& report : reports) {
    if (phases.isEmpty() || phases.last() != report.phase()) phases.append(report.phase());
  }
  return phases;
}

Error errorOf(const AbstractDeviceOperation& op) { return op.progress().info().error.value_or(Error()); }

bool hasError(const AbstractDeviceOperation& op) { return !errorOf(op).domain().isEmpty(); }

std::optional<ProgressResponse> responseOf(const AbstractDeviceOperation& op) { return op.progress().info().response; }

void DeviceFilesTest::SetUp() {
  OperationTest::SetUp();
  mHadTimeZone = qEnvironmentVariableIsSet("TZ");
  mOldTimeZone = qgetenv("TZ");
  qputenv("TZ", "Europe/Berlin");
  ::tzset();
  ASSERT_TRUE(dir.isValid());
  facade = FolderFacade::create(dir.path() + QStringLiteral("/device"));
  services.agents = facade->agents();
  services.contentCacheRoot = dir.path() + QStringLiteral("/content");
  services.garageRoot = dir.path() + QStringLiteral("/Garage");
}

void DeviceFilesTest::TearDown() {
  OperationTest::TearDown();
  if (mHadTimeZone) qputenv("TZ", mOldTimeZone);
  else qunsetenv("TZ");
  ::tzset();
}

XMLDevicePtr DeviceFilesTest::folderDevice(const QList<DataTypeContainer>& dataTypes,
                                           const QList<UpdateFile>& updateFiles) {
  return valueDevice(MassStorageMountPoint::create(volumeUrlForPath(facade->internalRoot())), dataTypes, updateFiles);
}

XMLDevicePtr DeviceFilesTest::sampleDevice(const QString& name, QString* volume) {
  const QString folder = dir.path() + QStringLiteral("/volumes/") + name;
  EXPECT_TRUE(ostrel::test::copyFolder(ostrel::test::sourceDir() + QStringLiteral("/tools/devices/") + name, folder));
  if (volume) *volume = folder;
  return readDevice(folder);
}

void DeviceFilesTest::unplug(const XMLDevicePtr& device) {
  mUnplugged.insert(device.get(), device->mountPoint());
  device->setDetached();
  deviceManager->announceDisconnected(device);
}

void DeviceFilesTest::replug(const XMLDevicePtr& device) {
  if (const MountPointPtr mountPoint = mUnplugged.take(device.get())) device->setMountPoint(mountPoint);
  deviceManager->announceConnected(device);
}

void DeviceFilesTest::replug(const XMLDevicePtr& device, const MountPointPtr& mountPoint) {
  mUnplugged.remove(device.get());
  device->setMountPoint(mountPoint);
  deviceManager->announceConnected(device);
}

bool DeviceFilesTest::run(const std::shared_ptr<AbstractDeviceOperation>& op, bool access,
                          std::chrono::milliseconds timeout) {
  op->startWithCompletionHandler({});
  if (access) op->allowDeviceAccess();
  return ended(op, timeout);
}

bool DeviceFilesTest::ended(const std::shared_ptr<AbstractDeviceOperation>& op, std::chrono::milliseconds timeout) {
  return ostrel::test::waitUntil([&] { return op->isComplete() && !deviceManager->isDelegate(op.get()); }, timeout);
}

std::shared_ptr<ostrel::test::RecordingOpDelegate> DeviceFilesTest::watch(
    const std::shared_ptr<AbstractDeviceOperation>& op) {
  auto delegate = std::make_shared<ostrel::test::RecordingOpDelegate>();
  op->setDelegate(delegate);
  return delegate;
}

QList<qint32> DeviceFilesTest::phasesHeard(const ostrel::test::RecordingOpDelegate& delegate) {
  drainMainQueue();
  return phasesOf(delegate.statusList());
}

}  // namespace devicefiles
