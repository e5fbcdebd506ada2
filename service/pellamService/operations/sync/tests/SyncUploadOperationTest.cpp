// The upload sync against the simulator with a copy of the sample watch as the device: the first
// sync and the second, the delete setting, files the service refuses or the device cannot give,
// the acknowledgements, the answers that fail files or the operation, a pending upload left on
// the computer, several upload locations, and names from the settings that would leave their
// folders.

#include "core/Shared/Query/ServerUtil.h"
#include "core/updates/InstallRecords.h"
#include "core/util/DodozeBundles.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/sync/tests/SyncUploadTestSupport.h"
#include "service/pellamService/query/sync/ActivityQueries.h"
#include "tests/support/BlockedDeviceReads.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PeakResident.h"
#include "tests/support/TestEnv.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QJsonArray>
#include <QTimeZone>
#include <cstring>
#include <future>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using synctest::SyncUploadTest;

// Two activities of one name in two folders are two activities: each is sent, and each has its
// own record, so neither is taken for the other at the next sync.
TEST_F(SyncUploadTest, ActivitiesOfOneNameInTwoFoldersAreEachSentOnce) {
  QList<DeviceDataType> folders;
  for (const QString& folder : {QStringLiteral("Dodoze/History"), QStringLiteral("Dodoze/History/Older")}) {
    DeviceDataType type;
    type.setFilePath(folder);
    type.setFileExtension(QStringLiteral("fit"));
    folders << type;
  }
  host->settings = {UploadSettingsDataType(QStringLiteral("FitnessHistory"), {location()}, folders, false)};
  const QString name = QStringLiteral("2024-12-01-07-00-00.fit");
  const QByteArray newer = sample_device::activityFit(1'101'000'000u, 6);
  const QByteArray older = sample_device::activityFit(1'100'900'000u, 7);
  ostrel::test::writeFile(volume + QStringLiteral("/Dodoze/History/") + name, newer);
  ostrel::test::writeFile(volume + QStringLiteral("/Dodoze/History/Older/") + name, older);

  const auto first = sync();
  ASSERT_EQ(first.phase, kPhaseSucceeded) << (first.error ? first.error->message().toStdString() : "");
  EXPECT_EQ(kept().value(md5Of(newer)), 1);
  EXPECT_EQ(kept().value(md5Of(older)), 1);
  EXPECT_EQ(recorded(QStringLiteral("FitnessHistory")),
            (QSet<QString>{QStringLiteral("Dodoze/History/") + name, QStringLiteral("Dodoze/History/Older/") + name}));

  const int requests = uploadRequests();
  const auto second = sync();
  EXPECT_EQ(second.phase, kPhaseSucceeded);
  EXPECT_FALSE(second.phases.contains(kPhaseCopying));
  EXPECT_EQ(uploadRequests(), requests);
}

// Records written before files were known by their folders name a file alone: what they name is
// not sent again.
TEST_F(SyncUploadTest, ARecordOfTheNameAloneStillCountsAsSent) {
  QSet<QString> names;
  for (const auto& [name, bytes] : sample_device::activityFiles()) names.insert(name);
  ASSERT_TRUE(upload_records::save(deviceFolder(), {{QStringLiteral("FIT_TYPE_4"), names}}));
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded);
  EXPECT_FALSE(ended.phases.contains(kPhaseCopying));
  EXPECT_EQ(uploadRequests(), 0);
}

TEST_F(SyncUploadTest, FirstSyncUploadsEveryActivityAndTheSecondSendsNothing) {
  std::shared_ptr<SyncUploadOperation> op;
  const auto first = sync(true, &op);
  EXPECT_EQ(first.phase, kPhaseSucceeded) << (first.error ? first.error->message().toStdString() : "");
  EXPECT_TRUE(first.phases.contains(kPhaseCopying));
  EXPECT_EQ(host->firmwareRequests.load(), 1);
  EXPECT_EQ(lastSyncStored.load(), 1);

  // Byte-identical at the service, each once; recorded; the device keeps them; the copies are gone.
  const auto atService = kept();
  QSet<QString> names;
  for (const auto& [name, bytes] : sample_device::activityFiles()) {
    names.insert(recordOf(name));
    EXPECT_EQ(atService.value(md5Of(bytes)), 1) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(activityPath(name)));
    EXPECT_FALSE(QFileInfo::exists(copyPath(name)));
  }
  EXPECT_EQ(atService.size(), names.size());
  EXPECT_EQ(recorded(), names);
  EXPECT_TRUE(QFileInfo::exists(deviceFolder() + QStringLiteral("/CompletedUploadsV2_FIT_TYPE_4.plist")));
  for (const SyncUploadFilePtr& file : op->uploadFiles()) EXPECT_EQ(file->status(), kSyncUploadStatusFinished);
  const auto published = op->progress().info().syncUploadFiles.value_or(QList<SyncFile>());
  EXPECT_EQ(published.size(), names.size());
  // The matches and every upload went out on one connection, every status check on another.
  QSet<int> connections, statusConnections;
  int syncRequests = 0, statusChecks = 0;
  for (const webtest::ReceivedRequest& request : received()) {
    if (request.path.startsWith(QLatin1String("/activity-service/"))) {
      statusConnections.insert(request.remotePort);
      ++statusChecks;
    } else if (request.path.contains(QLatin1String("upload")) || request.path.contains(QLatin1String("match"))) {
      connections.insert(request.remotePort);
      ++syncRequests;
    }
  }
  EXPECT_GT(syncRequests, int(names.size()));
  EXPECT_EQ(statusChecks, int(names.size()));
  EXPECT_EQ(connections.size(), 1) << syncRequests << " requests";
  EXPECT_EQ(statusConnections.size(), 1) << statusChecks << " status checks";
  EXPECT_FALSE(connections.intersects(statusConnections));

  const int requests = uploadRequests();
  std::shared_ptr<SyncUploadOperation> secondOp;
  const auto second = sync(true, &secondOp);
  EXPECT_EQ(second.phase, kPhaseSucceeded);
  EXPECT_FALSE(second.phases.contains(kPhaseCopying));
  EXPECT_EQ(uploadRequests(), requests);
  EXPECT_EQ(host->firmwareRequests.load(), 2);
  // The second publishes an empty list, so the sync's result can say that nothing new was sent.
  EXPECT_EQ(secondOp->progress().info().syncUploadFiles, QList<SyncFile>());
}

