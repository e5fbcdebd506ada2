// The MTP connection, manager and agent on usbsim's music watch (tools/devices/ForelanMtp),
// served in process: the identity from the description file, the choice of storages, paths
// without regard to case, deletes and transfers with their errors, the protected delete by vendor
// version, the clock, one session per device, the waits of an open, a busy device, the vendor
// listing, the object cache and the object database, unplugs in the middle of a send, and the
// media listings.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceAgent.h"
#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "MtpWatch.h"
#include "mtp-io/PtpCodes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WholeFileFault.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using mtp_watch::kSerial;
using mtp_watch::kUnitId;
using mtp_watch::MtpWatch;

QByteArray pattern(qsizetype size, int seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 13 + seed + (i >> 9)) & 0xFF);
  return bytes;
}

class MtpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir(MtpDeviceUtilities::deviceCachePath(kUnitId)).removeRecursively();
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override {
    if (watch) DeviceIO::sharedInstance().deviceDisconnected(watch->mountPoint());
    agentHeld.reset();
    watch.reset();
  }
  void start(const std::function<void(usbsim::SimMtpDeviceData&)>& adjust = {}) {
    watch = std::make_unique<MtpWatch>(ostrel::test::sourceDir(), folder(), adjust);
  }
  QString folder() const { return dir.path() + QStringLiteral("/watch"); }
  MtpDeviceConnectionPtr open(Error* error = nullptr) {
    return watch->manager()->openDeviceWithSerialNumber(kSerial, error);
  }
  std::shared_ptr<MtpDeviceAgent> agent() {
    if (!agentHeld) agentHeld = MtpDeviceAgent::createMtpDeviceAgentFromMountPoint(watch->mountPoint(), nullptr);
    return agentHeld;
  }
  int count(uint16_t operation) const {
    const auto operations = watch->device().Operations();
    return int(std::count(operations.begin(), operations.end(), operation));
  }

  QTemporaryDir dir;
  std::unique_ptr<MtpWatch> watch;
  std::shared_ptr<MtpDeviceAgent> agentHeld;
};

TEST_F(MtpConnectionTest, TheIdentityAndTheStoragesComeFromTheDescription) {
  start();
  const auto connection = open();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->unitID(), kUnitId);
  EXPECT_EQ(connection->model(), mtp_watch::kModel);
  EXPECT_EQ(connection->softwarePartNumber(), mtp_watch::kPartNumber);
  const auto locations = std::static_pointer_cast<MtpMountPoint>(connection->mountPoint())->externalStorageLocations();
  ASSERT_TRUE(locations);
  EXPECT_EQ(locations->value(QStringLiteral("Map")).mtpId(), QStringLiteral("SD Card"));
  EXPECT_EQ(connection->totalInternalCapacity(nullptr), 1ull << 30);
  EXPECT_EQ(connection->totalSDCapacity(nullptr), 256ull << 20);
  // The media storage is the one the description names: the internal one.
  EXPECT_EQ(connection->totalMediaCapacity(nullptr), 1ull << 30);
  EXPECT_EQ(connection->getMtpVersion(), QStringLiteral("1.12"));
  EXPECT_EQ(connection->getMediaTracksPath(), QStringLiteral("Music"));
  EXPECT_EQ(connection->getMediaPlaylistsPath(), QStringLiteral("Playlists"));
}

TEST_F(MtpConnectionTest, TheInternalStorageIsTheFixedOneWithTheDescriptionAndTheCardTheMapOne) {
  start([&](usbsim::SimMtpDeviceData& data) {
    QDir().mkpath(folder() + "/storages/scratch");
    QDir().mkpath(folder() + "/storages/other");
    // A fixed storage without the description comes first; a removable one that is not the map card too.
    data.storages.insert(data.storages.begin(),
                         {0x00030001, 3, "Scratch", "", (folder() + "/storages/scratch").toStdString(), 1000});
    data.storages.insert(data.storages.begin() + 1,
                         {0x00040001, 4, "Other", "", (folder() + "/storages/other").toStdString(), 2000});
  });
  const auto connection = open();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->totalInternalCapacity(nullptr), 1ull << 30);
  EXPECT_EQ(connection->totalSDCapacity(nullptr), 256ull << 20);
}

TEST_F(MtpConnectionTest, WithoutTheMapCardTheFirstRemovableStorageIsTheCard) {
  start([&](usbsim::SimMtpDeviceData& data) { data.storages[1].description = "Card"; });
  auto connection = open();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->totalSDCapacity(nullptr), 256ull << 20);
  connection.reset();
  watch.reset();
  start([&](usbsim::SimMtpDeviceData& data) { data.storages.pop_back(); });
  connection = open();
  ASSERT_TRUE(connection);
  Error error;
  EXPECT_EQ(connection->totalSDCapacity(&error), 0u);
  EXPECT_FALSE(connection->nodeExists(QString(), kStorageLocationSD, kMtpNodeFolder));
}

