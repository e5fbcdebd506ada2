// The download manager against the simulator: resume rules (and a queue that keeps nothing to
// resume from), retries, failover hosts, MD5 check, de-duplication, cancellation and the limit of
// five transfers.

#include "DownloadTestSupport.h"
#include "download-manager/DownloadManager/DownloadErrors.h"
#include "download-manager/DownloadManager/FileDownloadOperation.h"
#include "download-manager/DownloadManager/Util/ResumeDataCacheManager.h"
#include "platform/Log.h"
#include "platform/URLErrors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <regex>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>
#include <sstream>

using namespace dltest;
using ostrel::test::Simulator;

namespace {

class DownloadManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(mDir.isValid());
    mManager = DownloadManager::create(fastOptions());
    mRecorder = std::make_shared<Recorder>();
    mManager->addDownloadEventDelegate(mRecorder);
  }

  QString dir() const { return mDir.path(); }
  QString pathOf(const FileInfo& f) const { return dir() + QLatin1Char('/') + f.relativePath(); }
  QByteArray md5OnDisk(const FileInfo& f) const {
    return platform::toHex(platform::md5(ostrel::test::readFile(pathOf(f)))).toLatin1();
  }
  Recorder::Event fetch(const FileInfoPtr& f, const QList<QUrl>& failover = {}) {
    const QString key = mManager->addDownload(f, dir(), failover, true, true);
    auto end = mRecorder->waitForEnd(key);
    EXPECT_TRUE(end.has_value()) << f->sourceUrl().toString().toStdString();
    return end.value_or(Recorder::Event{Recorder::Cancelled, key, f, 0, {}});
  }
  // Nothing of a failed download is left: neither under its name nor as a partial file
  // without resume data.
  void expectNothingUnderFinalName(const FileInfo& f) const {
    EXPECT_FALSE(QFileInfo::exists(pathOf(f))) << f.relativePath().toStdString();
  }

  Simulator mSim;
  QTemporaryDir mDir;
  std::shared_ptr<DownloadManager> mManager;
  std::shared_ptr<Recorder> mRecorder;
};

TEST_F(DownloadManagerTest, DownloadsOnTheNetworkingThreadWithTokenAndMd5) {
  auto file = generatedFile(mSim, QStringLiteral("-"), 300000, 1, QStringLiteral("maps/a/gmap.img"));
  QString threadName;
  struct ThreadSpy : DownloadManagerDelegate {
    QString* name;
    void downloadProgress(const QString&, const FileInfoPtr&, quint64) override {
      char buffer[32] = {};
      pthread_getname_np(pthread_self(), buffer, sizeof buffer);
      *name = QString::fromLatin1(buffer);
    }
    void downloadEnded(const QString&, const FileInfoPtr&) override {}
    void download(const QString&, const FileInfoPtr&, const Error&) override {}
  };
  auto spy = std::make_shared<ThreadSpy>();
  spy->name = &threadName;
  mManager->addDownloadEventDelegate(spy);

  const auto end = fetch(file);
  EXPECT_EQ(end.kind, Recorder::Ended);
  EXPECT_EQ(md5OnDisk(*file), file->md5());
  EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(pathOf(*file))));
  EXPECT_EQ(threadName, QStringLiteral("Dodoze-Networki"));  // Linux keeps 15 characters
  EXPECT_EQ(mRecorder->lastProgress(end.key), 300000u);
  const auto log = requestLog(mSim, *file);
  ASSERT_EQ(log.size(), 1);
  EXPECT_TRUE(log[0].target.contains(QStringLiteral("?dodozedlm="))) << log[0].target.toStdString();
}