// What a second sync sends, and says it sent, after the watch's activities changed since the
// first: a copy of a sent activity under a new name is the same activity (the service has it), an
// activity the watch wrote anew under its old name is a new one.
TEST_F(SyncUploadTest, TheNextSyncSendsAndCountsOnlyActivitiesTheServiceDoesNotHave) {
  struct Change {
    const char* name;
    std::function<void(const QString& first)> apply;  // given the path of the first activity
    int sent;                                         // the files the second sync says it sent, and its upload requests
    bool copied;                                      // it copied a file off the watch
  };
  const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
  const auto touch = [later](const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(later, QFileDevice::FileModificationTime));
  };
  const Change changes[] = {
      {"nothing", [](const QString&) {}, 0, false},
      {"a copy under a new name",
       [](const QString& first) {
         ASSERT_TRUE(QFile::copy(first, QFileInfo(first).dir().filePath(QStringLiteral("copy-of-the-first.fit"))));
       },
       0, true},
      {"the same activity saved again", [touch](const QString& first) { touch(first); }, 0, true},
      {"changed in place: a new start time under the same name",
       [touch](const QString& first) {
         ostrel::test::writeFile(first, sample_device::activityFit(1'101'234'567u, 4));
         touch(first);
       },
       1, true},
  };
  const auto activities = sample_device::activityFiles();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    QDir(deviceFolder()).removeRecursively();
    // The watch's files anew on the same volume: its folder stays the one the watch was found on.
    for (const QFileInfo& entry : QDir(volume).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
    ASSERT_TRUE(sample_device::writeDeviceFolder(volume));
    httplib::Client("127.0.0.1", simulator->port()).Post("/_sim/sync/reset");
    std::shared_ptr<SyncUploadOperation> firstOp;
    const auto first = sync(false, &firstOp);
    ASSERT_EQ(first.phase, kPhaseSucceeded) << (first.error ? first.error->message().toStdString() : "");
    EXPECT_EQ(firstOp->progress().info().syncUploadSent.value_or(0), int(activities.size()));

    const QString firstPath = activityPath(activities.first().first);
    change.apply(firstPath);
    const int requests = uploadRequests();
    std::shared_ptr<SyncUploadOperation> op;
    const auto second = sync(false, &op);
    ASSERT_EQ(second.phase, kPhaseSucceeded) << (second.error ? second.error->message().toStdString() : "");
    EXPECT_EQ(second.phases.contains(kPhaseCopying), change.copied);
    EXPECT_EQ(op->progress().info().syncUploadSent.value_or(0), change.sent);
    EXPECT_EQ(uploadRequests() - requests, change.sent);
    if (change.sent > 0) {
      EXPECT_EQ(kept().value(md5Of(ostrel::test::readFile(firstPath))), 1);
    }
    // Whatever the second sync found is recorded: a third sends nothing.
    const int afterSecond = uploadRequests();
    std::shared_ptr<SyncUploadOperation> thirdOp;
    const auto third = sync(false, &thirdOp);
    EXPECT_EQ(third.phase, kPhaseSucceeded);
    EXPECT_FALSE(third.phases.contains(kPhaseCopying));
    EXPECT_EQ(thirdOp->progress().info().syncUploadSent.value_or(0), 0);
    EXPECT_EQ(uploadRequests(), afterSecond);
    // One record a file, its latest: none of a file's earlier forms stays behind.
    QStringList names;
    for (const QString& record : upload_records::load(deviceFolder()).value(QStringLiteral("FIT_TYPE_4")))
      names << upload_records::cacheNameOf(record);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), names.size()) << names.join(u' ').toStdString();
  }
}

// An activity recorded on the watch after a sync is sent by the next one, alone.
TEST_F(SyncUploadTest, AnActivityRecordedAfterASyncIsSentByTheNextOne) {
  const auto first = sync();
  ASSERT_EQ(first.phase, kPhaseSucceeded) << (first.error ? first.error->message().toStdString() : "");
  const int requests = uploadRequests();
  const QString name = QStringLiteral("2024-11-12-18-20-00.fit");
  const QByteArray bytes = sample_device::activityFit(1100500000u, 3);
  QFile file(activityPath(name));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();

  std::shared_ptr<SyncUploadOperation> op;
  const auto second = sync(false, &op);
  EXPECT_EQ(second.phase, kPhaseSucceeded) << (second.error ? second.error->message().toStdString() : "");
  EXPECT_TRUE(second.phases.contains(kPhaseCopying)) << "the new activity is copied off the watch";
  EXPECT_EQ(uploadRequests(), requests + 1);
  EXPECT_EQ(kept().value(md5Of(bytes)), 1);
  EXPECT_TRUE(recorded().contains(recordOf(name)));
}

