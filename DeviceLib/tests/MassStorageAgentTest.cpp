// The device I/O facade over the mass-storage agent, on folders as volumes.
#include "DeviceLib/Detection/DeviceList.h"
#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/CheckedCopy.h"
#include "DeviceLib/DeviceIO/ComputerFiles.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/DeviceReads.h"
#include "DeviceLib/DeviceIO/MassStorageDeviceAgent.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "DeviceTestSupport.h"
#include "platform/FileErrors.h"
#include "tests/support/BlockedDeviceReads.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

using namespace devicetest;
using ostrel::test::readFile;
using ostrel::test::writeFile;

struct ProgressLog : ProgressDelegate {
  QList<quint64> sent;
  quint64 total = 0;
  void transferProgressSent(quint64 s, quint64 t, double) override {
    sent.append(s);
    total = t;
  }
};

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    udev = std::make_shared<FakeUdev>();
    workspace = std::make_shared<Workspace>(Workspace::Options{volumes.tablePath(), udev});
    Workspace::setShared(workspace);
    root = volumes.makeVolume("DEVICE");
    volumes.mount(root, 8, 1);
    mp = MassStorageMountPoint::create(QUrl::fromLocalFile(root));
  }
  void TearDown() override {
    io.deviceDisconnected(mp);
    Workspace::setShared(nullptr);
  }

  DeviceIO& io = DeviceIO::sharedInstance();
  TestVolumes volumes;
  std::shared_ptr<FakeUdev> udev;
  std::shared_ptr<Workspace> workspace;
  QString root;
  MountPointPtr mp;
};

TEST_F(FacadeTest, ReadsWritesAndListsFiles) {
  QTemporaryDir computer;
  writeFile(computer.path() + "/update.gcd", QByteArray(300000, 'u'));
  auto progress = std::make_shared<ProgressLog>();
  const QList<TransferObject> objects = {
      TransferObject::transferObjectWithString("abc", "Dodoze/New/Folder/settings.txt", kStorageLocationInternal),
      TransferObject::transferObjectWithSource(computer.path() + "/update.gcd", "Dodoze/RemoteSW/GUPDATE.GCD",
                                               kStorageLocationInternal)};
  Error error;
  ASSERT_TRUE(io.agentFor(mp)->transferFiles(objects, progress, &error)) << error.message().toStdString();
  EXPECT_EQ(readFile(root + "/Dodoze/New/Folder/settings.txt"), QByteArray("abc"));
  EXPECT_EQ(readFile(root + "/Dodoze/RemoteSW/GUPDATE.GCD"), QByteArray(300000, 'u'));
  EXPECT_FALSE(QFileInfo::exists(root + "/Dodoze/RemoteSW/.GUPDATE.GCD.part"));
  EXPECT_EQ(progress->total, 300003u);
  ASSERT_FALSE(progress->sent.isEmpty());
  EXPECT_EQ(progress->sent.last(), 300003u);

  // And back to the computer.
  ASSERT_TRUE(io.agentFor(mp)->transferFile(
      TransferObject::transferObjectWithSource("Dodoze/RemoteSW/GUPDATE.GCD", computer.path() + "/back/copy.gcd",
                                               kStorageLocationInternal, 1),
      nullptr, &error));
  EXPECT_EQ(readFile(computer.path() + "/back/copy.gcd").size(), 300000);
  EXPECT_TRUE(io.agentFor(mp)->transferFile(std::nullopt, nullptr, &error));

  EXPECT_EQ(io.agentFor(mp)->readFileInternal("Dodoze/New/Folder/settings.txt", &error), QByteArray("abc"));
  EXPECT_TRUE(io.agentFor(mp)->fileExistsInternal("Dodoze/New"));
  EXPECT_TRUE(io.agentFor(mp)->directoryExistsInternal("Dodoze/New"));
  EXPECT_FALSE(io.agentFor(mp)->directoryExistsInternal("Dodoze/New/Folder/settings.txt"));
  EXPECT_EQ(io.agentFor(mp)->fileSizeInternal("Dodoze/RemoteSW/GUPDATE.GCD", &error), 300000u);
  const auto attributes = io.agentFor(mp)->fileAttributesInternal("Dodoze/RemoteSW", &error);
  ASSERT_TRUE(attributes.has_value());
  EXPECT_EQ(attributes->value(kFileTypeAttribute), kFileTypeDirectory);

  auto recursive = io.agentFor(mp)->enumerateInternal("Dodoze", true, &error);
  ASSERT_TRUE(recursive.has_value());
  recursive->sort();
  EXPECT_EQ(*recursive, (QStringList{"New/Folder/settings.txt", "RemoteSW/GUPDATE.GCD"}));
  EXPECT_EQ(io.agentFor(mp)->enumerateInternal("Dodoze/RemoteSW", false, &error), QStringList{"GUPDATE.GCD"});
  auto directories = io.agentFor(mp)->enumerateDirectoriesInternal("Dodoze", false, &error);
  ASSERT_TRUE(directories.has_value());
  directories->sort();
  EXPECT_EQ(*directories, (QStringList{"New", "RemoteSW"}));

  EXPECT_GT(io.agentFor(mp)->totalInternalCapacity(&error), 0u);
  EXPECT_GT(io.agentFor(mp)->freeInternalSpace(&error), 0u);

  EXPECT_TRUE(io.agentFor(mp)->deleteDirectoryInternal("Dodoze/New", &error));
  EXPECT_FALSE(QFileInfo::exists(root + "/Dodoze/New"));
  EXPECT_TRUE(io.agentFor(mp)->deleteFileInternal("Dodoze/never-there.txt", &error));
  EXPECT_TRUE(io.agentFor(mp)->writeWifi("Dodoze/Wifi.bin", "wifi", nullptr, &error));
  EXPECT_EQ(io.agentFor(mp)->readWifi("Dodoze/Wifi.bin", &error), QByteArray("wifi"));
  EXPECT_FALSE(io.agentFor(mp)->verifyWifi("Dodoze/Wifi.bin", &error).has_value());
}

