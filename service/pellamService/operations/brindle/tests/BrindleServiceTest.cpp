// The regional-section service against the simulator: the offers of a unit grouped by product
// group with the subscription's end, the answer kept for a later cached question, the answer's
// faults, an install through the operation service that records its sections so that the next
// answer offers them as reinstalls, and the store of installed sections across restarts (its
// corrupt file set aside, a changed or removed unit forgotten in the file).

#include "core/util/NonVol.h"
#include "platform/PropertyList.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/OperationNotifications.h"
#include "service/pellamService/operations/brindle/tests/BrindleTestSupport.h"
#include "service/pellamService/operations/service/OperationService.h"
#include "service/pellamService/services/brindle/BrindleService.h"
#include "service/pellamService/tests/OperationTestSupport.h"
#include "tests/support/Simulator.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace brindletest;

// What the service told its delegate.
class Answers : public ipc::BrindleCallbacks {
 public:
  struct Answer {
    std::optional<BrindleUpdatesResponse> response;
    quint32 unit = 0;
    std::optional<Error> error;
  };
  void getBrindleUpdatesComplete(const std::optional<BrindleUpdatesResponse>& response, quint32 unit,
                                 const std::optional<Error>& error) override {
    std::lock_guard lock(mutex);
    answers.append({response, unit, error});
  }
  std::optional<Answer> next(qsizetype index) {
    if (!ostrel::test::waitUntil([&] {
          std::lock_guard lock(mutex);
          return answers.size() > index;
        }))
      return std::nullopt;
    std::lock_guard lock(mutex);
    return answers.at(index);
  }
  std::mutex mutex;
  QList<Answer> answers;
};

Section section(const QString& part, const QString& region, const QString& group, quint64 major, quint64 minor,
                bool reinstall = false) {
  Section s(part, region, 1500, 31, part + ".img");
  s.group = group;
  s.major = major;
  s.minor = minor;
  s.reinstall = reinstall;
  return s;
}

class BrindleServiceTest : public ostrel::test::OperationTest {
 protected:
  void SetUp() override {
    OperationTest::SetUp();
    sim = std::make_unique<ostrel::test::Simulator>(fixtures.path());
    ASSERT_TRUE(sim->isRunning());
    sim->writeOverrides(NonVol::overridesPath());
    ServerUtil::resetOverrides();
    volume = volumes.path() + QStringLiteral("/UNIT");
    QDir().mkpath(volume);
    unit = unitOn(volume);
    ostrel::test::writeFile(
        fixtures.path() + "/maps/subscription.json",
        R"({"ActiveVireloSubscriptions":[{"PartNumber":"010-V0001-00","ExpiresOn":"2047-05-01T00:00:00+0000"}]})");
  }
  void TearDown() override {
    service.reset();
    operations.reset();
    sim.reset();
    ServerUtil::resetOverrides();
    OperationTest::TearDown();
  }
  void offer(const QList<Section>& sections, const QJsonArray& filesToRemove = {}) const {
    ostrel::test::writeFile(fixtures.path() + "/maps/brindle/updates.json",
                            answer(sections, sim->baseUrl().toString() + "/", filesToRemove));
  }
  std::shared_ptr<BrindleService> makeService() {
    BrindleService::Options options;
    options.operations = operations;
    options.devices = [this](quint32 id) { return id == kUnit ? unit : nullptr; };
    options.storePath = store();
    options.operationServices.projector = std::make_shared<BrindleProjector>(figures);
    options.operationServices.cachePath = cache.path();
    auto made = BrindleService::create(options);
    made->addBrindleServiceDelegate(answers);
    return made;
  }
  QString store() const { return support.path() + "/.updates/completed_brindle.plist"; }
  // How many updates (not reinstalls) the next fresh answer offers; -1 without an answer.
  qsizetype offeredUpdates() {
    const auto answer = ask();
    return answer && answer->response ? answer->response->mapUpdates().size() : -1;
  }
  std::optional<Answers::Answer> ask(bool cached = false) {
    const qsizetype index = [&] {
      std::lock_guard lock(answers->mutex);
      return answers->answers.size();
    }();
    BrindleUpdatesRequest request;
    request.setUnitId(kUnit);
    request.setCache(cached);
    service->getBrindleMapUpdates(request);
    return answers->next(index);
  }