TEST_F(MtpConnectionTest, ADescriptionWithoutAnIdentityOpensNothing) {
  start([&](usbsim::SimMtpDeviceData&) {
    ostrel::test::writeFile(folder() + "/storages/internal/Dodoze/DodozeDevice.xml",
                            "<Device xmlns=\"http://www.dodoze.com/xmlschemas/DodozeDevice/v2\"><Model><Description>"
                            "X</Description></Model><Id>5</Id></Device>");
  });
  EXPECT_FALSE(open());
  // The session was let go: another program could open the device now.
  EXPECT_EQ(watch->manager()->mountedDevices().value(kSerial, false), false);
}

TEST_F(MtpConnectionTest, PathsMatchWithoutRegardToCaseAndWhiteSpace) {
  start();
  const auto connection = open();
  ASSERT_TRUE(connection);
  const auto bytes =
      connection->readFile(QStringLiteral("  dodoze/DODOZEDEVICE.XML "), kStorageLocationInternal, nullptr);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(bytes->contains("Forelan 945"));
  for (const QString& root : {QString(), QStringLiteral("/"), QStringLiteral("\\")})
    EXPECT_TRUE(connection->nodeExists(root, kStorageLocationInternal, kMtpNodeFolder)) << root.toStdString();
  const auto listing = connection->enumerate(QStringLiteral("MUSIC"), kStorageLocationInternal, true, true, nullptr);
  ASSERT_TRUE(listing);
  EXPECT_TRUE(listing->contains(QStringLiteral("Kestrel Lane/First Light/01 Dawn Chorus.mp3")));
  Error error;
  EXPECT_FALSE(connection->enumerate(QStringLiteral("Nowhere"), kStorageLocationInternal, true, false, &error));
  EXPECT_TRUE(error.is(kMtpErrorDomain, kMtpErrorNotFound));
  EXPECT_EQ(error.localizedDescription(), QStringLiteral("Cannot enumerate: file not found"));
}

TEST_F(MtpConnectionTest, DeletesAndTheirErrors) {
  start();
  const auto connection = open();
  ASSERT_TRUE(connection);
  struct Case {
    const char* path;
    qint64 type;
    bool answer;
    qint64 code;  // 0: no error
  };
  const Case cases[] = {
      {"Music/missing.mp3", kMtpNodeFile, true, 0},
      {"Nowhere/missing.mp3", kMtpNodeFile, false, kMtpErrorNotFound},
      {"/", kMtpNodeFolder, false, kMtpErrorCannotDeleteRoot},
      {"Music", kMtpNodeFile, false, kMtpErrorWrongNodeType},
      {"Podcasts/Trail Talk 12.mp3", kMtpNodeFile, true, 0},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_EQ(connection->deleteNode(QString::fromUtf8(c.path), c.type, kStorageLocationInternal, &error), c.answer)
        << c.path;
    EXPECT_EQ(error.code(), c.code) << c.path;
  }
  EXPECT_FALSE(QFile::exists(watch->diskPath("internal/Podcasts/Trail Talk 12.mp3")));
}

TEST_F(MtpConnectionTest, TransfersMakeTheirFoldersAndAFolderInTheWayIsAnError) {
  start();
  const auto connection = open();
  ASSERT_TRUE(connection);
  const QByteArray bytes = pattern(3000, 1);
  ASSERT_TRUE(connection->transferFiles(
      {TransferObject::transferObjectWithData(bytes, QStringLiteral("New/Deep/file.bin"), kStorageLocationSD)}, nullptr,
      nullptr));
  EXPECT_EQ(ostrel::test::readFile(watch->diskPath("card/New/Deep/file.bin")), bytes);
  Error error;
  EXPECT_FALSE(connection->transferFiles(
      {TransferObject::transferObjectWithData(bytes, QStringLiteral("Music"), kStorageLocationInternal)}, nullptr,
      &error));
  EXPECT_TRUE(error.is(kMtpErrorDomain, kMtpErrorWrongNodeType));
  EXPECT_EQ(connection->fileSize(QStringLiteral("new/deep/FILE.bin"), kStorageLocationSD, nullptr), 3000u);
}

TEST_F(MtpConnectionTest, TheProtectedDeleteOnlyFromVersion112) {
  struct Case {
    std::optional<std::string> version;
    int protectedDeletes;
    int renames;
  };
  const Case cases[] = {{"1.12", 1, 0}, {"1.20", 1, 0}, {"1.11", 0, 1}, {"1.9", 0, 1}, {std::nullopt, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version.value_or("none"));
    watch.reset();
    start([&](usbsim::SimMtpDeviceData& data) { data.vendorVersion = c.version; });
    const auto connection = open();
    ASSERT_TRUE(connection);
    Error error;
    ASSERT_TRUE(connection->deleteNode(QStringLiteral("CPYRIGHT.TXT"), kMtpNodeFile, kStorageLocationInternal, &error))
        << error.localizedDescription().toStdString();
    EXPECT_FALSE(QFile::exists(watch->diskPath("internal/cpyright.txt")));
    EXPECT_EQ(count(ptp::op::DodozeProtectedDelete), c.protectedDeletes);
    EXPECT_EQ(count(ptp::op::SetObjectPropValue), c.renames);
  }
}