// A copy onto a volume, in a program of its own, brings in none of the libraries of the other
// device kinds, of device descriptions, of checked copies, of udev or of ejecting; the first eject brings
// in the D-Bus libraries (through the eject module) and nothing else.
TEST(VolumeCopyLibraries, ACopyLoadsOnlyWhatItUsesAndAnEjectLoadsDBus) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString volume = dir.filePath(QStringLiteral("volume"));
  ASSERT_TRUE(QDir().mkpath(volume));
  const QString source = dir.filePath(QStringLiteral("song.mp3"));
  writeFile(source, "notes");
  QProcess probe;
  probe.start(ostrel::test::binaryDir() + QStringLiteral("/tests/volume_copy_load_probe"), {source, volume});
  ASSERT_TRUE(probe.waitForFinished(30000));
  ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
  const QStringList lines =
      QString::fromLatin1(probe.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const struct {
    const char* step;
    const char* library;
    bool loaded;
  } rows[] = {
      {"start", "libQt6DBus.so", false}, {"copy", "libQt6DBus.so", false}, {"eject", "libQt6DBus.so", true},
      {"start", "libdbus-1.so", false},  {"copy", "libdbus-1.so", false},  {"eject", "libdbus-1.so", true},
      {"copy", "libxml2.so", false},     {"eject", "libxml2.so", false},   {"copy", "libusb-1.0.so", false},
      {"eject", "libusb-1.0.so", false}, {"copy", "libsqlite3.so", false}, {"eject", "libsqlite3.so", false},
      {"copy", "libcrypto.so", false},   {"eject", "libcrypto.so", false}, {"copy", "libxerces-c", false},
      {"eject", "libxerces-c", false},   {"start", "libudev.so", false},   {"copy", "libudev.so", false},
  };
  // Under the address sanitizer the libraries are linked from the start (TestEnv.h): only what the
  // copy and the eject do is looked at there.
  for (const auto& row : rows) {
    if (ostrel::test::kAddressSanitizer) break;
    const QString line = QStringLiteral("%1 %2 %3")
                             .arg(QLatin1String(row.step), QLatin1String(row.library),
                                  row.loaded ? QStringLiteral("loaded") : QStringLiteral("not loaded"));
    EXPECT_TRUE(lines.contains(line)) << line.toStdString() << "\n" << lines.join(QLatin1Char('\n')).toStdString();
  }
  EXPECT_TRUE(lines.contains(QStringLiteral("copy ok")));
  EXPECT_TRUE(lines.contains(QStringLiteral("eject refused")));
  EXPECT_EQ(readFile(volume + QStringLiteral("/song.mp3")), QByteArray("notes"));
}

TEST_F(FacadeTest, AFileTakesTheOldOnesPlaceOnlyWhenComplete) {
  QTemporaryDir computer;
  const QByteArray old(1 << 20, 'o');
  writeFile(root + "/Dodoze/RemoteSW/GUPDATE.GCD", old);
  writeFile(computer.path() + "/new.gcd", QByteArray(8 << 20, 'n'));
  const auto object = TransferObject::transferObjectWithSource(computer.path() + "/new.gcd",
                                                               "Dodoze/RemoteSW/GUPDATE.GCD", kStorageLocationInternal);
  // The writes end after 3 MiB, as on a device that goes away mid-copy (the process's file-size
  // limit makes them fail with EFBIG).
  struct rlimit previous {};
  ::getrlimit(RLIMIT_FSIZE, &previous);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit cut = previous;
  cut.rlim_cur = 3 << 20;
  ::setrlimit(RLIMIT_FSIZE, &cut);
  Error error;
  const bool cutCopy = io.agentFor(mp)->transferFile(object, nullptr, &error);
  ::setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, handler);
  EXPECT_FALSE(cutCopy);
  EXPECT_EQ(readFile(root + "/Dodoze/RemoteSW/GUPDATE.GCD"), old);
  EXPECT_EQ(QDir(root + "/Dodoze/RemoteSW").entryList(QDir::Files | QDir::Hidden), QStringList{"GUPDATE.GCD"});

  ASSERT_TRUE(io.agentFor(mp)->transferFile(object, nullptr, &error)) << error.message().toStdString();
  EXPECT_EQ(readFile(root + "/Dodoze/RemoteSW/GUPDATE.GCD"), QByteArray(8 << 20, 'n'));
  // A folder in the file's place is refused, never removed for it: what it holds stays.
  writeFile(root + "/Dodoze/Folder/inside/kept.img", "kept");
  ostrel::test::LogCapture log;
  EXPECT_FALSE(io.agentFor(mp)->transferFile(
      TransferObject::transferObjectWithSource(computer.path() + "/new.gcd", "Dodoze/Folder", kStorageLocationInternal),
      nullptr, &error));
  EXPECT_EQ(readFile(root + "/Dodoze/Folder/inside/kept.img"), QByteArray("kept"));
  EXPECT_EQ(QDir(root + "/Dodoze").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"Folder", "RemoteSW"}));
  EXPECT_NE(log.text().find("a folder is there"), std::string::npos) << log.text();
}

