// The file mover on real files: copies and moves of files, folders and data, failures that leave
// nothing half-written, a full disk, cancellation and progress.

#include "core/util/FileMover.h"
#include "platform/Dispatch.h"
#include "platform/FileErrors.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cerrno>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel::test;

namespace {

class RecordingMoveDelegate : public FileMoveDelegate {
 public:
  void fileMoveProgress(double percent) override {
    std::lock_guard lock(mutex);
    progress.append(percent);
    offMain += !platform::isMainThread();
  }
  void fileMoveComplete() override {
    std::lock_guard lock(mutex);
    ++completions;
    offMain += !platform::isMainThread();
  }
  void fileMoveFailedWithError(const Error& error) override {
    std::lock_guard lock(mutex);
    failures.append(error);
    offMain += !platform::isMainThread();
  }
  bool finished() const {
    std::lock_guard lock(mutex);
    return completions + failures.size() > 0;
  }

  mutable std::mutex mutex;
  QList<double> progress;
  QList<Error> failures;
  int completions = 0;
  int offMain = 0;
};

// A write function that lets the first `allowed` bytes through, then either fails with `err` or
// waits until released.
class GatedWriter {
 public:
  GatedWriter(size_t allowed, int err) : mAllowed(allowed), mErr(err) {}
  FileMover::WriteFunction function() {
    return [this](int fd, const void* data, size_t size) -> ssize_t {
      std::unique_lock lock(mMutex);
      if (mWritten >= mAllowed) {
        ++mBlocked;
        mCondition.notify_all();
        if (mErr != 0) {
          errno = mErr;
          return -1;
        }
        mCondition.wait(lock, [this] { return mReleased; });
      }
      const ssize_t n = ::write(fd, data, size);
      if (n > 0) mWritten += size_t(n);
      return n;
    };
  }
  bool blocked() {
    std::lock_guard lock(mMutex);
    return mBlocked > 0;
  }
  void release() {
    std::lock_guard lock(mMutex);
    mReleased = true;
    mCondition.notify_all();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mCondition;
  size_t mAllowed;
  int mErr;
  size_t mWritten = 0;
  int mBlocked = 0;
  bool mReleased = false;
};

QByteArray randomBytes(qsizetype size) {
  QList<quint32> words((size + 3) / 4);
  QRandomGenerator::global()->fillRange(words.data(), words.size());
  return QByteArray(reinterpret_cast<const char*>(words.constData()), size);
}

// Files below the folder whose names mark an unfinished write.
QStringList leftovers(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.contains(QStringLiteral(".part-"))) found.append(path);
  }
  return found;
}

class FileMoverTest : public ::testing::Test {
 protected:
  QString path(const QString& relative) const { return dir.path() + QLatin1Char('/') + relative; }
  void runToEnd(const std::shared_ptr<FileMover>& mover) {
    mover->setDelegate(delegate);
    mover->start();
    ASSERT_TRUE(waitUntil([this] { return delegate->finished(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return !mover->isExecuting(); }));
  }

  QTemporaryDir dir;
  std::shared_ptr<RecordingMoveDelegate> delegate = std::make_shared<RecordingMoveDelegate>();
};

}  // namespace