// Each row: faults of the path, then what the requests after the first must look like.
// A partial file that already holds every byte (the program ended before the rename) is checked
// and put in place without a request; one whose bytes are wrong is fetched anew, whole.
TEST_F(DownloadManagerTest, CompletePartialFileIsCheckedAndKeptWithoutARequest) {
  auto file = generatedFile(mSim, QStringLiteral("-"), 200000, 11, QStringLiteral("whole/w.bin"));
  ASSERT_EQ(fetch(file).kind, Recorder::Ended);
  const QString path = pathOf(*file);
  const QString partial = ResumeDataCacheManager::partialPathForFilePath(path);
  for (const bool corrupt : {false, true}) {
    SCOPED_TRACE(corrupt ? "corrupt" : "intact");
    QByteArray bytes = ostrel::test::readFile(path);
    ASSERT_EQ(bytes.size(), 200000);
    if (corrupt) bytes[1000] = char(bytes[1000] ^ 0x5A);
    ASSERT_TRUE(QFile::remove(path));
    ostrel::test::writeFile(partial, bytes);
    ResumeDataCacheManager::storeResumeData(
        {{QString::fromLatin1(ResumeDataCacheManager::kPartialPathKey), partial},
         {QString::fromLatin1(ResumeDataCacheManager::kUrlKey), file->sourceUrl().toString()},
         {QString::fromLatin1(ResumeDataCacheManager::kETagKey), QStringLiteral("\"kept\"")},
         {QString::fromLatin1(ResumeDataCacheManager::kTotalSizeKey), qint64(200000)}},
        path);
    const auto before = answered(requestLog(mSim, *file)).size();
    const auto end = fetch(file);
    EXPECT_EQ(end.kind, Recorder::Ended) << end.error.localizedDescription().toStdString();
    EXPECT_EQ(md5OnDisk(*file), file->md5());
    EXPECT_FALSE(QFileInfo::exists(partial));
    const auto log = answered(requestLog(mSim, *file));
    ASSERT_EQ(log.size(), before + (corrupt ? 1 : 0)) << describe(log);
    if (corrupt) {
      EXPECT_EQ(log.last().range, QString());
    }
  }
}

struct ResumeCase {
  const char* name;
  const char* faults;
  int requests;
  const char* secondIfRange;  // "etag", "date" or ""
  int secondStatus;
  const char* thirdRange;  // Range of request 3, when there is one
  quint64 version;         // version of the file that must end on disk
  bool stalls = false;     // the server stops sending: the stall time-out cuts the transfer
};
// Test listings show a row by its name (not as raw bytes).
void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class ResumeRules : public DownloadManagerTest, public testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumeRules, ContinueOnlyWhereThePartialFileEnds) {
  const ResumeCase& c = GetParam();
  if (c.stalls) {
    DownloadOptions options = fastOptions();
    options.stallTimeoutMs = kStallTimeoutMs;
    mManager = DownloadManager::create(options);
    mManager->addDownloadEventDelegate(mRecorder);
  }
  const quint64 size = 3000000;
  const quint64 cut = 1200000;
  auto file = generatedFile(mSim, QString::fromLatin1(c.faults).arg(cut), size, 7, QStringLiteral("f.bin"),
                            generatedMd5(size, 7, c.version));
  const auto end = fetch(file);
  EXPECT_EQ(end.kind, Recorder::Ended) << end.error.localizedDescription().toStdString();
  EXPECT_EQ(md5OnDisk(*file), file->md5());

  const auto log = answered(requestLog(mSim, *file));
  ASSERT_EQ(log.size(), c.requests) << describe(requestLog(mSim, *file));
  EXPECT_EQ(log[0].range, QString());
  // The retry asks for the rest of what reached the partial file (the bytes in flight when the
  // connection broke may be missing).
  const QString range = log[1].range;
  ASSERT_TRUE(range.startsWith(QStringLiteral("bytes=")) && range.endsWith(QLatin1Char('-'))) << range.toStdString();
  const quint64 offset = range.mid(6).chopped(1).toULongLong();
  EXPECT_GT(offset, 0u);
  EXPECT_LE(offset, cut);
  if (log[1].status == 206 && c.requests == 2) {
    EXPECT_EQ(log[1].sent, size - offset);
  }
  const QString ifRange = log[1].ifRange;
  if (QLatin1String(c.secondIfRange) == QLatin1String("etag")) {
    EXPECT_TRUE(ifRange.startsWith(QLatin1Char('"'))) << ifRange.toStdString();
  } else if (QLatin1String(c.secondIfRange) == QLatin1String("date")) {
    EXPECT_TRUE(ifRange.endsWith(QLatin1String(" GMT"))) << ifRange.toStdString();
  } else {
    EXPECT_TRUE(ifRange.isEmpty());
  }
  EXPECT_EQ(log[1].status, c.secondStatus);
  if (c.requests > 2) {
    EXPECT_EQ(log[2].range, QString::fromLatin1(c.thirdRange));
  }
  // No error body and no refused range ever reached the file; nothing is left beside it.
  EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(pathOf(*file))));
}

