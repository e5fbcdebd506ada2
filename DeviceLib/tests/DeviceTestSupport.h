// Fixtures of the device library tests: a udev source the test controls, a mount table the
// test appends to with folders as volumes, and a recorder of device-list events.
#pragma once

#include "DeviceLib/Detection/DeviceList.h"
#include "DeviceLib/Detection/UdevSource.h"
#include "DeviceLib/Detection/Workspace.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QMutex>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

namespace devicetest {

class FakeUdevMonitor : public UsbMonitor {
 public:
  FakeUdevMonitor() {
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      mRead = fds[0];
      mWrite = fds[1];
    }
  }
  ~FakeUdevMonitor() override {
    ::close(mRead);
    ::close(mWrite);
  }
  int fd() const override { return mRead; }
  QList<UsbEvent> receive() override {
    char buffer[64];
    while (::read(mRead, buffer, sizeof buffer) > 0) {}
    QMutexLocker lock(&mMutex);
    return std::exchange(mPending, {});
  }
  // Delivers one batch of events to the monitor's reader.
  void deliver(const QList<UsbEvent>& batch) {
    {
      QMutexLocker lock(&mMutex);
      mPending += batch;
    }
    const char one = 1;
    if (::write(mWrite, &one, 1) < 0) return;
  }

 private:
  int mRead = -1;
  int mWrite = -1;
  QMutex mMutex;
  QList<UsbEvent> mPending;
};

class FakeUdev : public UdevSource {
 public:
  std::optional<BlockDeviceIdentity> blockDevice(quint32 major, quint32 minor) override {
    QMutexLocker lock(&mMutex);
    const auto it = mBlocks.constFind(qMakePair(major, minor));
    if (it == mBlocks.constEnd()) return std::nullopt;
    return *it;
  }
  QList<UsbDeviceEntry> usbDevices() override {
    QMutexLocker lock(&mMutex);
    return mUsb;
  }
  std::unique_ptr<UsbMonitor> createUsbMonitor() override {
    auto monitor = std::make_unique<FakeUdevMonitor>();
    QMutexLocker lock(&mMutex);
    mMonitor = monitor.get();
    return monitor;
  }

  void setBlock(quint32 major, quint32 minor, const BlockDeviceIdentity& identity) {
    QMutexLocker lock(&mMutex);
    mBlocks.insert(qMakePair(major, minor), identity);
  }
  void setUsbDevices(const QList<UsbDeviceEntry>& devices) {
    QMutexLocker lock(&mMutex);
    mUsb = devices;
  }
  FakeUdevMonitor* monitor() {
    QMutexLocker lock(&mMutex);
    return mMonitor;
  }

 private:
  QMutex mMutex;
  QMap<QPair<quint32, quint32>, BlockDeviceIdentity> mBlocks;
  QList<UsbDeviceEntry> mUsb;
  FakeUdevMonitor* mMonitor = nullptr;
};

// A mount table file and a folder of volumes, all in a private temporary folder.
class TestVolumes {
 public:
  TestVolumes() : mTable(mDir.path() + QStringLiteral("/mountinfo")) {
    QFile file(mTable);
    (void)file.open(QIODevice::WriteOnly);
  }
  const QString& tablePath() const { return mTable; }
  QString root() const { return mDir.path(); }
  QString volumePath(const QString& name) const { return mDir.path() + QStringLiteral("/volumes/") + name; }

  QString makeVolume(const QString& name) {
    const QString path = volumePath(name);
    QDir().mkpath(path);
    return path;
  }
  // Appends the volume's line, as a mount does.
  void mount(const QString& path, quint32 major = 0, quint32 minor = 0) {
    QFile file(mTable);
    if (file.open(QIODevice::Append)) file.write(mountTableLine(path, major, minor));
  }
  // Rewrites the table without the volume, as an unmount does.
  void unmount(const QString& path) {
    QFile file(mTable);
    (void)file.open(QIODevice::ReadOnly);
    QByteArray kept;
    for (const QByteArray& line : file.readAll().split('\n')) {
      if (!line.isEmpty() && !line.contains(" " + QFile::encodeName(QDir::cleanPath(path)) + " ")) kept += line + '\n';
    }
    file.close();
    const QString temporary = mTable + QStringLiteral(".new");
    ostrel::test::writeFile(temporary, kept);
    ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(mTable).constData());
  }

 private:
  QTemporaryDir mDir;
  QString mTable;
};

// Records the notifications of some names posted on the default center.
// What a device list tells its listeners, in order (events arrive on the main thread).
class EventRecorder : public DeviceListListener {
 public:
  struct Event {
    QString kind;  // "added", "removed", "changed", "antStick", "antHost", "unsupported", "sdCard"
    DetectedDevicePtr device;
    bool on = false;    // attached, connected
    qint64 number = 0;  // host status, unsupported device id
    quint32 unsupportedType = 0;
    std::optional<DodozeMountedSdCard> card;
  };
  explicit EventRecorder(DeviceList& list) : mList(list) { mList.addListener(this); }
  ~EventRecorder() override { mList.removeListener(this); }

  void deviceAdded(const DetectedDevicePtr& d) override { record(QStringLiteral("added"), d); }
  void deviceRemoved(const DetectedDevicePtr& d) override { record(QStringLiteral("removed"), d); }
  void deviceChanged(const DetectedDevicePtr& d) override { record(QStringLiteral("changed"), d); }
  void antStickChanged(bool attached) override { record(QStringLiteral("antStick"), nullptr, attached); }
  void antHostStatusChanged(qint32 status) override { record(QStringLiteral("antHost"), nullptr, false, status); }
  void unsupportedDeviceChanged(const UnsupportedDevice& device, bool connected) override {
    record(QStringLiteral("unsupported"), nullptr, connected, qint64(device.deviceID()), std::nullopt,
           device.unsupportedDeviceType());
  }
  void sdCardChanged(const DodozeMountedSdCard& card, bool connected) override {
    record(QStringLiteral("sdCard"), nullptr, connected, 0, card);
  }

  QList<Event> named(const QString& kind) const {
    QMutexLocker lock(&mMutex);
    QList<Event> out;
    for (const Event& event : mSeen) {
      if (event.kind == kind) out.append(event);
    }
    return out;
  }
  bool waitFor(const QString& kind, qsizetype count = 1) const {
    return ostrel::test::waitUntil([&] { return named(kind).size() >= count; });
  }

 private:
  void record(const QString& kind, const DetectedDevicePtr& device, bool on = false, qint64 number = 0,
              std::optional<DodozeMountedSdCard> card = std::nullopt, quint32 unsupportedType = 0) {
    Event event;
    event.unsupportedType = unsupportedType;
    event.kind = kind;
    event.device = device;
    event.on = on;
    event.number = number;
    event.card = std::move(card);
    QMutexLocker lock(&mMutex);
    mSeen.append(std::move(event));
  }

  DeviceList& mList;
  mutable QMutex mMutex;
  QList<Event> mSeen;
};

}  // namespace devicetest
