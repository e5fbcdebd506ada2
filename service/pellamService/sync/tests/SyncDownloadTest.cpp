// The download sync against the simulated fitness service, on a copy of the sample watch that
// takes courses, workouts, a profile, apps, true-up data and ephemeris: what the queue holds
// lands on the watch, each message is acknowledged once, what cannot be delivered stays queued.

#include "DemoDevice.h"
#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceDataTypes/ValueDeviceReader.h"
#include "DeviceLib/DeviceIO/AntFSDeviceAgent.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "FakeUsbBackend.h"
#include "SimStick.h"
#include "core/oauth/OAuthUtil.h"
#include "fit/Encode.h"
#include "fit/FileIdMesg.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/service/FamilyOperationFactory.h"
#include "service/pellamService/operations/sync/GetEphemerisOperation.h"
#include "service/pellamService/operations/sync/SyncDownloadOperation.h"
#include "service/pellamService/operations/sync/TrueUpOperation.h"
#include "service/pellamService/operations/sync/tests/SyncUploadTestSupport.h"
#include "service/pellamService/sync/PathWatcher.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>
#include <QThreadPool>
#include <unistd.h>

namespace {

using synctest::Ended;

// Input locations the sample watch lacks, added to its description.
const char kExtraTypes[] =
    "<DataType><Name>FIT_TYPE_5</Name><File><Specification><Identifier>FIT</Identifier></Specification><Location>"
    "<Path>Dodoze/Workouts</Path><FileExtension>fit</FileExtension></Location><TransferDirection>InputToUnit"
    "</TransferDirection></File></DataType>"
    "<DataType><Name>FitnessUserProfile</Name><File><Location><Path>Dodoze/Profile</Path><BaseName>Me</BaseName>"
    "<FileExtension>tcx</FileExtension></Location><TransferDirection>InputToUnit</TransferDirection></File></DataType>"
    "<DataType><Name>FitnessCourses</Name><File><Location><Path>Dodoze/TCX</Path>"
    "<FileExtension>tcx</FileExtension></Location><TransferDirection>InputToUnit</TransferDirection></File></DataType>"
    "<DataType><Name>FIT_TYPE_2</Name><File><Specification><Identifier>FIT</Identifier></Specification><Location>"
    "<Path>Dodoze/Settings</Path><FileExtension>fit</FileExtension></Location><TransferDirection>InputToUnit"
    "</TransferDirection></File></DataType>"
    "<DataType><Name>FIT_TYPE_39</Name><File><Specification><Identifier>FIT</Identifier></Specification><Location>"
    "<Path>Dodoze/TrueUp</Path><FileExtension>fit</FileExtension></Location><TransferDirection>InputToUnit"
    "</TransferDirection></File></DataType>"
    "<DataType><Name>EphemerisMtk</Name><File><Specification><Identifier>EPO</Identifier></Specification><Location>"
    "<Path>Dodoze/GPS</Path><BaseName>EPO</BaseName><FileExtension>BIN</FileExtension></Location>"
    "<TransferDirection>InputToUnit</TransferDirection></File></DataType>";

// A course file (FIT file type 6) made with the FIT encoder.
QByteArray courseFit(quint32 created) {
  fit::FileIdMesg fileId;
  fileId.SetType(6);
  fileId.SetManufacturer(1);
  fileId.SetTimeCreated(created);
  fit::BufferEncode encoder;
  encoder.Open();
  encoder.Write(fileId);
  const std::string bytes = encoder.Close();
  return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// Counts the device writes under way at once.
class WriteCounter : public synctest::FailingAgent {
 public:
  WriteCounter(DeviceAgentPtr real, std::atomic<int>& now, std::atomic<int>& most)
      : FailingAgent(std::move(real), {}), mNow(now), mMost(most) {}
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override {
    const int running = ++mNow;
    int seen = mMost.load();
    while (running > seen && !mMost.compare_exchange_weak(seen, running)) {}
    usleep(50'000);
    const bool ok = FailingAgent::transferFiles(objects, progress, error);
    --mNow;
    return ok;
  }

 private:
  std::atomic<int>& mNow;
  std::atomic<int>& mMost;
};

class SyncDownloadTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    volume = QDir(home.path()).filePath(QStringLiteral("FORELAN"));
    ASSERT_TRUE(sample_device::writeDeviceFolder(volume));
    QFile xml(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QByteArray text = xml.readAll();
    xml.close();
    text.replace("<MassStorageMode>", QByteArray("<MassStorageMode>") + kExtraTypes);
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
    xml.write(text);
    xml.close();
    device = synctest::deviceOnVolume(volume);
    ASSERT_TRUE(device);
    QDir(NonVol::deviceCachePath(device->unitID())).removeRecursively();
    QDir(proxyFolder()).removeRecursively();
    signInDevice(device->unitID());
    oauth = *OAuthUtil::sharedInstance().retrieveInfoForDevice(device->unitID(), nullptr);
    environment.agents = [this](const MountPointPtr& mp) -> DeviceAgentPtr {
      return std::make_shared<WriteCounter>(DeviceIO::sharedInstance().agentFor(mp), writesNow, writesMost);
    };
    environment.setLastKinexaSync = [this](const QDateTime&, quint32) { ++lastSyncStored; };
    environment.syncDownloadComplete = [this](const DeviceFileMessage& message, quint32) {
      std::lock_guard lock(mutex);
      delivered.append(message.messageID());
    };
    post("/_sim/sync/queue-reset", {});
  }

  void post(const std::string& path, const QByteArray& body) const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Post(path, body.toStdString(), "application/octet-stream");
    ASSERT_TRUE(res && res->status == 204) << path;
  }
  QJsonArray getArray(const std::string& path) const {
    httplib::Client client("127.0.0.1", simulator->port());
    const auto res = client.Get(path);
    return res ? QJsonDocument::fromJson(QByteArray::fromStdString(res->body)).array() : QJsonArray();
  }
  void queue(const QJsonArray& messages) const {
    post("/_sim/sync/queue/" + std::to_string(device->unitID()), QJsonDocument(messages).toJson());
  }
  void file(const QString& name, const QByteArray& bytes, int status = 200, int delayMs = 0) const {
    post(QStringLiteral("/_sim/sync/files/%1?status=%2&delayMs=%3").arg(name).arg(status).arg(delayMs).toStdString(),
         bytes);
  }
  static QJsonObject message(qint64 id, const QString& type, const QString& dataType, const QString& url,
                             const QJsonObject& extra = {}) {
    QJsonObject meta{{"fileType", "fit"}, {"messageUrl", url}, {"messageName", QStringLiteral("item %1").arg(id)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) meta.insert(it.key(), it.value());
    return QJsonObject{
        {"messageId", double(id)}, {"messageType", type}, {"deviceXmlDataType", dataType}, {"metaData", meta}};
  }
  // The ids of the messages still queued.
  QList<qint64> queued() const {
    QList<qint64> ids;
    for (const QJsonValue& v : getArray("/_sim/sync/queue/" + std::to_string(device->unitID())))
      ids.append(qint64(v.toObject().value("messageId").toDouble()));
    return ids;
  }
  // How many requests of the method went to paths that begin with the text, answered.
  int requests(const QString& method, const QString& path) const {
    int n = 0;
    for (const QJsonValue& v : getArray("/_sim/sync/queue-log")) {
      const QJsonObject o = v.toObject();
      n += o.contains("end") && o.value("method").toString() == method && o.value("path").toString().startsWith(path)
               ? 1
               : 0;
    }
    return n;
  }
  // The acknowledgement follows a delivered file's success, so it may still be on its way when
  // the operation ends: waits until the service answered one for the message.
  bool acknowledged(qint64 id) const {
    const QString path = QStringLiteral("/device-service/devicemessage/message/%1").arg(id);
    return ostrel::test::waitUntil([&] { return requests(QStringLiteral("POST"), path) >= 1; },
                                   std::chrono::seconds(10)) &&
           requests(QStringLiteral("POST"), path) == 1;
  }
  int mostFilesAtOnce() const {
    int most = 0;
    for (const QJsonValue& v : getArray("/_sim/sync/queue-log")) {
      const QJsonObject o = v.toObject();
      if (o.value("path").toString().startsWith(QStringLiteral("/download-service/files/")))
        most = std::max(most, o.value("inFlight").toInt());
    }
    return most;
  }
  QString proxyFolder() const {
    return NonVol::kessetAppDevicePath() + QLatin1Char('/') + QString::number(device->unitID());
  }
  QStringList filesIn(const QString& folder) const {
    return QDir(volume + QLatin1Char('/') + folder).entryList(QDir::Files, QDir::Name);
  }
  QByteArray deviceFile(const QString& folder, const QString& prefix) const {
    for (const QString& name : filesIn(folder)) {
      if (!name.startsWith(prefix)) continue;
      QFile f(volume + QLatin1Char('/') + folder + QLatin1Char('/') + name);
      if (f.open(QIODevice::ReadOnly)) return f.readAll();
    }
    return {};
  }

  Ended run(const std::shared_ptr<AbstractDeviceOperation>& op, bool giveDevice = true) {
    auto ended = std::make_shared<Ended>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    op->startWithCompletionHandler([ended, done](qint32 phase, const std::optional<Error>& error) {
      ended->phase = phase;
      ended->error = error;
      done->store(true);
    });
    if (giveDevice) op->allowDeviceAccess();
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return done->load(); }, std::chrono::seconds(60)));
    return *ended;
  }
  std::shared_ptr<SyncDownloadOperation> download(const QString& appId = {}) {
    return std::make_shared<SyncDownloadOperation>(device, oauth, environment, appId);
  }
  QStringList failedFiles(const Error& error) const {
    QStringList names;
    for (const QVariant& v : error.userInfo().value(QString::fromLatin1(kFailedFileInfosKey)).toList())
      names << v.value<FailedFileInfo>().file;
    names.sort();
    return names;
  }

  QTemporaryDir home;
  QString volume;
  XMLDevicePtr device;
  OAuthInfo oauth;
  SyncDownloadEnvironment environment;
  std::atomic<int> writesNow{0};
  std::atomic<int> writesMost{0};
  std::atomic<int> lastSyncStored{0};
  std::mutex mutex;
  QList<quint64> delivered;
};

