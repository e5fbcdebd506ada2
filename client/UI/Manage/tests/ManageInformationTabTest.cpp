// The information tab of the device management page: its account section and rows, changing the
// account and the nickname editor (the add-device flow's sheets it opens: the shell's
// ManageAddDeviceSheetsTest.cpp).

#include "client/UI/Manage/tests/ManageTestSupport.h"

using namespace managetest;

namespace {

// ---- The information tab

TEST_F(ManageTest, TheProfileShowsAfterAtLeastOneSecondOfLoading) {
  signInDevice(kUnit);
  // The page's clock is the test's: it stands short of the second while the answer comes, however
  // long the machine takes.
  ostrel::uitest::TestClock clock;
  GeneralInfoViewController tab(parts(make(fields(4, {}, true))));
  EXPECT_EQ(tab.currentItem(), "Loading");
  ASSERT_TRUE(waitUntil(
      [&] {
        for (const auto& r : received())
          if (r.path == "/userprofile-service/socialProfile") return true;
        return false;
      },
      10s));
  clock.advance(GeneralInfoViewController::kMinimumProfileLoadSeconds * 0.9);
  // The answer arrives and the page's timer fires and asks the clock again: the profile waits.
  ASSERT_TRUE(clock.waitForReads(3));
  EXPECT_EQ(tab.currentItem(), "Loading") << "the answer waits for the second to pass";
  clock.advance(GeneralInfoViewController::kMinimumProfileLoadSeconds * 0.2);
  ASSERT_TRUE(waitUntil([&] { return tab.currentItem() == "Profile"; }, 10s));
  ASSERT_TRUE(tab.profile());
  EXPECT_EQ(tab.profile()->displayName(), "Runner") << "the signed-in account's profile";
}

TEST_F(ManageTest, InformationSectionsByDevice) {
  // No fitness service: no account section; a golf device without a sign-in gets the warning.
  GeneralInfoViewController plain(parts(make(fields(4))));
  EXPECT_FALSE(plain.hasKinexaSection());
  EXPECT_EQ(plain.title(), "Info");
  GeneralInfoViewController golf(parts(make(fields(3, {}, true))));
  EXPECT_EQ(golf.currentItem(), "NoAccount");
  EXPECT_FALSE(golf.golfWarningText()->isHidden());
  GeneralInfoViewController fitness(parts(make(fields(4, {}, true))));
  EXPECT_TRUE(fitness.golfWarningText()->isHidden());
  // A scale never offers another account; it asks no update status (its version is its own).
  GeneralInfoViewController scale(parts(make(fields(17, {}, true))));
  EXPECT_TRUE(scale.changeAccountButton()->isHidden());
  fake.clearCalls();
  scale.viewWillAppear();
  EXPECT_EQ(fake.count("statusOfDevice:"), 0);
}

// The device rows are never blank: a device the program does not update still shows its
// software version, and a serial number or registration not known yet says so.
TEST_F(ManageTest, TheInformationRowsAreNeverBlank) {
  for (const int segment : {4, 17}) {
    SCOPED_TRACE(segment);
    GeneralInfoViewController tab(parts(make(fields(segment, {}, true))));
    tab.show();
    for (const char* name : {"serialNumberValueField", "versionValueField", "registrationValueField"}) {
      const auto* value = tab.findChild<QLabel*>(QLatin1String(name));
      ASSERT_NE(value, nullptr) << name;
      EXPECT_FALSE(value->isHidden()) << name;
      EXPECT_FALSE(value->text().trimmed().isEmpty()) << name;
    }
  }
}

// Software is installed once the device reports it: the version shown is the device's, in the one
// form versions are shown ("2.50"), whatever the check's reinstalls name.
TEST_F(ManageTest, TheSoftwareVersionIsTheOneTheDeviceReports) {
  ClientDevice::Fields f = fields(4);
  f.softwarePartNumber = QStringLiteral("006-B1234-00");
  f.softwareVersion = QStringLiteral("250");
  GeneralInfoViewController tab(parts(make(f)));
  // While the service's check has not ended, the device's own version shows, never nothing.
  tab.viewWillAppear();
  EXPECT_EQ(tab.versionValueField()->text(), QStringLiteral("2.50"));
  MutableUpdateGroup group(hubtest::group(kUnit, 0));
  UpdateGroup::FirmwareByKey reinstalls;
  FirmwareUpdate other;
  reinstalls.insert(FirmwareUpdateKey(QStringLiteral("006-B9999-00"), QStringLiteral("9.99")), other);
  reinstalls.insert(FirmwareUpdateKey(QStringLiteral("006-B1234-00"), QStringLiteral("300")), other);
  group.setSoftwareReinstalls(reinstalls);
  tab.updatesAvailable(group);
  EXPECT_EQ(tab.versionValueField()->text(), QStringLiteral("2.50"));
  tab.updateCheckFailed(kOtherUnit);
  EXPECT_EQ(tab.versionValueField()->text(), QStringLiteral("2.50"));
}

TEST_F(ManageTest, ChangingTheAccountRemovesTheDeviceWithItsBackupsAndSearchesAgain) {
  signInDevice(kUnit);
  OAuthUtil::sharedInstance().storeItInfo(ITServicesData(), QString::number(kUnit), nullptr);
  GeneralInfoViewController tab(parts(make(fields(4, {}, true))));
  dialogs.answerAlerts({1});
  tab.changeAccountPressed();
  EXPECT_EQ(fake.count("deleteDevice:removeBackups:"), 0) << "Cancel";
  dialogs.answerAlerts({0});
  tab.changeAccountPressed();
  Decoder sent = argumentsOf("deleteDevice:removeBackups:");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  EXPECT_TRUE(sent.decodeBool());
  // The service forgets the device's sign-in tokens with the device; the page deletes none.
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveItInfoForKey(QString::number(kUnit), nullptr));
  EXPECT_EQ(navigation.viewControllers().size(), 2);
  EXPECT_EQ(PageStackController::pageName(navigation.topViewController()), "DeviceDetectionViewController");
}