TEST_F(MtpConnectionTest, ClockTexts) {
  const QDateTime utc(QDate(2024, 3, 1), QTime(10, 15, 0, 350), QTimeZone::utc());
  struct Case {
    int offset;
    const char* text;
  };
  const Case cases[] = {{-5 * 3600, "20240301T101500.3-0500"},
                        {0, "20240301T101500.30000"},
                        {3600, "20240301T101500.30100"},
                        {5 * 3600 + 1800, "20240301T101500.30530"},
                        {-(3 * 3600 + 1800), "20240301T101500.3-0330"}};
  for (const Case& c : cases) EXPECT_EQ(mtpClockText(utc, c.offset), QString::fromLatin1(c.text)) << c.offset;
  start();
  ASSERT_TRUE(agent());
  EXPECT_TRUE(agent()->supportsSetTime());
  EXPECT_TRUE(agent()->setTime(QDateTime(QDate(2000, 1, 1), QTime()), nullptr));
  const auto texts = watch->device().ClockTexts();
  ASSERT_EQ(texts.size(), 1u);
  // The computer's time now, not the one given.
  EXPECT_TRUE(QString::fromStdString(texts[0]).startsWith(QDateTime::currentDateTimeUtc().toString("yyyy")));
}

TEST_F(MtpConnectionTest, AClosedWrapperKeepsItsIdentityAndAnswersNothing) {
  start();
  const auto connection = open();
  ASSERT_TRUE(connection);
  connection->close();
  EXPECT_EQ(connection->unitID(), kUnitId);
  EXPECT_EQ(connection->fileSize(QStringLiteral("cpyright.txt"), kStorageLocationInternal, nullptr), 0u);
  EXPECT_FALSE(connection->readFile(QStringLiteral("cpyright.txt"), kStorageLocationInternal, nullptr));
}

TEST_F(MtpConnectionTest, TwoSpellingsOfASerialShareOneSession) {
  start();
  const auto first = watch->manager()->openDeviceWithSerialNumber(QStringLiteral(" 5a3f00c2917e"));
  const auto second = watch->manager()->openDeviceWithSerialNumber(kSerial);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(std::static_pointer_cast<ReferencedMtpDeviceConnection>(first)->standardDevice(),
            std::static_pointer_cast<ReferencedMtpDeviceConnection>(second)->standardDevice());
  EXPECT_EQ(count(ptp::op::OpenSession), 1);
  EXPECT_TRUE(sameMountPoint(first->mountPoint(), watch->mountPoint()));
  // The identity of a device whose session is alive costs the device nothing.
  const auto operations = watch->device().Operations().size();
  ASSERT_TRUE(watch->manager()->getMountedDevice(QStringLiteral("5A3F00C2917e")));
  EXPECT_EQ(watch->device().Operations().size(), operations);
}

TEST_F(MtpConnectionTest, AnOpenOfADeviceNotThereTriesFourTimes) {
  start();
  watch->unplug();
  Error error;
  EXPECT_FALSE(open(&error));
  EXPECT_EQ(watch->sleeps(), (QList<int>{1, 2, 3, 4}));
  EXPECT_TRUE(error.is(kMtpErrorDomain, kMtpErrorNoDeviceAttached));
  // The device seen earlier in the run is still listed.
  watch->plug();
  ASSERT_TRUE(open());
  watch->unplug();
  EXPECT_EQ(watch->manager()->getMtpMountPoints().size(), 1);
}

TEST_F(MtpConnectionTest, ADeviceAnotherProgramHoldsFailsAtOnceWithAClearError) {
  start();
  watch->device().SetFault(usbsim::SimMtpFault::InterfaceBusy);
  QElapsedTimer timer;
  timer.start();
  Error error;
  EXPECT_FALSE(MtpDeviceAgent::createMtpDeviceAgentFromMountPoint(watch->mountPoint(), &error));
  EXPECT_LT(timer.elapsed(), 2000);
  EXPECT_TRUE(watch->sleeps().isEmpty());
  EXPECT_TRUE(error.is(kMtpErrorDomain, kMtpErrorConnecting));
  EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("in use by another program")))
      << error.localizedDescription().toStdString();
}

