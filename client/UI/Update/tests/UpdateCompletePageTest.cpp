// The update-complete page of the update wizard and its rows from the instruction file.

#include "client/UI/Update/tests/SoftwarePageFixture.h"

using namespace softwarepagetest;

namespace {

// ---- The update-complete page.

TEST_F(UpdateWizardTest, VozaruvoHeadUnitsEndWithTheCompletePage) {
  UpdateRequest r = softwareRequest();
  auto* w = wizard(start(r, device(27)), r, device(27));
  EXPECT_EQ(w->stepKeys().last(), QStringLiteral("UpdateComplete"));
  auto* other = wizard(start(r), r);
  EXPECT_NE(other->stepKeys().last(), QStringLiteral("UpdateComplete"));
}

TEST_F(UpdateWizardTest, CompletePageRowsComeFromTheInstructionFile) {
  FakeWizardDelegate delegate;
  delegate.step = 2;
  delegate.total = 3;
  {
    SCOPED_TRACE("the shipped instructions");
    UpdateCompleteViewController page(&delegate, std::make_shared<const ClientDevice>(device(27)), &banners);
    page.viewDidAppear(false);
    EXPECT_EQ(page.rows().size(), 5);
    EXPECT_TRUE(page.titleField()->text().contains(QStringLiteral("3")));
    EXPECT_EQ(delegate.navigations, 0);
    ostrel::uitest::saveSnapshot(&page, QStringLiteral("UpdateCompleteViewController"));
  }
  QTemporaryDir folder;
  const auto write = [&](const QByteArray& json) {
    QFile file(folder.filePath(QStringLiteral("VozaruvoMarketSegment.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(json);
  };
  UpdateCompleteViewController::setResourceFolder(folder.path());
  write(
      R"([{"Text":"A","IsNumbered":true},{"Text":"B","IsNumbered":"yes"},{"Text":"C","IsNumbered":1,"Uri":"https://x.example/c"}])");
  {
    UpdateCompleteViewController page(&delegate, std::make_shared<const ClientDevice>(device(27)), &banners);
    page.viewDidAppear(false);
    ASSERT_EQ(page.rows().size(), 3);
    EXPECT_EQ(page.rows().at(0).text, QStringLiteral("1. A"));
    EXPECT_EQ(page.rows().at(1).text, QStringLiteral("B")) << "a string is not a flag";
    EXPECT_EQ(page.rows().at(2).text, QStringLiteral("2. C"));
    EXPECT_EQ(page.rows().at(2).uri, QStringLiteral("https://x.example/c"));
  }
  for (const QByteArray& bad : {QByteArray("[{\"Text\": "), QByteArray("{\"Text\":\"A\"}"), QByteArray("[]")}) {
    SCOPED_TRACE(bad.constData());
    write(bad);
    delegate.reset();
    banners.dismissAllNotificationsForDevice(kUnit);
    UpdateCompleteViewController page(&delegate, std::make_shared<const ClientDevice>(device(27)), &banners);
    page.viewDidAppear(false);
    EXPECT_TRUE(page.rows().isEmpty());
    EXPECT_EQ(delegate.navigations, 1) << "the wizard ends";
    EXPECT_TRUE(banners.hasNotificationOfType(3, kUnit)) << "with an error banner";
  }
  UpdateCompleteViewController::setResourceFolder({});
}

}  // namespace
