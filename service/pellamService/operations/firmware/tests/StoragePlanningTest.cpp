// The update projection and the storage planning of required software on a folder that stands in
// for the device's volume, through the real device I/O facade. The volume has a fixed capacity,
// so deleting files frees space as on a device. The planning's install pass is recorded instead
// of run, so each case shows what a pass would install and what it deleted first.

#include "FirmwareTestSupport.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/firmware/RequiredSoftwareOperation.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/tests/OperationTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <future>

using namespace fwtest;
using namespace ostrel::test;

namespace {

DeviceDataType location(const QString& folder, const QString& extension, qint32 direction = kTransferDirectionOutput) {
  DeviceDataType e;
  e.setFilePath(folder);
  e.setFileExtension(extension);
  e.setTransferDirection(direction);
  return e;
}

// A data type whose files the system may delete silently ("SpaceLimits"), or with permission
// ("DataTypeExtensions").
DataTypeContainer dataType(const QString& name, const DeviceDataType& where, const char* extension = nullptr) {
  DataTypeContainer c(name);
  c.setFiles({where});
  if (extension)
    c.setExtensions({{QString::fromLatin1(extension), {{QStringLiteral("CanDelete"), QStringLiteral("true")}}}});
  return c;
}

MutableFirmwareUpdate sized(const QString& part, quint64 size, const QString& path = QString()) {
  MutableFirmwareUpdate u(FirmwareUpdateKey(part, QStringLiteral("100")));
  u.setRelativePath(path.isEmpty() ? QStringLiteral("Dodoze/RemoteSW/%1.GCD").arg(part) : path);
  u.setURL(QUrl(QStringLiteral("http://127.0.0.1:1/none")));
  u.setSize(size);
  return u;
}

// Records each install pass instead of running it.
class PlanningProbe : public RequiredSoftwareOperation {
 public:
  using RequiredSoftwareOperation::RequiredSoftwareOperation;
  bool installUpdates(const QList<FirmwareUpdate>& updates, const XMLDevicePtr&, bool, Error*) override {
    std::lock_guard lock(mutex);
    QStringList parts;
    for (const auto& u : updates) parts << u.updateKey().partNumber();
    passes.append(parts);
    return true;
  }
  QList<QStringList> recorded() const {
    std::lock_guard lock(mutex);
    return passes;
  }
  mutable std::mutex mutex;
  QList<QStringList> passes;

 protected:
  void onStart() override {}  // the children's files are there: nothing to download
};

class StoragePlanningTest : public OperationTest, public FolderVolume {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    services.agents = io->agents();
  }

  // The volume's capacity so that `free` bytes are free now.
  void setFree(quint64 free) { io->capacity = ScriptedDeviceIO::usedBytes(volume) + free; }

  XMLDevicePtr device(const QList<DataTypeContainer>& types, const QList<UpdateFile>& files = {},
                      bool canDeleteDescription = false) {
    return valueDevice(MassStorageMountPoint::create(volumeUrlForPath(volume)), types, files, std::nullopt,
                       canDeleteDescription);
  }
  std::shared_ptr<PlanningProbe> probe(const QList<FirmwareUpdate>& updates, const XMLDevicePtr& on) {
    auto op = std::make_shared<PlanningProbe>(updates, on, DeviceOperationList{}, services);
    op->removeBarrier(kBarrierDownloadPending);  // the files are there
    return op;
  }
  // Plans on a background thread, as the operation does.
  static std::future<std::pair<bool, Error>> plan(const std::shared_ptr<PlanningProbe>& op, const XMLDevicePtr& on) {
    return std::async(std::launch::async, [op, on] {
      Error error;
      const bool ok = op->preparePendingUpdates(on, &error);
      return std::make_pair(ok, error);
    });
  }
  static std::pair<bool, Error> planNow(const std::shared_ptr<PlanningProbe>& op, const XMLDevicePtr& on) {
    return plan(op, on).get();
  }
  static bool asksForPermission(const std::shared_ptr<PlanningProbe>& op) {
    return waitUntil([&] {
      const DeviceOpProgress p = op->progress();
      return p.hasBarrier(kBarrierInstallOptionsRequested) && p.info().requiredSoftwareStatus == 1u;
    });
  }

  FirmwareServices services;
};

const QDateTime kJanuary(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC);
const QDateTime kFebruary(QDate(2026, 2, 10), QTime(8, 0), Qt::UTC);
const QDateTime kMarch(QDate(2026, 3, 10), QTime(8, 0), Qt::UTC);

}  // namespace

// ---- Projection ----