TEST_F(MtpConnectionTest, TheVendorListingNamesHiddenObjectsAndNamesDifferingInCaseLeaveOneChild) {
  start([&](usbsim::SimMtpDeviceData& data) {
    ostrel::test::writeFile(folder() + "/storages/internal/Dodoze/Hidden.bin", "h");
    ostrel::test::writeFile(folder() + "/storages/internal/Twins/Song.mp3", "a");
    ostrel::test::writeFile(folder() + "/storages/internal/Twins/song.MP3", "bb");
    data.hidden.insert("internal/Dodoze/Hidden.bin");
  });
  ASSERT_TRUE(agent());
  const auto dodoze = agent()->enumerateInternal(QStringLiteral("Dodoze"), false, nullptr);
  ASSERT_TRUE(dodoze);
  EXPECT_TRUE(dodoze->contains(QStringLiteral("Hidden.bin")));
  const auto twins = agent()->enumerateInternal(QStringLiteral("Twins"), false, nullptr);
  ASSERT_TRUE(twins);
  EXPECT_EQ(twins->size(), 1);
  EXPECT_EQ(agent()->fileSizeInternal(QStringLiteral("TWINS/SONG.mp3"), nullptr),
            twins->first() == "song.MP3" ? 2u : 1u);
}

TEST_F(MtpConnectionTest, ObjectNamesThatCouldLeaveTheirFolderAreRefused) {
  start();
  ASSERT_TRUE(agent());
  Error error;
  EXPECT_FALSE(agent()->readFileInternal(QStringLiteral("Music/../cpyright.txt"), &error));
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorInvalidPath));
  EXPECT_FALSE(agent()->transferFile(
      TransferObject::transferObjectWithData("x", QStringLiteral("/etc/evil"), kStorageLocationInternal), nullptr,
      &error));
  EXPECT_FALSE(isUsableObjectName(QStringLiteral("..")));
  EXPECT_FALSE(isUsableObjectName(QStringLiteral("a/b")));
  EXPECT_TRUE(isUsableObjectName(QStringLiteral("a..b")));
}

TEST_F(MtpConnectionTest, EverySizeAroundAPacketIsByteExactAndTheSourceOffsetIsHonoured) {
  start();
  ASSERT_TRUE(agent());
  for (const qsizetype size : {qsizetype(0), qsizetype(499), qsizetype(500), qsizetype(512), qsizetype(1012)}) {
    const QByteArray bytes = pattern(size, int(size));
    const QString local = dir.path() + QStringLiteral("/local-%1").arg(size);
    ostrel::test::writeFile(local, bytes);
    const QString data = QStringLiteral("Sizes/data-%1.bin").arg(size),
                  file = QStringLiteral("Sizes/file-%1.bin").arg(size);
    ASSERT_TRUE(
        agent()->transferFiles({TransferObject::transferObjectWithData(bytes, data, kStorageLocationInternal),
                                TransferObject::transferObjectWithSource(local, file, kStorageLocationInternal)},
                               nullptr, nullptr));
    EXPECT_EQ(agent()->readFileInternal(data, nullptr), bytes) << size;
    EXPECT_EQ(ostrel::test::readFile(watch->diskPath("internal/" + file)), bytes) << size;
    const QString back = dir.path() + QStringLiteral("/back-%1").arg(size);
    ASSERT_TRUE(agent()->transferFile(TransferObject::transferObjectWithSource(file, back, kStorageLocationInternal,
                                                                               TransferObject::kDirectionFromDevice),
                                      nullptr, nullptr));
    EXPECT_EQ(ostrel::test::readFile(back), bytes) << size;
    EXPECT_EQ(agent()->md5Internal(file, nullptr),
              QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
  }
  // Firmware without a stripped copy: the device gets the file from its payload on.
  const QByteArray header = pattern(1000, 5), payload = pattern(4321, 6);
  ostrel::test::writeFile(dir.path() + "/download.gcd", header + payload);
  TransferObject firmware = TransferObject::transferObjectWithSource(
      dir.path() + "/download.gcd", QStringLiteral("Dodoze/RemoteSW/GUPDATE.GCD"), kStorageLocationInternal);
  firmware.setSourceOffset(1000);
  ASSERT_TRUE(agent()->transferFile(firmware, nullptr, nullptr));
  EXPECT_EQ(ostrel::test::readFile(watch->diskPath("internal/Dodoze/RemoteSW/GUPDATE.GCD")), payload);
}

TEST_F(MtpConnectionTest, AFileFromTheDeviceThatCannotBeWrittenLeavesTheComputersCopyAsItWas) {
  using Step = platform::WholeFile::Step;
  start();
  ASSERT_TRUE(agent());
  // Large enough that bytes go out while the file is written, and some are left for the flush.
  const QByteArray bytes = pattern(700 * 1024, 3);
  ASSERT_TRUE(agent()->transferFiles(
      {TransferObject::transferObjectWithData(bytes, QStringLiteral("Activity/A.fit"), kStorageLocationInternal)},
      nullptr, nullptr));
  const QString local = dir.path() + QStringLiteral("/copies/A.fit");
  for (const Step step : ostrel::test::kWholeFileSteps) {
    SCOPED_TRACE(platform::WholeFile::stepName(step).toStdString());
    ostrel::test::writeFile(local, "the copy from the last sync");
    ostrel::test::WholeFileFault fault(step, ENOSPC, local);
    Error error;
    EXPECT_FALSE(agent()->transferFile(
        TransferObject::transferObjectWithSource(QStringLiteral("Activity/A.fit"), local, kStorageLocationInternal,
                                                 TransferObject::kDirectionFromDevice),
        nullptr, &error));
    EXPECT_TRUE(fault.happened());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("No space left on device")))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(ostrel::test::readFile(local), QByteArray("the copy from the last sync"));
    EXPECT_EQ(QDir(dir.path() + QStringLiteral("/copies")).entryList(QDir::Files | QDir::Hidden).size(), 1);
  }
  ASSERT_TRUE(agent()->transferFile(
      TransferObject::transferObjectWithSource(QStringLiteral("Activity/A.fit"), local, kStorageLocationInternal,
                                               TransferObject::kDirectionFromDevice),
      nullptr, nullptr));
  EXPECT_EQ(ostrel::test::readFile(local), bytes);
}

