// The packet-protocol agent's folders, routing and cache folder over a link that records what it
// is asked; the ANT reply parser; the progress bridges; the error texts; the set-time record.

#include "ANT/ANT_IoLink.h"
#include "DeviceLib/DeviceDataTypes/ANTFSMountPoint.h"
#include "DeviceLib/DeviceIO/DodozeMode/AntDodozeMode.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeProgress.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeUtil.h"
#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "GLO/GLO_Exception.h"
#include "IOL/IOL_Link.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>
#include <gtest/gtest.h>

using ostrel::test::readFile;
using ostrel::test::writeFile;

namespace {

constexpr quint32 kUnit = 3456789012u;

// A link that notes each call and answers from what the test set.
class RecordingLink : public DodozeModeIoLink {
 public:
  RecordingLink() : DodozeModeIoLink(kUnit) {}
  std::unique_ptr<iol::Link_t> getIolLink() override {
    calls.append(QStringLiteral("link"));
    throw glo::CommunicationsError_t(__FILE__, __LINE__, L"no device in this test");
  }
  bool installFirmwareToDevice(const QString& path, qint64 region, quint64 offset,
                               const std::shared_ptr<ProgressDelegate>&, Error*) override {
    calls.append(QStringLiteral("firmware %1 %2 %3").arg(region).arg(offset).arg(QFileInfo(path).fileName()));
    return answer;
  }
  bool transferFitnessHistoryFromDeviceTo(const QString& folder, const std::shared_ptr<ProgressDelegate>&,
                                          Error*) override {
    calls.append(QStringLiteral("history"));
    for (const auto& [name, bytes] : history.asKeyValueRange()) writeFile(QDir(folder).filePath(name), bytes);
    return answer;
  }
  bool deleteFitnessHistoryFromDevice(Error*) override { return note(QStringLiteral("erase")); }
  bool transferWorkoutToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>&, Error*) override {
    return note(QStringLiteral("workouts ") + QFileInfo(path).fileName());
  }
  bool transferCourseToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>&, Error*) override {
    return note(QStringLiteral("courses ") + QFileInfo(path).fileName());
  }
  bool transferGoalsToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>&, Error*) override {
    return note(QStringLiteral("goals ") + QFileInfo(path).fileName());
  }
  bool transferUserProfileToDevice(const QString& path, const std::shared_ptr<ProgressDelegate>&, Error*) override {
    return note(QStringLiteral("profile ") + QFileInfo(path).fileName());
  }

  bool note(const QString& call) {
    calls.append(call);
    return answer;
  }
  QStringList calls;
  QMap<QString, QByteArray> history;
  bool answer = true;
};

class DodozeModeAgentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ostrel::test::emptyFolder(AbstractDodozeModeDeviceAgent::deviceCachePathFor(kUnit));
    link = std::make_shared<RecordingLink>();
    agent = std::make_unique<AbstractDodozeModeDeviceAgent>(
        std::make_shared<AntDodozeModeMountPoint>(kUnit, 1, 2, QStringLiteral("Forelan 405")), link);
    source = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath(QStringLiteral("plan.tcx"));
    writeFile(source, "<TrainingCenterDatabase/>");
  }
  bool send(const QString& devicePath, Error* error = nullptr, quint64 offset = 0) {
    TransferObject object = TransferObject::transferObjectWithSource(source, devicePath, kStorageLocationInternal);
    object.setSourceOffset(offset);
    return agent->transferFiles({object}, nullptr, error);
  }
  QString cacheFile(const QString& name) const { return QDir(agent->deviceCachePath()).filePath(name); }

  std::shared_ptr<RecordingLink> link;
  std::unique_ptr<AbstractDodozeModeDeviceAgent> agent;
  QString source;
};

TEST_F(DodozeModeAgentTest, CacheFolderIsTheUnitsFolderOfTheUsersCaches) {
  const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  EXPECT_EQ(agent->deviceCachePath(), caches + QStringLiteral("/Dodoze/Ostrel/3456789012"));
  EXPECT_EQ(agent->unitId(), kUnit);
}