TEST_F(SyncUploadTest, ManyActivitiesAreMatchedInBatchesAndOnlyTheNewOnesSent) {
  // Six hundred more activities the service names as held: their ids need several matches asks.
  QJsonArray known;
  QSet<QString> names;
  for (const auto& [name, bytes] : sample_device::activityFiles()) names.insert(recordOf(name));
  for (int i = 0; i < 600; ++i) {
    const quint32 start = 1100000000u + quint32(i);
    const QString name = QStringLiteral("K%1.fit").arg(i, 4, 10, QLatin1Char('0'));
    QFile file(activityPath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sample_device::activityFit(start, 2));
    file.close();
    known.append(qint64(start));
    names.insert(recordOf(name));
  }
  configure({{"knownStartTimes", known}});

  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->message().toStdString() : "");
  int asks = 0;
  for (const auto& r : received()) {
    if (!r.path.endsWith(QStringLiteral("/matchesByDeviceId"))) continue;
    ++asks;
    EXPECT_LE(r.query.size(), GetMatchesDelegate::kMaxMatchesQueryText);
  }
  EXPECT_GT(asks, 1);
  // Only the sample's three reach the service; every file is recorded.
  EXPECT_EQ(uploadRequests(), 3);
  EXPECT_EQ(kept().size(), 3);
  EXPECT_EQ(recorded(), names);
}

// A large sync's work grows with its files, not with their square: the user interface gets the
// files' list a bounded number of times (each time copies the whole list), and the upload records
// are not written anew for each finished file.
TEST_F(SyncUploadTest, ALargeSyncPublishesItsListAndWritesItsRecordsABoundedNumberOfTimes) {
  QJsonArray known;
  int files = int(sample_device::activityFiles().size());
  for (int i = 0; i < 600; ++i, ++files) {
    const quint32 start = 1100000000u + quint32(i);
    ostrel::test::writeFile(activityPath(QStringLiteral("K%1.fit").arg(i, 4, 10, QLatin1Char('0'))),
                            sample_device::activityFit(start, 2));
    known.append(qint64(start));
  }
  configure({{"knownStartTimes", known}});
  // Every list written under the records' name is a file renamed onto it, or linked to it when
  // there was none.
  ASSERT_TRUE(QDir().mkpath(deviceFolder()));
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(deviceFolder()).constData(), IN_MOVED_TO | IN_CREATE), 0);

  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->message().toStdString() : "");
  EXPECT_EQ(recorded().size(), files);
  // 64 lists for each pass over the files (copying, uploading), and a few at the phases' ends;
  // one list for each change of each file would be some 1,200 lists of 603 entries.
  EXPECT_GT(ended.publishedEntries, 0);
  EXPECT_LE(ended.publishedEntries, 140 * qint64(files));

  int listsWritten = 0;
  char buffer[64 * 1024];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const QByteArray name(buffer + at + sizeof event, qsizetype(qstrnlen(buffer + at + sizeof event, event.len)));
      if ((event.mask & (IN_MOVED_TO | IN_CREATE)) && name == "CompletedUploadsV2_FIT_TYPE_4.plist") ++listsWritten;
      at += ssize_t(sizeof event + event.len);
    }
  }
  ::close(watch);
  // Once, at the end (each file's record was added beside the list as it finished): a sync that
  // deletes nothing from the device does not write the same lists a second time.
  EXPECT_EQ(listsWritten, 1);
}

TEST_F(SyncUploadTest, AFolderWithMoreFilesThanASyncTakesStopsBeforeCopyingAndSaysSo) {
  environment.mostFilesInAFolder = 5;
  for (int i = 0; i < 3; ++i)
    ostrel::test::writeFile(activityPath(QStringLiteral("K%1.fit").arg(i)),
                            sample_device::activityFit(1100000000u + quint32(i), 2));
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_TRUE(ended.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelSyncFolderTooLargeError));
  EXPECT_TRUE(ended.error->message().contains(QStringLiteral("6 files"))) << ended.error->message().toStdString();
  EXPECT_FALSE(ended.phases.contains(kPhaseCopying));
  EXPECT_FALSE(QDir(deviceFolder() + QStringLiteral("/PendingSyncUploads")).exists());
  EXPECT_EQ(uploadRequests(), 0);

  // At the limit the sync goes through.
  environment.mostFilesInAFolder = 6;
  EXPECT_EQ(sync().phase, kPhaseSucceeded);
  EXPECT_EQ(recorded().size(), 6);
}