// A file's removal never takes a folder in its place: it is refused with an error, logged, and the
// folder keeps all it holds; a folder goes only by the removal of a folder. A link goes itself.
TEST_F(FacadeTest, AFileRemovalRefusesAFolderWhichOnlyAFolderRemovalTakes) {
  writeFile(root + "/map/gmapprom.img", "the installed map");
  writeFile(root + "/map/topo.img", "another map");
  ASSERT_TRUE(QFile::link(root + "/map/topo.img", root + "/map/link.img"));
  Error error;
  {
    ostrel::test::LogCapture log;
    EXPECT_FALSE(io.agentFor(mp)->deleteFileInternal("map", &error));
    EXPECT_EQ(error.domain(), QString::fromLatin1(kDeviceErrorDomain)) << error.message().toStdString();
    EXPECT_EQ(readFile(root + "/map/gmapprom.img"), QByteArray("the installed map"));
    EXPECT_NE(log.text().find("Not deleting Internal file [map]: it is a folder"), std::string::npos) << log.text();
  }
  EXPECT_TRUE(io.agentFor(mp)->deleteFileInternal("map/link.img", &error));
  EXPECT_FALSE(QFileInfo(root + "/map/link.img").isSymLink());
  EXPECT_EQ(readFile(root + "/map/topo.img"), QByteArray("another map"));
  EXPECT_TRUE(io.agentFor(mp)->deleteFileInternal("map/topo.img", &error));
  EXPECT_FALSE(QFileInfo::exists(root + "/map/topo.img"));
  ostrel::test::LogCapture log;
  EXPECT_TRUE(io.agentFor(mp)->deleteDirectoryInternal("map", &error));
  EXPECT_FALSE(QFileInfo::exists(root + "/map"));
  EXPECT_NE(log.text().find("Deleting Internal dir [map]."), std::string::npos) << log.text();
}

TEST_F(FacadeTest, AFileIsCopiedFromItsSourceOffsetOn) {
  QTemporaryDir computer;
  // Longer than the pipe a copy from inside a page goes through, so that it takes several turns.
  constexpr quint64 kSize = 3 * 1024 * 1024 + 4321;
  QByteArray source(qsizetype(kSize), 'd');
  source.replace(0, 7, "HEADER:");
  for (qsizetype i = 7; i < source.size(); ++i) source[i] = char('a' + i % 23);
  writeFile(computer.path() + "/download.gcd", source);
  QDir().mkpath(computer.path() + "/folder");
  writeFile(computer.path() + "/folder/inside", "x");
  const QByteArray old("old software");
  struct Case {
    const char* name;
    QString source;
    quint64 offset;
    qint32 direction;
    std::optional<QByteArray> written;  // none: refused, the old file stays
  };
  const Case cases[] = {
      // Copied by the kernel from inside a page and from a page boundary.
      {"after the header", "download.gcd", 7, TransferObject::kDirectionToDevice, source.mid(7)},
      {"from a page boundary", "download.gcd", 8192, TransferObject::kDirectionToDevice, source.mid(8192)},
      {"at the end", "download.gcd", kSize, TransferObject::kDirectionToDevice, QByteArray("")},
      {"beyond the end", "download.gcd", kSize + 1, TransferObject::kDirectionToDevice, std::nullopt},
      {"a folder", "folder", 7, TransferObject::kDirectionToDevice, std::nullopt},
      {"from the device", "", 7, TransferObject::kDirectionFromDevice, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(root + "/Dodoze/RemoteSW/GUPDATE.GCD", old);
    const bool toDevice = c.direction == TransferObject::kDirectionToDevice;
    TransferObject object =
        toDevice
            ? TransferObject::transferObjectWithSource(computer.path() + "/" + c.source, "Dodoze/RemoteSW/GUPDATE.GCD",
                                                       kStorageLocationInternal)
            : TransferObject::transferObjectWithSource("Dodoze/RemoteSW/GUPDATE.GCD", computer.path() + "/back.gcd",
                                                       kStorageLocationInternal, c.direction);
    object.setSourceOffset(c.offset);
    auto progress = std::make_shared<ProgressLog>();
    Error error;
    EXPECT_EQ(io.agentFor(mp)->transferFile(object, progress, &error), c.written.has_value())
        << error.message().toStdString();
    EXPECT_EQ(readFile(root + "/Dodoze/RemoteSW/GUPDATE.GCD"), c.written.value_or(old));
    EXPECT_EQ(QDir(root + "/Dodoze/RemoteSW").entryList(QDir::Files | QDir::Hidden), QStringList{"GUPDATE.GCD"});
    if (c.written) {
      EXPECT_EQ(progress->total, quint64(c.written->size()));
    }
    EXPECT_FALSE(QFileInfo::exists(computer.path() + "/back.gcd"));
  }
}

TEST_F(FacadeTest, ACheckedCopyHashesTheSourceAsReadAndTheCopyAsReadBack) {
  QTemporaryDir computer;
  const auto md5 = [](const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
  };
  // Sizes around the pieces the copy works in, and past the buffers it holds at once.
  for (const qsizetype size :
       {qsizetype(0), qsizetype(1), qsizetype(kCheckedCopyChunk), qsizetype(kCheckedCopyChunk + 1),
        qsizetype(kCheckedCopyChunk * (kCheckedCopyBuffers + 2) + 17)}) {
    SCOPED_TRACE(size);
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) bytes[i] = char((i * 131) >> 3);
    writeFile(computer.path() + "/out.bin", bytes);
    for (const qint32 direction : {TransferObject::kDirectionToDevice, TransferObject::kDirectionFromDevice}) {
      const bool toDevice = direction == TransferObject::kDirectionToDevice;
      TransferObject object =
          toDevice ? TransferObject::transferObjectWithSource(computer.path() + "/out.bin", "Music/x.bin",
                                                              kStorageLocationInternal)
                   : TransferObject::transferObjectWithSource("Music/x.bin", computer.path() + "/back.bin",
                                                              kStorageLocationInternal, direction);
      object.setCheck(std::make_shared<TransferCheck>());
      Error error;
      ASSERT_TRUE(io.agentFor(mp)->transferFile(object, std::make_shared<ProgressLog>(), &error))
          << error.message().toStdString();
      EXPECT_EQ(readFile(toDevice ? root + "/Music/x.bin" : computer.path() + "/back.bin"), bytes);
      const TransferCheck& check = *object.check();
      EXPECT_TRUE(check.done);
      EXPECT_EQ(check.sourceSize, quint64(size));
      EXPECT_EQ(check.copySize, quint64(size));
      EXPECT_EQ(check.sourceMd5, md5(bytes));
      EXPECT_EQ(check.copyMd5, md5(bytes));
    }
  }
  // A folder is copied without its check.
  writeFile(computer.path() + "/folder/inside", "x");
  TransferObject folder =
      TransferObject::transferObjectWithSource(computer.path() + "/folder", "Folder", kStorageLocationInternal);
  folder.setCheck(std::make_shared<TransferCheck>());
  ASSERT_TRUE(io.agentFor(mp)->transferFile(folder, nullptr, nullptr));
  EXPECT_FALSE(folder.check()->done);
}

