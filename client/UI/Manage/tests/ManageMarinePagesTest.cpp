// The vessel account page over the fake service offscreen: its devices tab, rename sheet,
// country choice, removal and tabs.

#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/Marine/EditVesselNameWindowController.h"
#include "client/UI/Manage/Marine/ManageMarineViewController.h"
#include "client/UI/Manage/Marine/MarineAccountPods.h"
#include "client/UI/Manage/Marine/MarineDevicesViewController.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/tests/MarinePagesFixture.h"
#include "client/tests/support/PageInspector.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <algorithm>

using ostrel::test::waitUntil;

using namespace marine_pages_test;

// ---- Vessel account page

TEST_F(MarinePagesTest, TheDevicesTabListsModelsAndBannersOnlyARepeatedFailure) {
  QList<std::function<void(std::optional<RegisteredMarineDevices>)>> pending;
  MarineDevicesViewController tab(&banners, nav, active);
  tab.setDevicesQuery([&](const QString& guid, const std::optional<QString>& locale, auto done) {
    EXPECT_EQ(guid, kGuid);
    EXPECT_EQ(locale, QStringLiteral("de-DE"));
    pending << done;
  });
  tab.viewWillAppear();
  EXPECT_EQ(tab.shown(), MarineDevicesViewController::Shown::Loading);
  pending.takeFirst()(std::nullopt);
  settle();
  EXPECT_EQ(tab.shown(), MarineDevicesViewController::Shown::Refresh);
  EXPECT_TRUE(banners.posted.isEmpty());
  tab.refreshButtonPressed();
  pending.takeFirst()(std::nullopt);
  settle();
  EXPECT_EQ(banners.texts(), QStringList{"ServerError"});

  RegisteredMarineDevices devices;
  devices[QStringLiteral("Chartplotters")][QStringLiteral("Echomap 94sv")] = {
      MarineDeviceAccessoryItem(QStringLiteral("Echomap 94sv"), 3000000000u, QImage()),
      MarineDeviceAccessoryItem(QStringLiteral("Echomap 94sv"), 3000000001u, QImage()),
      MarineDeviceAccessoryItem(QStringLiteral("Echomap 94sv"), 12u, QImage())};
  devices[QStringLiteral("Chartplotters")][QStringLiteral("Helmsview 12")] = {
      MarineDeviceAccessoryItem(QStringLiteral("Helmsview 12"), 77u, QImage())};
  devices[QStringLiteral("Sonar")][QStringLiteral("Deepeye 3")] = {
      MarineDeviceAccessoryItem(QStringLiteral("Deepeye 3"), 5u, QImage())};
  tab.refreshButtonPressed();
  pending.takeFirst()(devices);
  settle();
  EXPECT_EQ(tab.shown(), MarineDevicesViewController::Shown::List);
  ASSERT_EQ(tab.devices().size(), 3);
  EXPECT_EQ(tab.devices().at(0)->categoryHeader(), QStringLiteral("Chartplotters"));
  EXPECT_FALSE(tab.devices().at(1)->categoryHeader().has_value());
  EXPECT_EQ(tab.devices().at(2)->categoryHeader(), QStringLiteral("Sonar"));
  EXPECT_EQ(tab.devices().at(0)->unitIds().size(), 3);
  EXPECT_EQ(banners.dismissed.size(), 1) << "the failure banner goes";

  tab.refreshButtonPressed();
  pending.takeFirst()(RegisteredMarineDevices());
  settle();
  EXPECT_EQ(tab.shown(), MarineDevicesViewController::Shown::NoDevices);
  EXPECT_EQ(banners.texts().last(), "MarineNoDevicesRegisteredInAccount");
  EXPECT_EQ(banners.posted.last()->actionTitle(), "MarineRegisterADevice");
}