// An activity file larger than a sync takes (a sparse file of 3 GiB costs the device nothing) is
// refused before anything of it is copied, with its reason in the sync's result; it stays on the
// device, the others upload, and the sync's memory stays within its budget. Alone, it fails the
// sync with that reason.
TEST_F(SyncUploadTest, AFileLargerThanASyncTakesIsRefusedBeforeItIsCopied) {
  const QString name = QStringLiteral("2025-06-06-06-06-06.fit");
  {
    QFile huge(activityPath(name));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_GT(huge.write(sample_device::activityFit(1'100'500'000u, 4)), 0);
    ASSERT_TRUE(huge.resize(qint64(3) << 30));
  }
  const ostrel::test::PeakResident peak;
  const auto ended = sync();
  RecordProperty("peakGrowthKiB", int(peak.growthKiB()));
  EXPECT_LT(peak.growthKiB(), 64 * 1024);
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_TRUE(ended.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelPartialSyncUploadError));
  EXPECT_EQ(failedFileNames(*ended.error),
            QStringList{QStringLiteral("FIT_TYPE_4:") +
                        DodozeBundles::getClientLocalizedString(QStringLiteral("ErrorCodeExceedsSizeLimit"))});
  EXPECT_FALSE(QFileInfo::exists(copyPath(name)));
  EXPECT_FALSE(recorded().contains(recordOf(name)));
  EXPECT_EQ(recorded().size(), qsizetype(sample_device::activityFiles().size()));
  EXPECT_EQ(uploadRequests(), qsizetype(sample_device::activityFiles().size()));
  EXPECT_EQ(QFileInfo(activityPath(name)).size(), qint64(3) << 30);

  const auto alone = sync();
  EXPECT_EQ(alone.phase, kPhaseFailed);
  ASSERT_TRUE(alone.error);
  EXPECT_TRUE(alone.error->is(QString::fromLatin1(kVastelErrorDomain), kVastelSyncFileTooLargeError));
  EXPECT_TRUE(alone.error->message().contains(name)) << alone.error->message().toStdString();
  EXPECT_FALSE(QFileInfo::exists(copyPath(name)));
  EXPECT_EQ(uploadRequests(), qsizetype(sample_device::activityFiles().size()));
}

TEST_F(SyncUploadTest, TheDeleteSettingTakesUploadedActivitiesOffTheDevice) {
  device->setDeleteFitnessFilesAfterTransfer(true);
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded);
  EXPECT_TRUE(deviceActivities().isEmpty());
  EXPECT_EQ(kept().size(), 3);
  // Deleted files leave the records.
  EXPECT_TRUE(recorded().isEmpty());
}

// An activity the service refuses as it is (a byte changed, two bytes appended) is set aside: the
// others upload and the sync succeeds, naming the file with the service's reason; the file stays on
// the device and its copy on the computer, apart from the pending uploads. The next sync leaves it
// alone (nothing sent) and still names it; once the device writes it anew it is sent like any
// other and the set-aside entry and copy go.
TEST_F(SyncUploadTest, ARefusedActivityIsSetAsideNamedAndLeftAloneUntilItChanges) {
  const QString name = QStringLiteral("2024-11-13-00-00-00.fit");
  const QString serviceReason = QStringLiteral("The file is not a valid FIT file.");
  const auto setAsideOf = [](const std::shared_ptr<SyncUploadOperation>& op) {
    QStringList out;
    for (const SetAsideUpload& entry : op->progress().info().syncUploadSetAside.value_or(QList<SetAsideUpload>()))
      out << QStringLiteral("%1|%2|%3").arg(entry.name, entry.reason, entry.isNew ? "new" : "before");
    return out;
  };
  const QByteArray good = sample_device::activityFit(1'100'400'000u, 40);
  QByteArray changedByte = good;
  changedByte[20] = char(changedByte.at(20) ^ 0x55);
  const struct {
    const char* what;
    QByteArray bytes;
  } cases[] = {{"a byte changed", changedByte}, {"two bytes appended", good + QByteArrayLiteral("\x00\x00")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The watch's storage written anew in the folder it is mounted on: the service holds that
    // folder open as the device's root, as it does a real mount's.
    ostrel::test::emptyFolder(volume);
    ASSERT_TRUE(sample_device::writeDeviceFolder(volume));
    QDir(deviceFolder()).removeRecursively();
    httplib::Client("127.0.0.1", simulator->port()).Post("/_sim/sync/reset", "", "application/json");
    device->setDeleteFitnessFilesAfterTransfer(true);
    ostrel::test::writeFile(activityPath(name), c.bytes);
    const QString setAsideCopy = deviceFolder() + QStringLiteral("/RefusedSyncUploads/FIT_TYPE_4/") + recordOf(name);

    std::shared_ptr<SyncUploadOperation> op;
    const int datesBefore = lastSyncStored;
    const auto first = sync(false, &op);
    EXPECT_EQ(first.phase, kPhaseSucceeded);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(setAsideOf(op), QStringList{name + QLatin1Char('|') + serviceReason + QStringLiteral("|new")});
    EXPECT_EQ(lastSyncStored, datesBefore + 1);
    // The others reached the service and left the watch; the refused one stays on it, and its copy
    // is kept apart, not among the pending uploads.
    EXPECT_EQ(kept().size(), 3);
    EXPECT_EQ(deviceActivities(), QStringList{name});
    EXPECT_FALSE(recorded().contains(recordOf(name)));
    EXPECT_FALSE(QFileInfo::exists(copyPath(name)));
    EXPECT_EQ(ostrel::test::readFile(setAsideCopy), c.bytes);

    // Not sent again while it is as it was.
    const int requests = uploadRequests();
    const auto second = sync(false, &op);
    EXPECT_EQ(second.phase, kPhaseSucceeded);
    EXPECT_EQ(uploadRequests(), requests);
    EXPECT_EQ(setAsideOf(op), QStringList{name + QLatin1Char('|') + serviceReason + QStringLiteral("|before")});
    EXPECT_TRUE(QFileInfo::exists(setAsideCopy));

    // Written anew by the device: sent, recorded, no longer set aside.
    ostrel::test::writeFile(activityPath(name), good);
    QFile file(activityPath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(60), QFileDevice::FileModificationTime));
    file.close();
    const auto third = sync(false, &op);
    EXPECT_EQ(third.phase, kPhaseSucceeded);
    EXPECT_EQ(uploadRequests(), requests + 1);
    EXPECT_EQ(kept().value(md5Of(good)), 1);
    EXPECT_TRUE(setAsideOf(op).isEmpty());
    EXPECT_TRUE(set_aside::load(deviceFolder()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(setAsideCopy));
    EXPECT_TRUE(deviceActivities().isEmpty());
  }
}

// A refused file beside others that fail for another reason: the sync fails partly, and its list
// names the refused file with the service's reason beside the failed one.
TEST_F(SyncUploadTest, ARefusedFileBesideAFailedOneIsNamedInThePartialFailure) {
  const QString path = QStringLiteral("/upload-service/upload/.fit");
  script(QStringLiteral("POST"), path, 401);
  script(QStringLiteral("POST"), path, 400, QByteArray(R"({"detailedImportResult":
      {"failures": [{"messages": [{"code": 5, "content": "Not a FIT file."}]}]}})"));
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  // The refused file is no failure: the one failure is the sign-in's.
  EXPECT_EQ(ended.error->code(), kVastelPartialSyncUnauthorizedError);
  QStringList names = failedFileNames(*ended.error);
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("FIT_TYPE_4:") +
                                    DodozeBundles::getClientLocalizedString(QStringLiteral("ErrorCodeUnauthorized")),
                                QStringLiteral("FIT_TYPE_4:Not a FIT file.")}));
  EXPECT_EQ(set_aside::load(deviceFolder()).size(), 1);
  EXPECT_EQ(recorded().size(), 1);
}