// Both ways of the copy: a file of one buffer at most (all on the calling thread) and a larger one
// (with its hashing threads).
TEST(CheckedCopy, FailsWhenTheCopyCannotBeReadBackOrTheSourceEndsEarly) {
  QTemporaryDir dir;
  const QByteArray source = QFile::encodeName(dir.path() + "/source");
  const QByteArray copy = QFile::encodeName(dir.path() + "/copy");
  struct Case {
    const char* name;
    qint64 sourceSize;
    int copyFlags;
    quint64 size;
    int err;
  };
  const Case cases[] = {
      {"a copy open for writing only cannot be read back", 3 * kCheckedCopyChunk + 5, O_WRONLY,
       3 * kCheckedCopyChunk + 5, EBADF},
      {"a source shorter than the copy wants", 3 * kCheckedCopyChunk + 5, O_RDWR, 4 * kCheckedCopyChunk, EIO},
      {"a copy of one buffer open for writing only", 1000, O_WRONLY, 1000, EBADF},
      {"a source of one buffer shorter than the copy wants", 1000, O_RDWR, kCheckedCopyChunk, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.path() + "/source", QByteArray(c.sourceSize, 's'));
    const UniqueFd in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    const UniqueFd out(::open(copy.constData(), c.copyFlags | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    TransferCheck check;
    int err = 0;
    EXPECT_FALSE(copyAndCheck(in.get(), out.get(), c.size, nullptr, &check, &err));
    EXPECT_EQ(err, c.err);
    EXPECT_FALSE(check.done);
    // The blocks reserved for the whole copy leave its size to what was written.
    EXPECT_LE(QFileInfo(dir.path() + "/copy").size(), c.sourceSize);
  }
}

// A copy that reads back other bytes than were written is never taken for the source: the copy
// here is open for appending to a file that held other bytes already, so its start reads back
// as those bytes and it is longer than the source.
TEST(CheckedCopy, ACopyThatReadsBackOtherBytesHasNoDigestOfTheSource) {
  QTemporaryDir dir;
  const QByteArray source = QFile::encodeName(dir.path() + "/source");
  const QByteArray copy = QFile::encodeName(dir.path() + "/copy");
  for (const qint64 size : {qint64(1000), qint64(3 * kCheckedCopyChunk + 5)}) {
    SCOPED_TRACE(size);
    const QByteArray bytes(size, 's');
    writeFile(dir.path() + "/source", bytes);
    writeFile(dir.path() + "/copy", QByteArray(size, 'o'));
    const UniqueFd in(::open(source.constData(), O_RDONLY | O_CLOEXEC));
    const UniqueFd out(::open(copy.constData(), O_RDWR | O_APPEND | O_CLOEXEC));
    TransferCheck check;
    int err = 0;
    ASSERT_TRUE(copyAndCheck(in.get(), out.get(), quint64(size), nullptr, &check, &err)) << err;
    EXPECT_TRUE(check.done);
    EXPECT_EQ(check.sourceSize, quint64(size));
    EXPECT_EQ(check.sourceMd5, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(check.copySize, quint64(2 * size));
    EXPECT_NE(check.copyMd5, check.sourceMd5);
  }
}

// Flushes handed to the flusher all happen, files and folders, and the first one handed in that
// fails is the error (a pipe cannot be forced to a disk; a missing file cannot be opened).
TEST(Flusher, FlushesAllItGetsAndReportsTheFirstFailureHandedIn) {
  QTemporaryDir dir;
  for (int i = 0; i < 20; ++i) writeFile(dir.filePath(QStringLiteral("f%1").arg(i)), "data");
  {
    computer_files::Flusher flusher;
    for (int i = 0; i < 20; ++i) flusher.addFile(dir.filePath(QStringLiteral("f%1").arg(i)));
    flusher.addFolder(dir.path());
    Error error;
    EXPECT_TRUE(flusher.finish(&error)) << error.localizedDescription().toStdString();
  }
  int ends[2] = {-1, -1};
  ASSERT_EQ(::pipe(ends), 0);
  UniqueFd writeEnd(ends[1]);
  computer_files::Flusher flusher;
  flusher.addFile(dir.filePath(QStringLiteral("f0")));
  flusher.add(UniqueFd(ends[0]), QStringLiteral("the pipe"));
  flusher.addFile(dir.filePath(QStringLiteral("missing")));
  flusher.addFolder(dir.path());
  Error error;
  EXPECT_FALSE(flusher.finish(&error));
  EXPECT_EQ(error.code(), EINVAL);
  EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("the pipe")))
      << error.localizedDescription().toStdString();
  // Later items are flushed after a finish as before; the failure stays reported.
  flusher.addFile(dir.filePath(QStringLiteral("f1")));
  EXPECT_FALSE(flusher.finish(nullptr));
}

// A device file read whole is read in bounded memory: a larger file is refused by its size, a
// FIFO (which would wait for a writer forever) as no regular file; each error names the file.
TEST_F(FacadeTest, FilesReadWholeAreBoundedAndRegular) {
  writeFile(root + "/Dodoze/Logs/huge.log", {});
  ASSERT_TRUE(QFile::resize(root + "/Dodoze/Logs/huge.log", kMaximumDeviceFileReadSize + 1));  // sparse
  writeFile(root + "/Dodoze/Logs/limit.log", {});
  ASSERT_TRUE(QFile::resize(root + "/Dodoze/Logs/limit.log", kMaximumDeviceFileReadSize));
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Dodoze/Logs/pipe.log").constData(), 0600), 0);
  struct Case {
    const char* path;
    qint64 code;
  };
  for (const Case& c : {Case{"Dodoze/Logs/huge.log", kFileReadTooLargeError},
                        Case{"Dodoze/Logs/pipe.log", kFileReadCorruptFileError}}) {
    Error error;
    EXPECT_FALSE(io.agentFor(mp)->readFileInternal(c.path, &error).has_value()) << c.path;
    EXPECT_TRUE(error.is(QLatin1String(kCocoaErrorDomain), c.code)) << c.path;
    EXPECT_TRUE(error.localizedDescription().contains(QLatin1String(c.path))) << c.path;
  }
  const auto limit = io.agentFor(mp)->readFileInternal("Dodoze/Logs/limit.log", nullptr);
  ASSERT_TRUE(limit.has_value());
  EXPECT_EQ(limit->size(), kMaximumDeviceFileReadSize);
}

// A FIFO, socket or device node named like a device file is never listed as a file and never
// opened in a way that waits: its copy fails at once with an error that names it.
TEST_F(FacadeTest, NodesThatAreNoRegularFilesAreSkippedAndNeverWaitedOn) {
  QDir().mkpath(root + "/Dodoze/Activity/Deeper");
  writeFile(root + "/Dodoze/Activity/2025-04-04-04-04-03.fit", "activity");
  const QString fifo = QStringLiteral("Dodoze/Activity/2025-04-04-04-04-04.fit");
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/" + fifo).constData(), 0600), 0);
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Dodoze/Activity/Deeper/pipe.fit").constData(), 0600), 0);
  ostrel::test::LogCapture log;
  Error error;
  EXPECT_EQ(io.agentFor(mp)->enumerateInternal("Dodoze/Activity", false, &error),
            QStringList{"2025-04-04-04-04-03.fit"});
  const auto recursive = io.agentFor(mp)->enumerateInternal("Dodoze/Activity", true, &error);
  EXPECT_EQ(recursive, QStringList{"2025-04-04-04-04-03.fit"});
  for (const char* skipped : {"/Dodoze/Activity/2025-04-04-04-04-04.fit] on the device: not a regular file.",
                              "/Dodoze/Activity/Deeper/pipe.fit] on the device: not a regular file."})
    EXPECT_NE(log.text().find(skipped), std::string::npos) << skipped << "\n" << log.text();

  QTemporaryDir computer;
  for (const QString& path : {fifo, QStringLiteral("Dodoze/Activity/Deeper/pipe.fit")}) {
    SCOPED_TRACE(path.toStdString());
    const TransferObject object = TransferObject::transferObjectWithSource(
        path, computer.path() + "/copy.fit", kStorageLocationInternal, TransferObject::kDirectionFromDevice);
    EXPECT_FALSE(io.agentFor(mp)->transferFile(object, nullptr, &error));
    EXPECT_TRUE(error.localizedDescription().contains(path)) << error.localizedDescription().toStdString();
    EXPECT_FALSE(QFileInfo::exists(computer.path() + "/copy.fit"));
  }
  // A folder copied off the device leaves its FIFO out.
  const TransferObject folder =
      TransferObject::transferObjectWithSource(QStringLiteral("Dodoze/Activity"), computer.path() + "/Activity",
                                               kStorageLocationInternal, TransferObject::kDirectionFromDevice);
  ASSERT_TRUE(io.agentFor(mp)->transferFile(folder, nullptr, &error)) << error.message().toStdString();
  EXPECT_EQ(QDir(computer.path() + "/Activity").entryList(QDir::Files | QDir::System),
            QStringList{"2025-04-04-04-04-03.fit"});
}

// A volume that stopped answering: a read of one of its files blocks inside the kernel (here a
// hook that waits until the test ends stands in for it). The reads an operation waits on give
// up after their time limit with an error that names the file, and the blocked reads hold
// nothing the next read needs.
TEST_F(FacadeTest, AReadThatNeverAnswersEndsAtItsTimeLimit) {
  writeFile(root + "/Dodoze/Settings/Settings.fit", "settings");
  writeFile(root + "/Dodoze/Activity/2025-04-04-04-04-03.fit", "activity");
  writeFile(root + "/Dodoze/Device.fit", "device");
  ostrel::test::BlockedDeviceReads stuck(
      [](const QString& path) { return path != QLatin1String("Dodoze/Device.fit"); });

  Error error;
  EXPECT_FALSE(io.agentFor(mp)->readFileInternal("Dodoze/Settings/Settings.fit", &error).has_value());
  EXPECT_TRUE(error.is(kPOSIXErrorDomain, ETIMEDOUT)) << error.message().toStdString();
  EXPECT_TRUE(error.localizedDescription().contains("Dodoze/Settings/Settings.fit"));

  QTemporaryDir computer;
  const TransferObject copy =
      TransferObject::transferObjectWithSource("Dodoze/Activity/2025-04-04-04-04-03.fit", computer.path() + "/copy.fit",
                                               kStorageLocationInternal, TransferObject::kDirectionFromDevice);
  error = {};
  EXPECT_FALSE(io.agentFor(mp)->transferFile(copy, nullptr, &error));
  EXPECT_TRUE(error.is(kPOSIXErrorDomain, ETIMEDOUT)) << error.message().toStdString();
  EXPECT_TRUE(error.localizedDescription().contains("Dodoze/Activity/2025-04-04-04-04-03.fit"));
  EXPECT_FALSE(QFileInfo::exists(computer.path() + "/copy.fit"));
  EXPECT_EQ(stuck.held(), 2);

  // The next read, while both still block, goes through.
  EXPECT_EQ(io.agentFor(mp)->readFileInternal("Dodoze/Device.fit", &error), QByteArray("device"));
}

// Reads and copies one after another run on one reader thread in turn rather than on a new
// thread each; a read that blocks keeps its thread, and the next read goes on another one.
TEST_F(FacadeTest, ReadsOneAfterAnotherShareTheirThread) {
  writeFile(root + "/Dodoze/Device.fit", "device");
  writeFile(root + "/Dodoze/Settings/Settings.fit", "settings");
  QTemporaryDir computer;
  const auto agent = io.agentFor(mp);
  const auto readsAndCopies = [&] {
    for (int i = 0; i < 20; ++i) {
      Error error;
      ASSERT_EQ(agent->readFileInternal("Dodoze/Device.fit", &error), QByteArray("device"));
      const TransferObject copy = TransferObject::transferObjectWithSource(
          "Dodoze/Device.fit", computer.path() + QStringLiteral("/copy%1.fit").arg(i), kStorageLocationInternal,
          TransferObject::kDirectionFromDevice);
      ASSERT_TRUE(agent->transferFile(copy, nullptr, &error)) << error.message().toStdString();
    }
  };
  readsAndCopies();
  int started = device_reads::threadsStarted();
  readsAndCopies();
  EXPECT_EQ(device_reads::threadsStarted(), started) << "40 reads and copies started threads of their own";

  ostrel::test::BlockedDeviceReads stuck([](const QString& path) { return path == "Dodoze/Settings/Settings.fit"; });
  Error error;
  EXPECT_FALSE(agent->readFileInternal("Dodoze/Settings/Settings.fit", &error).has_value());
  EXPECT_TRUE(error.is(kPOSIXErrorDomain, ETIMEDOUT)) << error.message().toStdString();
  EXPECT_EQ(agent->readFileInternal("Dodoze/Device.fit", &error), QByteArray("device"));
}

TEST_F(FacadeTest, ListingsDigestsAndChecksOfTheCopyEndAtTheTimeLimit) {
  writeFile(root + "/Dodoze/Activity/2025-04-04-04-04-03.fit", "activity");
  writeFile(root + "/Dodoze/Device.fit", "device");
  QTemporaryDir computer;
  writeFile(computer.path() + "/up.fit", QByteArray(100000, 'u'));
  const auto agent = io.agentFor(mp);
  const auto toDevice = [&](const QString& name) {
    return TransferObject::transferObjectWithSource(computer.path() + "/up.fit", "Dodoze/NewFiles/" + name,
                                                    kStorageLocationInternal);
  };
  // Each case: what it reads on the device, the read, and whether the read succeeded.
  struct Case {
    const char* what;
    QString devicePath;
    std::function<bool(Error*)> read;
  };
  const QList<Case> cases = {
      {"a listing", "Dodoze/Activity",
       [&](Error* e) { return agent->enumerateInternal("Dodoze/Activity", false, e).has_value(); }},
      {"a recursive listing", "Dodoze",
       [&](Error* e) { return agent->enumerateInternal("Dodoze", true, e).has_value(); }},
      {"a listing of folders", "Dodoze",
       [&](Error* e) {
         return agent->enumerateDirectoriesAtStorageLocation(kStorageLocationInternal, "Dodoze", true, e).has_value();
       }},
      {"a digest", "Dodoze/Activity/2025-04-04-04-04-03.fit",
       [&](Error* e) { return agent->md5Internal("Dodoze/Activity/2025-04-04-04-04-03.fit", e).has_value(); }},
      {"a checked copy to the device", "Dodoze/NewFiles/checked.fit",
       [&](Error* e) { return agent->transferFileChecked(toDevice("checked.fit"), nullptr, e).has_value(); }},
      {"a copy to the device", "Dodoze/NewFiles/plain.fit",
       [&](Error* e) { return agent->transferFile(toDevice("plain.fit"), nullptr, e); }},
  };
  {
    ostrel::test::BlockedDeviceReads stuck([](const QString& path) { return path != "Dodoze/Device.fit"; });
    int held = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      Error error;
      EXPECT_FALSE(c.read(&error));
      EXPECT_TRUE(error.is(kPOSIXErrorDomain, ETIMEDOUT)) << error.message().toStdString();
      EXPECT_TRUE(error.localizedDescription().contains(c.devicePath)) << error.localizedDescription().toStdString();
      EXPECT_EQ(stuck.held(), ++held);
    }
    // The next read, while all of them still block, goes through.
    EXPECT_EQ(agent->md5Internal("Dodoze/Device.fit", nullptr),
              QString::fromLatin1(QCryptographicHash::hash("device", QCryptographicHash::Md5).toHex()));
  }
  // The copies given up on, once the volume answers again, never take their names.
  EXPECT_FALSE(QFileInfo::exists(root + "/Dodoze/NewFiles/checked.fit"));
  EXPECT_FALSE(QFileInfo::exists(root + "/Dodoze/NewFiles/plain.fit"));
  EXPECT_EQ(QDir(root + "/Dodoze/NewFiles").entryList(QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(FacadeTest, TheDigestOfAnItemThatIsNoFileIsRefused) {
  QDir().mkpath(root + "/Dodoze/Activity");
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/Dodoze/Activity/2025-04-04-04-04-04.fit").constData(), 0600), 0);
  Error error;
  EXPECT_EQ(io.agentFor(mp)->md5Internal("Dodoze/Activity/2025-04-04-04-04-04.fit", &error), std::nullopt);
  EXPECT_TRUE(error.is(kCocoaErrorDomain, kFileReadCorruptFileError)) << error.message().toStdString();
}

TEST_F(FacadeTest, FileSystemErrorsBecomeDeviceErrors) {
  Error error;
  EXPECT_FALSE(io.agentFor(mp)->enumerateInternal("Missing", false, &error).has_value());
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kFileNoSuchFileError));
  ASSERT_NE(error.underlyingError(), nullptr);
  EXPECT_TRUE(error.underlyingError()->is(kPOSIXErrorDomain, ENOENT));
  EXPECT_EQ(io.agentFor(mp)->enumerateInternal("Missing", true, &error), QStringList());

  error = {};
  EXPECT_FALSE(io.agentFor(mp)->transferFile(
      TransferObject::transferObjectWithSource("/nonexistent/file", "x", kStorageLocationInternal), nullptr, &error));
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kFileNoSuchFileError));

  // A file where a folder is needed.
  writeFile(root + "/blocker", "x");
  error = {};
  EXPECT_FALSE(io.agentFor(mp)->transferFile(
      TransferObject::transferObjectWithString("x", "blocker/inside.txt", kStorageLocationInternal), nullptr, &error));
  EXPECT_EQ(error.domain(), QString::fromLatin1(kDeviceErrorDomain));
  EXPECT_EQ(error.code(), 512);  // ENOTDIR is none of the listed numbers
}

