// The marine update's intro page over the charts page it was opened from: a bought region whose
// chart the account's charts do not hold fails with a banner, back on the charts page, without
// the wizard.

#include "client/UI/Marine/ChartsViewController.h"
#include "client/UI/Update/Marine/MarineUpdateIntroViewController.h"
#include "client/tests/MarinePagesFixture.h"
#include "tests/support/TestEnv.h"

#include <gtest/gtest.h>

using namespace marine_pages_test;

TEST_F(MarinePagesTest, ABoughtRegionWithoutItsChartFailsWithoutAWizard) {
  MarineUpdateIntroViewController::Inputs inputs;
  inputs.sellableChartRegionId = QStringLiteral("REGION-9");
  inputs.canUseUpdate = true;
  auto* root = new ChartsViewController(nav, &banners, fake, active);
  auto* page = new MarineUpdateIntroViewController(nav, &banners, inputs, fake, active);
  nav.setViewControllers({root, page}, false);
  fake.fire([&](IPCClientListener& l) {
    l.getChartManifestComplete(ChartManifestResponse({image(1000, true)}, kGuid, QStringLiteral("REGION-9")), kGuid,
                               std::nullopt);
  });
  settle();
  ASSERT_EQ(fake.sentRecords<ChartsForCustomerRequest>("getCharts:").size(), 1);
  EXPECT_TRUE(fake.sentRecords<ChartsForCustomerRequest>("getCharts:").at(0).cache());
  answerCharts(chartsAnswer({chart("Baltic Sea", "010-A", "REGION-1")}));
  settle();
  EXPECT_EQ(banners.texts(), QStringList{"ErrorDownloadingChart"});
  nav.finishAnimation();
  EXPECT_EQ(nav.topViewController(), root) << "back on the charts page";
}