TEST_F(DodozeModeAgentTest, WritesAreRoutedByTheFirstComponent) {
  struct Case {
    QString devicePath;
    bool sent;
    QString call;  // empty: the link is not asked
  };
  const QList<Case> cases = {
      {QStringLiteral("Workouts/plan.tcx"), true, QStringLiteral("workouts plan.tcx")},
      {QStringLiteral("workouts"), true, QStringLiteral("workouts plan.tcx")},
      {QStringLiteral("GOALS/g.tcx"), true, QStringLiteral("goals plan.tcx")},
      {QStringLiteral("Courses/c.tcx"), true, QStringLiteral("courses plan.tcx")},
      {QStringLiteral("profile"), true, QStringLiteral("profile plan.tcx")},
      {QStringLiteral("FIRMWARE_12"), true, QStringLiteral("firmware 12 0 plan.tcx")},
      {QStringLiteral("FIRMWARE_3/extra"), true, QStringLiteral("firmware 3 0 plan.tcx")},
      {QStringLiteral("Firmware_3"), false, {}},
      {QStringLiteral("History/a.tcx"), false, {}},
      {QStringLiteral("Music/a.mp3"), false, {}},
      {QStringLiteral(""), false, {}},
  };
  for (const Case& c : cases) {
    link->calls.clear();
    Error error;
    EXPECT_EQ(send(c.devicePath, &error), c.sent) << c.devicePath.toStdString();
    EXPECT_EQ(link->calls, c.call.isEmpty() ? QStringList() : QStringList{c.call}) << c.devicePath.toStdString();
    // Refused destinations carry no error.
    if (!c.sent) {
      EXPECT_EQ(error.code(), 0) << c.devicePath.toStdString();
    }
  }
}

TEST_F(DodozeModeAgentTest, FirmwareWithoutARegionNumberIsRefused) {
  Error error;
  EXPECT_FALSE(send(QStringLiteral("FIRMWARE_"), &error));
  EXPECT_EQ(error.code(), kDeviceErrorInvalidPath);
  EXPECT_FALSE(send(QStringLiteral("FIRMWARE_x2"), &error));
  EXPECT_TRUE(link->calls.isEmpty());
}

TEST_F(DodozeModeAgentTest, FirmwareTakesThePayloadOffsetAndNothingElseDoes) {
  EXPECT_TRUE(send(QStringLiteral("FIRMWARE_7"), nullptr, 128));
  EXPECT_EQ(link->calls, QStringList{QStringLiteral("firmware 7 128 plan.tcx")});
  Error error;
  EXPECT_FALSE(send(QStringLiteral("Workouts"), &error, 128));
  EXPECT_EQ(error.code(), kDeviceErrorInvalidPath);
  EXPECT_EQ(link->calls.size(), 1);
}

TEST_F(DodozeModeAgentTest, ObjectsGoInOrderAndADataObjectStopsTheCall) {
  const auto file = [&](const QString& to) {
    return TransferObject::transferObjectWithSource(source, to, kStorageLocationInternal);
  };
  EXPECT_TRUE(agent->transferFiles({file(QStringLiteral("Goals")), file(QStringLiteral("Courses"))}, nullptr, nullptr));
  EXPECT_EQ(link->calls, (QStringList{QStringLiteral("goals plan.tcx"), QStringLiteral("courses plan.tcx")}));
  link->calls.clear();
  const TransferObject data =
      TransferObject::transferObjectWithData("x", QStringLiteral("Workouts"), kStorageLocationInternal);
  EXPECT_FALSE(agent->transferFiles({data, file(QStringLiteral("Goals"))}, nullptr, nullptr));
  EXPECT_TRUE(link->calls.isEmpty());
  EXPECT_TRUE(agent->transferFiles({}, nullptr, nullptr));
  // A failed send ends the call.
  link->answer = false;
  EXPECT_FALSE(
      agent->transferFiles({file(QStringLiteral("Goals")), file(QStringLiteral("Courses"))}, nullptr, nullptr));
  EXPECT_EQ(link->calls, QStringList{QStringLiteral("goals plan.tcx")});
}