TEST_F(SyncDownloadTest, TheQueueLandsOnTheWatchOneWriteAtATime) {
  const QByteArray course = sample_device::activityFiles().at(0).second;
  const QByteArray workout = sample_device::activityFiles().at(1).second;
  file(QStringLiteral("course"), course, 200, 400);
  file(QStringLiteral("workout"), workout, 200, 400);
  file(QStringLiteral("profile"), QByteArrayLiteral("<TrainingCenterDatabase/>"), 200, 400);
  queue(
      {message(1, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
               QStringLiteral("download-service/files/course")),
       message(2, QStringLiteral("workouts"), QStringLiteral("FIT_TYPE_5"),
               QStringLiteral("/download-service/files/workout")),
       message(3, QStringLiteral("user-profile"), QStringLiteral("FitnessUserProfile"),
               QStringLiteral("download-service/files/profile"), QJsonObject{{"fileType", "tcx"}}),
       message(4, QStringLiteral("software-update"), QStringLiteral("FIT_TYPE_6"),
               QStringLiteral("download-service/files/x")),
       message(5, QStringLiteral("check_back"), QString(), QStringLiteral("sync-service/checkback/0")),
       message(6, QStringLiteral("goals"), QStringLiteral("FIT_TYPE_11"), QStringLiteral("download-service/files/x"))});

  const Ended ended = run(download());
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->localizedDescription().toStdString() : "");
  EXPECT_EQ(deviceFile(QStringLiteral("Dodoze/NewFiles"), QStringLiteral("course_")), course);
  EXPECT_EQ(deviceFile(QStringLiteral("Dodoze/Workouts"), QStringLiteral("workout_")), workout);
  EXPECT_EQ(filesIn(QStringLiteral("Dodoze/Profile")), QStringList{QStringLiteral("Me.tcx")});
  for (int id : {1, 2, 3}) EXPECT_TRUE(acknowledged(id)) << id;
  // The software update and the check-back are not the download's; the goals file has no place.
  EXPECT_EQ(queued(), (QList<qint64>{4, 5, 6}));
  EXPECT_GE(mostFilesAtOnce(), 2);
  EXPECT_EQ(writesMost.load(), 1);
  EXPECT_EQ(lastSyncStored.load(), 3);
  std::lock_guard lock(mutex);
  EXPECT_EQ(delivered.size(), 3);
  EXPECT_TRUE(QDir(NonVol::deviceCachePath(device->unitID()) + QStringLiteral("/PendingSyncDownloads"))
                  .entryList(QDir::Files)
                  .isEmpty());
}