INSTANTIATE_TEST_SUITE_P(Download, ResumeRules,
                         testing::Values(
                             // A cut transfer resumes with Range and If-Range (the ETag) and appends the 206.
                             ResumeCase{"cut", "cut=%1*1", 2, "etag", 206, "", 0},
                             // Without an ETag the Last-Modified date makes the range conditional.
                             ResumeCase{"cutNoEtag", "cut=%1*1,noetag", 2, "date", 206, "", 0},
                             // A stalled transfer is cut by the time-out and resumed.
                             ResumeCase{"stall", "stall=%1*1", 2, "etag", 206, "", 0, true},
                             // A 200 to the range starts a fresh file.
                             ResumeCase{"ignoredRange", "cut=%1*1,norange", 2, "etag", 200, "", 0},
                             // The file changed: If-Range fails, the whole new version comes and is kept alone.
                             ResumeCase{"changed", "cut=%1*1,change", 2, "etag", 200, "", 2},
                             // A 206 that starts elsewhere or names another total is a failed attempt; the next
                             // attempt starts afresh.
                             ResumeCase{"wrongStart", "cut=%1*1,badstart*2", 3, "etag", 206, "", 0},
                             ResumeCase{"wrongTotal", "cut=%1*1,badtotal*2", 3, "etag", 206, "", 0}),
                         [](const testing::TestParamInfo<ResumeCase>& info) { return info.param.name; });

TEST_F(DownloadManagerTest, AQueueWithoutResumeDataRetriesFromTheFirstByte) {
  DownloadOptions options = fastOptions();
  options.stallTimeoutMs = kStallTimeoutMs;
  options.keepResumeData = false;
  mManager = DownloadManager::create(options);
  mManager->addDownloadEventDelegate(mRecorder);
  const quint64 size = 3000000;
  auto file =
      generatedFile(mSim, QStringLiteral("stall=1200000*1"), size, 7, QStringLiteral("f.bin"), generatedMd5(size, 7));
  const auto end = fetch(file);
  EXPECT_EQ(end.kind, Recorder::Ended) << end.error.localizedDescription().toStdString();
  EXPECT_EQ(md5OnDisk(*file), file->md5());
  const auto log = answered(requestLog(mSim, *file));
  ASSERT_EQ(log.size(), 2) << describe(requestLog(mSim, *file));
  for (const auto& request : log) EXPECT_EQ(request.range, QString()) << describe(log);
  EXPECT_EQ(log[1].sent, size);  // the whole file again, none of it kept from the stalled attempt
  EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(pathOf(*file))));
}