TEST_F(DodozeModeAgentTest, DeleteErasesTheHistoryOnlyForAFileOfHistory) {
  EXPECT_TRUE(agent->deleteFileAtStorageLocation(kStorageLocationInternal, QStringLiteral("History/a.tcx"), nullptr));
  EXPECT_EQ(link->calls, QStringList{QStringLiteral("erase")});
  link->calls.clear();
  for (const QString& path : {QStringLiteral("Profile"), QStringLiteral("Workouts/History"),
                              QStringLiteral("MyHistory/a.tcx"), QStringLiteral("history/a.tcx")})
    EXPECT_FALSE(agent->deleteFileAtStorageLocation(kStorageLocationInternal, path, nullptr)) << path.toStdString();
  EXPECT_FALSE(agent->deleteFileAtStorageLocation(kStorageLocationSD, QStringLiteral("History/a.tcx"), nullptr));
  EXPECT_TRUE(link->calls.isEmpty());
}

TEST_F(DodozeModeAgentTest, NothingIsSentForAFactoryResetOrAnAuthentication) {
  Error error;
  EXPECT_FALSE(agent->factoryReset(&error));
  EXPECT_TRUE(agent->authenticate(&error));
  EXPECT_FALSE(agent->supportsRemountToMassStorage());
  EXPECT_FALSE(agent->supportsSetTime());
  EXPECT_TRUE(link->calls.isEmpty());
}

TEST_F(DodozeModeAgentTest, HistoryIsDownloadedIntoTheCacheFolderAndListed) {
  link->history = {{QStringLiteral("2024-05-01-101500.TCX"), "<a/>"},
                   {QStringLiteral("2024-05-02-070000.TCX"), "<b/>"}};
  // Only History (or no path) downloads.
  EXPECT_FALSE(
      agent->enumerateStorageLocation(kStorageLocationInternal, QStringLiteral("Courses"), false, nullptr, nullptr));
  EXPECT_FALSE(agent->enumerateStorageLocation(kStorageLocationSD, QString(), false, nullptr, nullptr));
  EXPECT_TRUE(link->calls.isEmpty());
  // A folder and a link left in the cache folder are no history files.
  QDir().mkpath(cacheFile(QStringLiteral("History/old")));
  QFile::link(QStringLiteral("/etc/hostname"), cacheFile(QStringLiteral("History/out.TCX")));

  const auto listed =
      agent->enumerateStorageLocation(kStorageLocationInternal, QStringLiteral("History"), false, nullptr, nullptr);
  ASSERT_TRUE(listed);
  EXPECT_EQ(*listed, (QStringList{QStringLiteral("History/2024-05-01-101500.TCX"),
                                  QStringLiteral("History/2024-05-02-070000.TCX")}));
  EXPECT_EQ(readFile(cacheFile(QStringLiteral("History/2024-05-01-101500.TCX"))), "<a/>");
  EXPECT_TRUE(
      agent->fileExistsAtStorageLocation(kStorageLocationInternal, QStringLiteral("History/2024-05-01-101500.TCX")));
  for (const QString& path : {QStringLiteral("2024-05-01-101500.TCX"), QStringLiteral("Workouts/2024-05-01-101500.TCX"),
                              QStringLiteral("history/2024-05-01-101500.TCX")})
    EXPECT_FALSE(agent->fileExistsAtStorageLocation(kStorageLocationInternal, path)) << path.toStdString();
  EXPECT_TRUE(agent->enumerateStorageLocation(kStorageLocationInternal, QString(), false, nullptr, nullptr));

  // A failed download keeps the last listing.
  link->answer = false;
  EXPECT_FALSE(agent->enumerateStorageLocation(kStorageLocationInternal, QString(), false, nullptr, nullptr));
  EXPECT_TRUE(
      agent->fileExistsAtStorageLocation(kStorageLocationInternal, QStringLiteral("History/2024-05-02-070000.TCX")));
}