// The download waits on the shared pool for each file's operation, whose steps are queued on the
// same pool: with a pool of one thread (a one-core computer, or a process bound to one core) the
// queue still lands.
TEST_F(SyncDownloadTest, TheQueueLandsWhenThePoolHasOneThread) {
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(1);
  const QByteArray course = sample_device::activityFiles().at(0).second;
  file(QStringLiteral("course"), course);
  queue({message(1, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("download-service/files/course"))});
  const Ended ended = run(download());
  pool.setMaxThreadCount(threads);
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->localizedDescription().toStdString() : "");
  EXPECT_EQ(deviceFile(QStringLiteral("Dodoze/NewFiles"), QStringLiteral("course_")), course);
  EXPECT_TRUE(acknowledged(1));
}

TEST_F(SyncDownloadTest, NothingToDeliverIsAcknowledgedAndAFailureStaysQueued) {
  file(QStringLiteral("gone"), {}, 204);
  file(QStringLiteral("empty"), {}, 200);
  file(QStringLiteral("refused"), {}, 401);
  file(QStringLiteral("error-page"), QByteArrayLiteral("<html>busy</html>"), 503);
  queue({message(1, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("download-service/files/gone")),
         message(2, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("download-service/files/none")),
         message(3, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("download-service/files/empty")),
         message(4, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("download-service/files/refused")),
         message(5, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("download-service/files/error-page")),
         message(6, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"), QStringLiteral("download-service/files/x"),
                 QJsonObject{{"groupName", "protected"}}),
         message(7, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("https://elsewhere.example/x"), QJsonObject{{"absolute", true}})});

  const Ended ended = run(download());
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kVastelAppCannotInstallError);
  EXPECT_EQ(failedFiles(*ended.error), (QStringList{"item 4", "item 5", "item 6", "item 7"}));
  EXPECT_TRUE(filesIn(QStringLiteral("Dodoze/NewFiles")).isEmpty());
  for (int id : {1, 2, 3}) EXPECT_TRUE(acknowledged(id)) << id;
  for (int id : {4, 5, 6, 7})
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/device-service/devicemessage/message/%1").arg(id)), 0);
  // The protected file's removal is sent as it fails, and may still be on its way.
  EXPECT_TRUE(ostrel::test::waitUntil(
      [&] {
        return requests(QStringLiteral("DELETE"), QStringLiteral("/device-service/devicemessage/message/6")) == 1;
      },
      std::chrono::seconds(10)));
  EXPECT_EQ(requests(QStringLiteral("GET"), QStringLiteral("/download-service/files/x")), 0);
  EXPECT_EQ(queued(), (QList<qint64>{4, 5, 7}));
}