TEST_F(ManageTest, ACancelledSignInPutsTheEarlierSignInBack) {
  signInDevice(kUnit, QStringLiteral("earlier-token"), QStringLiteral("earlier-secret"));
  GeneralInfoViewController tab(parts(make(fields(4, {}, true))));
  tab.signInPressed();
  QDialog* sheet = dialogs.openSheet();
  ASSERT_TRUE(sheet);
  // The sheet stored a sign-in of its own before it was cancelled.
  OAuthUtil::sharedInstance().storeInfo(OAuthInfo(QStringLiteral("new"), QStringLiteral("s"), QStringLiteral("u")),
                                        kUnit, nullptr);
  sheet->done(0);
  settle();
  const auto kept = OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->authKey(), "earlier-token");
}

// ---- The nickname editor

TEST_F(ManageTest, TheNicknameIsSavedOnTheFitnessServiceAndTheService) {
  signInDevice(kUnit);
  QWidget window;
  auto* editor = new EditNicknameWindowController(make(fields(4, {}, true)), fake, nullptr, &window);
  std::optional<int> ended;
  QObject::connect(editor, &QDialog::finished, [&](int code) { ended = code; });
  editor->nicknameEntryWidget()->nameField()->setText(QStringLiteral("Trail Runner"));
  editor->saveClicked();
  EXPECT_TRUE(editor->isQueryRunning());
  ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 10s));
  EXPECT_EQ(*ended, 1);
  EXPECT_FALSE(editor->isQueryRunning());
  Decoder sent = argumentsOf("setFriendlyName:forDevice:");
  EXPECT_EQ(sent.decodeString(), "Trail Runner");
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  bool written = false;
  for (const auto& r : received())
    written |= r.method == "PUT" && r.path == QStringLiteral("/device-service/deviceregistration/device/%1").arg(kUnit);
  EXPECT_TRUE(written);
}

TEST_F(ManageTest, CancellingTheNicknameSavesNothing) {
  QWidget window;
  auto* editor = new EditNicknameWindowController(make(fields(4)), fake, nullptr, &window);
  std::optional<int> ended;
  QObject::connect(editor, &QDialog::finished, [&](int code) { ended = code; });
  editor->nicknameEntryWidget()->nameField()->setText(QStringLiteral("Other"));
  editor->cancelClicked();
  ASSERT_EQ(ended, 0);
  EXPECT_EQ(fake.count("setFriendlyName:forDevice:"), 0);
}

}  // namespace