TEST_F(MtpConnectionTest, AnUnplugInTheMiddleOfAnOverwriteLeavesTheOldFileAndNoStrayObject) {
  start();
  const QByteArray old = pattern(2000, 1), fresh = pattern(600 * 1024, 2);
  ostrel::test::writeFile(dir.path() + "/fresh.bin", fresh);
  {
    ASSERT_TRUE(agent());
    ASSERT_TRUE(agent()->transferFile(
        TransferObject::transferObjectWithData(old, "Music/x.bin", kStorageLocationInternal), nullptr, nullptr));
    DeviceIO::sharedInstance().deviceDisconnected(watch->mountPoint());
    agentHeld.reset();
  }
  for (const qint64 at : {qint64(0), qint64(fresh.size() / 2), qint64(fresh.size() * 99 / 100)}) {
    SCOPED_TRACE(at);
    watch->plug();
    ASSERT_TRUE(agent());
    watch->device().UnplugDuringSendAfter(uint64_t(at));
    Error error;
    EXPECT_FALSE(agent()->transferFile(
        TransferObject::transferObjectWithSource(dir.path() + "/fresh.bin", "Music/x.bin", kStorageLocationInternal),
        nullptr, &error));
    EXPECT_FALSE(error.domain().isEmpty());
    agentHeld.reset();
    watch->plug();
    ASSERT_TRUE(agent());
    EXPECT_EQ(agent()->readFileInternal(QStringLiteral("Music/x.bin"), nullptr), old);
    const auto music = agent()->enumerateInternal(QStringLiteral("Music"), false, nullptr);
    ASSERT_TRUE(music);
    for (const QString& name : *music) EXPECT_FALSE(name.startsWith('~')) << name.toStdString();
    agentHeld.reset();
    watch->unplug();
  }
  // A send that completes replaces the old file.
  watch->plug();
  ASSERT_TRUE(agent());
  ASSERT_TRUE(agent()->transferFile(
      TransferObject::transferObjectWithSource(dir.path() + "/fresh.bin", "Music/x.bin", kStorageLocationInternal),
      nullptr, nullptr));
  EXPECT_EQ(ostrel::test::readFile(watch->diskPath("internal/Music/x.bin")), fresh);
}

TEST_F(MtpConnectionTest, AnObjectGoneBetweenListingAndTransferIsAnError) {
  start();
  ASSERT_TRUE(agent());
  ASSERT_TRUE(agent()->fileExistsInternal(QStringLiteral("cpyright.txt")));
  ASSERT_TRUE(watch->device().RemoveObject("internal/cpyright.txt"));
  Error error;
  EXPECT_FALSE(agent()->readFileInternal(QStringLiteral("cpyright.txt"), &error));
  EXPECT_TRUE(error.is(kMtpErrorDomain, kMtpErrorPtpLayer));
  EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("InvalidObjectHandle")));
}

TEST_F(MtpConnectionTest, TheMediaListings) {
  start();
  ASSERT_TRUE(agent());
  const QList<DFMediaItem> items = agent()->getMediaItems();
  ASSERT_EQ(items.size(), 3);
  QMap<QString, DFMediaItem> byTitle;
  for (const DFMediaItem& item : items) byTitle.insert(item.name(), item);
  EXPECT_EQ(byTitle.value("Dawn Chorus").artist(), QStringLiteral("Kestrel Lane"));
  EXPECT_EQ(byTitle.value("Dawn Chorus").categoryType(), 4);
  EXPECT_EQ(byTitle.value("Dawn Chorus").fileSize(), 6144u);
  EXPECT_EQ(byTitle.value("Long Meadow").duration(), 221500u);
  EXPECT_EQ(byTitle.value("Trail Talk 12").categoryType(), DFMediaItem::kCategoryPodcast);
  EXPECT_EQ(byTitle.value("Dawn Chorus").filePath(),
            QStringLiteral("Music/Kestrel Lane/First Light/01 Dawn Chorus.mp3"));
  const QList<DFPlaylistMediaItem> playlists = agent()->getPlaylistMediaItems();
  ASSERT_EQ(playlists.size(), 1);
  EXPECT_EQ(playlists[0].playlistTitle(), QStringLiteral("Morning Run"));
  ASSERT_EQ(playlists[0].mediaItems().size(), 2);
  EXPECT_EQ(playlists[0].mediaItems()[1].name(), QStringLiteral("Long Meadow"));
  // Media space leaves out the maker's own folder.
  const quint64 used = agent()->getMediaCapacityUsed();
  EXPECT_EQ(used, 6144u + 7168u + 5120u + QFileInfo(watch->diskPath("internal/Playlists/Morning Run.m3u8")).size() +
                      QFileInfo(watch->diskPath("internal/cpyright.txt")).size());
  EXPECT_FALSE(agent()->getAlbumArtForTrack(byTitle.value("Dawn Chorus").filePath()));
}