TEST_F(DownloadManagerTest, ADownloadThatStartsOverAfterEveryCutStopsAtTwiceItsSize) {
  // No validators: nothing received can be resumed, so every cut starts the file over. The
  // attempts alone would allow thirty-one requests and thirty-one megabytes.
  DownloadOptions options = fastOptions();
  options.maxAttempts = 30;
  mManager = DownloadManager::create(options);
  mManager->addDownloadEventDelegate(mRecorder);
  std::ostringstream captured;
  auto previous = dlog::logger();
  dlog::setLogger(
      std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
  const quint64 size = 3000000;
  auto file = generatedFile(mSim, QStringLiteral("cut=1000000,novalidators"), size, 7, QStringLiteral("f.bin"));
  const auto end = fetch(file);
  dlog::setLogger(previous);
  EXPECT_EQ(end.kind, Recorder::Failed);
  EXPECT_EQ(end.error.code(), kURLErrorNetworkConnectionLost) << end.error.localizedDescription().toStdString();
  // Every request counts: a retry without validators repeats the one before, which the
  // simulator's log would otherwise take for Qt's own copy of it.
  const auto log = requestLog(mSim, *file);
  quint64 sent = 0;
  for (const auto& request : log) {
    EXPECT_EQ(request.range, QString()) << describe(log);
    sent += request.sent;
  }
  // The bound is on what the download received, which may be less than the server wrote before
  // each cut (what was still on its way when the connection went is lost): it stopped at the
  // first attempt that took it past twice the size, each attempt bringing at most the megabyte
  // before its cut.
  const std::string said = captured.str();
  std::smatch stopped;
  ASSERT_TRUE(std::regex_search(said, stopped, std::regex(R"((\d+) bytes fetched over (\d+) attempts)"))) << said;
  const quint64 fetched = std::stoull(stopped[1].str());
  EXPECT_GE(fetched, 2 * size) << said;
  EXPECT_LT(fetched, 2 * size + 1000000) << said;
  EXPECT_GE(sent, fetched) << describe(log);
  EXPECT_LT(std::stoi(stopped[2].str()), 31) << said;
  expectNothingUnderFinalName(*file);

  // A download that resumes after each cut is not stopped by the bound.
  auto resumable = generatedFile(mSim, QStringLiteral("cut=1000000*4"), size, 8, QStringLiteral("g.bin"));
  EXPECT_EQ(fetch(resumable).kind, Recorder::Ended);
}

struct StatusCase {
  const char* name;
  const char* faults;
  int requests;
  int failedStatus;  // 0: the download succeeds
};
void PrintTo(const StatusCase& c, std::ostream* out) { *out << c.name; }

class StatusRules : public DownloadManagerTest, public testing::WithParamInterface<StatusCase> {};

TEST_P(StatusRules, RetryOnlyTransientAnswersAndNeverWriteTheirBody) {
  const StatusCase& c = GetParam();
  auto file = generatedFile(mSim, QString::fromLatin1(c.faults), 200000, 3, QStringLiteral("s.bin"));
  const auto end = fetch(file);
  const auto log = requestLog(mSim, *file);
  EXPECT_EQ(log.size(), c.requests);
  if (c.failedStatus == 0) {
    EXPECT_EQ(end.kind, Recorder::Ended);
    EXPECT_EQ(md5OnDisk(*file), file->md5());
  } else {
    ASSERT_EQ(end.kind, Recorder::Failed);
    EXPECT_EQ(end.error.domain(), QString::fromLatin1(kHttpStatusCodeErrorDomain));
    EXPECT_EQ(end.error.code(), c.failedStatus);
    expectNothingUnderFinalName(*file);
    EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(pathOf(*file))));
  }
}

INSTANTIATE_TEST_SUITE_P(Download, StatusRules,
                         testing::Values(StatusCase{"notFound", "status=404", 1, 404},
                                         StatusCase{"forbidden", "status=403", 1, 403},
                                         StatusCase{"requestTimeout", "status=408*1", 2, 0},
                                         StatusCase{"serverErrors", "status=500*2", 3, 0},
                                         StatusCase{"alwaysUnavailable", "status=503", 11, 503}),
                         [](const testing::TestParamInfo<StatusCase>& info) { return info.param.name; });