TEST_F(DodozeModeAgentTest, FoldersAreTheFiveVirtualOnes) {
  EXPECT_EQ(agent->enumerateDirectoriesAtStorageLocation(kStorageLocationInternal, QString(), false, nullptr),
            (QStringList{QStringLiteral("History"), QStringLiteral("Profile"), QStringLiteral("Goals"),
                         QStringLiteral("Courses"), QStringLiteral("Workouts")}));
  EXPECT_FALSE(agent->enumerateDirectoriesAtStorageLocation(kStorageLocationSD, QString(), false, nullptr));
  EXPECT_TRUE(agent->directoryExistsAtStorageLocation(kStorageLocationInternal, QStringLiteral("Goals")));
  EXPECT_FALSE(agent->directoryExistsAtStorageLocation(kStorageLocationInternal, QStringLiteral("goals")));
  EXPECT_FALSE(agent->directoryExistsAtStorageLocation(kStorageLocationInternal, QStringLiteral("Goals/")));
}

TEST_F(DodozeModeAgentTest, FilesAreReadFromTheCacheFolderAndNeverOutsideIt) {
  writeFile(cacheFile(QStringLiteral("History/a.TCX")), "activity");
  EXPECT_EQ(agent->readFileAtStorageLocation(kStorageLocationInternal, QStringLiteral("History/a.TCX"), nullptr),
            QByteArray("activity"));
  EXPECT_EQ(agent->fileSizeAtStorageLocation(kStorageLocationInternal, QStringLiteral("History/a.TCX"), nullptr), 8u);
  EXPECT_EQ(agent->fileSizeAtStorageLocation(kStorageLocationSD, QStringLiteral("History/a.TCX"), nullptr), 8u);
  EXPECT_EQ(agent->fileSizeAtStorageLocation(kStorageLocationMediaStorage, QStringLiteral("History/a.TCX"), nullptr),
            0u);

  Error error;
  EXPECT_FALSE(agent->readFileAtStorageLocation(kStorageLocationInternal, QStringLiteral("../../x"), &error));
  EXPECT_EQ(error.code(), kDeviceErrorInvalidPath);
  EXPECT_FALSE(agent->readFileAtStorageLocation(kStorageLocationInternal, QStringLiteral("/etc/hostname"), nullptr));
  QFile::link(QStringLiteral("/etc/hostname"), cacheFile(QStringLiteral("History/out.TCX")));
  EXPECT_FALSE(agent->readFileAtStorageLocation(kStorageLocationInternal, QStringLiteral("History/out.TCX"), nullptr));
  EXPECT_FALSE(agent->fileAttributesAtStorageLocation(kStorageLocationInternal, QStringLiteral("../x"), nullptr));

  // A copy from the device takes the cache folder's file.
  const QString copy = QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation)).filePath("copy.TCX");
  QFile::remove(copy);
  const TransferObject out =
      TransferObject::transferObjectWithSource(QStringLiteral("History/a.TCX"), copy, kStorageLocationInternal, 1);
  EXPECT_TRUE(agent->transferFiles({out}, nullptr, nullptr));
  EXPECT_EQ(readFile(copy), "activity");
  const TransferObject escape =
      TransferObject::transferObjectWithSource(QStringLiteral("History/out.TCX"), copy, kStorageLocationInternal, 1);
  EXPECT_FALSE(agent->transferFiles({escape}, nullptr, &error));
}

// ---- The ANT reply parser.

std::vector<uint8_t> antPacket(uint16_t id, size_t dataBytes) {
  std::vector<uint8_t> out{uint8_t(id), uint8_t(id >> 8), uint8_t(dataBytes), uint8_t(dataBytes >> 8)};
  for (size_t i = 0; i < dataBytes; ++i) out.push_back(uint8_t(i + 1));
  return out;
}

QByteArray joined(const std::vector<std::vector<uint8_t>>& parts) {
  QByteArray out;
  for (const auto& part : parts) out.append(reinterpret_cast<const char*>(part.data()), qsizetype(part.size()));
  return out;
}

