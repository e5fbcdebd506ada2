// The CDN token, safe destinations, the MD5 of a file and the resume-data store.

#include "download-manager/DownloadManager/Util/AkamaiToken.h"
#include "download-manager/DownloadManager/Util/DestinationPath.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"
#include "platform/Crypto.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <set>

using namespace AkamaiToken;

namespace {

const QUrl kUrl(QStringLiteral("http://cdn.example/files/a%20b.img?x=1"));

TEST(AkamaiTokenTest, TokenMatchesTheCdnFormat) {
  // Worked out by hand from the token rules for this key and start time.
  EXPECT_EQ(pathAndQuery(kUrl), QStringLiteral("/files/a%20b.img?x=1"));
  EXPECT_EQ(
      authTokenWithWindow(kUrl, 86400, QStringLiteral("abcdefghijklm"), {}, 1700000000, QStringLiteral("dodozedlm")),
      QStringLiteral("dodozedlm=1700086400_f3ff04dadc2c9f5f397379a77f65c80e"));
}

TEST(AkamaiTokenTest, RefusedInputsGiveNoToken) {
  const QString key = QStringLiteral("abcdefghijklm");
  EXPECT_FALSE(authTokenWithWindow(kUrl, -1, key, {}, 0, QStringLiteral("dodozedlm")));
  EXPECT_FALSE(authTokenWithWindow(kUrl, 10, QString(), {}, 0, QStringLiteral("dodozedlm")));
  EXPECT_FALSE(authTokenWithWindow(kUrl, 10, key, {}, 0, QStringLiteral("abcd")));           // 4 characters
  EXPECT_FALSE(authTokenWithWindow(kUrl, 10, key, {}, 0, QStringLiteral("abcdefghijklm")));  // 13 characters
  EXPECT_TRUE(authTokenWithWindow(kUrl, 10, key, {}, 0, QString())->startsWith(QStringLiteral("__gda__=")));
}

TEST(AkamaiTokenTest, AppendedTokenExpiresInADayAndFollowsTheQuery) {
  const qint64 before = QDateTime::currentSecsSinceEpoch();
  const QUrl withQuery = urlByAppendingAkamaiToken(kUrl);
  const QUrl plain = urlByAppendingAkamaiToken(QUrl(QStringLiteral("http://cdn.example/f.img")));
  EXPECT_TRUE(withQuery.toString().contains(QStringLiteral("?x=1&dodozedlm=")));
  EXPECT_TRUE(plain.toString().contains(QStringLiteral("f.img?dodozedlm=")));
  const QString value = QUrlQuery(plain).queryItemValue(QStringLiteral("dodozedlm"));
  const qint64 expiry = value.section(QLatin1Char('_'), 0, 0).toLongLong();
  EXPECT_GE(expiry, before + 86400);
  EXPECT_LE(expiry, QDateTime::currentSecsSinceEpoch() + 86400);
}

TEST(AkamaiTokenTest, KeyComesFromTheSettingsAndFailoverHostsKeepTheToken) {
  auto& defaults = platform::UserDefaults::standard();
  const QUrl url(QStringLiteral("http://cdn.example/f.img"));
  const QString builtIn = urlByAppendingAkamaiToken(url).query();
  defaults.setString(QStringLiteral("Zq8Wm3Kp1Rt6Y"), QString::fromLatin1(kTokenKeySetting));
  const QUrl tokenized = urlByAppendingAkamaiToken(url);
  defaults.removeObjectForKey(QString::fromLatin1(kTokenKeySetting));
  EXPECT_NE(tokenized.query(), builtIn);

  const QUrl moved = urlByReplacingHost(tokenized, QUrl(QStringLiteral("http://mirror.example:8080/")));
  EXPECT_EQ(moved.host(), QStringLiteral("mirror.example"));
  EXPECT_EQ(moved.port(), 8080);
  EXPECT_EQ(moved.path(), QStringLiteral("/f.img"));
  EXPECT_EQ(moved.query(), tokenized.query());
  EXPECT_FALSE(redactedUrlString(moved).contains(QUrlQuery(tokenized).queryItemValue(QStringLiteral("dodozedlm"))));
}

TEST(DestinationPathTest, ServerPathsStayInsideTheirFolder) {
  const struct {
    const char* relative;
    const char* expected;  // nullptr: refused
  } cases[] = {
      {"a/b.img", "/base/a/b.img"},
      {"./a//b.img", "/base/a/b.img"},
      {"..", nullptr},
      {"../x", nullptr},
      {"a/../../x", nullptr},
      {"a/../x", nullptr},
      {"/etc/passwd", nullptr},
      {"", nullptr},
      {".", nullptr},
      {"a/..b", "/base/a/..b"},
  };
  for (const auto& c : cases) {
    const auto path = safeDestinationPath(QStringLiteral("/base/"), QString::fromLatin1(c.relative));
    if (c.expected) {
      ASSERT_TRUE(path.has_value()) << c.relative;
      EXPECT_EQ(*path, QString::fromLatin1(c.expected)) << c.relative;
    } else {
      EXPECT_FALSE(path.has_value()) << c.relative;
    }
  }
}

TEST(FileMD5Test, HashesFilesInChunks) {
  QTemporaryDir dir;
  const QString empty = dir.filePath(QStringLiteral("empty"));
  const QString big = dir.filePath(QStringLiteral("big"));
  ostrel::test::writeFile(empty, {});
  ostrel::test::writeFile(big, QByteArray(1000000, 'a'));
  EXPECT_EQ(md5ForFileAtPath(empty), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  EXPECT_EQ(md5ForFileAtPath(big), QStringLiteral("7707d6ae4e027c70eea2a935c2296f21"));
  EXPECT_FALSE(md5ForFileAtPath(dir.filePath(QStringLiteral("missing"))));
}

// The digest of a growing file, worked out while it is written, equals the file's digest: from
// its first byte (kept bytes of a partial file included), whatever the order of the calls.
TEST(FileMD5Test, GrowingFileDigestFollowsTheWrittenFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("partial"));
  const QByteArray content(3000000, 'a');
  const QString whole = QString::fromLatin1(platform::toHex(platform::md5(content)).toLatin1());

  auto digestOf = [](GrowingFileMd5& md5, qint64 size) {
    std::promise<std::optional<QString>> result;
    md5.finish(size, [&result](std::optional<QString> actual) { result.set_value(actual); });
    return result.get_future().get();
  };

  {
    // Written in blocks, each announced as it lands; the end asked for right after the last.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    GrowingFileMd5 md5(path);
    for (qint64 at = 0; at < content.size(); at += 700000) {
      const qint64 n = std::min<qint64>(700000, content.size() - at);
      ASSERT_EQ(file.write(content.constData() + at, n), n);
      file.flush();
      md5.written(at + n);
    }
    EXPECT_EQ(digestOf(md5, content.size()), whole);
  }
  {
    // A partial file kept from before, continued: the kept bytes are hashed too.
    GrowingFileMd5 md5(path);
    md5.written(1000000);
    EXPECT_EQ(digestOf(md5, content.size()), whole);
  }
  {
    // The object may go before the digest is ready: it is handed over all the same.
    std::promise<std::optional<QString>> result;
    auto md5 = std::make_unique<GrowingFileMd5>(path);
    md5->finish(content.size(), [&result](std::optional<QString> actual) { result.set_value(actual); });
    md5.reset();
    EXPECT_EQ(result.get_future().get(), whole);
  }
  GrowingFileMd5 shorter(path);
  EXPECT_EQ(digestOf(shorter, content.size() + 10), std::nullopt);  // bytes that are not there
  GrowingFileMd5 missing(dir.filePath(QStringLiteral("missing")));
  EXPECT_EQ(digestOf(missing, 10), std::nullopt);
}

// Blocks handed over as they are written are hashed from memory: the file is never read back
// for them (here it does not even hold them). Only bytes not handed over, the kept part of a
// partial file, or blocks let go because the worker fell too far behind, are read from the file.
TEST(FileMD5Test, AppendedBlocksAreHashedWithoutReadingTheFileBack) {
  QTemporaryDir dir;
  const QByteArray content(3000000, 'b');
  const QString whole = platform::toHex(platform::md5(content));
  constexpr qint64 kKept = 1000000;
  constexpr qint64 kBlock = 700000;
  auto digestOf = [](GrowingFileMd5& md5, qint64 size) {
    std::promise<std::optional<QString>> result;
    md5.finish(size, [&result](std::optional<QString> actual) { result.set_value(actual); });
    return result.get_future().get();
  };
  auto appendFrom = [&](GrowingFileMd5& md5, qint64 at) {
    for (; at < content.size(); at += kBlock)
      md5.append(content.constData() + at, std::min(kBlock, content.size() - at));
  };

  {
    // No file at all: every byte came from the blocks.
    GrowingFileMd5 md5(dir.filePath(QStringLiteral("nowhere")));
    appendFrom(md5, 0);
    EXPECT_EQ(digestOf(md5, content.size()), whole);
  }
  {
    // The file holds only the kept bytes: they are read, the rest comes from the blocks.
    const QString kept = dir.filePath(QStringLiteral("kept"));
    ostrel::test::writeFile(kept, content.left(kKept));
    GrowingFileMd5 md5(kept);
    md5.written(kKept);
    appendFrom(md5, kKept);
    EXPECT_EQ(digestOf(md5, content.size()), whole);
  }
  {
    // A worker too far behind lets the blocks go and reads those bytes from the file.
    const QString full = dir.filePath(QStringLiteral("full"));
    ostrel::test::writeFile(full, content);
    GrowingFileMd5 md5(full, kBlock - 1);
    appendFrom(md5, 0);
    EXPECT_EQ(digestOf(md5, content.size()), whole);
    GrowingFileMd5 fromNowhere(dir.filePath(QStringLiteral("nowhere")), kBlock - 1);
    appendFrom(fromNowhere, 0);
    EXPECT_EQ(digestOf(fromNowhere, content.size()), std::nullopt) << "the bytes let go are not in the file";
  }
  {
    // The writer goes from blocks back to saying how far it has written: blocks not hashed yet
    // are let go, and their bytes read from the file with the ones after them.
    const QString full = dir.filePath(QStringLiteral("full"));
    ostrel::test::writeFile(full, content);
    GrowingFileMd5 md5(full);
    md5.written(kKept);
    md5.append(content.constData() + kKept, kBlock);
    md5.append(content.constData() + kKept + kBlock, kBlock);
    md5.written(content.size());
    EXPECT_EQ(digestOf(md5, content.size()), whole);
  }
  {
    // A file that ends before what was written has no digest.
    GrowingFileMd5 md5(dir.filePath(QStringLiteral("nowhere")));
    appendFrom(md5, 0);
    EXPECT_EQ(digestOf(md5, content.size() - 1), std::nullopt);
  }
  {
    // Blocks too small to start the worker for are hashed once the end is asked for.
    GrowingFileMd5 md5(dir.filePath(QStringLiteral("nowhere")));
    for (qint64 at = 0; at < 10000; at += 1000) md5.append(content.constData() + at, 1000);
    EXPECT_EQ(digestOf(md5, 10000), platform::toHex(platform::md5(content.left(10000))));
  }
}

// A digest is behind once more than a quarter of its limit is written and not hashed yet (here
// too few bytes to start a worker for), and no longer once its worker has caught up.
TEST(FileMD5Test, ADigestIsBehindWhileAQuarterOfItsLimitWaitsToBeHashed) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("partial"));
  const QByteArray content(4000, 'c');
  ostrel::test::writeFile(path, content);
  static_assert(4000 < GrowingFileMd5::kWakeBytes);
  GrowingFileMd5 md5(path, 4000);
  md5.written(1000);
  EXPECT_FALSE(md5.behind());
  md5.written(1001);
  EXPECT_TRUE(md5.behind());
  std::promise<std::optional<QString>> result;
  md5.finish(content.size(), [&result](std::optional<QString> actual) { result.set_value(actual); });
  EXPECT_EQ(result.get_future().get(), platform::toHex(platform::md5(content)));
  EXPECT_FALSE(md5.behind());
}