TEST_F(DownloadManagerTest, TooManyRequestsWaitsForRetryAfter) {
  auto file = generatedFile(mSim, QStringLiteral("status=429*1,retryafter=1*1"), 50000, 4, QStringLiteral("r.bin"));
  QElapsedTimer timer;
  timer.start();
  const auto end = fetch(file);
  EXPECT_EQ(end.kind, Recorder::Ended);
  EXPECT_GE(timer.elapsed(), 950);
  EXPECT_EQ(requestLog(mSim, *file).size(), 2);
}

TEST_F(DownloadManagerTest, Md5MismatchFailsWithExpectedAndActualAndLeavesNoFile) {
  const QString wrong = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
  auto file = generatedFile(mSim, QStringLiteral("-"), 100000, 5, QStringLiteral("m.bin"), wrong);
  const auto end = fetch(file);
  ASSERT_EQ(end.kind, Recorder::Failed);
  EXPECT_EQ(end.error.domain(), QStringLiteral("DownloadManagerErrorDomain"));
  EXPECT_EQ(end.error.code(), 2);
  EXPECT_EQ(end.error.userInfo().value(QStringLiteral("ExpectedMD5")).toString(), wrong);
  EXPECT_EQ(end.error.userInfo().value(QStringLiteral("ActualMD5")).toString(), generatedMd5(100000, 5));
  // Without failover hosts a checksum error is not retried.
  EXPECT_EQ(requestLog(mSim, *file).size(), 1);
  expectNothingUnderFinalName(*file);
  EXPECT_FALSE(QFileInfo::exists(ResumeDataCacheManager::partialPathForFilePath(pathOf(*file))));
}

// A small file's digest is worked out from the blocks as they arrive, whether they come in one
// piece or in many (a paced sender); a wrong digest still fails the download with both digests.
struct SmallFileCase {
  const char* name;
  const char* faults;
  quint64 size;
  bool rightMd5;
};
void PrintTo(const SmallFileCase& c, std::ostream* out) { *out << c.name; }

class SmallFileDigests : public DownloadManagerTest, public testing::WithParamInterface<SmallFileCase> {};

TEST_P(SmallFileDigests, MatchOrFailWithBothDigests) {
  const SmallFileCase& c = GetParam();
  const QString right = generatedMd5(c.size, 12);
  const QString wrong = QStringLiteral("0123456789abcdef0123456789abcdef");
  auto file = generatedFile(mSim, QString::fromLatin1(c.faults), c.size, 12, QStringLiteral("small.bin"),
                            c.rightMd5 ? right : wrong);
  const auto end = fetch(file);
  if (c.rightMd5) {
    EXPECT_EQ(end.kind, Recorder::Ended) << end.error.localizedDescription().toStdString();
    EXPECT_EQ(md5OnDisk(*file), right.toLatin1());
    EXPECT_EQ(mRecorder->lastProgress(end.key), c.size);
    return;
  }
  ASSERT_EQ(end.kind, Recorder::Failed);
  EXPECT_EQ(end.error.domain(), QStringLiteral("DownloadManagerErrorDomain"));
  EXPECT_EQ(end.error.code(), 2);
  EXPECT_EQ(end.error.userInfo().value(QStringLiteral("ExpectedMD5")).toString(), wrong);
  EXPECT_EQ(end.error.userInfo().value(QStringLiteral("ActualMD5")).toString(), right);
  expectNothingUnderFinalName(*file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmallFileDigests,
    testing::Values(SmallFileCase{"OnePiece", "-", 1000000, true},
                    // Ten pieces a second: five pieces, each hashed as it lands.
                    SmallFileCase{"ManyPieces", "rate=2000000", 1000000, true},
                    SmallFileCase{"ManyPiecesWrongDigest", "rate=2000000", 1000000, false},
                    // Too few bytes to start the digest's worker for: hashed once the end is asked for.
                    SmallFileCase{"FewBytes", "-", 1000, true}, SmallFileCase{"Empty", "-", 0, true}),
    [](const testing::TestParamInfo<SmallFileCase>& info) { return std::string(info.param.name); });

// A transfer faster than its MD5 waits for the digest instead of leaving bytes to be read back:
// with a digest allowed to fall only a little behind, a large file still arrives whole and
// matching, its progress adding up to its size.
TEST_F(DownloadManagerTest, ATransferAheadOfItsDigestWaitsAndStillMatches) {
  DownloadOptions options = fastOptions();
  options.digestQueueLimit = 1 << 20;
  const auto manager = DownloadManager::create(options);
  manager->addDownloadEventDelegate(mRecorder);
  constexpr quint64 kSize = 24 << 20;
  auto file = generatedFile(mSim, QStringLiteral("-"), kSize, 8, QStringLiteral("big.img"));
  const QString key = manager->addDownload(file, dir(), {}, true, true);
  const auto end = mRecorder->waitForEnd(key);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, Recorder::Ended) << end->error.localizedDescription().toStdString();
  EXPECT_EQ(quint64(QFileInfo(pathOf(*file)).size()), kSize);
  EXPECT_EQ(md5OnDisk(*file), file->md5().toLatin1());
  EXPECT_EQ(mRecorder->lastProgress(key), kSize);
}