TEST_F(SyncUploadTest, AFifoNamedLikeAnActivityIsSkippedAndTheOthersUpload) {
  const QString fifo = activityPath(QStringLiteral("2025-04-04-04-04-04.fit"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  ostrel::test::LogCapture log;
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->message().toStdString() : "");
  EXPECT_EQ(kept().size(), qsizetype(sample_device::activityFiles().size()));
  EXPECT_FALSE(recorded().contains(recordOf(QStringLiteral("2025-04-04-04-04-04.fit"))));
  const std::string skipped = "/Dodoze/Activity/2025-04-04-04-04-04.fit] on the device: not a regular file.";
  const std::string text = log.text();
  const auto first = text.find(skipped);
  EXPECT_NE(first, std::string::npos) << text;
  EXPECT_EQ(text.find(skipped, first + 1), std::string::npos) << "logged once\n" << text;
}

TEST_F(SyncUploadTest, AFileTheDeviceCannotGiveFailsAlone) {
  const QString name = sample_device::activityFiles().at(1).first;
  copyFailures.insert(sample_device::kActivityFolder + QLatin1Char('/') + name,
                      Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntUnspecified,
                                             QStringLiteral("read error")));
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kVastelPartialSyncUploadError);
  EXPECT_EQ(kept().size(), 2);
  EXPECT_FALSE(recorded().contains(recordOf(name)));
  EXPECT_TRUE(QFileInfo::exists(activityPath(name)));
}

// A volume that stopped answering while one activity was read (a hook that waits until the test
// ends stands in for the read blocked in the kernel): the sync does not wait for it beyond the
// read's time limit; it fails with a message and the other activities upload.
TEST_F(SyncUploadTest, AnActivityWhoseReadNeverAnswersFailsAloneAtTheTimeLimit) {
  const QString name = sample_device::activityFiles().at(1).first;
  const QString stuck = sample_device::kActivityFolder + QLatin1Char('/') + name;
  ostrel::test::BlockedDeviceReads blocked([stuck](const QString& path) { return path == stuck; });
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kVastelPartialSyncUploadError) << ended.error->message().toStdString();
  EXPECT_EQ(kept().size(), 2);
  EXPECT_FALSE(recorded().contains(recordOf(name)));
  EXPECT_TRUE(QFileInfo::exists(activityPath(name)));
}

// A mass-storage watch's files are copied two at a time: while the first file's read is held, the
// second one's begins; every file still arrives whole.
TEST_F(SyncUploadTest, TheFilesOfAMassStorageWatchAreCopiedTwoAtATime) {
  auto begun = std::make_shared<std::atomic<int>>(0);
  auto secondBeganMeanwhile = std::make_shared<std::atomic<bool>>(false);
  device_reads::setReadHookForTests([begun, secondBeganMeanwhile](const QString& path, const std::function<void()>&) {
    if (!path.endsWith(QLatin1String(".fit"))) return;
    if (++*begun == 1) *secondBeganMeanwhile = ostrel::test::waitUntil([&] { return begun->load() >= 2; });
  });
  const auto ended = sync();
  device_reads::setReadHookForTests({});
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->message().toStdString() : "");
  EXPECT_TRUE(secondBeganMeanwhile->load());
  for (const auto& [name, bytes] : sample_device::activityFiles()) EXPECT_EQ(kept().value(md5Of(bytes)), 1);
  EXPECT_EQ(recorded().size(), qsizetype(sample_device::activityFiles().size()));
}

TEST_F(SyncUploadTest, ACopyTimeOutEndsTheOperationBeforeAnyUpload) {
  copyFailures.insert(sample_device::kActivityFolder + QLatin1Char('/') + sample_device::activityFiles().at(1).first,
                      Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorAntNotFound,
                                             QStringLiteral("timed out")));
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kDeviceErrorAntNotFound);
  EXPECT_EQ(uploadRequests(), 0);
}

// ---- Acknowledgements

class ClockedSyncUploadTest : public SyncUploadTest {
 protected:
  void SetUp() override {
    SyncUploadTest::SetUp();
    // Every wait moves the clock on by its length and runs at once.
    environment.clock = [this] {
      std::lock_guard lock(mClockMutex);
      return mNow;
    };
    environment.after = [this](int ms, platform::Block block) {
      {
        std::lock_guard lock(mClockMutex);
        mNow = mNow.addMSecs(ms);
      }
      platform::dispatchGlobal(std::move(block));
    };
  }

 private:
  std::mutex mClockMutex;
  QDateTime mNow = QDateTime(QDate(2026, 1, 5), QTime(7, 30), QTimeZone::utc());
};