// A writer that waits while the digest has no room never has a block let go: every byte is
// hashed from the blocks (the file does not even exist), and the wait is always ended. The
// blocks are the digest's own, given back once hashed and filled again with other bytes.
TEST(FileMD5Test, AWriterThatWaitsForRoomHasEveryBlockHashedFromMemory) {
  QTemporaryDir dir;
  QByteArray content(3000000, Qt::Uninitialized);
  for (qsizetype i = 0; i < content.size(); ++i) content[i] = char((i * 7 + i / 100000) & 0xFF);
  constexpr qint64 kBlock = 100000;
  GrowingFileMd5 md5(dir.filePath(QStringLiteral("nowhere")), 2 * kBlock);
  int waits = 0;
  for (qint64 at = 0; at < content.size(); at += kBlock) {
    const qint64 n = std::min(kBlock, content.size() - at);
    while (!md5.hasRoomFor(n)) {
      ++waits;
      std::promise<void> room;
      md5.whenRoom([&room] { room.set_value(); });
      room.get_future().wait();
    }
    QByteArray block = md5.block(n);
    ASSERT_EQ(block.size(), n);
    std::memcpy(block.data(), content.constData() + at, size_t(n));
    md5.append(std::move(block));
  }
  std::promise<std::optional<QString>> result;
  md5.finish(content.size(), [&result](std::optional<QString> actual) { result.set_value(actual); });
  EXPECT_EQ(result.get_future().get(), platform::toHex(platform::md5(content)));
  EXPECT_LE(waits, content.size() / kBlock);

  // With room now, whenRoom answers at once, on the caller's thread.
  GrowingFileMd5 idle(dir.filePath(QStringLiteral("idle")), 2 * kBlock);
  EXPECT_TRUE(idle.hasRoomFor(10 * kBlock)) << "an empty queue always has room";
  bool called = false;
  idle.whenRoom([&called] { called = true; });
  EXPECT_TRUE(called);
}