TEST_F(DownloadManagerTest, UpperCaseMd5MatchesAndUncheckedRequestsSkipTheCheck) {
  auto upper = generatedFile(mSim, QStringLiteral("-"), 10000, 6, QStringLiteral("u.bin"));
  upper = std::make_shared<TestFile>(upper->sourceUrl(), upper->relativePath(), upper->md5().toUpper(), 9);
  EXPECT_EQ(fetch(upper).kind, Recorder::Ended);

  auto unchecked = generatedFile(mSim, QStringLiteral("-"), 10000, 6, QStringLiteral("v.bin"), QStringLiteral("ffff"));
  const QString key = mManager->addDownload(unchecked, dir(), {}, true, false);
  EXPECT_EQ(mRecorder->waitForEnd(key)->kind, Recorder::Ended);
}

TEST_F(DownloadManagerTest, RetriesMoveThroughTheFailoverHostsWithTheSameToken) {
  Simulator first;
  Simulator second;
  // The primary and the first failover host fail; the second failover host serves.
  const QString faults = QStringLiteral("status=503@%1,status=503@%2").arg(mSim.port()).arg(first.port());
  auto file = generatedFile(mSim, faults, 80000, 8, QStringLiteral("h.bin"));
  const auto end = fetch(file, {first.baseUrl(), second.baseUrl()});
  EXPECT_EQ(end.kind, Recorder::Ended);
  const auto primary = requestLog(mSim, *file);
  const auto one = requestLog(first, *file);
  const auto two = requestLog(second, *file);
  ASSERT_EQ(primary.size(), 1);
  ASSERT_EQ(one.size(), 1);
  ASSERT_EQ(two.size(), 1);
  EXPECT_EQ(one[0].target, primary[0].target);
  EXPECT_EQ(two[0].target, primary[0].target);
}

TEST_F(DownloadManagerTest, ChecksumErrorIsRetriedOncePerFailoverHost) {
  Simulator first;
  Simulator second;
  auto file = generatedFile(mSim, QStringLiteral("-"), 20000, 9, QStringLiteral("c.bin"),
                            QStringLiteral("00000000000000000000000000000000"));
  const auto end = fetch(file, {first.baseUrl(), second.baseUrl()});
  ASSERT_EQ(end.kind, Recorder::Failed);
  EXPECT_EQ(end.error.code(), 2);
  EXPECT_EQ(requestLog(mSim, *file).size(), 1);
  EXPECT_EQ(requestLog(first, *file).size(), 1);
  EXPECT_EQ(requestLog(second, *file).size(), 1);
  expectNothingUnderFinalName(*file);
}