TEST_F(SyncDownloadTest, ProxyFolderFilesAreWrittenAndTakenAway) {
  const QString newFiles = proxyFolder() + QStringLiteral("/NewFiles");
  const QString courses = proxyFolder() + QStringLiteral("/Courses");
  ASSERT_TRUE(QDir().mkpath(newFiles) && QDir().mkpath(courses));
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(home.filePath(QStringLiteral("secret.fit")), courseFit(3));
  write(newFiles + QStringLiteral("/a.fit"), courseFit(1));
  write(courses + QStringLiteral("/loop.tcx"), QByteArrayLiteral("<TrainingCenterDatabase/>"));
  write(courses + QStringLiteral("/b.fit"), courseFit(2));
  write(proxyFolder() + QStringLiteral("/notes.txt"), QByteArrayLiteral("x"));
  ASSERT_TRUE(QFile::link(home.filePath(QStringLiteral("secret.fit")), newFiles + QStringLiteral("/link.fit")));
  queue({});

  const Ended ended = run(download());
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->localizedDescription().toStdString() : "");
  EXPECT_EQ(filesIn(QStringLiteral("Dodoze/TCX")).size(), 1);
  EXPECT_EQ(filesIn(QStringLiteral("Dodoze/NewFiles")).size(), 1);
  EXPECT_EQ(deviceFile(QStringLiteral("Dodoze/NewFiles"), {}), courseFit(1));
  EXPECT_FALSE(QFile::exists(newFiles + QStringLiteral("/a.fit")));
  EXPECT_FALSE(QFile::exists(courses + QStringLiteral("/loop.tcx")));
  EXPECT_TRUE(QFile::exists(courses + QStringLiteral("/b.fit")));
  EXPECT_TRUE(QFileInfo(newFiles + QStringLiteral("/link.fit")).isSymLink());
  EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("secret.fit"))));
  EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/device-service/devicemessage/message/")), 0);
}

TEST_F(SyncDownloadTest, OneAppSync) {
  queue({});
  Ended ended = run(download(QStringLiteral("APP-1")));
  EXPECT_EQ(ended.phase, kPhaseFailed);
  ASSERT_TRUE(ended.error);
  EXPECT_EQ(ended.error->code(), kVastelAppMessageNotFoundError);

  file(QStringLiteral("workout"), sample_device::activityFiles().at(1).second);
  queue({message(2, QStringLiteral("workouts"), QStringLiteral("FIT_TYPE_5"),
                 QStringLiteral("download-service/files/workout"))});
  const auto op = download(QStringLiteral("APP-1"));
  ended = run(op);
  EXPECT_EQ(ended.phase, kPhaseSucceeded);
  const DeviceOpProgress last = op->progress();
  const auto* named = last.info().responseAs<QString>();
  const QString name = named ? *named : QString();
  EXPECT_EQ(filesIn(QStringLiteral("Dodoze/Workouts")), QStringList{name});
}

TEST_F(SyncDownloadTest, ASetUpIncompleteAntTrackerGetsItsSettings) {
  // Without a set-up flag on the sample watch, the two files are asked for as the tracker would.
  for (const QString& path : {QStringLiteral("device-service/deviceservice/all-settings/fit/%1").arg(device->unitID()),
                              QStringLiteral("/biometric-service/heartRateZones/FIT/DEFAULT")}) {
    const auto child = SyncDownloadFileOperation::create(
        device,
        DeviceFileMessage::withRelativeUrl(path, QStringLiteral("settings"), QStringLiteral("fit"), false,
                                           kLocalMessageID),
        environment);
    ASSERT_TRUE(child);
    EXPECT_EQ(run(child).phase, kPhaseSucceeded);
  }
  EXPECT_EQ(filesIn(QStringLiteral("Dodoze/Settings")).size(), 2);
  EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/device-service/devicemessage/message/")), 0);
}

TEST_F(SyncDownloadTest, CancelDuringTheDownloadLeavesTheWatchAlone) {
  file(QStringLiteral("slow"), sample_device::activityFiles().at(0).second, 200, 3000);
  queue({message(1, QStringLiteral("courses"), QStringLiteral("FIT_TYPE_6"),
                 QStringLiteral("download-service/files/slow"))});
  const auto op = download();
  auto done = std::make_shared<std::atomic<qint32>>(0);
  op->startWithCompletionHandler([done](qint32 phase, const std::optional<Error>&) { done->store(phase); });
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return !op->children().isEmpty(); }, std::chrono::seconds(10)));
  op->cancel();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return done->load() != 0; }, std::chrono::seconds(10)));
  EXPECT_EQ(done->load(), kPhaseCanceled);
  EXPECT_TRUE(ostrel::test::waitUntil([&] { return op->children().first()->isComplete(); }, std::chrono::seconds(10)));
  EXPECT_TRUE(filesIn(QStringLiteral("Dodoze/NewFiles")).isEmpty());
  EXPECT_EQ(queued(), QList<qint64>{1});
}

// ---- Watch apps

class FakeSettingsOperation : public AbstractDeviceOperation {
 public:
  FakeSettingsOperation(std::shared_ptr<XMLDevice> device, std::optional<ReadAppSettingsResponse> response,
                        std::function<void(const WriteAppSettingsRequest&)> written = {},
                        std::optional<WriteAppSettingsRequest> request = {})
      : AbstractDeviceOperation(device, OperationToken(QStringLiteral("fake"), kOperationTypeReadAppSettings)),
        mResponse(std::move(response)),
        mWritten(std::move(written)),
        mRequest(std::move(request)) {}

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override {
    if (mRequest && mWritten) mWritten(*mRequest);
    if (mResponse) {
      ProgressInfo info = progress().info();
      info.response = *mResponse;
      setOperationInfo(info);
    }
    changePhase(kPhaseSucceeded);
  }
  void onCancel() override {}
  void onUpdateEnded() override {}

