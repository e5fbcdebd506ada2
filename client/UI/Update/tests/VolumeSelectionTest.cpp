// The regional-map volume choice: the menu lists the removable mount roots of a mount table
// (removability from a stand-in udev), follows mounts and unmounts while shown, sends only a
// listed root, and shows a rejected volume's error no sooner than the minimum after Continue.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Update/Brindle/BrindleVolumeSelectionViewController.h"
#include "client/UI/Update/tests/InstallPageTestSupport.h"
#include "client/Util/UIConstants.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/TestVolumes.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 11;

// The computer's disk (8:1) and a USB stick (8:17) in the table.
class VolumeSelectionTest : public ::testing::Test, protected ostrel::uitest::TestVolumes {
 protected:
  VolumeSelectionTest() {
    hubtest::sharedItemsClient();
    env.useStrings({});
    fake.setListening(true);
    fake.setupConnection();
    ClientDevice::Fields f = hubtest::device({.unit = kUnit, .segment = 14}).fields();
    f.externalMediaType = 2;
    active.setDevice(std::make_shared<const ClientDevice>(f));
    makeFolders({"disk", "STICK", "CARD"});
    writeTable({line("disk", 8, 1), line("STICK", 8, 17), line("STICK", 8, 17)});
    workspace = makeWorkspace();
  }
  ~VolumeSelectionTest() override { active.reset(); }

  std::unique_ptr<BrindleVolumeSelectionViewController> page(const Prerequisite& p) {
    auto page = std::make_unique<BrindleVolumeSelectionViewController>(
        fake, active, p, OperationToken(QStringLiteral("regional"), 0x200000000ULL), wizard, workspace);
    page->setVolumeSender(
        [this](quint32 unit, const OperationToken&, const QString& volume) { sent << qMakePair(unit, volume); });
    return page;
  }
  QStringList listed(const BrindleVolumeSelectionViewController& p) const {
    QStringList out;
    for (const RemovableDriveModel& row : p.availableVolumes())
      out << (row.isMenuHeader() ? QStringLiteral("-") : row.volume());
    return out;
  }
  static DeviceOpProgress rejection(qint32 type, qint32 phase = 1) {
    MutableDeviceOpProgress m(OperationToken(QStringLiteral("regional"), 0x200000000ULL));
    m.setPhase(phase);
    m.setBarriers(16);
    m.setInfo(
        ProgressInfo{.mapPrerequisites = QList{Prerequisite(type, 0, 8000000000, 0, std::nullopt, std::nullopt)}});
    return m;
  }

  ostrel::uitest::UiTestEnvironment env{1.0};
  FakeIpcClient fake;
  ActiveItem& active = ActiveItem::sharedInstance();
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<installtest::RecordingWizard> wizard = std::make_shared<installtest::RecordingWizard>();
  QList<QPair<quint32, QString>> sent;
};

TEST_F(VolumeSelectionTest, ListsRemovableRootsOnceAndFollowsMounts) {
  auto p = page(Prerequisite(Prerequisite::SdTooSmall, 0, 0, 0, std::nullopt, std::nullopt));
  EXPECT_EQ(listed(*p), (QStringList{"-", path("STICK")}));
  EXPECT_EQ(p->errorText(), QStringLiteral("SDCardTooSmall"));
  EXPECT_FALSE(p->continueEnabled());
  p->show();

  // A card without a udev entry in this table counts as removable; it appears while shown.
  writeTable({line("disk", 8, 1), line("STICK", 8, 17), mountTableLine(path("CARD"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->availableVolumes().size() == 3; }, 5000));
  EXPECT_EQ(listed(*p), (QStringList{"-", path("STICK"), path("CARD")}));

  p->driveSelected(1);
  EXPECT_TRUE(p->continueEnabled());
  // The chosen stick goes away: its row and Continue with it.
  writeTable({line("disk", 8, 1), mountTableLine(path("CARD"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->availableVolumes().size() == 2; }, 5000));
  EXPECT_EQ(listed(*p), (QStringList{"-", path("CARD")}));
  EXPECT_FALSE(p->continueEnabled());
  p->continuePressed();
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(VolumeSelectionTest, SendsOnlyAListedRootAndShowsTheVerdictAfterTheMinimum) {
  auto p = page(Prerequisite(Prerequisite::SdTooLarge, 0, 8000000000, 0, std::nullopt, std::nullopt));
  p->show();
  p->driveSelected(1);
  // Unmounted behind the page's back (no event seen yet): nothing is sent.
  writeTable({line("disk", 8, 1)});
  p->continuePressed();
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(listed(*p), QStringList{"-"});
  writeTable({line("disk", 8, 1), line("STICK", 8, 17), mountTableLine(path("CARD"))});
  ASSERT_TRUE(QTest::qWaitFor([&] { return p->availableVolumes().size() == 3; }, 5000));

  struct Case {
    const char* name;
    double answerAfter;  // seconds after Continue, by the page's clock
    qint32 type;
  };
  const std::vector<Case> cases = {
      {"an early rejection waits for the minimum", 0.1, Prerequisite::UnwritableSd},
      {"a late rejection shows at once", 0.7, Prerequisite::SdTooSmall},
  };
  // The page's clock stands where the test puts it, however long the machine takes.
  ostrel::uitest::TestClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sent.clear();
    p->driveSelected(1);
    p->continuePressed();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0], qMakePair(kUnit, path("STICK")));
    EXPECT_TRUE(p->isValidating());
    clock.advance(c.answerAfter);
    p->progressArrived(rejection(c.type), kUnit);
    const double left = UIConstants::kMinimumDisplayShort - c.answerAfter;
    if (left > 0) {
      ASSERT_TRUE(clock.waitForReads(2)) << "the page's timer asks the clock";
      EXPECT_TRUE(p->isValidating()) << "not before the minimum";
      clock.advance(left);
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p->isValidating(); }, 3000));
    EXPECT_TRUE(p->showErrorInfo());
    EXPECT_EQ(p->isSdLocked(), c.type == Prerequisite::UnwritableSd);
    EXPECT_EQ(p->selectedIndex(), 0);
  }
  // Another type changes nothing; leaving the waiting phase moves the wizard on.
  p->progressArrived(rejection(Prerequisite::RemoveFiles), kUnit);
  ostrel::test::runQueuedWork();  // past the minimum: what it would do comes at once
  EXPECT_EQ(wizard->nextSteps, 0);
  p->progressArrived(rejection(Prerequisite::SdTooSmall, 3), kUnit);
  EXPECT_EQ(wizard->nextSteps, 1);
}

TEST_F(VolumeSelectionTest, Snapshot) {
  env.useShippedStrings();
  auto p = page(Prerequisite(Prerequisite::UnwritableSd, 0, 0, 0, std::nullopt, std::nullopt));
  p->resize(700, 360);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p.get(), QStringLiteral("BrindleVolumeSelectionViewController")).isEmpty());
}

}  // namespace