TEST_F(DownloadManagerTest, SharedRequestsNeedTheSameDestinationAndEveryCancel) {
  // Slow enough to be running while the test asks again and cancels.
  auto file = generatedFile(mSim, QStringLiteral("rate=400000"), 2000000, 10, QStringLiteral("d/shared.bin"));
  const QString a = mManager->addDownload(file, dir(), {}, true, true);
  const QString b = mManager->addDownload(file, dir(), {}, true, true);
  EXPECT_EQ(a, b);
  // The same relative path below another folder is another file.
  QTemporaryDir other;
  const QString c = mManager->addDownload(file, other.path(), {}, true, true);
  EXPECT_NE(a, c);

  mManager->cancelDownloads({a});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return mRecorder->lastProgress(a) > 100000; }));
  EXPECT_FALSE(mRecorder->end(a).has_value());  // one party is still interested

  mManager->cancelDownloads({a});
  const auto end = mRecorder->waitForEnd(a);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, Recorder::Cancelled);  // not reported as in place
  EXPECT_EQ(mRecorder->endCount(a), 1);
  expectNothingUnderFinalName(*file);
  // The partial file is kept with resume data for the next request.
  const QString destination = pathOf(*file);
  EXPECT_TRUE(ResumeDataCacheManager::getResumeDataForFilePath(destination).has_value());

  // The other folder's copy was not touched by any of this.
  EXPECT_EQ(mRecorder->waitForEnd(c)->kind, Recorder::Ended);
  EXPECT_TRUE(QFileInfo::exists(other.path() + QStringLiteral("/d/shared.bin")));

  // Asking again resumes where the partial file ends; the stored entry goes once the file is in place.
  const qint64 partial = QFileInfo(ResumeDataCacheManager::partialPathForFilePath(destination)).size();
  ASSERT_GT(partial, 0);
  const QString again = mManager->addDownload(file, dir(), {}, true, true);
  EXPECT_NE(again, a);
  EXPECT_EQ(mRecorder->waitForEnd(again)->kind, Recorder::Ended);
  EXPECT_EQ(mRecorder->firstProgress(again), quint64(partial));
  EXPECT_EQ(md5OnDisk(*file), file->md5());
  EXPECT_FALSE(ResumeDataCacheManager::getResumeDataForFilePath(destination).has_value());
}

TEST_F(DownloadManagerTest, RecordsWithoutMd5AreNotSharedButWaitForEachOther) {
  auto first =
      std::make_shared<TestFile>(mSim.url(downloadPath(QStringLiteral("-"), 50000, 11, QStringLiteral("n.bin"))),
                                 QStringLiteral("n.bin"), QString(), 48);
  auto second = std::make_shared<TestFile>(first->sourceUrl(), first->relativePath(), QString(), 48);
  const QString a = mManager->addDownload(first, dir(), {}, true, true);
  const QString b = mManager->addDownload(second, dir(), {}, true, true);
  EXPECT_NE(a, b);
  EXPECT_EQ(mRecorder->waitForEnd(a)->kind, Recorder::Ended);
  EXPECT_EQ(mRecorder->waitForEnd(b)->kind, Recorder::Ended);
  EXPECT_EQ(md5OnDisk(*first), generatedMd5(50000, 11).toLatin1());
}

