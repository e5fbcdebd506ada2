// The installation client id in the private test home: what the file may hold, what is
// written, and that one process keeps one id.

#include "platform/WholeFile.h"
#include "service/pellamService/reporting/ClientUuid.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

const QRegularExpression kUuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));

class ClientUuidTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClientUuid::resetForTesting();
    QFile::remove(ClientUuid::filePath());
    QDir(ClientUuid::filePath()).removeRecursively();  // the folder a case put in its place
  }
  void TearDown() override { ClientUuid::resetForTesting(); }
};

TEST_F(ClientUuidTest, ReadsWhatTheFileHoldsOrMakesAndStoresANewId) {
  struct Case {
    const char* what;
    std::optional<QByteArray> file;  // none: no file
    QString id;                      // empty: a new UUID
  };
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"Base64 of any text", QByteArray("bXktaW5zdGFsbGF0aW9u"), QStringLiteral("my-installation")},
      {"the id itself, not Base64", QByteArray("8C1F1E6A-2B7D-4E0C-9A55-0D3B7F00C0DE"), {}},
      {"Base64 with a line end", QByteArray("bXktaW5zdGFsbGF0aW9u\n"), {}},
      {"Base64 of bytes that are not UTF-8", QByteArray("//79"), {}},
      {"empty", QByteArray(), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClientUuid::resetForTesting();
    QFile::remove(ClientUuid::filePath());
    if (c.file) ostrel::test::writeFile(ClientUuid::filePath(), *c.file);
    const QString id = ClientUuid::getClientUuid();
    if (!c.id.isEmpty()) {
      EXPECT_EQ(id, c.id);
      EXPECT_EQ(ostrel::test::readFile(ClientUuid::filePath()), *c.file);  // left alone
      continue;
    }
    EXPECT_TRUE(kUuid.match(id).hasMatch()) << id.toStdString();
    ClientUuid::waitUntilStored();
    const QByteArray stored = ostrel::test::readFile(ClientUuid::filePath());
    EXPECT_EQ(stored.size(), 48);
    EXPECT_EQ(stored, id.toUtf8().toBase64());
    // A later run reads it back.
    ClientUuid::resetForTesting();
    EXPECT_EQ(ClientUuid::getClientUuid(), id);
  }
}

// A reader of the file right after the call (another program, a report) finds the id there: with
// no file, with the id text itself, and with a line end after the Base64, each replaced.
TEST_F(ClientUuidTest, TheFileHoldsANewIdWhenTheCallReturns) {
  const struct {
    const char* what;
    std::optional<QByteArray> file;
  } cases[] = {
      {"no file", std::nullopt},
      {"the id itself, not Base64", QByteArray("8C1F1E6A-2B7D-4E0C-9A55-0D3B7F00C0DE")},
      {"Base64 with a line end", QByteArray("bXktaW5zdGFsbGF0aW9u\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClientUuid::resetForTesting();
    QFile::remove(ClientUuid::filePath());
    if (c.file) ostrel::test::writeFile(ClientUuid::filePath(), *c.file);
    const QString id = ClientUuid::getClientUuid();
    ASSERT_TRUE(kUuid.match(id).hasMatch()) << id.toStdString();
    const QByteArray now = ostrel::test::readFile(ClientUuid::filePath());
    EXPECT_EQ(now, id.toUtf8().toBase64());
    EXPECT_EQ(now.size(), 48);
    EXPECT_FALSE(now.endsWith('\n'));
  }
}

TEST_F(ClientUuidTest, AFileThatCannotBeWrittenStillGivesOneIdPerRun) {
  // A folder where the file should be: nothing can be written there.
  ASSERT_TRUE(QDir().mkpath(ClientUuid::filePath()));
  const QString first = ClientUuid::getClientUuid();
  EXPECT_TRUE(kUuid.match(first).hasMatch());
  EXPECT_EQ(ClientUuid::getClientUuid(), first);
  ClientUuid::waitUntilStored();
  EXPECT_TRUE(QFileInfo(ClientUuid::filePath()).isDir());
}

TEST_F(ClientUuidTest, ConcurrentFirstCallsAgree) {
  std::vector<QString> ids(8);
  std::vector<std::thread> threads;
  for (auto& id : ids) threads.emplace_back([&id] { id = ClientUuid::getClientUuid(); });
  for (auto& t : threads) t.join();
  for (const QString& id : ids) EXPECT_EQ(id, ids.front());
  ClientUuid::waitUntilStored();
  EXPECT_EQ(ostrel::test::readFile(ClientUuid::filePath()), ids.front().toUtf8().toBase64());
}

// The first call gives the new id with its file written, but not synced: the sync to the disk
// goes on another thread, which the caller does not wait for.
TEST_F(ClientUuidTest, TheCallerOfANewIdDoesNotWaitForTheDisk) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool goOn = false;
  bool writtenByTheCaller = false;
  platform::WholeFile::setFaultHookForTesting(
      [&](platform::WholeFile::Step step, const QString& target, const QString&) {
        if (step != platform::WholeFile::Step::Sync || target != ClientUuid::filePath()) return 0;
        std::unique_lock lock(mutex);
        if (std::this_thread::get_id() == caller) {
          writtenByTheCaller = true;
          return 0;
        }
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return goOn; });
        return 0;
      });
  const QString id = ClientUuid::getClientUuid();
  EXPECT_TRUE(kUuid.match(id).hasMatch());
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held || writtenByTheCaller; });
    EXPECT_FALSE(writtenByTheCaller) << "the caller synced the file";
    EXPECT_EQ(ostrel::test::readFile(ClientUuid::filePath()), id.toUtf8().toBase64())
        << "the file held the id only once synced";
    EXPECT_EQ(ClientUuid::getClientUuid(), id);
    goOn = true;
    changed.notify_all();
  }
  ClientUuid::waitUntilStored();
  platform::WholeFile::setFaultHookForTesting({});
  EXPECT_EQ(ostrel::test::readFile(ClientUuid::filePath()), id.toUtf8().toBase64());
}

}  // namespace