// A device the service has no picture of (or whose picture fails to load, which leaves the row as
// it was made) shows the generic device picture, not a blank square beside its siblings'.
TEST_F(MarinePagesTest, ADeviceRowWithoutAPictureShowsTheGenericOne) {
  env.useShippedStrings();
  MarineDeviceItemViewController row(QStringLiteral("Sonar"), QStringLiteral("Deepeye 3"),
                                     {QStringLiteral("Unit ID: 5")}, QImage());
  const auto* picture = row.findChild<QLabel*>(QStringLiteral("deviceImageView"));
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->pixmap().isNull()) << "the row shows no picture";
  // The picture is a marine device's (a chart plotter, wider than high), not the upright phone
  // of the hub's generic device.
  const auto drawnBox = [](const QImage& image) {
    const QImage shown = image.convertToFormat(QImage::Format_ARGB32);
    QRect drawn;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x)
        if (qAlpha(shown.pixel(x, y)) > 0) drawn |= QRect(x, y, 1, 1);
    return drawn;
  };
  const QRect plotter = drawnBox(picture->pixmap().toImage());
  EXPECT_GT(plotter.width() * 3, plotter.height() * 4) << plotter.width() << "x" << plotter.height();
  // The devices tab's icon too.
  registerManageImages();
  const QRect tab =
      drawnBox(ostrel_images::image(QStringLiteral("Ostrel_Tab_Icon_Device_Black"), QSize(32, 32)).toImage());
  EXPECT_GT(tab.width() * 3, tab.height() * 4) << tab.width() << "x" << tab.height();
  ostrel::uitest::saveSnapshot(&row, QStringLiteral("MarineDeviceItemViewController-no-picture"));
}

// The devices tab's icon shows on a dark window as on a light one, as the other tabs' icons do (a
// near-black drawing vanished on a dark desktop's tab).
TEST_F(MarinePagesTest, TheDevicesTabsIconShowsOnADarkWindow) {
  registerManageImages();
  const QPalette desktop = QApplication::palette();
  for (const QPalette& palette : {desktop, QPalette(QColor(53, 53, 53), QColor(42, 42, 42))}) {
    const QColor window = palette.color(QPalette::Window);
    SCOPED_TRACE(window.name().toStdString());
    QApplication::setPalette(palette);
    QPixmapCache::clear();
    const QImage icon = ostrel_images::image(QStringLiteral("Ostrel_Tab_Icon_Device_Black"), QSize(16, 16))
                            .toImage()
                            .convertToFormat(QImage::Format_ARGB32);
    double most = 0;
    for (int y = 0; y < icon.height(); ++y)
      for (int x = 0; x < icon.width(); ++x)
        if (qAlpha(icon.pixel(x, y)) == 255)
          most = std::max(most, page_inspector::contrast(icon.pixelColor(x, y), window));
    EXPECT_GE(most, 4.5);
  }
  QApplication::setPalette(desktop);
  QPixmapCache::clear();
}

// The list's rows keep their own height, with the picture beside the model's name: rows that took
// a share of the list's free height drew their pictures halfway down, under the unit ids, with a
// wide gap before the next category.
TEST_F(MarinePagesTest, TheDeviceRowsKeepTheirHeightWithThePictureBesideTheName) {
  MarineDevicesViewController tab(&banners, nav, active);
  tab.setDevicesQuery([](const QString&, const std::optional<QString>&, auto done) {
    RegisteredMarineDevices devices;
    devices[QStringLiteral("Chartplotters")][QStringLiteral("Echomap 94sv")] = {
        MarineDeviceAccessoryItem(QStringLiteral("Echomap 94sv"), 3000000000u, QImage())};
    devices[QStringLiteral("Sonar")][QStringLiteral("Deepeye 3")] = {
        MarineDeviceAccessoryItem(QStringLiteral("Deepeye 3"), 5u, QImage())};
    done(devices);
  });
  tab.resize(800, 600);
  tab.show();
  tab.viewWillAppear();
  settle();
  ASSERT_EQ(tab.devices().size(), 2);
  for (const MarineDeviceItemViewController* row : tab.devices()) {
    SCOPED_TRACE(row->model().toStdString());
    EXPECT_LE(row->height(), row->sizeHint().height()) << "the row took a share of the list's free height";
    const auto* picture = row->findChild<QLabel*>(QStringLiteral("deviceImageView"));
    const auto* name = row->findChild<QLabel*>(QStringLiteral("deviceModelTextField"));
    ASSERT_TRUE(picture && name);
    EXPECT_LE(picture->y(), name->y() + 4) << "the picture sits below the model's name";
  }
}