TEST_F(DownloadManagerTest, AtMostFiveRunAndACancelLeavesTheOthersAlone) {
  QList<std::shared_ptr<TestFile>> files;
  QStringList keys;
  for (int i = 0; i < 7; ++i) {
    files.append(
        generatedFile(mSim, QStringLiteral("rate=1000000"), 600000, 20 + i, QStringLiteral("five/%1.bin").arg(i)));
    keys.append(mManager->addDownload(files.last(), dir(), {}, true, true));
  }
  int most = 0;
  ASSERT_TRUE(ostrel::test::waitUntil([&] {
    most = std::max(most, mManager->executingCount());
    return mManager->executingCount() == 5;
  }));
  mManager->cancelDownloads({keys[1]});
  ostrel::test::waitUntil(
      [&] {
        most = std::max(most, mManager->executingCount());
        for (const auto& k : keys) {
          if (!mRecorder->end(k)) return false;
        }
        return true;
      },
      std::chrono::seconds(30));
  EXPECT_LE(most, 5);
  for (int i = 0; i < 7; ++i) {
    const auto end = mRecorder->end(keys[i]);
    ASSERT_TRUE(end.has_value()) << i;
    EXPECT_EQ(end->kind, i == 1 ? Recorder::Cancelled : Recorder::Ended) << i;
    if (i != 1) {
      EXPECT_EQ(md5OnDisk(*files[i]), files[i]->md5()) << i;
    }
  }
  expectNothingUnderFinalName(*files[1]);
  // The two that waited started only after others ended.
  const auto firstWaiting = requestLog(mSim, *files[5]);
  ASSERT_EQ(firstWaiting.size(), 1);
}

TEST_F(DownloadManagerTest, DestinationsOutsideTheFolderAreRefused) {
  for (const QString& rel :
       {QStringLiteral("../escape.bin"), QStringLiteral("/tmp/abs.bin"), QStringLiteral("a/../../b.bin")}) {
    auto file = generatedFile(mSim, QStringLiteral("-"), 1000, 12, rel);
    const auto end = fetch(file);
    EXPECT_EQ(end.kind, Recorder::Failed) << rel.toStdString();
    EXPECT_TRUE(requestLog(mSim, *file).isEmpty()) << rel.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists(QDir(dir()).absoluteFilePath(QStringLiteral("../escape.bin"))));
}

TEST_F(DownloadManagerTest, NoServerIsRetriedAndFails) {
  DownloadOptions options = fastOptions();
  options.maxAttempts = 2;
  auto manager = DownloadManager::create(options);
  manager->addDownloadEventDelegate(mRecorder);
  // A port nobody listens on: the simulator's, after it has stopped.
  QUrl dead;
  {
    Simulator gone;
    dead = gone.url(downloadPath(QStringLiteral("-"), 1000, 13, QStringLiteral("x.bin")));
  }
  auto file = std::make_shared<TestFile>(dead, QStringLiteral("x.bin"), QString(), 0);
  const QString key = manager->addDownload(file, dir(), {}, true, true);
  const auto end = mRecorder->waitForEnd(key);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->kind, Recorder::Failed);
  EXPECT_EQ(end->error.domain(), QStringLiteral("NSURLErrorDomain"));
  EXPECT_EQ(end->error.code(), kURLErrorCannotConnectToHost);
  expectNothingUnderFinalName(*file);
}

TEST_F(DownloadManagerTest, TheTokenNeverReachesTheLog) {
  std::ostringstream captured;
  auto previous = dlog::logger();
  auto logger = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured));
  logger->set_level(spdlog::level::trace);
  dlog::setLogger(logger);
  auto file = generatedFile(mSim, QStringLiteral("status=500*1"), 1000, 14, QStringLiteral("t.bin"));
  EXPECT_EQ(fetch(file).kind, Recorder::Ended);
  dlog::setLogger(previous);
  const auto log = requestLog(mSim, *file);
  ASSERT_FALSE(log.isEmpty());
  const QString token = log[0].target.section(QStringLiteral("dodozedlm="), 1);
  ASSERT_FALSE(token.isEmpty());
  const std::string text = captured.str();
  EXPECT_NE(text.find("Current download URL"), std::string::npos);
  EXPECT_NE(text.find("dodozedlm=REDACTED"), std::string::npos);
  EXPECT_EQ(text.find(token.toStdString()), std::string::npos);
}

}  // namespace