TEST_F(FileMoverTest, CopiesAndMovesFilesFoldersAndDataIntoPlace) {
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "copy" : "move");
    const QString base = path(copy ? QStringLiteral("copy") : QStringLiteral("move"));
    const QByteArray big = randomBytes(3 * 1024 * 1024 + 17);  // several chunks
    writeFile(base + QStringLiteral("/src/map.img"), big);
    writeFile(base + QStringLiteral("/src/charts/a/1.bin"), "one");
    writeFile(base + QStringLiteral("/src/charts/2.bin"), "two!");
    // Destinations already there are replaced: a file by a file, a folder by a folder.
    writeFile(base + QStringLiteral("/root/out/map.img"), "old map");
    writeFile(base + QStringLiteral("/root/out/charts/stale.bin"), "stale");

    delegate = std::make_shared<RecordingMoveDelegate>();
    auto mover = FileMover::create(
        base + QStringLiteral("/root"),
        {ImmutableTransferObject::withSourcePath(base + QStringLiteral("/src/map.img"), QStringLiteral("out/map.img")),
         ImmutableTransferObject::withSourcePath(base + QStringLiteral("/src/charts"), QStringLiteral("out/charts")),
         ImmutableTransferObject::withData("settings", QStringLiteral("out/new/settings.fit"))},
        copy);
    runToEnd(mover);

    EXPECT_EQ(delegate->completions, 1);
    EXPECT_TRUE(delegate->failures.isEmpty());
    EXPECT_EQ(delegate->offMain, 0);
    EXPECT_EQ(readFile(base + QStringLiteral("/root/out/map.img")), big);
    EXPECT_EQ(readFile(base + QStringLiteral("/root/out/charts/a/1.bin")), "one");
    EXPECT_EQ(readFile(base + QStringLiteral("/root/out/charts/2.bin")), "two!");
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/root/out/charts/stale.bin")));
    EXPECT_EQ(readFile(base + QStringLiteral("/root/out/new/settings.fit")), "settings");
    EXPECT_EQ(QFile::exists(base + QStringLiteral("/src/map.img")), copy);
    EXPECT_EQ(QFile::exists(base + QStringLiteral("/src/charts")), copy);
    const quint64 expected = quint64(big.size()) + 3 + 4 + 8;
    EXPECT_EQ(mover->totalBytesToMove(), expected);
    EXPECT_EQ(mover->totalBytesTransferred(), expected);
    EXPECT_TRUE(leftovers(base).isEmpty()) << leftovers(base).join(QLatin1Char(' ')).toStdString();
  }
}

TEST_F(FileMoverTest, AnEmptyListCompletesAtOnce) {
  auto mover = FileMover::create({}, true);
  runToEnd(mover);
  EXPECT_EQ(delegate->completions, 1);
  EXPECT_EQ(mover->totalBytesTransferred(), 0u);
  EXPECT_EQ(mover->averageSpeedBps(), 0u);
}

TEST_F(FileMoverTest, TheFirstFailureEndsTheMoveAndKeepsWhatWasDone) {
  writeFile(path(QStringLiteral("a.txt")), "first");
  writeFile(path(QStringLiteral("c.txt")), "third");
  auto mover = FileMover::create(
      {ImmutableTransferObject::withSourcePath(path(QStringLiteral("a.txt")), path(QStringLiteral("out/a.txt"))),
       ImmutableTransferObject::withSourcePath(path(QStringLiteral("missing.txt")), path(QStringLiteral("out/b.txt"))),
       ImmutableTransferObject::withSourcePath(path(QStringLiteral("c.txt")), path(QStringLiteral("out/c.txt")))},
      false);
  runToEnd(mover);
  ASSERT_EQ(delegate->failures.size(), 1);
  EXPECT_EQ(delegate->completions, 0);
  EXPECT_TRUE(delegate->failures[0].is(QLatin1String(kPOSIXErrorDomain), ENOENT));
  EXPECT_EQ(readFile(path(QStringLiteral("out/a.txt"))), "first");
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/c.txt"))));
  EXPECT_TRUE(QFile::exists(path(QStringLiteral("c.txt"))));
}