TEST_F(MarinePagesTest, TheRenameSheetRefusesLongNamesAndEndsOnlyForItsOwnSave) {
  const struct {
    int length;
    bool sent;
  } cases[] = {{36, false}, {35, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    fake.clearCalls();
    EditVesselNameWindowController sheet(active.account(), fake);
    int ended = -1;
    safeBeginSheet(&sheet, nullptr, [&](QDialog*, int code) { ended = code; });
    sheet.nameEntryWidget()->findChild<QLineEdit*>()->setText(QString(c.length, QLatin1Char('v')));
    sheet.saveClicked();
    // The name entry checks the name and answers on later turns: a refused name ends the saving,
    // an accepted one is sent.
    ASSERT_TRUE(waitUntil([&] {
      return c.sent ? !fake.sentRecords<AddAccountRequest>("addAccount:").isEmpty() : !sheet.savingAccount();
    }));
    settle();
    const auto sent = fake.sentRecords<AddAccountRequest>("addAccount:");
    ASSERT_EQ(sent.size(), c.sent ? 1 : 0);
    if (!c.sent) {
      EXPECT_FALSE(sheet.savingAccount());
      continue;
    }
    EXPECT_EQ(sent.at(0).account.vesselName(), QString(c.length, QLatin1Char('v')));
    EXPECT_EQ(sent.at(0).account.customerGuid(), kGuid);
    // Another customer's stored account is not this sheet's answer; its own is.
    fake.fire([](IPCClientListener& l) {
      l.addAccountComplete(AddAccountResponse{Account(QStringLiteral("other"), QStringLiteral("o@example.com"))});
    });
    EXPECT_EQ(ended, -1);
    fake.fire([&](IPCClientListener& l) { l.addAccountComplete(AddAccountResponse{sent.at(0).account}); });
    EXPECT_EQ(ended, 1);
  }
  // A failed save of another window while this sheet sent nothing leaves it open.
  EditVesselNameWindowController idle(active.account(), fake);
  int ended = -1;
  safeBeginSheet(&idle, nullptr, [&](QDialog*, int code) { ended = code; });
  fake.fire([](IPCClientListener& l) { l.addAccountComplete(std::nullopt); });
  EXPECT_EQ(ended, -1);
  idle.cancelClicked();
  EXPECT_EQ(ended, 0);
}

TEST_F(MarinePagesTest, OneAddAccountRequestPerCountryChoice) {
  MarineSettingsPodViewController pod(&banners, fake, active);
  pod.setCountriesQuery([](auto done) {
    done(QList<WlcCountry>{{QStringLiteral("France"), QStringLiteral("fr-FR")},
                           {QStringLiteral("Germany"), QStringLiteral("de-DE")}},
         std::nullopt);
  });
  pod.viewWillAppear(false);
  settle();
  ASSERT_TRUE(pod.selectedLocation());
  EXPECT_EQ(pod.selectedLocation()->name, "Germany");
  pod.locationOptionsSelected(0);  // the placeholder
  EXPECT_EQ(fake.count("addAccount:"), 0);
  pod.locationOptionsSelected(1);
  const auto sent = fake.sentRecords<AddAccountRequest>("addAccount:");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.at(0).account.selectedCountry()->name, "France");
  EXPECT_EQ(sent.at(0).account.vesselName(), QStringLiteral("Sea Breeze"));
  EXPECT_EQ(sent.at(0).account.email(), QStringLiteral("skipper@example.com"));
  // A failed save: the error banner, the stored country again.
  fake.fire([](IPCClientListener& l) { l.addAccountComplete(std::nullopt); });
  EXPECT_EQ(banners.texts(), QStringList{"ErrorSavingChanges"});
  EXPECT_EQ(pod.selectedLocation()->name, "Germany");
  pod.viewWillDisappear(false);
  EXPECT_EQ(banners.dismissed.size(), 1);
}

TEST_F(MarinePagesTest, TheVesselsOwnCountryIsShownWhenTheShopDoesNotListIt) {
  // The vessel was stored with Germany; the shop now offers Norway and France only.
  MarineSettingsPodViewController pod(&banners, fake, active);
  pod.setCountriesQuery([](auto done) {
    done(QList<WlcCountry>{{QStringLiteral("Norway"), QStringLiteral("nb_NO")},
                           {QStringLiteral("France"), QStringLiteral("fr_FR")}},
         std::nullopt);
  });
  pod.viewWillAppear(false);
  settle();
  ASSERT_TRUE(pod.selectedLocation());
  EXPECT_EQ(pod.selectedLocation()->name, "Germany");
  EXPECT_EQ(pod.locationOptions()->currentText(), "Germany");
  EXPECT_NE(pod.locationOptions()->currentIndex(), 0) << "the placeholder asks for a country already chosen";
  EXPECT_EQ(fake.count("addAccount:"), 0);
  // Another choice is still saved.
  pod.locationOptionsSelected(2);
  const auto sent = fake.sentRecords<AddAccountRequest>("addAccount:");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.at(0).account.selectedCountry()->name, "France");
  pod.viewWillDisappear(false);
}