// A queue of small downloads fills the blocks that the digest of the download before it has
// hashed and given back, rather than taking each block anew, and every digest still holds the
// bytes of its own file.
TEST(FileMD5Test, BlocksHashedForOneDownloadAreFilledAgainByTheNext) {
  QTemporaryDir dir;
  constexpr qint64 kBlock = 100000;
  constexpr int kBlocks = 3;
  // No worker is woken before the last block is handed over, so the first digest takes a block
  // of its own for each.
  static_assert(2 * kBlock < GrowingFileMd5::kWakeBytes && kBlocks <= GrowingFileMd5::kSpareBlocks);
  QByteArray first(kBlocks * kBlock, Qt::Uninitialized);
  QByteArray second(kBlocks * kBlock, Qt::Uninitialized);
  for (qsizetype i = 0; i < first.size(); ++i) {
    first[i] = char((i * 13 + i / 7000) & 0xFF);
    second[i] = char((i * 5 + 91) & 0xFF);
  }
  auto feed = [](GrowingFileMd5& md5, const QByteArray& content, std::set<const char*>* blocks) {
    for (qint64 at = 0; at < content.size(); at += kBlock) {
      QByteArray block = md5.block(kBlock);
      blocks->insert(block.constData());
      std::memcpy(block.data(), content.constData() + at, size_t(kBlock));
      md5.append(std::move(block));
    }
    std::promise<std::optional<QString>> result;
    md5.finish(content.size(), [&result](std::optional<QString> actual) { result.set_value(actual); });
    return result.get_future().get();
  };

  // The next download's digest is already there while the first one's is worked out, as in a
  // queue that runs several at once.
  GrowingFileMd5 next(dir.filePath(QStringLiteral("second")));
  std::set<const char*> firstBlocks;
  {
    GrowingFileMd5 md5(dir.filePath(QStringLiteral("first")));
    EXPECT_EQ(feed(md5, first, &firstBlocks), platform::toHex(platform::md5(first)));
  }
  ASSERT_EQ(firstBlocks.size(), size_t(kBlocks)) << "the first digest had no blocks to give back yet";
  std::set<const char*> secondBlocks;
  EXPECT_EQ(feed(next, second, &secondBlocks), platform::toHex(platform::md5(second)));
  EXPECT_EQ(secondBlocks, firstBlocks) << "the next download took blocks of its own";
}

