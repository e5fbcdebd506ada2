// The fitness documents module as a program meets it: this test links the device library but not
// the module, so its first history download opens the module from the build folder
// (lib/dodoze-ostrel/modules) and binds it to the program, over usbsim's packet-protocol device in
// process. Before that, neither the module nor Xerces-C is in the process.

#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDocuments.h"
#include "DodozeModeUsbDevice.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The files mapped into this process, from its memory map.
QByteArray mappedFiles() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

// A watch with one run of one lap and its track.
usbsim::SimPacketDeviceData watchWithARun() {
  usbsim::SimPacketDeviceData data;
  data.protocols = "P000 L001 A010 A100 D110 A906 D1015 A1000 D1009 A302 D311 D1018 A1002 D1008 A1003 D1003";
  data.inventory = {{12, 320, 0x08, "006-B0484-00", "006-B0484-00", "Forelan 305 System"}};
  usbsim::SimRun run;
  run.trackIndex = 0;
  run.firstLap = 0;
  run.lastLap = 0;
  data.fitness.runs = {run};
  usbsim::SimLap lap;
  lap.start = 1000000000;
  lap.totalTime = 6000;
  lap.distance = 500.0f;
  data.fitness.laps = {lap};
  usbsim::SimTrack track{0, {}};
  for (uint32_t i = 0; i < 30; ++i) {
    usbsim::SimTrackpoint point;
    point.position = usbsim::SimPosition{int32_t(i * 100), -int32_t(i * 100)};
    point.time = 1000000000 + i;
    track.points.push_back(point);
  }
  data.fitness.tracks = {track};
  return data;
}

}  // namespace

TEST(DodozeModeDocuments, TheModuleIsOpenedFromTheBuildFolderAtTheFirstHistoryDownload) {
  const QByteArray module = QFile::encodeName(DodozeModeDocuments::modulePath());
  ASSERT_TRUE(QFile::exists(QString::fromLocal8Bit(module))) << module.toStdString();
  EXPECT_FALSE(mappedFiles().contains(module));
  EXPECT_FALSE(mappedFiles().contains("libxerces-c"));

  DodozeModeUsbDevice usb;
  usb.Start(watchWithARun());
  DeviceAgentPtr agent;
  QStringList listed;
  ASSERT_NO_FATAL_FAILURE(usb.listHistory(agent, listed));
  ASSERT_EQ(listed.size(), 1) << listed.join(QLatin1Char(' ')).toStdString();
  Error error;
  const auto bytes = agent->readFileAtStorageLocation(kStorageLocationInternal, listed.first(), &error);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->count("<Trackpoint>"), 30);
  EXPECT_TRUE(mappedFiles().contains(module));
  EXPECT_TRUE(mappedFiles().contains("libxerces-c"));
}