TEST(AntReplyParser, PacketsPaddingAndMalformedReplies) {
  const std::vector<uint8_t> zeros2(2, 0), zeros4(4, 0), zeros8(8, 0);
  struct Case {
    const char* name;
    QByteArray reply;
    size_t packets;
    ant::TransferState_t state;
  };
  const Case cases[] = {
      {"one packet of 10 data bytes", joined({antPacket(38, 10)}), 1, ant::TransferState_t::DataUploaded},
      {"two packets and two zero bytes", joined({antPacket(38, 4), antPacket(6, 2), zeros2}), 2,
       ant::TransferState_t::DataUploaded},
      {"a packet and four zero bytes", joined({antPacket(38, 4), zeros4}), 1, ant::TransferState_t::DataUploaded},
      {"zero id at the start", joined({zeros4, antPacket(38, 2)}), 0, ant::TransferState_t::Failed},
      {"three bytes, the first not zero", QByteArray("\x07\x00\x00", 3), 0, ant::TransferState_t::DataUploaded},
      {"one byte", QByteArray("\x09", 1), 0, ant::TransferState_t::DataUploaded},
      {"zero id with eight bytes after a packet", joined({antPacket(38, 2), zeros8}), 1, ant::TransferState_t::Failed},
      {"a header announcing more than the reply holds", joined({antPacket(38, 2), {7, 0, 20, 0, 1, 2}}), 1,
       ant::TransferState_t::Failed},
      // A padding error is final: no later packet or end of the reply makes it a success.
      {"padding that is not zero after a packet", joined({antPacket(38, 2), {0, 0, 0, 7}}), 1,
       ant::TransferState_t::Failed},
      {"three bytes with one after the first not zero", QByteArray("\x07\x00\x05", 3), 0, ant::TransferState_t::Failed},
  };
  for (const Case& c : cases) {
    ant::TransferQueue_t queue;
    queueDodozeReply(c.reply, queue);
    EXPECT_EQ(queue.GetStatus(), c.state) << c.name;
    size_t count = 0;
    for (glo::SmartPtr_t<iol::RawBytes_t> packet; (queue.GetPacket(packet), packet);) ++count;
    EXPECT_EQ(count, c.packets) << c.name;
  }
}

TEST(AntReplyParser, QueuedPacketsAreTheReplysBytes) {
  ant::TransferQueue_t queue;
  queueDodozeReply(joined({antPacket(38, 3), antPacket(1062, 1)}), queue);
  glo::SmartPtr_t<iol::RawBytes_t> packet;
  queue.GetPacket(packet);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->Bytes(), antPacket(38, 3));
  queue.GetPacket(packet);
  ASSERT_TRUE(packet);
  EXPECT_EQ(packet->Bytes(), antPacket(1062, 1));
}

TEST(AntReplyParser, ManualTransferErrorsBecomeQueueStates) {
  const auto state = [](qint64 code) {
    const Error error = Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), code, QString());
    return ant::TransferState_t(transferStateForError(&error));
  };
  EXPECT_EQ(state(kDeviceErrorAntNotFound), ant::TransferState_t::Timeout);
  EXPECT_EQ(state(kDeviceErrorAntManualTransfer), ant::TransferState_t::TransmitFailed);
  EXPECT_EQ(state(kDeviceErrorAntAuthenticationRequired), ant::TransferState_t::AuthenticationRejected);
  EXPECT_EQ(state(kDeviceErrorAntLock), ant::TransferState_t::Failed);
  EXPECT_EQ(ant::TransferState_t(transferStateForError(nullptr)), ant::TransferState_t::Failed);
}

// ---- The ANT mount point.

TEST(AntDodozeModeMountPoint, EqualByUnitAndKind) {
  const AntDodozeModeMountPoint a(kUnit, 1, 2, QStringLiteral("Forelan 405"));
  EXPECT_EQ(a.mountType(), kMountTypeDodozeModeANT);
  EXPECT_TRUE(a.connected());
  EXPECT_TRUE(a.isEqual(AntDodozeModeMountPoint(kUnit, 1, 2, QStringLiteral("other"))));
  EXPECT_EQ(a.hash(), AntDodozeModeMountPoint(kUnit, 9, 9, QString()).hash());
  EXPECT_FALSE(a.isEqual(ANTFSMountPoint(kUnit, 1, 2, QStringLiteral("Forelan 405"))));
  EXPECT_FALSE(a.isEqual(AntDodozeModeMountPoint(kUnit + 1, 1, 2, QStringLiteral("Forelan 405"))));
  const auto copy = std::dynamic_pointer_cast<AntDodozeModeMountPoint>(a.disconnectedRepresentation());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->model(), QStringLiteral("Forelan 405"));
  EXPECT_EQ(copy->manufacturerID(), 2);
}

// ---- Progress bridges.