TEST(DeviceAgentUtils, TranslationTable) {
  struct Case {
    const char* domain;
    qint64 code;
    qint64 expected;
  };
  const Case cases[] = {{kPOSIXErrorDomain, 2, 4},
                        {kPOSIXErrorDomain, 9, 259},
                        {kPOSIXErrorDomain, 13, 513},
                        {kPOSIXErrorDomain, 28, 640},
                        {kPOSIXErrorDomain, 5, 512},
                        {kCocoaErrorDomain, 4, 4},
                        {kCocoaErrorDomain, 260, 4},
                        {kCocoaErrorDomain, 257, 513},
                        {kCocoaErrorDomain, 513, 513},
                        {kCocoaErrorDomain, 642, 642},
                        {"Other", 17, 17}};
  for (const Case& c : cases) {
    Error error = Error::errorWithDomain(c.domain, c.code, "message");
    DeviceAgentUtils::translateError(&error);
    EXPECT_TRUE(error.is(kDeviceErrorDomain, c.expected)) << c.domain << " " << c.code;
    ASSERT_NE(error.underlyingError(), nullptr);
    EXPECT_TRUE(error.underlyingError()->is(c.domain, c.code));
    EXPECT_EQ(error.message(), QStringLiteral("message"));
  }
  DeviceAgentUtils::translateError(nullptr);
}

