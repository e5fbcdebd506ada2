// The information tab of the device management page with the add-device flow's sheets it opens:
// the product registration sheet until the device is registered, and the fitness profile sheet
// of an account whose profile is incomplete.

#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/AddDevice/Wellness/AddDeviceProfileViewController.h"
#include "client/UI/Manage/tests/ManageTestSupport.h"

using namespace managetest;

namespace {

// Register on the information tab opens the product registration sheet of the add-device flow
// for the active device; once the service tells of the registration e-mail the button goes.
TEST_F(ManageTest, RegisterOpensTheRegistrationSheetUntilTheDeviceIsRegistered) {
  registerAddDevicePages();
  ServiceClient::setShared(&fake);
  const auto device = make(fields(4));
  ActiveItem::sharedInstance().setDevice(device);
  GeneralInfoViewController tab(parts(device));
  tab.show();
  ASSERT_FALSE(tab.registerButton()->isHidden());
  QStringList sheets;
  dialogs.setOnSheet([&](QDialog* sheet) {
    sheets << QString::fromLatin1(sheet->metaObject()->className());
    QTimer::singleShot(0, sheet, [sheet] { sheet->done(0); });
  });
  tab.registerButton()->click();
  ostrel::test::runQueuedWork();
  EXPECT_EQ(sheets, QStringList{"RegisterDeviceWindowController"}) << "the sheet itself, not a stand-in";
  ClientDevice::Fields registered = fields(4);
  registered.registrationEmail = QStringLiteral("rita@example.com");
  fake.fire([&](IPCClientListener& l) { l.deviceUpdated(ClientDevice(registered), 0); });
  EXPECT_TRUE(tab.registerButton()->isHidden());
  EXPECT_EQ(tab.registrationValue()->text(), "rita@example.com");
  ActiveItem::sharedInstance().reset();
  ServiceClient::setShared(nullptr);
}

// ---- The fitness profile sheet

// A sign-in on the information tab of a device that keeps a fitness profile, whose profile the
// account left incomplete: the program's profile sheet opens over the tab with the form, and
// ends as the user ends it: Save sends the profile and posts the saved banner; Cancel and Escape
// end it without a banner. Either way the tab reads the fitness profile again.
TEST_F(ManageTest, AnIncompleteFitnessProfileOpensTheProfileSheet) {
  const PageFactory::Makers saved = PageFactory::makers();
  registerAddDevicePages();
  // The sign-in sheet stands in for the web page: it signs in with no wellness data.
  ostrel::uitest::standInWindow(QString::fromLatin1(kKinexaSignInWindow), [](QWidget* parent, const QVariantMap&) {
    struct Sheet final : QDialog, KinexaSignInSheet {
      explicit Sheet(QWidget* parent) : QDialog(parent) {}
      const KinexaSignInResults& results() const override { return signedIn; }
      KinexaSignInResults signedIn;
    };
    return static_cast<QDialog*>(new Sheet(parent));
  });
  ServiceClient::setShared(&fake);
  const auto device = make(fields(8, {}, true));
  ActiveItem::sharedInstance().setDevice(device);
  enum class End { Save, Cancel, Escape };
  struct Case {
    const char* name;
    End end;
    int code;  // the sheet's end: 0 saved, 2 cancelled
    bool banner;
  };
  for (const Case& c : {Case{"save", End::Save, 0, true}, Case{"cancel", End::Cancel, 2, false},
                        Case{"escape", End::Escape, 2, false}}) {
    SCOPED_TRACE(c.name);
    banners.dismissNotificationOfType(3, kUnit);
    signInDevice(kUnit);
    GeneralInfoViewController tab(parts(device));
    tab.resize(800, 560);
    tab.show();
    tab.signInPressed();
    QDialog* signIn = dialogs.openSheet();
    ASSERT_TRUE(signIn);
    signIn->done(1);
    ModalWindowController* sheet = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          sheet = qobject_cast<ModalWindowController*>(dialogs.openSheet());
          return sheet != nullptr;
        },
        10s));
    auto* page = qobject_cast<AddDeviceProfileViewController*>(sheet->customView());
    ASSERT_NE(page, nullptr) << "the profile page itself, not a stand-in";
    ASSERT_TRUE(waitUntil([&] { return page->shownView() == page->profileView(); }, 10s));
    ASSERT_NE(page->saveButton(), nullptr);
    std::optional<int> ended;
    QObject::connect(sheet, &QDialog::finished, [&](int code) { ended = code; });
    if (c.end == End::Save) {
      EXPECT_FALSE(ostrel::uitest::saveSnapshot(sheet, QStringLiteral("manage-fitness-profile-sheet")).isEmpty());
      page->findChild<QComboBox*>(QStringLiteral("birthdateDays"))->setCurrentIndex(4);
      page->findChild<QComboBox*>(QStringLiteral("birthdateMonths"))->setCurrentIndex(6);
      page->findChild<QComboBox*>(QStringLiteral("birthdateYears"))->setCurrentIndex(30);
      page->findChild<QComboBox*>(QStringLiteral("genders"))->setCurrentIndex(1);
      page->findChild<QComboBox*>(QStringLiteral("unitPreferences"))->setCurrentIndex(AddDeviceProfileModel::kMetric);
      page->findChild<QLineEdit*>(QStringLiteral("weightInputField"))->setText(QStringLiteral("60"));
      page->findChild<QLineEdit*>(QStringLiteral("heightPrimaryInputField"))->setText(QStringLiteral("165"));
      page->saveButton()->click();
    } else if (c.end == End::Cancel) {
      page->cancelButton()->click();
    } else {
      QTest::keyClick(sheet, Qt::Key_Escape);
    }
    ASSERT_TRUE(waitUntil([&] { return ended.has_value(); }, 10s));
    EXPECT_EQ(*ended, c.code);
    settle();
    EXPECT_EQ(banners.hasNotificationOfType(3, kUnit), c.banner);
    if (c.banner) {
      ASSERT_TRUE(banners.currentNotification());
      EXPECT_EQ(banners.currentNotification()->displayText(),
                localizedString(QStringLiteral("KinexaProfileSaveSuccess")));
      bool sent = false;
      for (const auto& r : received())
        sent |= r.method == "PUT" && r.path == "/userprofile-service/userprofile/user-settings";
      EXPECT_TRUE(sent) << "the profile went to the fitness service";
    }
  }
  ActiveItem::sharedInstance().reset();
  ServiceClient::setShared(nullptr);
  PageFactory::setMakers(saved);
}

}  // namespace
