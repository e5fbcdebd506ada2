#pragma once
// Volumes of a test's own: folders in a temporary folder, listed in a mount table beside them
// ("mountinfo"), read by a workspace whose stand-in udev tells the block devices of major 8
// removable, except the computer's disk (8:1).

#include "DeviceLib/Detection/Workspace.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>

namespace ostrel::uitest {

class StandInUdev final : public UdevSource {
 public:
  std::optional<BlockDeviceIdentity> blockDevice(quint32 major, quint32 minor) override {
    if (major != 8) return std::nullopt;
    BlockDeviceIdentity identity;
    identity.removable = minor != 1;
    return identity;
  }
  QList<UsbDeviceEntry> usbDevices() override { return {}; }
  std::unique_ptr<UsbMonitor> createUsbMonitor() override { return nullptr; }
};

class TestVolumes {
 public:
  QString table() const { return dir.path() + QStringLiteral("/mountinfo"); }
  QString path(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromLatin1(name); }
  // The table's line of the volume `name` on block device major:minor.
  QByteArray line(const char* name, quint32 major, quint32 minor) const {
    return mountTableLine(path(name), major, minor, QStringLiteral("/dev/sd"));
  }
  void makeFolders(std::initializer_list<const char*> names) const {
    for (const char* name : names) QDir(dir.path()).mkpath(QString::fromLatin1(name));
  }
  // The table holds these lines, and only these.
  void writeTable(const QList<QByteArray>& lines) const {
    QFile f(table());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QByteArray& l : lines) f.write(l.endsWith('\n') ? l : l + '\n');
  }
  // A workspace reading the table, with the stand-in udev.
  std::shared_ptr<Workspace> makeWorkspace() const {
    return std::make_shared<Workspace>(Workspace::Options{table(), std::make_shared<StandInUdev>()});
  }

  QTemporaryDir dir;
};

}  // namespace ostrel::uitest