TEST_F(StoragePlanningTest, ProjectionSumsAndTheStrictFitTest) {
  put(QStringLiteral("Dodoze/RemoteSW/A.GCD"), 50);
  setFree(100);
  const auto on = device({});
  const auto projection = SoftwareUpdateProjection::projectSoftware(
      {sized(QStringLiteral("A"), 100), sized(QStringLiteral("B"), 50)}, *on, *io->agents()(on->mountPoint()));
  ASSERT_TRUE(projection.has_value());
  EXPECT_EQ(projection->freeSpace(), 100u);
  EXPECT_EQ(projection->totalSize(), 150u);
  EXPECT_EQ(projection->sizeOfFilesToRemove(), 50u);
  EXPECT_EQ(projection->existingFileSizes(),
            (QHash<QString, quint64>{{QStringLiteral("A"), 50}, {QStringLiteral("B"), 0}}));
  EXPECT_TRUE(projection->willFitWithAdditionalSpace(1));

  const SoftwareUpdateProjection equal(100, 150, 50, 0, {}, 0, {});
  EXPECT_FALSE(equal.willFitWithAdditionalSpace(0));  // 150 is not more than 150
  EXPECT_TRUE(equal.willFitWithAdditionalSpace(1));
  const SoftwareUpdateProjection none(0, 0, 0, 0, {}, 0, {});
  EXPECT_FALSE(none.willFitWithAdditionalSpace(0));
  EXPECT_TRUE(SoftwareUpdateProjection(1, 0, 0, 0, {}, 0, {}).willFitWithAdditionalSpace(0));
}

TEST_F(StoragePlanningTest, ProjectionListsSilentlyDeletableFilesOnce) {
  put(QStringLiteral("Dodoze/Junk/a.dat"), 30);
  put(QStringLiteral("Dodoze/Junk/b.txt"), 40);  // another extension
  put(QStringLiteral("Dodoze/DodozeDevice.XML"), 20);
  setFree(1000);
  // Two data types reach the same folder; the description file may go too.
  const auto on = device(
      {dataType(QStringLiteral("Junk"), location(QStringLiteral("./Dodoze/Junk/"), QStringLiteral("dat")),
                "SpaceLimits"),
       dataType(QStringLiteral("Junk2"), location(QStringLiteral("Dodoze/Junk"), QStringLiteral("DAT")), "SpaceLimits"),
       dataType(QStringLiteral("Kept"), location(QStringLiteral("Dodoze/Junk"), QStringLiteral("txt")))},
      {}, true);
  const auto projection = SoftwareUpdateProjection::projectSoftware(
      {sized(QStringLiteral("A"), 10), sized(QStringLiteral("B"), 10)}, *on, *io->agents()(on->mountPoint()));
  ASSERT_TRUE(projection.has_value());
  QStringList paths;
  for (const auto& f : projection->filesEligibleForDeletion()) paths << f.path();
  paths.sort();
  EXPECT_EQ(paths, (QStringList{kDeletableDescriptionPath, QStringLiteral("Dodoze/Junk/a.dat")}));
  EXPECT_EQ(projection->sizeOfFilesEligibleForDeletion(), 50u);
}

