// Fixtures of the device library tests: a udev source the test controls, a mount table the
// test appends to with folders as volumes, and a recorder of notifications.
#pragma once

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
class Recorder {
 public:
  explicit Recorder(const QStringList& names) {
    for (const QString& name : names) {
      mObservers.push_back(
          platform::NotificationCenter::defaultCenter().addObserver(name, [this](const platform::Notification& n) {
            QMutexLocker lock(&mMutex);
            mSeen.append(n);
          }));
    }
  }
  QList<platform::Notification> seen() const {
    QMutexLocker lock(&mMutex);
    return mSeen;
  }
  QList<platform::Notification> named(const QString& name) const {
    QList<platform::Notification> out;
    for (const auto& n : seen()) {
      if (n.name == name) out.append(n);
    }
    return out;
  }
  bool waitFor(const QString& name, qsizetype count = 1) const {
    return ostrel::test::waitUntil([&] { return named(name).size() >= count; });
  }

 private:
  mutable QMutex mMutex;
  QList<platform::Notification> mSeen;
  std::vector<platform::NotificationObserver> mObservers;
};

}  // namespace devicetest