TEST_F(MarinePagesTest, RemovingTheVesselPopsToTheRootHalfASecondAfterTheReply) {
  auto* root = new QWidget;
  auto* top = new QWidget;
  nav.setViewControllers({root, top}, false);
  DeleteAccountPodViewController pod(&banners, nav, fake, active);
  pod.viewWillAppear(false);
  dialogs.answerAlerts({1});
  pod.removeButtonPressed();
  EXPECT_FALSE(pod.removingVessel());
  EXPECT_EQ(fake.count("removeAccount:"), 0);
  dialogs.answerAlerts({0});
  pod.removeButtonPressed();
  EXPECT_EQ(fake.selectors().mid(fake.selectors().size() - 2), (QList<QByteArray>{"removeAccount:", "clearCache:"}));
  EXPECT_EQ(fake.sentRecords<ClearCacheRequest>("clearCache:").last().customerGuid(), kGuid);
  fake.fire([](IPCClientListener& l) { l.removeAccountComplete(RemoveAccountResponse{kGuid}); });
  // Checked before the event loop runs again: a loaded machine may let the half second pass
  // during any wait here.
  EXPECT_EQ(nav.visibleViewController(), top) << "not at once";
  ASSERT_TRUE(waitUntil([&] { return nav.visibleViewController() == root; }, std::chrono::milliseconds(2000)));
}

TEST_F(MarinePagesTest, TheAccountPageTabsNameAndFailedRename) {
  ManageMarineViewController page(&banners, nav, fake, active);
  EXPECT_EQ(page.vesselNameText(), "Sea Breeze");
  EXPECT_EQ(page.tabTitles(), (QStringList{"Devices", "TabUtilities", "MenuItemHelp"}));
  EXPECT_EQ(page.tabIdentifiers(), (QStringList{"Devices-0", "TabUtilities-1", "MenuItemHelp-2"}));
  EXPECT_EQ(page.selectedTab(), 0);
  page.tabControlPressed(2);
  EXPECT_EQ(page.selectedTab(), 2);
  page.utilitiesTab()->settingsPod()->setCountriesQuery([](auto done) { done(std::nullopt, std::nullopt); });
  page.viewWillAppear(false);
  // Another account's switch leaves the name; this account's new name shows.
  active.setAccount(std::make_shared<const Account>(QStringLiteral("other"), QStringLiteral("o@example.com"),
                                                    QStringLiteral("Other Boat")));
  settle();
  EXPECT_EQ(page.vesselNameText(), "Sea Breeze");
  active.setAccount(
      std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.com"), QStringLiteral("Sea Breeze II")));
  settle();
  EXPECT_EQ(page.vesselNameText(), "Sea Breeze II");
  // A save the service refused: the sheet ends with 1002 and the page posts one banner.
  QPointer<EditVesselNameWindowController> rename;
  dialogs.setOnSheet([&](QDialog* sheet) { rename = qobject_cast<EditVesselNameWindowController*>(sheet); });
  page.editName();
  ASSERT_NE(rename, nullptr);
  rename->saveClicked();
  settle();
  ASSERT_EQ(fake.count("addAccount:"), 1);
  fake.fire([](IPCClientListener& l) { l.addAccountComplete(std::nullopt); });
  settle();
  // The page's banner once (the settings pod, which hears every save's answer, posts its own).
  ASSERT_TRUE(page.editNameNotification());
  EXPECT_EQ(page.editNameNotification()->displayText(), "ErrorSavingChanges");
  EXPECT_EQ(banners.posted.count(page.editNameNotification()), 1);
  page.viewWillDisappear(false);
  EXPECT_TRUE(banners.dismissed.contains(page.editNameNotification()));
}