  QTemporaryDir fixtures;
  QTemporaryDir volumes;
  QTemporaryDir cache;
  QTemporaryDir support;
  std::unique_ptr<ostrel::test::Simulator> sim;
  QString volume;
  std::shared_ptr<XMLDevice> unit;
  std::shared_ptr<ScriptedVolumes> figures = std::make_shared<ScriptedVolumes>();
  std::shared_ptr<OperationService> operations = std::make_shared<OperationService>(
      std::weak_ptr<OperationProgressDelegate>(), &DeviceIO::sharedInstance(), nullptr, nullptr);
  std::shared_ptr<Answers> answers = std::make_shared<Answers>();
  std::shared_ptr<BrindleService> service;
};

TEST_F(BrindleServiceTest, OffersComeGroupedWithTheSubscriptionsEndAndACachedAnswerAsksNobody) {
  offer({section("010-S0001-00", "010-R0001-00", "BRNA", 2026, 10),
         section("010-S0002-00", "010-R0002-00", "BREU", 3, 1, true),
         section("010-S0003-00", "010-R0003-00", "BRNA", 2026, 10)},
        QJsonArray{QJsonObject{{"FileName", "old.img"}, {"PartNumber", "010-X0001-00"}, {"SizeInBytes", 5}},
                   QJsonObject{{"FileName", "junk.img"}, {"SizeInBytes", 7}}});
  service = makeService();
  const auto first = ask();
  ASSERT_TRUE(first && first->response) << (first && first->error ? first->error->localizedDescription().toStdString()
                                                                  : "");
  EXPECT_EQ(first->unit, kUnit);
  EXPECT_FALSE(first->error);
  const BrindleUpdatesResponse& r = *first->response;
  ASSERT_EQ(r.mapUpdates().size(), 1);
  ASSERT_EQ(r.reinstalls().size(), 1) << "a group of reinstalled sections only";
  const BrindleMapUpdate& north = r.mapUpdates().first();
  EXPECT_EQ(north.updateKey().identifier(), "BrindleMapUpdate_BRNA");
  EXPECT_EQ(north.releaseVersion(), "2026.10");
  EXPECT_EQ(north.sections().size(), 2);
  EXPECT_EQ(north.partNumbersToRemove(), QStringList{"010-X0001-00"});
  EXPECT_EQ(north.filesToRemove(), QStringList{"junk.img"}) << "a file named by part number is not named again";
  EXPECT_EQ(r.reinstalls().first().partNumbersToRemove(), north.partNumbersToRemove());
  ASSERT_TRUE(r.expirationDate());
  EXPECT_EQ(r.expirationDate()->toUTC(), QDateTime(QDate(2047, 5, 1), QTime(0, 0), Qt::UTC));

  // Without the web service's answer, the cached one still comes, with no error.
  QFile::remove(fixtures.path() + "/maps/brindle/updates.json");
  const auto cached = ask(true);
  ASSERT_TRUE(cached && cached->response);
  EXPECT_FALSE(cached->error);
  EXPECT_EQ(cached->response->mapUpdates().size(), 1);
  const auto fresh = ask(false);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->response);
  EXPECT_TRUE(fresh->error);
}

TEST_F(BrindleServiceTest, FaultsOfTheAnswerAreNamed) {
  const QByteArray good = answer({section("010-S0001-00", "010-R0001-00", "BRNA", 1, 0)}, "https://maps.example/");
  const auto without = [&](const char* key) {
    QJsonObject object = QJsonDocument::fromJson(good).object();
    object.remove(QLatin1String(key));
    return QJsonDocument(object).toJson();
  };
  struct Case {
    QByteArray body;
    const char* message;
  };
  for (const Case& c :
       {Case{"not json", "BrindleUpdatesResponse JSON is nil"}, Case{without("MapImages"), "Missing MapImages"},
        Case{without("DownloadHosts"), "Missing DownloadHosts"},
        Case{without("FilesToRemove"), "Missing FilesToRemove"},
        Case{without("PurchasableUpdates"), "Missing PurchasbleUpdate"}}) {
    SCOPED_TRACE(c.message);
    Error error;
    EXPECT_FALSE(BrindleUpdatesDelegate(kUnit, UnitDescription{}).translateBody(c.body, &error));
    EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidJSONResponseError));
    EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(c.message));
  }
  Error none;
  EXPECT_FALSE(BrindleUpdatesDelegate(kUnit, UnitDescription{}).translateBody({}, &none));
  EXPECT_TRUE(none.domain().isEmpty()) << "an empty answer is no fault";
}