TEST_F(MtpConnectionTest, TheAgentAndTheListingsAtTheirEdges) {
  const QString dawn = QStringLiteral("Music/Kestrel Lane/First Light/01 Dawn Chorus.mp3");
  start([&](usbsim::SimMtpDeviceData&) {
    // A playlist whose extension is in capitals is no playlist; one whose lines end in a lone
    // line feed is one line that names no track.
    ostrel::test::writeFile(folder() + "/storages/internal/Playlists/Loud.M3U8", dawn.toUtf8() + "\r\n");
    ostrel::test::writeFile(folder() + "/storages/internal/Playlists/Unix.m3u8",
                            dawn.toUtf8() + "\nMusic/Kestrel Lane/First Light/02 Long Meadow.mp3\n");
  });
  ASSERT_TRUE(agent());
  QMap<QString, qsizetype> playlists;
  for (const DFPlaylistMediaItem& p : agent()->getPlaylistMediaItems())
    playlists.insert(p.playlistTitle(), p.mediaItems().size());
  EXPECT_EQ(playlists, (QMap<QString, qsizetype>{{"Morning Run", 2}, {"Unix", 0}}));

  // No object to send: done, and nothing reaches the device.
  const int sends = count(ptp::op::SendObjectInfo);
  EXPECT_TRUE(agent()->transferFile(std::nullopt, nullptr, nullptr));
  EXPECT_EQ(count(ptp::op::SendObjectInfo), sends);
  // Locations the device does not have: 0 without an error.
  for (const quint64 location : {quint64(0), quint64(4095)}) {
    Error error;
    EXPECT_EQ(agent()->totalCapacityOfStorageLocation(location, &error), 0u) << location;
    EXPECT_EQ(agent()->freeSpaceOfStorageLocation(location, &error), 0u) << location;
    EXPECT_TRUE(error.domain().isEmpty()) << location;
  }
  // A folder of another case is the folder; a file in the way of a folder is an error; an empty
  // object is sent as one.
  EXPECT_TRUE(agent()->transferFile(
      TransferObject::transferObjectWithData("x", QStringLiteral("MUSIC/new.bin"), kStorageLocationInternal), nullptr,
      nullptr));
  EXPECT_TRUE(QFile::exists(watch->diskPath("internal/Music/new.bin")));
  Error error;
  EXPECT_FALSE(agent()->transferFile(
      TransferObject::transferObjectWithData("x", QStringLiteral("CPYRIGHT.TXT/x.bin"), kStorageLocationInternal),
      nullptr, &error));
  EXPECT_TRUE(error.is(kMtpErrorDomain, kMtpErrorWrongNodeType)) << error.localizedDescription().toStdString();
  EXPECT_TRUE(agent()->transferFile(
      TransferObject::transferObjectWithData(QByteArray(), QStringLiteral("Music/empty.bin"), kStorageLocationInternal),
      nullptr, nullptr));
  EXPECT_TRUE(QFileInfo(watch->diskPath("internal/Music/empty.bin")).isFile());
  EXPECT_EQ(QFileInfo(watch->diskPath("internal/Music/empty.bin")).size(), 0);
  // A device that never offered its object database, and had no cache file, gets none.
  EXPECT_FALSE(QFile::exists(MtpDeviceUtilities::getArchiverPathForUnitId(kUnitId, mtp_watch::kInternalStorage)));
}

TEST_F(MtpConnectionTest, APodcastIsOneOnlyUnderAPodcastsFolderOfOneName) {
  start([&](usbsim::SimMtpDeviceData&) {
    const QString description = folder() + "/storages/internal/Dodoze/DodozeDevice.xml";
    QByteArray xml = ostrel::test::readFile(description);
    xml.replace("<Path>Podcasts</Path>", "<Path>Podcasts/Shows</Path>");
    ostrel::test::writeFile(description, xml);
  });
  ASSERT_TRUE(agent());
  EXPECT_EQ(agent()->getMediaPodcastsPath(), QStringLiteral("Podcasts/Shows"));
  int found = 0;
  for (const DFMediaItem& item : agent()->getMediaItems()) {
    if (item.name() != QLatin1String("Trail Talk 12")) continue;
    ++found;
    EXPECT_EQ(item.categoryType(), 4) << "the first folder is compared with the whole podcasts path";
  }
  EXPECT_EQ(found, 1);
}