class RecordedReports : public ProgressDelegate {
 public:
  void transferProgressSent(quint64 sent, quint64 total, double speed) override {
    reports.push_back({sent, total, speed});
  }
  struct Report {
    quint64 sent, total;
    double speed;
  };
  std::vector<Report> reports;
};

constexpr auto kData = thr::TransferPhase_t::eSendingData;

TEST(DodozeModeProgressBridge, OnlyTheDataPhaseIsShownAndPartsAddUp) {
  const auto delegate = std::make_shared<RecordedReports>();
  double now = 100;
  legacy::DodozeModeProgressBridge_t bridge(delegate, [&] { return now; });
  bridge.Phase(thr::TransferPhase_t(16), 50);
  bridge.Phase(thr::TransferPhase_t::eWaitingForDevice, 0);
  EXPECT_TRUE(delegate->reports.empty());

  bridge.Phase(kData, 3000);  // the whole file
  bridge.Phase(kData, 0);     // a region announced without a size moves the start only
  now = 101;
  bridge.Completed(1024);
  now = 102;
  bridge.Completed(2048);
  bridge.Phase(kData, 1000);  // the next region counts from 0 again
  now = 103;
  bridge.Completed(512);
  ASSERT_FALSE(delegate->reports.empty());
  const auto& last = delegate->reports.back();
  EXPECT_EQ(last.sent, 2048u + 512u);
  EXPECT_EQ(last.total, 3000u);
  // The speed uses the elapsed time of the previous count: 2 s since the first phase start.
  EXPECT_DOUBLE_EQ(last.speed, (2048.0 + 512.0) / 2.0 / 1024.0);
}

TEST(DodozeModeFtxProgressBridge, SlotsFollowThePhasesThatCount) {
  const auto delegate = std::make_shared<RecordedReports>();
  legacy::DodozeModeFtxProgressBridge_t bridge(delegate, 3);
  // The first phase sends nothing; the second and third complete.
  bridge.Phase(ftx::Phase_t(2), 0);
  bridge.Phase(ftx::Phase_t(3), 4);
  for (int i = 0; i < 4; ++i) bridge.Increment(1);
  bridge.Phase(ftx::Phase_t(4), 2);
  bridge.Increment(2);
  EXPECT_EQ(bridge.Percent(), 66u);
  // Each report shows the percentages before the increment that caused it.
  EXPECT_EQ(delegate->reports.back().sent, 33u);
  EXPECT_EQ(delegate->reports.back().total, 100u);
  EXPECT_EQ(delegate->reports.back().speed, legacy::DodozeModeFtxProgressBridge_t::mcSpeed);
}

TEST(DodozeModeFtxProgressBridge, PhasesBeyondItsCountAreIgnored) {
  legacy::DodozeModeFtxProgressBridge_t bridge(nullptr, 1);
  bridge.Phase(ftx::Phase_t(3), 2);
  bridge.Increment(1);
  bridge.Phase(ftx::Phase_t(4), 1);
  bridge.Increment(1);
  EXPECT_EQ(bridge.Percent(), 50u);
}

// ---- Error texts.

TEST(DodozeModeUtil, ErrorTextNamesTheSourceAndKeepsTheUserInfo) {
  Error error = Error::errorWithDomain(QLatin1String(kDeviceErrorDomain), kDeviceErrorAntLock, QStringLiteral("first"));
  error = Error(error.domain(), error.code(), [&] {
    QVariantMap info = error.userInfo();
    info.insert(QStringLiteral("kept"), 7);
    return info;
  }());
  DodozeModeUtil::populateError(&error, 802, QStringLiteral("transferWorkout Timeout"),
                                glo::Exception_t("/src/FTX/impl/FTX_Channel.cpp", 120, std::wstring()));
  EXPECT_EQ(error.domain(), QLatin1String(kDeviceErrorDomain));
  EXPECT_EQ(error.code(), 802);
  EXPECT_EQ(error.localizedDescription(),
            QStringLiteral("DodozeModeIoLink: transferWorkout Timeout [File: FTX_Channel.cpp at Line: 120]"));
  EXPECT_EQ(error.userInfo().value(QStringLiteral("kept")).toInt(), 7);

  DodozeModeUtil::populateError(&error, 512, QStringLiteral("x Failed"),
                                glo::Exception_t("a.cpp", 3, std::wstring(L"bad record")));
  EXPECT_EQ(error.localizedDescription(),
            QStringLiteral("DodozeModeIoLink: x Failed [File: a.cpp at Line: 3 Reason: bad record]"));
  DodozeModeUtil::populateError(nullptr, 1, QStringLiteral("nothing"), glo::Exception_t());
}

