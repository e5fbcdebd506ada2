// The golf-course preparation on the sample navigator: the size decision over the courses'
// recommended contents and the files they replace, and the user's answer, which deletes what the
// given-up courses replace and records them as rejected.

#include "service/pellamService/operations/map/PrepareGolfCoursesOperation.h"
#include "service/pellamService/operations/map/tests/MapTestSupport.h"
#include "service/pellamService/operations/map/tests/RuleTestSupport.h"

#include <QThreadPool>

namespace {

using namespace maptest;

// The update store as the operation sees it: the device's map updates and its rejected maps.
class FakeGolfStore : public GolfMapStore {
 public:
  std::optional<QList<MapUpdateEx>> currentMapUpdates(quint32) const override { return updates; }
  std::optional<MapUpdateEx> mapUpdate(const MapUpdateKey& key, quint32) const override {
    for (const MapUpdateEx& update : updates)
      if (update.updateKey() == key) return update;
    return std::nullopt;
  }
  void setRejectedMaps(const QList<MapUpdateKey>& keys, quint32) override {
    std::lock_guard lock(mutex);
    rejected = keys;
  }
  QList<MapUpdateEx> updates;
  mutable std::mutex mutex;
  std::optional<QList<MapUpdateKey>> rejected;
};

// A course of `size` bytes whose update replaces the file "Dodoze/<name>", with these additions.
MapUpdateEx course(const QString& group, quint64 size, const QString& replaced, const QList<AdditionSpec>& additions,
                   bool recommended = false, bool reinstall = false) {
  auto content = region(QStringLiteral("010-G%1-00").arg(group), size, additions)->mutableCopy();
  content->setIsRecommended(recommended);
  MutableMapUpdateEx update = updateOf({content->copy()}, group).mutableCopy();
  update.setFilesToRemove({replaced});
  if (reinstall) update.setMapInstallTypes(kMapInstallTypeReinstall);
  return update.copy();
}

class GolfCoursePreparationTest : public NavigatorFixture {
 protected:
  void SetUp() override {
    NavigatorFixture::SetUp();
    device = navigator(kMarketSegmentGolf);
    ASSERT_TRUE(device);
    put(QStringLiteral("Dodoze/old-A.img"), 400);
    put(QStringLiteral("Dodoze/old-B.img"), 300);
    store->updates = {course(QStringLiteral("GLFA"), 10000, QStringLiteral("old-A.img"), {{"010-X", "ASR", 100}}),
                      course(QStringLiteral("GLFB"), 20000, QStringLiteral("old-B.img"), {{"010-X", "ASR", 100}})};
  }
  void TearDown() override {
    QThreadPool::globalInstance()->waitForDone(10000);
    NavigatorFixture::TearDown();
  }
  std::shared_ptr<PrepareGolfCoursesOperation> operation(bool always = false) {
    PrepareGolfCoursesOperation::Services services;
    services.store = store;
    services.agents = agents();
    services.alwaysShowChangeRegion = [always] { return always; };
    QList<MapUpdate> requested;
    for (const MapUpdateEx& update : store->updates) requested.append(update);
    return std::make_shared<PrepareGolfCoursesOperation>(requested, device, services);
  }
  qint32 decision(const std::shared_ptr<PrepareGolfCoursesOperation>& op, quint64* available = nullptr) {
    const auto options = op->computeInstallOptions(op->updates(), device);
    EXPECT_EQ(options.size(), 1);
    if (available) *available = options.first().availableInternalSpace();
    return options.first().installType();
  }
  // An operation that does not fit and waits for the user's answer.
  std::shared_ptr<PrepareGolfCoursesOperation> asking() {
    setFree(0);
    const auto op = operation();
    op->startWithCompletionHandler({});
    op->allowDeviceAccess();
    const bool asked = ostrel::test::waitUntil([&] { return op->progress().info().installOptions.has_value(); });
    return asked ? op : nullptr;
  }
  void setFree(quint64 free) {
    std::lock_guard lock(script->mutex);
    script->freeInternal = free;
  }

  XMLDevicePtr device;
  std::shared_ptr<FakeGolfStore> store = std::make_shared<FakeGolfStore>();
};

TEST_F(GolfCoursePreparationTest, TheCoursesFitOnlyWhenTheirSizeIsBelowTheSpaceLeftAfterTheirRemovals) {
  // What the courses replace (the named old files and the navigator's map) is given back.
  setFree(0);
  quint64 givenBack = 0;
  decision(operation(), &givenBack);
  EXPECT_GE(givenBack, 700u);
  // 10000 + 20000 + the shared addition once: 30100 bytes.
  const quint64 total = 30100;
  ASSERT_GT(total, givenBack);
  const struct {
    quint64 free;
    bool always;
    qint32 type;
  } cases[] = {
      {total - givenBack, false, kInstallTypeChooseSmallerRegion},  // exactly the total: the user chooses
      {total - givenBack + 1, false, kInstallTypeInternalOnly},
      {1'000'000, true, kInstallTypeChooseSmallerRegion},  // the override always asks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.free);
    setFree(c.free);
    quint64 available = 0;
    EXPECT_EQ(decision(operation(c.always), &available), c.type);
    EXPECT_EQ(available, c.free + givenBack);
  }
}

TEST_F(GolfCoursePreparationTest, AnAdditionOnlyForReinstallsCountsWhereItWouldBeInstalled) {
  const QList<AdditionSpec> extra{{"010-R", "ASR", 1'000'000, nullptr, true}};
  setFree(0);
  const struct {
    bool recommended;
    bool reinstall;
    bool counted;
  } cases[] = {{true, false, false}, {true, true, true}, {false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recommended << c.reinstall);
    store->updates = {
        course(QStringLiteral("GLFA"), 100, QStringLiteral("old-A.img"), extra, c.recommended, c.reinstall)};
    // 100 bytes fit in what the course gives back; the addition does not.
    EXPECT_EQ(decision(operation()), c.counted ? kInstallTypeChooseSmallerRegion : kInstallTypeInternalOnly);
  }
}

TEST_F(GolfCoursePreparationTest, TheUsersAnswerDeletesWhatTheGivenUpCoursesReplaceAndRecordsThem) {
  const auto op = asking();
  ASSERT_TRUE(op);
  const auto options = op->progress().info().installOptions.value_or(QList<ImmutableInstallOption>());
  ASSERT_EQ(options.size(), 1);
  EXPECT_EQ(options.first().installType(), kInstallTypeChooseSmallerRegion);
  EXPECT_FALSE(op->isComplete());

  op->continueWithRejectedCourses({store->updates.at(1).updateKey()});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Dodoze/old-A.img"))));
  EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Dodoze/old-B.img"))));
  std::lock_guard lock(store->mutex);
  EXPECT_EQ(store->rejected, QList<MapUpdateKey>{store->updates.at(1).updateKey()});
}

TEST_F(GolfCoursePreparationTest, AnAnswerNamingAnUnknownCourseFailsAndRecordsNothing) {
  const auto op = asking();
  ASSERT_TRUE(op);
  op->continueWithRejectedCourses({MapUpdateKey::deviceKey(QStringLiteral("NONE"), 2026, 10)});
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Dodoze/old-B.img"))));
  std::lock_guard lock(store->mutex);
  EXPECT_FALSE(store->rejected);
}

TEST_F(GolfCoursePreparationTest, CoursesThatFitEndTheOperationWithoutAQuestion) {
  setFree(1'000'000);
  const auto op = operation();
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  EXPECT_FALSE(op->progress().info().installOptions);
}

}  // namespace