TEST_F(ClockedSyncUploadTest, AcknowledgementAnswers) {
  struct Case {
    const char* name;
    int pendingPolls;
    std::optional<int> statusAnswer;  // scripted answer of every status poll
    bool uploaded;
  };
  const Case cases[] = {{"201 after two 202", 2, std::nullopt, true}, {"500", 0, 500, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    httplib::Client client("127.0.0.1", simulator->port());
    client.Post("/_sim/sync/reset", "", "application/json");
    upload_records::clear(deviceFolder());
    // The files' checks wait beside one another, and each wait moves the one clock on: the nine
    // waits of a second stay within every file's window, in whatever order they come.
    configure({{"pendingPolls", c.pendingPolls}, {"statusDelayMs", 1000}});
    if (c.statusAnswer) {
      for (int id = 1; id <= 64; ++id)
        script(QStringLiteral("GET"), QStringLiteral("/activity-service/upload/%1").arg(id), *c.statusAnswer);
    }
    const auto ended = sync();
    EXPECT_EQ(ended.phase, c.uploaded ? kPhaseSucceeded : kPhaseFailed);
    EXPECT_EQ(recorded().size(), c.uploaded ? 3 : 0);
    if (!c.uploaded) {
      ASSERT_TRUE(ended.error);
      const auto infos = ended.error->userInfo().value(QString::fromLatin1(kFailedFileInfosKey)).toList();
      // Every file failed: the operation fails with the last one's error.
      EXPECT_EQ(ended.error->code(), kVastelActivityAcknowledgementError);
      EXPECT_TRUE(infos.isEmpty());
    }
    httplib::Client reset("127.0.0.1", simulator->port());
    reset.Post("/_sim/reset", "", "application/json");
  }
}

TEST_F(ClockedSyncUploadTest, AnActivityNotAcknowledgedInTimeStaysPendingAndTheNextSyncFinishesIt) {
  configure({{"pendingPolls", -1}, {"statusDelayMs", 10000}});
  const auto first = sync();
  EXPECT_EQ(first.phase, kPhaseFailed);
  ASSERT_TRUE(first.error);
  EXPECT_EQ(first.error->code(), kVastelActivityAcknowledgementError);
  EXPECT_TRUE(recorded().isEmpty());
  for (const auto& [name, bytes] : sample_device::activityFiles()) EXPECT_TRUE(QFileInfo::exists(copyPath(name)));

  configure({{"pendingPolls", 0}});
  const auto second = sync();
  EXPECT_EQ(second.phase, kPhaseSucceeded);
  EXPECT_EQ(recorded().size(), 3);
  // The service has them (its activity matches say so): recorded, and held once.
  for (const int times : kept()) EXPECT_EQ(times, 1);
  EXPECT_EQ(kept().size(), 3);
}

TEST_F(ClockedSyncUploadTest, AcknowledgementFailureInPartialFailure) {
  // Only the first status poll fails: one file fails its acknowledgement, the others pass.
  script(QStringLiteral("GET"), QStringLiteral("/activity-service/upload/1"), 500);
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kVastelPartialSyncUploadError);
  const auto infos = ended.error->userInfo().value(QString::fromLatin1(kFailedFileInfosKey)).toList();
  ASSERT_EQ(infos.size(), 1);
  const FailedFileInfo info = infos.at(0).value<FailedFileInfo>();
  EXPECT_TRUE(info.isActivityAckFailure);
  EXPECT_TRUE(info.message.isEmpty());
  EXPECT_EQ(recorded().size(), 2);
}

// ---- Answers that fail files or the operation

TEST_F(SyncUploadTest, UnauthorizedAndRefusedFiles) {
  const QString path = QStringLiteral("/upload-service/upload/.fit");
  struct Case {
    const char* name;
    QList<int> answers;  // scripted statuses of the first uploads, in upload order
    qint64 code;
  };
  const Case cases[] = {{"one 401", {401}, kVastelPartialSyncUnauthorizedError},
                        {"one 401 and one 404", {401, 404}, kVastelPartialSyncUploadError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    upload_records::clear(deviceFolder());
    httplib::Client client("127.0.0.1", simulator->port());
    client.Post("/_sim/sync/reset", "", "application/json");
    for (int status : c.answers)
      script(QStringLiteral("POST"), path, status,
             status == 400 ? QByteArray(R"({"detailedImportResult":
          {"failures": [{"messages": [{"code": 5, "content": "bad"}]}]}})")
                           : QByteArray());
    const auto ended = sync();
    EXPECT_EQ(ended.phase, kPhaseFailed);
    ASSERT_TRUE(ended.error);
    EXPECT_EQ(ended.error->code(), c.code);
    EXPECT_EQ(recorded().size(), 3 - c.answers.size());
  }
}

TEST_F(SyncUploadTest, ARevokedConsentEndsTheUploads) {
  script(QStringLiteral("POST"), QStringLiteral("/upload-service/upload/.fit"), 412);
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kVastelConsentNotGrantedError);
  EXPECT_EQ(consentRechecks.load(), 1);
  EXPECT_EQ(uploadRequests(), 1);
  EXPECT_TRUE(recorded().isEmpty());
}

TEST_F(SyncUploadTest, AnUploadAddressOutsideTheServiceIsNeverContacted) {
  host->settings = {activitySettings({location(QStringLiteral("https://uploads.elsewhere.example/up"))})};
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kVastelRequestRefusedError);
  EXPECT_TRUE(ended.error->message().contains(QStringLiteral("uploads.elsewhere.example")));
  EXPECT_EQ(uploadRequests(), 0);
  EXPECT_TRUE(recorded().isEmpty());
}

// ---- Pending uploads, several locations, unsafe names

TEST_F(SyncUploadTest, APendingUploadIsSentButNeverDeletedFromTheDevice) {
  device->setDeleteFitnessFilesAfterTransfer(true);
  for (const auto& [name, bytes] : sample_device::activityFiles()) QFile::remove(activityPath(name));
  const QByteArray pending = sample_device::activityFit(1'100'500'000u, 20);
  ostrel::test::writeFile(deviceFolder() + QStringLiteral("/PendingSyncUploads/FIT_TYPE_4/left-over.fit"), pending);
  // The device still has a file of the data type, so its pending folder is looked at.
  ostrel::test::writeFile(activityPath(QStringLiteral("2024-11-20-00-00-00.fit")),
                          sample_device::activityFit(1'100'600'000u, 5));
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded);
  EXPECT_EQ(kept().value(md5Of(pending)), 1);
  EXPECT_TRUE(recorded().contains(QStringLiteral("left-over.fit")));
  EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("/PendingSyncUploads/FIT_TYPE_4/left-over.fit")));
}