TEST_F(FacadeTest, PathsLeavingTheVolumeAreRefused) {
  QTemporaryDir outside;
  writeFile(outside.path() + "/secret", "secret");
  QFile::link(outside.path(), root + "/escape");
  writeFile(root + "/inside.txt", "in");
  QFile::link(root + "/inside.txt", root + "/alias.txt");
  const QStringList refused = {"../outside", "Dodoze/../../x", "/etc/passwd", "escape/secret", "escape"};
  for (const QString& path : refused) {
    Error error;
    EXPECT_FALSE(io.agentFor(mp)->readFileInternal(path, &error).has_value()) << path.toStdString();
    EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorInvalidPath)) << path.toStdString();
    EXPECT_FALSE(io.agentFor(mp)->transferFile(
        TransferObject::transferObjectWithString("x", path + "/f", kStorageLocationInternal), nullptr, &error));
    EXPECT_FALSE(io.agentFor(mp)->deleteDirectoryInternal(path, &error));
  }
  EXPECT_EQ(readFile(outside.path() + "/secret"), QByteArray("secret"));
  // A link that stays on the volume is fine; the volume itself is no item to delete.
  EXPECT_EQ(io.agentFor(mp)->readFileInternal("alias.txt", nullptr), QByteArray("in"));
  Error error;
  EXPECT_FALSE(io.agentFor(mp)->deleteDirectoryInternal("", &error));
  EXPECT_FALSE(io.agentFor(mp)->deleteDirectoryInternal("./", &error));
  EXPECT_TRUE(QFileInfo::exists(root + "/inside.txt"));
  EXPECT_EQ(resolveVolumePath(root, "a/./b//c").value_or(QString()), root + "/a/b/c");

  // The text rules every kind applies, with or without a file system.
  for (const QString& path : {QStringLiteral("../x"), QStringLiteral("a/../../x"), QStringLiteral("/abs"),
                              QStringLiteral("a/b") + QChar(0)}) {
    Error refusal;
    EXPECT_FALSE(checkDevicePath(path, &refusal)) << path.toStdString();
    EXPECT_TRUE(refusal.is(kDeviceErrorDomain, kDeviceErrorInvalidPath)) << path.toStdString();
  }
  for (const QString& path : {QString(), QStringLiteral("."), QStringLiteral("Dodoze/./A..B.fit")}) {
    EXPECT_TRUE(checkDevicePath(path, nullptr)) << path.toStdString();
  }
}