TEST(ResumeDataCacheManagerTest, EntriesLiveAsLongAsTheirPartialFile) {
  QTemporaryDir dir;
  const QString kept = dir.filePath(QStringLiteral("kept.img"));
  const QString gone = dir.filePath(QStringLiteral("gone.img"));
  const QString never = dir.filePath(QStringLiteral("never.img"));
  const QVariantMap data{{QStringLiteral("ETag"), QStringLiteral("\"1\"")}};
  ostrel::test::writeFile(ResumeDataCacheManager::partialPathForFilePath(kept), "abc");
  ostrel::test::writeFile(ResumeDataCacheManager::partialPathForFilePath(gone), "abc");
  ResumeDataCacheManager::storeResumeData(data, kept);
  ResumeDataCacheManager::storeResumeData(data, gone);
  ResumeDataCacheManager::storeResumeData(data, never);  // no partial file: not stored
  EXPECT_EQ(ResumeDataCacheManager::getResumeDataForFilePath(kept), data);
  EXPECT_FALSE(ResumeDataCacheManager::getResumeDataForFilePath(never));

  QFile::remove(ResumeDataCacheManager::partialPathForFilePath(gone));
  ResumeDataCacheManager::cleanUpCache();
  const QVariantMap stored = platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("ResumeDataCacheKey"));
  EXPECT_EQ(stored.keys(), QStringList{kept});

  QFile::remove(ResumeDataCacheManager::partialPathForFilePath(kept));
  EXPECT_FALSE(ResumeDataCacheManager::getResumeDataForFilePath(kept));
  EXPECT_TRUE(platform::UserDefaults::standard().dictionaryForKey(QStringLiteral("ResumeDataCacheKey")).isEmpty());
}

}  // namespace