TEST_F(SyncUploadTest, SeveralLocationsEachGetTheWholeFile) {
  host->settings = {activitySettings({location(), location()})};
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded);
  QHash<QByteArray, int> bodies;
  for (const auto& r : received()) {
    if (r.path.startsWith(QStringLiteral("/upload-service/upload"))) ++bodies[r.body];
  }
  for (const auto& [name, bytes] : sample_device::activityFiles())
    EXPECT_EQ(bodies.value(bytes), 2) << name.toStdString();
  EXPECT_FALSE(bodies.contains(QByteArray()));
  EXPECT_EQ(recorded().size(), 3);
}

TEST_F(SyncUploadTest, NamesThatWouldLeaveTheirFoldersAreSkipped) {
  DeviceDataType outside;
  outside.setFilePath(QStringLiteral("../../outside"));
  outside.setFileExtension(QStringLiteral("fit"));
  DeviceDataType absolute;
  absolute.setFilePath(QStringLiteral("/etc"));
  host->settings = {UploadSettingsDataType(QStringLiteral("../FIT_TYPE_4"), {location()}, {}, false),
                    UploadSettingsDataType(QStringLiteral("FIT_TYPE_99"), {location()}, {outside, absolute}, false)};
  ostrel::test::writeFile(home.path() + QStringLiteral("/outside/a.fit"),
                          sample_device::activityFit(1'100'700'000u, 5));
  const auto ended = sync();
  EXPECT_EQ(ended.phase, kPhaseSucceeded);
  EXPECT_EQ(uploadRequests(), 0);
  QDirIterator it(deviceFolder(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) EXPECT_FALSE(it.next().contains(QStringLiteral(".."))) << it.filePath().toStdString();
}

// Once the uploads run, the acknowledgement waits and the requests after them need no turn of the
// main thread's loop (which the service also draws with): a busy main thread does not hold the
// sync up.
TEST_F(SyncUploadTest, TheUploadsAndTheirAcknowledgementsGoOnWhileTheMainThreadIsBusy) {
  configure({{"statusDelayMs", 20}});
  auto op = std::make_shared<SyncUploadOperation>(device, false, environment);
  auto ended = std::make_shared<std::promise<qint32>>();
  auto phase = ended->get_future();
  op->startWithCompletionHandler([ended](qint32 endPhase, const std::optional<Error>&) { ended->set_value(endPhase); });
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return uploadRequests() > 0; }));
  // The main thread waits here without running its loop.
  ASSERT_EQ(phase.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(phase.get(), kPhaseSucceeded);
  EXPECT_EQ(recorded().size(), qsizetype(sample_device::activityFiles().size()));
  // The reports queued meanwhile reach the delegate.
  ostrel::test::runQueuedWork();
}

// While an accepted activity's status check waits the time the service asked for, the next files'
// uploads go out on the connection; each check still waits its own time, each file is recorded
// only once the service confirmed it, and a wellness file goes only after every activity is
// confirmed.
TEST_F(SyncUploadTest, TheNextUploadsGoOutWhileTheStatusChecksWaitAsAsked) {
  DeviceDataType monitoring;
  monitoring.setFilePath(QStringLiteral("Dodoze/Monitor"));
  monitoring.setFileExtension(QStringLiteral("fit"));
  host->settings << UploadSettingsDataType(QStringLiteral("FIT_TYPE_32"), {location()}, {monitoring}, false);
  const QByteArray wellness = sample_device::activityFit(1'100'800'000u, 4);
  ostrel::test::writeFile(volume + QStringLiteral("/Dodoze/Monitor/M0001.fit"), wellness);
  configure({{"statusDelayMs", 700}});
  std::mutex heldMutex;
  QList<QPair<int, platform::Block>> held;  // the waits asked for, not yet over
  environment.after = [&](int ms, platform::Block block) {
    std::lock_guard lock(heldMutex);
    held.append({ms, std::move(block)});
  };
  auto heldCount = [&] {
    std::lock_guard lock(heldMutex);
    return held.size();
  };
  auto statusChecks = [this] {
    int n = 0;
    for (const auto& r : received()) n += r.path.startsWith(QStringLiteral("/activity-service/")) ? 1 : 0;
    return n;
  };
  const int activities = int(sample_device::activityFiles().size());

  auto op = std::make_shared<SyncUploadOperation>(device, false, environment);
  auto done = std::make_shared<std::promise<qint32>>();
  auto phase = done->get_future();
  op->startWithCompletionHandler([done](qint32 endPhase, const std::optional<Error>&) { done->set_value(endPhase); });
  op->allowDeviceAccess();
  // Every activity is uploaded while the first one's check still waits; the wellness file is not.
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return uploadRequests() == activities && heldCount() == activities; }))
      << uploadRequests() << " uploads, " << heldCount() << " checks waiting";
  EXPECT_EQ(statusChecks(), 0);
  EXPECT_TRUE(recorded().isEmpty());
  QList<QPair<int, platform::Block>> due;
  {
    std::lock_guard lock(heldMutex);
    due = std::exchange(held, {});
  }
  for (const auto& [ms, block] : due) EXPECT_EQ(ms, 700);
  for (const auto& [ms, block] : due) block();

  ASSERT_EQ(phase.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(phase.get(), kPhaseSucceeded);
  EXPECT_EQ(statusChecks(), activities);
  EXPECT_EQ(recorded().size(), activities);
  EXPECT_EQ(upload_records::load(deviceFolder()).value(QStringLiteral("FIT_TYPE_32")).size(), 1);
  // The wellness file's upload came after every status check.
  qsizetype lastCheck = -1, wellnessAt = -1;
  const QList<webtest::ReceivedRequest> requests = received();
  for (qsizetype i = 0; i < requests.size(); ++i) {
    if (requests[i].path.startsWith(QStringLiteral("/activity-service/"))) lastCheck = i;
    if (requests[i].body == wellness) wellnessAt = i;
  }
  EXPECT_GT(wellnessAt, lastCheck);
  ostrel::test::runQueuedWork();
}