TEST(DodozeModeUtil, ExceptionsAreClassifiedByKind) {
  const DodozeModeUtil::Codes codes{802, 803, 256, 512};
  struct Case {
    std::function<void()> raise;
    qint64 code;
    const char* suffix;
  };
  const Case cases[] = {
      {[] { throw glo::Timeout_t(__FILE__, __LINE__); }, 802, " Timeout"},
      {[] { throw ant::AuthenticateReject_t(__FILE__, __LINE__); }, 803, " Authentication Rejected"},
      {[] { throw glo::CommunicationsError_t(__FILE__, __LINE__); }, 256, " Failed"},
      {[] { throw std::runtime_error("other"); }, 512, " Failed: Unknown Exception"},
  };
  for (const Case& c : cases) {
    Error error;
    EXPECT_FALSE(DodozeModeUtil::guard(QStringLiteral("TransferFitnessHistory"), codes, &error, [&] {
      c.raise();
      return true;
    }));
    EXPECT_EQ(error.code(), c.code) << c.suffix;
    EXPECT_TRUE(error.localizedDescription().startsWith(QStringLiteral("DodozeModeIoLink: TransferFitnessHistory") +
                                                        QLatin1String(c.suffix) + QStringLiteral(" [")))
        << error.localizedDescription().toStdString();
  }
}

// ---- The set-time record.

quint32 le32(const QByteArray& bytes, int at) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

quint32 deviceSeconds(const QDateTime& date) {
  return quint32(QDateTime(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc()).secsTo(date));
}

TEST(SetTimeRecord, NineBytesWithoutDaylightSavingEighteenWithIt) {
  const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0, 30), QTimeZone::utc());
  const QByteArray plain = UsbDodozeModeDeviceAgent::setTimeRecord(winter, QTimeZone::utc());
  ASSERT_EQ(plain.size(), 9);
  EXPECT_EQ(le32(plain, 0), deviceSeconds(winter));
  EXPECT_EQ(le32(plain, 4), 0u);
  EXPECT_EQ(plain[8], 0);

  const QTimeZone berlin("Europe/Berlin");
  ASSERT_TRUE(berlin.isValid());
  const QByteArray standard = UsbDodozeModeDeviceAgent::setTimeRecord(winter, berlin);
  ASSERT_EQ(standard.size(), 18);
  EXPECT_EQ(qint32(le32(standard, 4)), 3600);
  EXPECT_EQ(standard[8], 1);
  EXPECT_EQ(standard[9], 0);  // standard time in force
  EXPECT_EQ(le32(standard, 10), deviceSeconds(QDateTime(QDate(2024, 3, 31), QTime(1, 0), QTimeZone::utc())));
  EXPECT_EQ(le32(standard, 14), deviceSeconds(QDateTime(QDate(2024, 10, 27), QTime(1, 0), QTimeZone::utc())));

  const QDateTime summer(QDate(2024, 7, 1), QTime(8, 0), QTimeZone::utc());
  const QByteArray daylight = UsbDodozeModeDeviceAgent::setTimeRecord(summer, berlin);
  ASSERT_EQ(daylight.size(), 18);
  EXPECT_EQ(qint32(le32(daylight, 4)), 7200);
  EXPECT_EQ(daylight[9], 4);  // one hour in quarter hours
  // In daylight saving the next transition is its end, the one after the next start.
  EXPECT_EQ(le32(daylight, 14), deviceSeconds(QDateTime(QDate(2024, 10, 27), QTime(1, 0), QTimeZone::utc())));
  EXPECT_EQ(le32(daylight, 10), deviceSeconds(QDateTime(QDate(2025, 3, 30), QTime(1, 0), QTimeZone::utc())));
}

}  // namespace