 private:
  std::optional<ReadAppSettingsResponse> mResponse;
  std::function<void(const WriteAppSettingsRequest&)> mWritten;
  std::optional<WriteAppSettingsRequest> mRequest;
};

class FreeSpaceAgent : public synctest::FailingAgent {
 public:
  FreeSpaceAgent(DeviceAgentPtr real, std::optional<quint64> free) : FailingAgent(std::move(real), {}), mFree(free) {}
  quint64 freeSpaceOfStorageLocation(quint64, Error* error) override {
    if (!mFree && error) *error = Error::posix(EIO);
    return mFree.value_or(0);
  }

 private:
  std::optional<quint64> mFree;
};

DeviceFileMessage appMessage(const QString& id, quint64 size, const QString& type = QStringLiteral("application")) {
  return DeviceFileMessage::fromJSONObject(QJsonObject{
      {"messageType", "install_app"},
      {"deviceXmlDataType", "ZantrioApps"},
      {"metaData", QJsonObject{{"fileType", "prg"},
                               {"messageName", id},
                               {"appDetails", QJsonObject{{"id", id}, {"type", type}, {"appSize", double(size)}}}}}});
}

class WatchAppTest : public SyncDownloadTest {
 protected:
  void SetUp() override {
    SyncDownloadTest::SetUp();
    QFile xml(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QByteArray text = xml.readAll();
    xml.close();
    text.replace("<MassStorageMode>",
                 "<MassStorageMode><DataType><Name>ZantrioApps</Name><File><Location><Path>Dodoze/Apps</Path>"
                 "<FileExtension>prg</FileExtension></Location><TransferDirection>InputToUnit</TransferDirection>"
                 "</File></DataType><DataType><Name>ZantrioWatchFaces</Name><File><Location><Path>Dodoze/Apps</Path>"
                 "<FileExtension>prg</FileExtension></Location><TransferDirection>InputToUnit</TransferDirection>"
                 "</File></DataType>");
    text.replace("</Device>",
                 "<Extensions><ZantrioAppExt><MaxApps>10</MaxApps><AppSpace>1000000</AppSpace></ZantrioAppExt>"
                 "</Extensions></Device>");
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
    xml.write(text);
    xml.close();
    device = synctest::deviceOnVolume(volume);
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->supportsZantrioApps());
    ASSERT_EQ(device->maxInstallApps(), 10u);
    environment.agents = [this](const MountPointPtr& mp) -> DeviceAgentPtr {
      return std::make_shared<FreeSpaceAgent>(DeviceIO::sharedInstance().agentFor(mp), free);
    };
  }
  StoreApp store(const QString& id, quint64 size, qint32 type = 2) const {
    return StoreApp(id, id, type, id + QStringLiteral(".prg"), 1, size, false);
  }
  std::optional<quint64> free = 10'000'000;
};