// ---- The object cache and the object database ----

std::shared_ptr<MtpFolder> sampleTree() {
  auto track = std::make_shared<MtpTrack>(3, QStringLiteral("x.mp3"), QStringLiteral("Music/A/x.mp3"));
  track->title = QStringLiteral("Cached title");
  track->duration = 1000;
  track->trackNumber = 4;
  track->categoryType = 4;
  track->setFileSize(77);
  auto moved = std::make_shared<MtpTrack>(4, QStringLiteral("y.mp3"), QStringLiteral("Music/Old/y.mp3"));
  moved->title = QStringLiteral("Moved");
  moved->duration = 5;
  auto playlist = std::make_shared<MtpPlaylist>(5, QStringLiteral("p.m3u8"), QStringLiteral("p.m3u8"));
  playlist->associatedTrackHandles = QList<quint32>{3, 4};
  MtpFolder::Children a{{QStringLiteral("x.mp3"), track}};
  MtpFolder::Children old{{QStringLiteral("y.mp3"), moved}};
  MtpFolder::Children music{
      {QStringLiteral("a"), MtpFolder::initWithName("A", 2, mtp_watch::kInternalStorage, "Music/A", a)},
      {QStringLiteral("old"), MtpFolder::initWithName("Old", 6, mtp_watch::kInternalStorage, "Music/Old", old)}};
  MtpFolder::Children root{
      {QStringLiteral("music"), MtpFolder::initWithName("Music", 1, mtp_watch::kInternalStorage, "Music", music)},
      {QStringLiteral("p.m3u8"), playlist},
      {QStringLiteral("f.txt"), std::make_shared<MtpFile>(7, "f.txt", "f.txt")}};
  return MtpFolder::initWithName("Internal Storage", 0, mtp_watch::kInternalStorage, QString(), root);
}

TEST(MtpObjectCache, ARootReadsBackWholeAndADamagedFileIsRefused) {
  const auto root = sampleTree();
  const QByteArray bytes = MtpDeviceUtilities::encodeRoot(*root);
  QString why;
  const auto back = MtpDeviceUtilities::decodeRoot(bytes, &why);
  ASSERT_TRUE(back) << why.toStdString();
  const auto nodes = MtpDeviceUtilities::flattenNodes(*back);
  ASSERT_EQ(nodes.size(), 7);
  const auto track = std::dynamic_pointer_cast<MtpTrack>(nodes.value("Music/A/x.mp3"));
  ASSERT_TRUE(track);
  EXPECT_EQ(track->title, QStringLiteral("Cached title"));
  EXPECT_EQ(track->fileSize(), 77u);
  EXPECT_FALSE(track->artist);
  EXPECT_EQ(std::dynamic_pointer_cast<MtpPlaylist>(nodes.value("p.m3u8"))->associatedTrackHandles,
            (QList<quint32>{3, 4}));
  // Every cut and a flipped byte anywhere: refused, never a partial tree.
  for (qsizetype cut = 0; cut < bytes.size(); cut += 7) EXPECT_FALSE(MtpDeviceUtilities::decodeRoot(bytes.left(cut)));
  QByteArray flipped = bytes;
  flipped[bytes.size() / 2] = char(flipped[bytes.size() / 2] ^ 0x20);
  EXPECT_FALSE(MtpDeviceUtilities::decodeRoot(flipped, &why));
  EXPECT_EQ(why, QStringLiteral("its checksum does not match"));
}

TEST_F(MtpConnectionTest, ADamagedCacheFileIsDeletedAndTheStorageListedFromTheDevice) {
  start();
  const QString cache = MtpDeviceUtilities::getArchiverPathForUnitId(kUnitId, mtp_watch::kInternalStorage);
  ostrel::test::writeFile(cache, "not a cache at all");
  const auto connection = open();
  ASSERT_TRUE(connection);
  EXPECT_TRUE(connection->nodeExists(QStringLiteral("Music/Kestrel Lane"), kStorageLocationInternal, kMtpNodeFolder));
  // The cache existed when the session opened: it is kept from now on, in a form that reads.
  connection->fileSize(QStringLiteral("cpyright.txt"), kStorageLocationInternal, nullptr);
  ASSERT_TRUE(QFile::exists(cache));
  EXPECT_TRUE(MtpDeviceUtilities::unarchiveRootForUnitId(kUnitId, mtp_watch::kInternalStorage));
}