TEST_F(BrindleServiceTest, AnInstallRecordsItsSectionsAndTheNextAnswerOffersThemAsReinstalls) {
  offer({section("010-S0001-00", "010-R0001-00", "BRNA", 2026, 10),
         section("010-S0002-00", "010-R0002-00", "BRNA", 2026, 10)});
  figures->set(volume, 1ull << 30, 8ull << 30);
  service = makeService();
  const auto before = ask();
  ASSERT_TRUE(before && before->response);
  ASSERT_EQ(before->response->mapUpdates().size(), 1);

  BrindleMapInstallRequest request;
  request.setUnitID(kUnit);
  request.setUpdate(before->response->mapUpdates().first());
  BrindleMapInstallRequest stranger = request;
  stranger.setUnitID(kUnit + 1);
  EXPECT_FALSE(service->startBrindleMapUpdate(stranger)) << "a unit the devices do not know";
  const auto token = service->startBrindleMapUpdate(request);
  ASSERT_TRUE(token);
  EXPECT_EQ(token->operationType(), kOperationTypeBrindleMapUpdate);
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return QFileInfo::exists(store()); }, std::chrono::seconds(30)));
  EXPECT_TRUE(QFileInfo::exists(volume + "/Dodoze/Maps/010-S0002-00.img"));

  const auto after = ask();
  ASSERT_TRUE(after && after->response);
  EXPECT_TRUE(after->response->mapUpdates().isEmpty());
  ASSERT_EQ(after->response->reinstalls().size(), 1);
  EXPECT_TRUE(after->response->reinstalls().first().isReinstall());
  for (const BrindleMapSection& s : after->response->reinstalls().first().sections()) EXPECT_TRUE(s.isReinstall());

  // A new release of one region: the offer is a reinstall, that region's section is not.
  offer({section("010-S0001-00", "010-R0001-00", "BRNA", 2026, 10),
         section("010-S0004-00", "010-R0002-00", "BRNA", 2026, 1)});
  const auto newer = ask();
  ASSERT_TRUE(newer && newer->response);
  ASSERT_EQ(newer->response->reinstalls().size(), 1);
  const auto sections = newer->response->reinstalls().first().sections();
  ASSERT_EQ(sections.size(), 2);
  EXPECT_TRUE(sections.at(0).isReinstall());
  EXPECT_FALSE(sections.at(1).isReinstall()) << "2026.1 is not the recorded 2026.10";

  // After a restart the record is read back; a changed description file forgets it, in the file too.
  service = makeService();
  EXPECT_EQ(offeredUpdates(), 0);
  service->deviceXMLChanged(unit);
  service = makeService();
  EXPECT_EQ(offeredUpdates(), 1);
}

TEST_F(BrindleServiceTest, TheStoreSurvivesRestartsSetsACorruptFileAsideAndForgetsRemovedUnits) {
  offer({section("010-S0001-00", "010-R0001-00", "BRNA", 3, 10)});
  ostrel::test::writeFile(store(), "<plist><dict><key>1</key>");
  service = makeService();
  EXPECT_TRUE(QFileInfo::exists(store() + ".corrupt"));
  EXPECT_EQ(offeredUpdates(), 1) << "a corrupt store starts empty";

  service->setInstalledSections(
      response(answer({section("010-S0001-00", "010-R0001-00", "BRNA", 3, 10)}, "https://maps.example/"))
          .mapUpdates()
          .first()
          .sections(),
      kUnit);
  service->setInstalledSections(
      response(answer({section("010-S0009-00", "010-R0009-00", "BROT", 1, 1)}, "https://maps.example/"))
          .mapUpdates()
          .first()
          .sections(),
      kUnit + 1);
  const QVariantMap written = platform::PropertyList::readDictionaryOrEmpty(store());
  EXPECT_EQ(written.keys(), (QStringList{QString::number(kUnit), QString::number(kUnit + 1)}));
  EXPECT_EQ(written.value(QString::number(kUnit)).toMap().keys(), QStringList{"010-R0001-00"});

  service = makeService();
  EXPECT_EQ(offeredUpdates(), 0) << "read back after a restart";
  service->deviceDeleted(unitOn(volume));
  EXPECT_EQ(platform::PropertyList::readDictionaryOrEmpty(store()).keys(), QStringList{QString::number(kUnit + 1)});
  service = makeService();
  EXPECT_EQ(offeredUpdates(), 1);
}

}  // namespace