// A folder copied from the device into the computer's folder leaves out the links it holds.
TEST_F(FacadeTest, CopiesLeaveTheLinksOfAVolumeBehind) {
  QTemporaryDir outside;
  writeFile(outside.path() + "/secret", "secret");
  writeFile(root + "/Dodoze/Activities/run.fit", "fit");
  writeFile(root + "/Dodoze/Activities/Old/walk.fit", "walk");
  QFile::link(outside.path() + "/secret", root + "/Dodoze/Activities/secret.fit");
  QFile::link(outside.path(), root + "/Dodoze/Activities/Old/escape");
  QFile::link(outside.path() + "/secret", root + "/Dodoze/settings.txt");

  QTemporaryDir computer;
  Error error;
  ASSERT_TRUE(io.agentFor(mp)->transferFile(
      TransferObject::transferObjectWithSource("Dodoze/Activities", computer.path() + "/Backup",
                                               kStorageLocationInternal, TransferObject::kDirectionFromDevice),
      nullptr, &error))
      << error.message().toStdString();
  EXPECT_EQ(readFile(computer.path() + "/Backup/run.fit"), QByteArray("fit"));
  EXPECT_EQ(readFile(computer.path() + "/Backup/Old/walk.fit"), QByteArray("walk"));
  EXPECT_FALSE(QFileInfo::exists(computer.path() + "/Backup/secret.fit"));
  EXPECT_FALSE(QFileInfo::exists(computer.path() + "/Backup/Old/escape"));

  // A write to a name that is a link leading off the volume is refused before anything is opened.
  EXPECT_FALSE(io.agentFor(mp)->transferFile(
      TransferObject::transferObjectWithString("new", "Dodoze/settings.txt", kStorageLocationInternal), nullptr,
      &error));
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorInvalidPath));
  EXPECT_EQ(readFile(outside.path() + "/secret"), QByteArray("secret"));
}