// A database in the device's layout: handle, path, name, format, size, storage, parent, children.
void makeDatabase(const QString& path, const QList<std::tuple<qint64, QString, qint64, qint64, qint64, int>>& rows) {
  QFile::remove(path);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
  sqlite3_exec(db, "create table mtp_objects (handle, path, name, format, size, storage, parent, children)", nullptr,
               nullptr, nullptr);
  for (const auto& [handle, name, format, storage, parent, children] : rows) {
    const QByteArray sql = QStringLiteral("insert into mtp_objects values (%1, '', '%2', %3, 0, %4, %5, %6)")
                               .arg(handle)
                               .arg(QString(name).replace("'", "''"))
                               .arg(format)
                               .arg(storage)
                               .arg(parent)
                               .arg(children)
                               .toUtf8();
    sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
  }
  sqlite3_close(db);
}

TEST(MtpObjectDatabase, ARebuildKeepsCachedTrackMetadataOfTheSamePath) {
  QTemporaryDir dir;
  const QString database = dir.path() + "/bk_obj.db";
  const qint64 internal = mtp_watch::kInternalStorage, folder = kMtpFolderFormat, mp3 = 0x3009;
  makeDatabase(database, {{10, "Music", folder, internal, 0, 1},
                          {11, "A", folder, internal, 10, 1},
                          {12, "x.mp3", mp3, internal, 11, 0},
                          {13, "New", folder, internal, 10, 1},
                          {14, "y.mp3", mp3, internal, 13, 0},
                          {15, "..", mp3, internal, 10, 0},
                          {16, "a/b.mp3", mp3, internal, 10, 0},
                          {17, "orphan.mp3", mp3, internal, 999, 0},
                          {18, "other.mp3", mp3, 0x20001, 0, 0},
                          {19, "list.M3U8", 0x3000, internal, 0, 0},
                          {20, "Empty", folder, internal, 0, 0}});
  MtpDeviceUtilities::archiveRootForUnitId(kUnitId, *sampleTree());
  const MtpMediaTypes types{{"mp3"}, {"m3u8"}};
  const auto roots = MtpDeviceUtilities::constructMtpCacheForDevice(
      kUnitId, database, {{QStringLiteral("Internal Storage"), mtp_watch::kInternalStorage}}, types);
  ASSERT_EQ(roots.size(), 1);
  const auto nodes = MtpDeviceUtilities::flattenNodes(*roots.value("Internal Storage"));
  QStringList paths = nodes.keys();
  paths.sort();
  EXPECT_EQ(paths,
            (QStringList{"Empty", "Music", "Music/A", "Music/A/x.mp3", "Music/New", "Music/New/y.mp3", "list.M3U8"}));
  const auto kept = std::dynamic_pointer_cast<MtpTrack>(nodes.value("Music/A/x.mp3"));
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->itemId(), 12u);
  EXPECT_EQ(kept->title, QStringLiteral("Cached title"));
  EXPECT_EQ(kept->duration, 1000u);
  // Moved on the device: its metadata is read again.
  const auto moved = std::dynamic_pointer_cast<MtpTrack>(nodes.value("Music/New/y.mp3"));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->duration, 0u);
  EXPECT_TRUE(std::dynamic_pointer_cast<MtpPlaylist>(nodes.value("list.M3U8")));
  const auto empty = std::dynamic_pointer_cast<MtpFolder>(nodes.value("Empty"));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->children());  // lists itself from the device on first use
  EXPECT_TRUE(MtpDeviceUtilities::getSQLiteEntries(dir.path() + "/missing.db").isEmpty());
}

TEST_F(MtpConnectionTest, TheObjectDatabaseIsCopiedCheckedThenDeletedFromTheDevice) {
  start([](usbsim::SimMtpDeviceData& data) { data.offerObjectDatabase = true; });
  const auto connection = open();
  ASSERT_TRUE(connection);
  for (const std::string& path : watch->device().ObjectPaths()) EXPECT_NE(path, "internal/bk_obj.db");
  EXPECT_TRUE(QFile::exists(MtpDeviceUtilities::getArchiverPathForUnitId(kUnitId, mtp_watch::kInternalStorage)));
  EXPECT_TRUE(QFile::exists(MtpDeviceUtilities::getArchiverPathForUnitId(kUnitId, mtp_watch::kCardStorage)));
  // The rebuilt tree serves the listings without listing the device folder by folder.
  const int listings = count(ptp::op::GetObjectHandles);
  EXPECT_TRUE(connection->nodeExists(QStringLiteral("Music/Kestrel Lane/First Light/02 Long Meadow.mp3"),
                                     kStorageLocationInternal, kMtpNodeFile));
  EXPECT_EQ(count(ptp::op::GetObjectHandles), listings);
}

TEST_F(MtpConnectionTest, ADatabaseThatDoesNotReadStaysOnTheDevice) {
  start([&](usbsim::SimMtpDeviceData&) {
    ostrel::test::writeFile(folder() + "/storages/internal/bk_obj.db", "SQLite format 3, or so it says");
  });
  ASSERT_TRUE(open());
  EXPECT_TRUE(QFile::exists(watch->diskPath("internal/bk_obj.db")));
  EXPECT_FALSE(QFile::exists(MtpDeviceUtilities::getArchiverPathForUnitId(kUnitId, mtp_watch::kInternalStorage)));
}

}  // namespace