TEST_F(StoragePlanningTest, WhatStaysOnTheDeviceAfterTheRestart) {
  struct Case {
    const char* name;
    qint32 segment;
    QString locale;
    QString path;
    bool primary;
    QString part;
    bool leaves;
  };
  const QString retained = SoftwareUpdateProjection::retainedPrimaryPartNumber();
  const QList<Case> cases{
      {"consumed without a locale", kMarketSegmentFitness, QString(), QStringLiteral("Dodoze/GUPDATE.GCD"), false,
       QStringLiteral("P"), true},
      {"consumed with a locale", kMarketSegmentFitness, QStringLiteral("de_DE"), QStringLiteral("Dodoze/GUPDATE.GCD"),
       false, QStringLiteral("P"), false},
      {"a language file named lng", kMarketSegmentFitness, QString(), QStringLiteral("Dodoze/LNG"), false,
       QStringLiteral("P"), false},
      {"a language file named ln2", kMarketSegmentFitness, QString(), QStringLiteral("Dodoze/ln2"), false,
       QStringLiteral("P"), false},
      {"only the extension is lng", kMarketSegmentFitness, QString(), QStringLiteral("Dodoze/x.lng"), false,
       QStringLiteral("P"), true},
      {"primary firmware elsewhere", kMarketSegmentOutdoor, QString(), QStringLiteral("Dodoze/GUPDATE.GCD"), true,
       QStringLiteral("P"), true},
      {"other software elsewhere", kMarketSegmentOutdoor, QString(), QStringLiteral("Dodoze/GUPDATE.GCD"), false,
       QStringLiteral("P"), false},
      {"the retained primary firmware", kMarketSegmentOutdoor, QString(), QStringLiteral("Dodoze/GUPDATE.GCD"), true,
       retained, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto on = valueDevice(MassStorageMountPoint::create(volumeUrlForPath(volume)), {}, {},
                                Capabilities(c.segment, false, kMountTypeMassStorage));
    MutableFirmwareUpdate u = sized(c.part, 10, c.path);
    u.setLocale(c.locale);
    u.setIsPrimaryFirmware(c.primary);
    EXPECT_EQ(SoftwareUpdateProjection::canDeleteAfterRestart(u, *on), c.leaves);
  }
}

// ---- Planning ----

TEST_F(StoragePlanningTest, UpdatesThatFitAreInstalledWithoutDeletingOrAsking) {
  put(QStringLiteral("Dodoze/Activity/a.fit"), 100);
  setFree(1000);
  const auto on = device(
      {dataType(QStringLiteral("FIT_TYPE_4"), location(QStringLiteral("Dodoze/Activity"), QStringLiteral("fit")))});
  const auto op = probe({sized(QStringLiteral("A"), 400), sized(QStringLiteral("B"), 500)}, on);
  const auto [ok, error] = planNow(op, on);
  EXPECT_TRUE(ok);
  EXPECT_EQ(op->recorded(), (QList<QStringList>{{QStringLiteral("A"), QStringLiteral("B")}}));
  EXPECT_TRUE(io->deletedList().isEmpty());
  EXPECT_EQ(op->previousStatus(), 0u);
}

TEST_F(StoragePlanningTest, LeftoverTemporaryUpdateFilesGoFirst) {
  put(QStringLiteral("Dodoze/RemoteSW/QUPDATE.TMP"), 600);
  put(QStringLiteral("Dodoze/Other/qupdate.tmp"), 600);
  put(QStringLiteral("Dodoze/Other/keep.bin"), 10);
  setFree(100);
  UpdateFile other;
  other.setPartNumber(QStringLiteral("X"));
  other.setFilePath(QStringLiteral("Dodoze/Other"));
  other.setFileName(QStringLiteral("QUPDATE.GCD"));
  const auto on = device({}, {other});
  const auto op = probe({sized(QStringLiteral("A"), 1000)}, on);
  const auto [ok, error] = planNow(op, on);
  EXPECT_TRUE(ok) << error.localizedDescription().toStdString();
  EXPECT_FALSE(exists(QStringLiteral("Dodoze/RemoteSW/QUPDATE.TMP")));
  EXPECT_FALSE(exists(QStringLiteral("Dodoze/Other/qupdate.tmp")));
  EXPECT_TRUE(exists(QStringLiteral("Dodoze/Other/keep.bin")));
  EXPECT_EQ(op->recorded(), (QList<QStringList>{{QStringLiteral("A")}}));
}

TEST_F(StoragePlanningTest, SilentlyDeletableFilesGoLargestFirstUntilEnoughIsFree) {
  struct Case {
    quint64 needed;
    QStringList deleted;
  };
  const QList<Case> cases{
      {4000, {QStringLiteral("Dodoze/Junk/five.dat")}},
      {6000, {QStringLiteral("Dodoze/Junk/five.dat"), QStringLiteral("Dodoze/Junk/three.dat")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.needed);
    QDir(volume + QStringLiteral("/Dodoze/Junk")).removeRecursively();
    put(QStringLiteral("Dodoze/Junk/five.dat"), 5000);
    put(QStringLiteral("Dodoze/Junk/three.dat"), 3000);
    put(QStringLiteral("Dodoze/Junk/one.dat"), 1000);
    setFree(10000);
    io->deleted.clear();
    const auto on = device({dataType(QStringLiteral("Junk"),
                                     location(QStringLiteral("Dodoze/Junk"), QStringLiteral("dat")), "SpaceLimits")});
    const auto op = probe({sized(QStringLiteral("A"), 10000 + c.needed)}, on);
    const auto [ok, error] = planNow(op, on);
    EXPECT_TRUE(ok);
    EXPECT_EQ(io->deletedList(), c.deleted);
    EXPECT_EQ(op->recorded().size(), 1);
    EXPECT_EQ(op->previousStatus(), 0u);  // nobody was asked
  }
}

TEST_F(StoragePlanningTest, ActivitiesAreDeletedOldestFirstOnlyWithPermission) {
  put(QStringLiteral("Dodoze/Activity/jan.fit"), 2000, kJanuary);
  put(QStringLiteral("Dodoze/Activity/mar.fit"), 2000, kMarch);
  put(QStringLiteral("Dodoze/Activity/feb.fit"), 2000, kFebruary);
  setFree(1000);
  const auto on = device(
      {dataType(QStringLiteral("FIT_TYPE_4"), location(QStringLiteral("Dodoze/Activity"), QStringLiteral("fit")))});
  const auto op = probe({sized(QStringLiteral("A"), 4000)}, on);  // 3000 more than free
  auto planned = plan(op, on);
  ASSERT_TRUE(asksForPermission(op));
  // Nothing goes before the answer.
  EXPECT_TRUE(io->deletedList().isEmpty());
  EXPECT_EQ(op->previousStatus(), 1u);

  op->continueWithRequest(ContinueRequiredSoftwareRequest::deleteActivitiesRequest(op->token()));
  const auto [ok, error] = planned.get();
  EXPECT_TRUE(ok) << error.localizedDescription().toStdString();
  EXPECT_TRUE(op->permissionToDeleteActivities());
  EXPECT_EQ(op->previousStatus(), 0u);
  EXPECT_EQ(io->deletedList(),
            (QStringList{QStringLiteral("Dodoze/Activity/jan.fit"), QStringLiteral("Dodoze/Activity/feb.fit")}));
  EXPECT_TRUE(exists(QStringLiteral("Dodoze/Activity/mar.fit")));
  EXPECT_EQ(op->recorded(), (QList<QStringList>{{QStringLiteral("A")}}));
}

TEST_F(StoragePlanningTest, RefusedPermissionDeletesNothingAndCancelsEveryChild) {
  put(QStringLiteral("Dodoze/Activity/jan.fit"), 2000, kJanuary);
  setFree(1000);
  const auto on = device(
      {dataType(QStringLiteral("FIT_TYPE_4"), location(QStringLiteral("Dodoze/Activity"), QStringLiteral("fit")))});
  const auto op = probe({sized(QStringLiteral("A"), 2000), sized(QStringLiteral("B"), 500)}, on);
  auto planned = plan(op, on);
  ASSERT_TRUE(asksForPermission(op));
  // The user says no: the interface cancels the operation.
  op->cancel();
  const auto [ok, error] = planned.get();
  EXPECT_TRUE(ok);  // the operation completed while it waited
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
  EXPECT_TRUE(io->deletedList().isEmpty());
  EXPECT_TRUE(op->recorded().isEmpty());
  for (const auto& child : op->children()) EXPECT_EQ(child->progress().phase(), kPhaseCanceled);
}

TEST_F(StoragePlanningTest, AnAnswerToAnotherQuestionFailsTheOperation) {
  const auto on = device({});
  const auto op = probe({sized(QStringLiteral("A"), 10)}, on);
  op->continueWithRequest(ContinueRequiredSoftwareRequest::pendingGolfMapRequest(op->token(), {}));
  ASSERT_TRUE(waitUntil([&] { return op->isComplete(); }));
  ASSERT_TRUE(failureOf(*op));
  EXPECT_EQ(failureOf(*op)->code(), kVastelIncorrectContinueError);
  EXPECT_EQ(failureOf(*op)->localizedDescription(), QStringLiteral("Incorrect continue called"));
}

TEST_F(StoragePlanningTest, MultiplePassesTakeTheSmallestUpdatesThatFit) {
  put(QStringLiteral("Dodoze/Activity/jan.fit"), 2000, kJanuary);
  put(QStringLiteral("Dodoze/Activity/feb.fit"), 2000, kFebruary);
  put(QStringLiteral("Dodoze/Activity/mar.fit"), 2000, kMarch);
  put(QStringLiteral("Dodoze/RemoteSW/B.GCD"), 1500);  // B replaces a file of its own
  setFree(4000);
  const auto on = device(
      {dataType(QStringLiteral("FIT_TYPE_4"), location(QStringLiteral("Dodoze/Activity"), QStringLiteral("fit")))});
  // Budget 4000 free + 6000 activities (+ 1500 when B is taken); 4000 + 5000 fit, 7000 waits.
  const auto op =
      probe({sized(QStringLiteral("C"), 7000), sized(QStringLiteral("B"), 5000), sized(QStringLiteral("A"), 4000)}, on);
  auto planned = plan(op, on);
  ASSERT_TRUE(asksForPermission(op));
  op->continueWithRequest(ContinueRequiredSoftwareRequest::deleteActivitiesRequest(op->token()));
  const auto [ok, error] = planned.get();
  EXPECT_TRUE(ok) << error.localizedDescription().toStdString();
  ASSERT_EQ(op->recorded().size(), 1);
  QStringList pass = op->recorded().first();
  pass.sort();
  EXPECT_EQ(pass, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
  // 9000 needed, 4000 free and 1500 from B's old file: the two oldest activities go, and B's file.
  EXPECT_EQ(io->deletedList(),
            (QStringList{QStringLiteral("Dodoze/Activity/jan.fit"), QStringLiteral("Dodoze/Activity/feb.fit"),
                         QStringLiteral("Dodoze/RemoteSW/B.GCD")}));
  EXPECT_TRUE(exists(QStringLiteral("Dodoze/Activity/mar.fit")));
  EXPECT_EQ(op->pendingUpdates().size(), 3);  // the probe installed nothing
}

TEST_F(StoragePlanningTest, UpdatesThatCannotFitFailWithNotEnoughSpace) {
  struct Case {
    const char* name;
    quint64 free;
    QList<MutableFirmwareUpdate> updates;
    QString message;
  };
  MutableFirmwareUpdate localized = sized(QStringLiteral("L"), 9000);
  localized.setLocale(QStringLiteral("de_DE"));  // stays on the device after the restart
  const QList<Case> cases{
      {"too large even after the restart",
       1000,
       {localized},
       QStringLiteral("All updates will not fit. Removing user generated files may free enough space to install")},
      {"no update fits one pass",
       1000,
       {sized(QStringLiteral("A"), 4000), sized(QStringLiteral("B"), 5000)},
       QStringLiteral("All updates will not fit. Removing user generated files may free enough space to install.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(volume + QStringLiteral("/Dodoze/Activity")).removeRecursively();
    put(QStringLiteral("Dodoze/Activity/jan.fit"), 2000, kJanuary);
    setFree(c.free);
    const auto on = device(
        {dataType(QStringLiteral("FIT_TYPE_4"), location(QStringLiteral("Dodoze/Activity"), QStringLiteral("fit")))});
    QList<FirmwareUpdate> updates(c.updates.begin(), c.updates.end());
    const auto op = probe(updates, on);
    auto planned = plan(op, on);
    if (c.message.endsWith(QLatin1Char('.'))) {
      ASSERT_TRUE(asksForPermission(op));
      op->continueWithRequest(ContinueRequiredSoftwareRequest::deleteActivitiesRequest(op->token()));
    }
    const auto [ok, error] = planned.get();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.domain(), QString::fromLatin1(kVastelErrorDomain));
    EXPECT_EQ(error.code(), kVastelDeviceSpaceError);
    EXPECT_EQ(error.localizedDescription(), c.message);
    EXPECT_TRUE(exists(QStringLiteral("Dodoze/Activity/jan.fit")));
  }
}

TEST_F(StoragePlanningTest, TheServiceHandsTheAnswerToTheOperationWithItsToken) {
  put(QStringLiteral("Dodoze/Activity/jan.fit"), 2000, kJanuary);
  setFree(1000);
  const auto on = device(
      {dataType(QStringLiteral("FIT_TYPE_4"), location(QStringLiteral("Dodoze/Activity"), QStringLiteral("fit")))});
  OperationService service(std::weak_ptr<OperationProgressDelegate>(), &DeviceIO::sharedInstance(), nullptr, nullptr);
  const auto op = probe({sized(QStringLiteral("A"), 2000)}, on);
  ASSERT_TRUE(service.enqueueOperation(op, on->unitID()).hasValue());
  ASSERT_TRUE(asksForPermission(op));

  // An answer for another operation reaches nobody.
  service.continueRequiredSoftware(
      ContinueRequiredSoftwareRequest::deleteActivitiesRequest(RequiredSoftwareOperation::tokenFor(42)), on->unitID());
  waitUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_TRUE(op->hasBarrier(kBarrierInstallOptionsRequested));

  service.continueRequiredSoftware(ContinueRequiredSoftwareRequest::deleteActivitiesRequest(op->token()), on->unitID());
  ASSERT_TRUE(waitUntil([&] { return !op->recorded().isEmpty(); }));
  EXPECT_EQ(op->recorded(), (QList<QStringList>{{QStringLiteral("A")}}));
  EXPECT_EQ(io->deletedList(), QStringList{QStringLiteral("Dodoze/Activity/jan.fit")});
  op->cancel();
}