TEST_F(FacadeTest, OneAgentPerMountPointUntilItDisconnects) {
  Error error;
  const auto first = io.agentWithMountPoint(mp, &error);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(io.agentWithMountPoint(MassStorageMountPoint::create(QUrl::fromLocalFile(root + "/")), &error), first);
  // Detection's unplug of an equal mount point drops the agent.
  const auto list = DeviceList::create();
  list->unplugged(MassStorageMountPoint::create(QUrl::fromLocalFile(root)));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return io.agentWithMountPoint(mp, &error) != first; }));
  const auto second = io.agentWithMountPoint(mp, &error);
  EXPECT_NE(second, first);

  // A placeholder without a volume gets an agent that is not kept and fails with 700.
  const MountPointPtr placeholder = mp->disconnectedRepresentation();
  const size_t held = io.agentCount();
  error = {};
  EXPECT_FALSE(io.agentFor(placeholder)->readFileInternal("x", &error).has_value());
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorNotConnected));
  EXPECT_EQ(io.agentCount(), held);

  // Media storage has no root: the whole list fails before anything is copied.
  error = {};
  EXPECT_FALSE(io.agentFor(mp)->transferFiles(
      {TransferObject::transferObjectWithString("1", "first.txt", kStorageLocationInternal),
       TransferObject::transferObjectWithString("2", "second.txt", kStorageLocationMediaStorage)},
      nullptr, &error));
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorNotConnected));
  EXPECT_FALSE(QFileInfo::exists(root + "/first.txt"));
  EXPECT_EQ(io.getMediaIO(mp), nullptr);

  // Kinds without an agent module answer "not supported"; a decoded MTP placeholder 700.
  error = {};
  EXPECT_FALSE(io.agentFor(std::make_shared<MtpMountPoint>("SERIAL"))->fileExistsInternal("x"));
  EXPECT_EQ(io.agentWithMountPoint(std::make_shared<MtpMountPoint>("SERIAL"), &error), nullptr);
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorNotSupported));
  error = {};
  EXPECT_EQ(io.agentWithMountPoint(std::make_shared<MtpMountPoint>("SERIAL", false), &error), nullptr);
  EXPECT_TRUE(error.is(kDeviceErrorDomain, kDeviceErrorNotConnected));
}

TEST_F(FacadeTest, FindsTheCardVolumeOfTheSameUsbDevice) {
  BlockDeviceIdentity internal{true, "usb", "2ad4", "0001", "S1", "Internal", "/sys/devices/usb1/1-1"};
  BlockDeviceIdentity card{true, "usb", "2ad4", "0001", "S1", "SD Reader", "/sys/devices/usb1/1-1"};
  BlockDeviceIdentity elsewhere{true, "usb", "1111", "0002", "S2", "SD Reader", "/sys/devices/usb1/1-2"};
  udev->setBlock(8, 1, internal);
  udev->setBlock(8, 33, elsewhere);
  udev->setBlock(8, 17, card);
  const QString other = volumes.makeVolume("OTHER");
  const QString sd = volumes.makeVolume("CARD");
  volumes.mount(other, 8, 33);
  volumes.mount(sd, 8, 17);

  MassStorageDeviceAgent agent(mp);
  EXPECT_EQ(agent.sdRoot(), QDir::cleanPath(sd));
  EXPECT_TRUE(agent.isSDWritable());
  Error error;
  ASSERT_TRUE(agent.transferFile(TransferObject::transferObjectWithString("map", "Map/gmap.img", kStorageLocationSD),
                                 nullptr, &error));
  EXPECT_EQ(readFile(sd + "/Map/gmap.img"), QByteArray("map"));

  // With two slots the card must be the model the "Map" slot names.
  auto withSlots = MassStorageMountPoint::create(QUrl::fromLocalFile(root));
  withSlots->setExternalStorageLocations(StorageLocations{
      {"Map", ExternalStorageLocation("Map", "Other Reader", "", "", 0, 1)}, {"Internal", ExternalStorageLocation()}});
  MassStorageDeviceAgent picky(withSlots);
  EXPECT_TRUE(picky.sdRoot().isEmpty());
  EXPECT_FALSE(picky.isSDWritable());
  withSlots->setExternalStorageLocations(StorageLocations{
      {"Map", ExternalStorageLocation("Map", "SD Reader", "", "", 0, 1)}, {"Internal", ExternalStorageLocation()}});
  EXPECT_TRUE(picky.sdRoot().isEmpty());  // kept until refreshed
  picky.refreshSD();
  EXPECT_EQ(picky.sdRoot(), QDir::cleanPath(sd));

  QStringList ejected;
  workspace->setEjectHandler([&](const VolumeInfo& volume) {
    ejected.append(volume.path);
    return true;
  });
  EXPECT_TRUE(agent.eject());
  EXPECT_EQ(ejected, (QStringList{QDir::cleanPath(root), QDir::cleanPath(sd)}));
}

}  // namespace