TEST_F(FileMoverTest, AFullDiskIsError99AndLeavesTheOldDestinationWhole) {
  const QByteArray source = randomBytes(3 * 1024 * 1024);
  writeFile(path(QStringLiteral("big.img")), source);
  struct Case {
    const char* name;
    ImmutableTransferObject transfer;
  };
  const Case cases[] = {
      {"file copy",
       ImmutableTransferObject::withSourcePath(path(QStringLiteral("big.img")), path(QStringLiteral("out/big.img")))},
      {"data write", ImmutableTransferObject::withData(source, path(QStringLiteral("out/big.img")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path(QStringLiteral("out/big.img")), "previous version");
    delegate = std::make_shared<RecordingMoveDelegate>();
    GatedWriter writer(1024 * 1024, ENOSPC);
    auto mover = FileMover::create({c.transfer}, true);
    mover->setWriteFunction(writer.function());
    runToEnd(mover);

    ASSERT_EQ(delegate->failures.size(), 1);
    const Error& error = delegate->failures[0];
    EXPECT_TRUE(error.is(QLatin1String(kVastelErrorDomain), kVastelDiskFullError));
    ASSERT_NE(error.underlyingError(), nullptr);
    EXPECT_TRUE(error.underlyingError()->is(QLatin1String(kPOSIXErrorDomain), ENOSPC));
    EXPECT_EQ(readFile(path(QStringLiteral("out/big.img"))), "previous version");
    EXPECT_TRUE(leftovers(dir.path()).isEmpty());
  }
}

TEST_F(FileMoverTest, OnlyDiskFullErrorsBecomeError99) {
  struct Case {
    const char* domain;
    qint64 code;
    bool diskFull;
  };
  const Case cases[] = {{kPOSIXErrorDomain, ENOSPC, true},
                        {kCocoaErrorDomain, 640, true},
                        {kPOSIXErrorDomain, EACCES, false},
                        {kVastelErrorDomain, 28, false}};
  for (const Case& c : cases) {
    const Error mapped = FileMover::mapDiskFullError(Error(QLatin1String(c.domain), c.code));
    EXPECT_EQ(mapped.is(QLatin1String(kVastelErrorDomain), kVastelDiskFullError), c.diskFull) << c.domain << c.code;
  }
}

TEST_F(FileMoverTest, ARunningMoveReportsProgressIgnoresASecondStartAndCanBeCancelled) {
  writeFile(path(QStringLiteral("big.img")), randomBytes(4 * 1024 * 1024));
  GatedWriter writer(1024 * 1024, 0);
  auto mover = FileMover::create(
      {ImmutableTransferObject::withSourcePath(path(QStringLiteral("big.img")), path(QStringLiteral("out/big.img")))},
      true);
  mover->setWriteFunction(writer.function());
  mover->setDelegate(delegate);
  mover->start();
  ASSERT_TRUE(waitUntil([&] { return writer.blocked(); }));
  ASSERT_TRUE(waitUntil([&] {
    std::lock_guard lock(delegate->mutex);
    return !delegate->progress.isEmpty();
  }));
  {
    std::lock_guard lock(delegate->mutex);
    EXPECT_DOUBLE_EQ(delegate->progress.last(), 25.0);
  }
  EXPECT_EQ(mover->totalBytesTransferred(), 1024u * 1024u);
  EXPECT_TRUE(mover->isExecuting());
  mover->start();  // only logs
  EXPECT_TRUE(mover->isExecuting());

  mover->cancel();
  writer.release();
  ASSERT_TRUE(waitUntil([&] { return delegate->finished(); }));
  ASSERT_EQ(delegate->failures.size(), 1);
  EXPECT_EQ(delegate->completions, 0);
  EXPECT_TRUE(delegate->failures[0].is(QLatin1String(kCocoaErrorDomain), kFileMoverCancelledError));
  EXPECT_FALSE(QFile::exists(path(QStringLiteral("out/big.img"))));
  EXPECT_TRUE(leftovers(dir.path()).isEmpty());
  ASSERT_TRUE(waitUntil([&] { return !mover->isExecuting(); }));
}

TEST_F(FileMoverTest, AMoveToAnotherFileSystemCopiesThenRemovesTheSource) {
  struct stat shm {};
  struct stat home {};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(dir.path()).constData(), &home) != 0 ||
      shm.st_dev == home.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system";
  }
  QTemporaryDir other(QStringLiteral("/dev/shm/ostrel-mover-XXXXXX"));
  ASSERT_TRUE(other.isValid());
  const QByteArray bytes = randomBytes(2 * 1024 * 1024);
  writeFile(other.path() + QStringLiteral("/src.bin"), bytes);
  auto mover = FileMover::create({ImmutableTransferObject::withSourcePath(other.path() + QStringLiteral("/src.bin"),
                                                                          path(QStringLiteral("dst.bin")))},
                                 false);
  runToEnd(mover);
  EXPECT_EQ(delegate->completions, 1);
  EXPECT_EQ(readFile(path(QStringLiteral("dst.bin"))), bytes);
  EXPECT_FALSE(QFile::exists(other.path() + QStringLiteral("/src.bin")));
  EXPECT_TRUE(leftovers(dir.path()).isEmpty());
}