TEST_F(WatchAppTest, FitVerdicts) {
  const auto op = download();
  QList<StoreApp> nine;
  for (int i = 0; i < 9; ++i) nine.append(store(QStringLiteral("S%1").arg(i), 1000));
  op->setZantrioAppSettings(ReadAppSettingsResponse(nine, {}, {}, 0, false));
  EXPECT_EQ(op->checkIfZantrioAppWillFit(appMessage(QStringLiteral("NEW1"), 1000), *device), kZantrioAppFits);
  op->addDeliveredApp(appMessage(QStringLiteral("NEW1"), 1000), QStringLiteral("a.prg"));
  // Ten apps: a new one has no slot, an update of an installed one has its own.
  EXPECT_EQ(op->checkIfZantrioAppWillFit(appMessage(QStringLiteral("NEW2"), 1000), *device), kZantrioAppNoSlot);
  EXPECT_EQ(op->checkIfZantrioAppWillFit(appMessage(QStringLiteral("S3"), 1000), *device), kZantrioAppFits);

  // Room: the smaller of the free space and the app space left; an update gives its own back.
  const auto room = download();
  room->setZantrioAppSettings(ReadAppSettingsResponse(
      {store(QStringLiteral("BIG"), 300'000), store(QStringLiteral("LATER"), 600'000)}, {}, {}, 0, false));
  free = 100'000;
  EXPECT_EQ(room->checkIfZantrioAppWillFit(appMessage(QStringLiteral("BIG"), 400'000), *device), kZantrioAppFits);
  EXPECT_EQ(room->checkIfZantrioAppWillFit(appMessage(QStringLiteral("BIG"), 400'001), *device), kZantrioAppNoRoom);
  EXPECT_EQ(room->checkIfZantrioAppWillFit(appMessage(QStringLiteral("NEW"), 100'001), *device), kZantrioAppNoRoom);
  free = 10'000'000;
  // Every installed app counts: 900,000 of 1,000,000 taken.
  EXPECT_EQ(room->checkIfZantrioAppWillFit(appMessage(QStringLiteral("NEW"), 100'001), *device), kZantrioAppNoRoom);
  EXPECT_EQ(room->checkIfZantrioAppWillFit(appMessage(QStringLiteral("NEW"), 100'000), *device), kZantrioAppFits);
  free.reset();
  EXPECT_EQ(room->checkIfZantrioAppWillFit(appMessage(QStringLiteral("NEW"), 1), *device), kZantrioAppSpaceUnknown);
}

TEST_F(WatchAppTest, TheAppOrderAfterDelivery) {
  const auto op = download();
  const ZantrioApp preloaded(QStringLiteral("PRE"), QStringLiteral("Pre"), QStringLiteral("pre.prg"), 2, false, 0,
                             false);
  op->setZantrioAppSettings(ReadAppSettingsResponse(
      {store(QStringLiteral("DUO"), 10, 2), store(QStringLiteral("DUO"), 10, 3), store(QStringLiteral("FAV"), 10, 2),
       store(QStringLiteral("DIAL"), 10, 4), store(QStringLiteral("GLANCE"), 10, 3)},
      {preloaded},
      {QStringLiteral("DUO"), QStringLiteral("PRE"), QStringLiteral("DIAL"), QStringLiteral("DUO"),
       QStringLiteral("GLANCE"), QStringLiteral("MISSING")},
      0, false));
  op->addDeliveredApp(appMessage(QStringLiteral("NEWAPP"), 10), QStringLiteral("n.prg"));
  op->addDeliveredApp(appMessage(QStringLiteral("FACE"), 10, QStringLiteral("watchface")), QStringLiteral("f.prg"));
  AppItemsById records;
  const QVariantList ordered = op->orderedAppsAfterDelivery(records);
  QStringList order;
  for (const QVariant& app : ordered) {
    if (app.metaType() == QMetaType::fromType<StoreApp>())
      order << app.value<StoreApp>().appId() + QLatin1Char(':') + QString::number(app.value<StoreApp>().appType());
    else order << app.value<ZantrioApp>().appId();
  }
  // The application at the first place of its id, the widget at the second; the installed watch
  // face and the widget that is its app's only part where they were; the new app and the new
  // watch face at the end.
  EXPECT_EQ(order, (QStringList{"DUO:2", "PRE", "DIAL:4", "DUO:3", "GLANCE:3", "NEWAPP:2", "FACE:4"}));
}

TEST_F(WatchAppTest, AnAppWithTheWrongSizeIsNotWritten) {
  environment.readAppSettings = [](const std::shared_ptr<XMLDevice>& d) {
    return std::make_shared<FakeSettingsOperation>(d, ReadAppSettingsResponse({}, {}, {}, 0, false));
  };
  std::optional<WriteAppSettingsRequest> written;
  environment.writeAppSettings = [&](const std::shared_ptr<XMLDevice>& d, const WriteAppSettingsRequest& request,
                                     const ReadAppSettingsResponse&) {
    return std::make_shared<FakeSettingsOperation>(
        d, std::nullopt, [&](const WriteAppSettingsRequest& r) { written = r; }, request);
  };
  const QByteArray app(2048, 'a');
  file(QStringLiteral("app1"), app);
  file(QStringLiteral("app2"), app);
  QJsonObject good{{"fileType", "prg"},
                   {"appDetails", QJsonObject{{"id", "GOOD"}, {"type", "application"}, {"appSize", 2048}}}};
  QJsonObject bad{{"fileType", "prg"},
                  {"appDetails", QJsonObject{{"id", "BAD"}, {"type", "application"}, {"appSize", 4096}}}};
  queue({message(1, QStringLiteral("install_app"), QStringLiteral("ZantrioApps"),
                 QStringLiteral("download-service/files/app1"), good),
         message(2, QStringLiteral("install_app"), QStringLiteral("ZantrioApps"),
                 QStringLiteral("download-service/files/app2"), bad)});
  const Ended ended = run(download());
  EXPECT_EQ(ended.phase, kPhaseFailed);
  EXPECT_EQ(filesIn(QStringLiteral("Dodoze/Apps")).size(), 1);
  EXPECT_TRUE(acknowledged(1));
  EXPECT_EQ(queued(), QList<qint64>{2});
  // The store's list (GET downloads) answered, the settings were written with the delivered app.
  ASSERT_TRUE(written);
}

// ---- True-up, ephemeris and the proxy watcher

TEST_F(SyncDownloadTest, TrueUpDeliversTheAdjustmentsFile) {
  queue({message(9, QStringLiteral("true_up"), QString(), QStringLiteral("sync-service/trueup"))});
  auto upload = std::make_shared<FakeSettingsOperation>(device, std::nullopt);
  run(upload);
  const auto op = std::make_shared<TrueUpOperation>(TrueUpRequest(oauth, device->unitID()), device, upload, environment,
                                                    std::make_shared<FamilyOperationFactory>());
  const Ended ended = run(op);
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->localizedDescription().toStdString() : "");
  EXPECT_EQ(filesIn(QStringLiteral("Dodoze/TrueUp")).size(), 1);
  EXPECT_TRUE(acknowledged(9));
  EXPECT_TRUE(queued().isEmpty());
}

TEST_F(SyncDownloadTest, TrueUpWithoutASucceededUploadIsCanceled) {
  const auto op = std::make_shared<TrueUpOperation>(TrueUpRequest(oauth, device->unitID()), device, nullptr,
                                                    environment, std::make_shared<FamilyOperationFactory>());
  EXPECT_EQ(run(op).phase, kPhaseCanceled);
  EXPECT_EQ(requests(QStringLiteral("GET"), QStringLiteral("/device-service/devicemessage/messages")), 0);
}

TEST_F(SyncDownloadTest, CheckBackWaitsAndReadsTheQueueAgain) {
  queue({message(9, QStringLiteral("check_back"), QString(), QStringLiteral("sync-service/checkback/1"))});
  auto upload = std::make_shared<FakeSettingsOperation>(device, std::nullopt);
  run(upload);
  const auto op = std::make_shared<TrueUpOperation>(TrueUpRequest(oauth, device->unitID()), device, upload, environment,
                                                    std::make_shared<FamilyOperationFactory>());
  op->setMinimumQueueInterval(0.5);
  const Ended ended = run(op);
  // The acknowledged check-back left the queue: the second read finds nothing.
  EXPECT_EQ(ended.phase, kPhaseSucceeded);
  EXPECT_EQ(op->queueReads(), 2);
  EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("/device-service/devicemessage/message/9")), 1);
  EXPECT_TRUE(filesIn(QStringLiteral("Dodoze/TrueUp")).isEmpty());
}

TEST_F(SyncDownloadTest, ACancelDuringTheCheckBackWaitReadsNoMore) {
  queue({message(9, QStringLiteral("check_back"), QString(), QStringLiteral("sync-service/checkback/2"))});
  auto upload = std::make_shared<FakeSettingsOperation>(device, std::nullopt);
  run(upload);
  const auto op = std::make_shared<TrueUpOperation>(TrueUpRequest(oauth, device->unitID()), device, upload, environment,
                                                    std::make_shared<FamilyOperationFactory>());
  auto done = std::make_shared<std::atomic<qint32>>(0);
  op->startWithCompletionHandler([done](qint32 phase, const std::optional<Error>&) { done->store(phase); });
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] { return requests(QStringLiteral("POST"), QStringLiteral("/device-service/devicemessage/message/9")) == 1; },
      std::chrono::seconds(10)));
  op->cancel();
  EXPECT_EQ(done->load(), kPhaseCanceled);
  // The tick due after the cancel (every 250 ms) has come and gone and started no other: the
  // queue was read once only, and no later tick reads it again.
  ASSERT_TRUE(ostrel::test::timersDueWithin(std::chrono::milliseconds(250)));
  EXPECT_EQ(op->queueReads(), 1);
}

// The demo's ANT watch on the simulated stick, in process, with the ANT-FS agent over it.
class AntDemoWatch {
 public:
  AntDemoWatch() {
    antsim::SimDeviceData data = antsim::DemoDevice();
    unitID = data.serialNumber;
    EXPECT_TRUE(ant_passkeys::savePasskey(
        QByteArray(reinterpret_cast<const char*>(data.passkey.data()), qsizetype(data.passkey.size())), unitID));
    antsim::SimStickConfig config;
    config.pairings.push_back({1, unitID});
    mStick = std::make_shared<antsim::SimStick>(config);
    watch = std::make_shared<antsim::SimAntfsDevice>(std::move(data));
    mStick->AddDevice(watch);
    mBackend->Plug(mStick, antsim::SimStickForm::Direct);
    AntManagerConfig managerConfig;
    auto backend = mBackend;
    managerConfig.makeBackend = [backend] { return std::shared_ptr<UsbBackend>(backend); };
    mManager = std::make_shared<AntManager>(managerConfig);
    // The keep-alive of an ANT operation goes to the shared manager.
    AntManager::setSharedInstance(mManager);
  }
  ~AntDemoWatch() {
    AntManager::setSharedInstance(nullptr);
    mManager.reset();
  }
  // A record of the watch that takes check-back files (FIT type 39).
  XMLDevicePtr device() const {
    ValueDeviceReader reader;
    reader.unitID = unitID;
    reader.model = QStringLiteral("Forelan 245");
    reader.softwarePartNumber = QStringLiteral("006-B2697-00");
    reader.softwareVersion = QStringLiteral("290");
    DataTypeContainer trueUp(QStringLiteral("FIT_TYPE_39"));
    DeviceDataType input;
    input.setFilePath(QStringLiteral("TrueUp"));
    input.setFileExtension(QStringLiteral("fit"));
    input.setTransferDirection(kTransferDirectionInput);
    trueUp.setFiles({input});
    reader.dataTypes = DataTypesByName{{trueUp.name(), trueUp}};
    reader.updateFiles = UpdateFilesByPart();
    reader.descriptionXml = QStringLiteral("<Device/>");
    const auto mountPoint = std::make_shared<ANTFSMountPoint>(unitID, 1, 1, QStringLiteral("Forelan 245"));
    const auto model = DodozeDevice::initWithReader(reader, mountPoint);
    if (!model) return nullptr;
    auto record = XMLDevice::initWithDevice(model);
    record->setCapabilities(Capabilities(kMarketSegmentFitness, false, mountPoint->mountType()));
    return record;
  }
  DeviceAgentSource agents() const {
    const std::shared_ptr<AntManager> manager = mManager;
    return [manager](const MountPointPtr& mountPoint) -> DeviceAgentPtr {
      auto ant = std::dynamic_pointer_cast<ANTFSMountPoint>(mountPoint);
      return ant ? std::make_shared<AntFSDeviceAgent>(ant, manager) : nullptr;
    };
  }

  quint32 unitID = 0;
  std::shared_ptr<antsim::SimAntfsDevice> watch;

 private:
  std::shared_ptr<antsim::FakeUsbBackend> mBackend = std::make_shared<antsim::FakeUsbBackend>();
  std::shared_ptr<antsim::SimStick> mStick;
  std::shared_ptr<AntManager> mManager;
};

TEST_F(SyncDownloadTest, ACheckBackForAnAntWatchIsUploadedToItWithoutWaiting) {
  AntDemoWatch ant;
  const auto watch = ant.device();
  ASSERT_TRUE(watch);
  signInDevice(ant.unitID);
  const OAuthInfo token = *OAuthUtil::sharedInstance().retrieveInfoForDevice(ant.unitID, nullptr);
  // The file names a time ten minutes away: an ANT watch keeps it and looks at its queue itself.
  post("/_sim/sync/queue/" + std::to_string(ant.unitID),
       QJsonDocument(QJsonArray{message(9, QStringLiteral("check_back"), QString(),
                                        QStringLiteral("sync-service/checkback/600"))})
           .toJson());
  environment.agents = ant.agents();
  auto upload = std::make_shared<FakeSettingsOperation>(watch, std::nullopt);
  run(upload);
  const auto op = std::make_shared<TrueUpOperation>(TrueUpRequest(token, ant.unitID), watch, upload, environment,
                                                    std::make_shared<FamilyOperationFactory>());
  const Ended ended = run(op);
  EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->localizedDescription().toStdString() : "");
  EXPECT_EQ(op->queueReads(), 1);
  EXPECT_TRUE(acknowledged(9));
  // The watch gave the file its first new index; it holds the check-back file as a FIT file of type 39.
  ASSERT_TRUE(ant.watch->HasFile(100));
  const std::vector<uint8_t> bytes = ant.watch->FileData(100);
  Error error;
  EXPECT_EQ(BasicFitParser::fitTypeFromData(
                QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), &error),
            39);
}

TEST_F(SyncDownloadTest, EphemerisIsWrittenWhereTheWatchTakesIt) {
  // The simulator answers 28 MTK segments that name themselves, or a Sony file naming its coverage.
  QByteArray mtk;
  for (int i = 0; i < 28; ++i) mtk += "MTK-" + QByteArray::number(i).rightJustified(4, '0');
  const struct {
    const char* dataType;
    const char* fileIdentifier;
    QByteArray expected;
  } cases[] = {
      {"EphemerisMtk", "EPO", mtk},
      {"EphemerisSony", "7", QByteArrayLiteral("SONY-EPO coverage=7")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataType);
    QFile xml(volume + QStringLiteral("/Dodoze/DodozeDevice.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QByteArray text = xml.readAll();
    xml.close();
    text.replace(QByteArrayLiteral("<Name>EphemerisMtk</Name><File><Specification><Identifier>EPO</Identifier>"),
                 QByteArrayLiteral("<Name>") + c.dataType + "</Name><File><Specification><Identifier>" +
                     c.fileIdentifier + "</Identifier>");
    ASSERT_TRUE(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
    xml.write(text);
    xml.close();
    const auto watch = synctest::deviceOnVolume(volume);
    ASSERT_TRUE(watch);
    QFile::remove(volume + QStringLiteral("/Dodoze/GPS/EPO.BIN"));

    const Ended ended = run(std::make_shared<GetEphemerisOperation>(watch, environment));
    EXPECT_EQ(ended.phase, kPhaseSucceeded) << (ended.error ? ended.error->localizedDescription().toStdString() : "");
    QFile written(volume + QStringLiteral("/Dodoze/GPS/EPO.BIN"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), c.expected);
    EXPECT_EQ(GetEphemerisOperation::ephemerisPath(*watch), QStringLiteral("Dodoze/GPS/EPO.BIN"));
  }
}

class PathRecorder : public PathWatcherDelegate {
 public:
  void pathsDidChange(const QStringList& paths) override {
    std::lock_guard lock(mutex);
    batches.append(paths);
  }
  std::mutex mutex;
  QList<QStringList> batches;
};

TEST(PathWatcherTest, ChangesBelowTheRootArriveInOneBatch) {
  QTemporaryDir root;
  QDir().mkpath(root.filePath(QStringLiteral("3000000001/NewFiles")));
  auto recorder = std::make_shared<PathRecorder>();
  PathWatcher watcher({root.path()}, recorder, false, 0.5);
  auto write = [](const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  };
  write(root.filePath(QStringLiteral("3000000001/NewFiles/a.fit")));
  write(root.filePath(QStringLiteral("3000000001/NewFiles/b.fit")));
  // A folder made later is watched with what it holds.
  QDir().mkpath(root.filePath(QStringLiteral("3000000002/NewFiles")));
  write(root.filePath(QStringLiteral("3000000002/NewFiles/c.fit")));
  ASSERT_TRUE(ostrel::test::waitUntil(
      [&] {
        std::lock_guard lock(recorder->mutex);
        return !recorder->batches.isEmpty();
      },
      std::chrono::seconds(10)));
  std::lock_guard lock(recorder->mutex);
  ASSERT_EQ(recorder->batches.size(), 1);
  QStringList names;
  for (const QString& path : recorder->batches.first()) names << QFileInfo(path).fileName();
  names.sort();
  EXPECT_EQ(names, (QStringList{"a.fit", "b.fit", "c.fit"}));
}

}  // namespace