// The server killed while it holds the second activity's upload, after it took the first one:
// the first one's status check does not wait behind that upload, so the first activity is
// confirmed and recorded before the server goes. The next sync, against a server started again
// (which has lost what it kept, so nothing but the records keeps an activity from going twice),
// sends the others and not the first: each activity reaches the service once.
TEST_F(SyncUploadTest, AServerKilledDuringAnUploadGetsEachActivityOnce) {
  configure({{"holdUploadsAfter", 1}, {"holdMs", 10000}});
  auto op = std::make_shared<SyncUploadOperation>(device, false, environment);
  auto done = std::make_shared<std::promise<qint32>>();
  auto phase = done->get_future();
  op->startWithCompletionHandler([done](qint32 endPhase, const std::optional<Error>&) { done->set_value(endPhase); });
  op->allowDeviceAccess();
  const auto held = [this] {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get("/_sim/sync/held");
    return res ? QString::fromStdString(res->body) : QString();
  };
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return held() == QStringLiteral("1"); }));
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return recorded().size() == 1; }, std::chrono::seconds(8)))
      << "the first activity is not confirmed while the second upload is held";
  QHash<QString, int> arrived = kept();
  ASSERT_EQ(arrived.size(), 1);
  simulator->kill();
  ASSERT_EQ(phase.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(phase.get(), kPhaseFailed);
  EXPECT_EQ(recorded().size(), 1);

  simulator = std::make_unique<ostrel::test::Simulator>(ostrel::test::sourceDir() +
                                                        QStringLiteral("/tools/simulator/fixtures"));
  ASSERT_TRUE(simulator->isRunning());
  simulator->writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  host->settings = {activitySettings()};
  EXPECT_EQ(sync().phase, kPhaseSucceeded);
  const QHash<QString, int> again = kept();
  for (auto it = again.cbegin(); it != again.cend(); ++it) arrived[it.key()] += it.value();
  EXPECT_EQ(arrived.size(), qsizetype(sample_device::activityFiles().size()));
  for (auto it = arrived.cbegin(); it != arrived.cend(); ++it) EXPECT_EQ(it.value(), 1) << it.key().toStdString();
  EXPECT_EQ(recorded().size(), qsizetype(sample_device::activityFiles().size()));
  ostrel::test::runQueuedWork();
}

TEST_F(SyncUploadTest, UploadRecordsRoundTrip) {
  const upload_records::Records records{{QStringLiteral("FIT_TYPE_4"), {QStringLiteral("a.fit"), QStringLiteral("b")}},
                                        {QStringLiteral("FitnessHistory"), {}}};
  ASSERT_TRUE(upload_records::save(deviceFolder(), records));
  ostrel::test::writeFile(deviceFolder() + QStringLiteral("/CompletedUploadsV2_.plist"), "x");
  ostrel::test::writeFile(deviceFolder() + QStringLiteral("/CompletedUploadsV2_GOLF.plist"), "not a plist");
  ostrel::test::writeFile(deviceFolder() + QStringLiteral("/Other.plist"), "x");
  auto loaded = upload_records::load(deviceFolder());
  EXPECT_EQ(loaded.value(QStringLiteral("FIT_TYPE_4")), records.value(QStringLiteral("FIT_TYPE_4")));
  EXPECT_TRUE(loaded.contains(QStringLiteral("FitnessHistory")));
  EXPECT_TRUE(loaded.value(QStringLiteral("GOLF")).isEmpty());
  EXPECT_EQ(loaded.size(), 3);
  EXPECT_FALSE(upload_records::save(deviceFolder(), {{QStringLiteral("../x"), {QStringLiteral("y")}}}));
  EXPECT_FALSE(QFileInfo::exists(deviceFolder() + QStringLiteral("/../CompletedUploadsV2_../x.plist")));
}

TEST(SyncUploadFileTest, SharedFormAndFitTypes) {
  const auto type = std::make_shared<UploadSettingsDataType>();
  struct Case {
    const char* container;
    qint32 fitType;
    const char* dataTypeName;
  };
  const Case cases[] = {{"FIT_TYPE_32", 32, ""},
                        {"FitnessHistory", 0, ""},
                        {"FIT_TYPE_255", 0, "FIT_TYPE_255"},
                        {"GOLF_SCORECARD", 0, ""},
                        {"FIT_TYPE_ -7x", -7, ""}};
  for (const Case& c : cases) {
    const SyncUploadFile file(QStringLiteral("Run"), std::nullopt, QStringLiteral("/tmp/x"), 1, type,
                              DataTypeContainer(QString::fromLatin1(c.container)), kStorageLocationInternal);
    EXPECT_EQ(file.syncFile().fitType(), c.fitType) << c.container;
    EXPECT_EQ(file.syncFile().dataTypeName(), QString::fromLatin1(c.dataTypeName)) << c.container;
  }
  EXPECT_TRUE(SyncUploadOperation::isSingletonFile(2));
  EXPECT_FALSE(SyncUploadOperation::isSingletonFile(4));
  EXPECT_FALSE(SyncUploadOperation::isSingletonFile(24));
  EXPECT_EQ(SyncUploadOperation::cacheDateText(QDateTime(QDate(2026, 1, 5), QTime(7, 30, 1), QTimeZone::utc())),
            QStringLiteral("2026-01-05 07:30:01 +0000"));
}

}  // namespace
