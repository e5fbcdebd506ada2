// The My Maps page with the sample navigator: its loading overlay and tabs, the card tab, the
// apply button, leaving with marked maps, help, the space banners, the storage bar and its
// legend, the rows' actions, the region window, and the apply-changes page.

#include "client/UI/OptionalMaps/ApplyChangesViewController.h"
#include "client/UI/OptionalMaps/MapChangeSummary.h"
#include "client/UI/OptionalMaps/MapDetailsViewController.h"
#include "client/UI/OptionalMaps/MapItemViewController.h"
#include "client/UI/OptionalMaps/MapSpaceWindows.h"
#include "client/UI/OptionalMaps/MyMapsViewController.h"
#include "client/UI/OptionalMaps/OptionalMapsTransferErrorController.h"
#include "client/UI/OptionalMaps/SelectRegionWindowController.h"
#include "client/UI/OptionalMaps/SuperBarViewController.h"
#include "client/UI/OptionalMaps/UniversalMapOptionsViewController.h"
#include "client/UI/Shared/CoveragePreviewLoader.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/SpaceMeter.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/MyMapsFixtures.h"
#include "client/tests/UpdateWizardFixture.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

// ---- The My Maps page, its rows, bar and windows.

namespace {

using namespace my_maps_fixtures;

class MyMapsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    ServiceClient::setShared(&fake);
    answerFileQueries(fake, files);
  }
  void TearDown() override {
    delete page;
    ServiceClient::setShared(nullptr);
  }
  MyMapsViewController* open() {
    model = std::make_shared<MyMapsViewModel>(navigator(), fake, &banners,
                                              [this](const QList<UniversalMapUpdate>& u, quint32) { applied = u; });
    model->start(model);
    page = new MyMapsViewController(model, fake, &banners, &loader);
    page->resize(900, 620);
    page->show();
    settle();
    return page;
  }
  void load(bool card = true, QList<UniversalMap> maps = navigatorShop()) {
    const DeviceStorageInfo info = navigatorStorage(card);
    fake.fire([&](IPCClientListener& l) { l.getDeviceStorageInfoForDeviceComplete(kNavigator, info); });
    fake.fire(
        [&](IPCClientListener& l) { l.universalMapsAvailable(GetUpdatesResponse(maps, std::nullopt), kNavigator); });
    settle();
  }
  MapItemViewController* shownRow(const QString& name) const {
    for (MapItemViewController* row : page->shownRows())
      if (row->viewModel()->map().displayName() == name) return row;
    return nullptr;
  }
  static void hover(QWidget* row, bool enter) {
    if (enter) {
      QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
      QCoreApplication::sendEvent(row, &event);
    } else {
      QEvent event(QEvent::Leave);
      QCoreApplication::sendEvent(row, &event);
    }
    settle();
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  DeviceFiles files = navigatorFiles();
  ostrel::uitest::ProgramBannerBar banners;
  CoveragePreviewLoader loader{QStringList{}};  // reads nothing: the drawings stand in
  std::shared_ptr<MyMapsViewModel> model;
  QPointer<MyMapsViewController> page;
  QList<UniversalMapUpdate> applied;
};

TEST_F(MyMapsPageTest, TheOverlayCoversThePageUntilLoadedThenTheTabsFollow) {
  open();
  EXPECT_TRUE(page->loadingView()->isVisible());
  EXPECT_EQ(page->loadingSpinner()->maximum(), 0) << "the spinner runs";
  ASSERT_EQ(page->tabControl()->count(), 1);
  EXPECT_EQ(page->tabControl()->tabText(0), text("MyMaps"));
  EXPECT_FALSE(page->applyChangesButton()->isEnabled());
  load();
  EXPECT_FALSE(page->loadingView()->isVisible());
  EXPECT_NE(page->loadingSpinner()->maximum(), 0) << "the spinner stops";
  ASSERT_EQ(page->tabControl()->count(), 2);
  EXPECT_EQ(page->tabControl()->tabText(1), text("RemovableStorage"));
  EXPECT_EQ(page->tabControl()->currentIndex(), 0);
  ASSERT_EQ(page->categoryTableView()->count(), 3);
  // Chosen as the list shows it (its current row is read as focused only while it has the focus).
  ASSERT_EQ(page->categoryTableView()->selectedItems().size(), 1);
  EXPECT_EQ(page->categoryTableView()->row(page->categoryTableView()->selectedItems().first()), 0)
      << "the first category is chosen";
  EXPECT_EQ(page->categoryTableView()->item(0)->text(), QStringLiteral("Outdoor (0)"));
  ASSERT_EQ(page->shownRows().size(), 1);
  EXPECT_EQ(page->shownRows().first()->mapTitle()->text(), QStringLiteral("Trails"));
  page->categoryTableView()->setCurrentRow(2);
  settle();
  ASSERT_EQ(page->shownRows().size(), 2) << "the rows of the chosen category replace the others";
  EXPECT_EQ(page->categoryTableView()->item(2)->text(), model->categories.value().at(2)->displayName());

  // Only the internal tab on a device without a card slot's maps.
  delete page;
  open();
  load(false, {navigatorShop().at(2)});
  EXPECT_EQ(page->tabControl()->count(), 1);
}

TEST_F(MyMapsPageTest, TheCardTabWithoutACardAsksForOne) {
  open();
  load(false);
  ASSERT_EQ(page->tabControl()->count(), 2);
  page->tabControlClicked(1);
  settle();
  EXPECT_TRUE(page->insertSDView()->isVisible());
  EXPECT_FALSE(page->mapListView()->isVisible());
  ostrel::uitest::saveSnapshot(page, QStringLiteral("MyMapsViewController-insert-card"));
  page->tabControlClicked(0);
  settle();
  EXPECT_FALSE(page->insertSDView()->isVisible());
  EXPECT_TRUE(page->mapListView()->isVisible());
}

TEST_F(MyMapsPageTest, TheApplyButtonFollowsThePendingChangesAndHandsThemOn) {
  open();
  load();
  MapItemViewController* trails = shownRow(QStringLiteral("Trail Overlay"));
  ASSERT_TRUE(trails);
  trails->checkBox()->click();
  settle();
  EXPECT_TRUE(trails->checkBox()->isChecked());
  EXPECT_TRUE(page->applyChangesButton()->isEnabled());
  EXPECT_EQ(page->categoryTableView()->item(0)->text(), QStringLiteral("Outdoor (1)"));
  trails->checkBox()->click();
  settle();
  EXPECT_FALSE(page->applyChangesButton()->isEnabled());
  trails->checkBox()->click();
  settle();
  page->applyChangesButton()->click();
  ASSERT_EQ(applied.size(), 1);
  EXPECT_EQ(applied.first().map().displayName(), QStringLiteral("Trail Overlay"));
}

TEST_F(MyMapsPageTest, LeavingWithAMarkedMapAsksFirst) {
  open();
  load();
  banners.postNotification(PageNotification::notificationWithDisplayText(text("NotEnoughSpaceAvailable"), 3, 0));
  model->hasErrors = true;
  ASSERT_NE(banners.currentNotification(), nullptr);
  EXPECT_EQ(ostrel::uitest::leaves(*page), true) << "nothing marked: nothing asked";
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  EXPECT_EQ(banners.currentNotification(), nullptr) << "the space banner goes";
  EXPECT_FALSE(model->hasErrors);

  shownRow(QStringLiteral("Trail Overlay"))->checkBox()->click();
  settle();
  dialogs.answerAlerts({0});
  EXPECT_EQ(ostrel::uitest::leaves(*page), false) << "Cancel keeps the page";
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ExitWithoutApplying");
  EXPECT_EQ(dialogs.alerts().at(0).buttonKeys, (QStringList{"Cancel", "Exit"}));
  EXPECT_TRUE(shownRow(QStringLiteral("Trail Overlay"))->checkBox()->isChecked());
  dialogs.answerAlerts({1});
  EXPECT_EQ(ostrel::uitest::leaves(*page), true);
  EXPECT_TRUE(applied.isEmpty()) << "leaving applies nothing";
}

TEST_F(MyMapsPageTest, HelpOpensTheDevicesPageAndAGoneDeviceEndsThePage) {
  open();
  load(false);
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) { return opened << url, true; });
  page->findChild<QPushButton*>(QStringLiteral("insertSDHelpButton"))->click();
  web_links::setOpener(previous);
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://support.example.test/forelan-245/faq"))});

  int left = 0;
  model->leavePage = [&] { ++left; };
  ClientDevice::Fields other;
  other.unitID = kNavigator + 1;
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(ClientDevice(other)); });
  EXPECT_EQ(left, 0) << "another device";
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(*navigator()); });
  EXPECT_EQ(left, 0) << "attached again";
  ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 0; });
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(*navigator()); });
  ConnectDeviceWindowController::setModalOverride(nullptr);
  EXPECT_EQ(left, 1) << "the user gave up on it";
}

TEST_F(MyMapsPageTest, TheSpaceBannersSayHowToMakeRoom) {
  open();
  // Europe needs 3 GB on the device itself (its search data stays there); Benelux is small.
  load(true, {offered("Topo", "TopoActive Europe",
                      {region("Benelux", true, {file("bnl.img", "Map/bnl.img", 300 * kMB)}),
                       region("Europe", false,
                              {file("eu.img", "Map/eu.img", 900 * kMB), file("eu-search.img", "", 3000 * kMB)})})});
  const MapRowPtr europe = model->maps().first();
  const MapInstallOption large = europe->map().installOptions().at(1);
  struct Case {
    const char* name;
    MyMapsTabType tab;
    MapAction action;
    const char* text;
  } cases[] = {
      {"the device's own storage overflows", MyMapsTabType::internalStorage, MapAction::InstallInternal,
       "NotEnoughSpaceAvailable"},
      // Nothing chosen yet: putting Europe on the card would overflow the device.
      {"a card choice would overflow the device", MyMapsTabType::removableStorage, MapAction::None,
       "UniversalMapSdStorageBanner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model->tabSelected(c.tab);
    europe->regionChanged(large, c.action);  // what the region window hands back
    settle();
    EXPECT_TRUE(model->hasErrors);
    EXPECT_FALSE(page->applyChangesButton()->isEnabled());
    const PageNotificationPtr banner = banners.currentNotification();
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->displayText(), text(c.text));
    EXPECT_EQ(banner->actionTitle(), text("LearnMore"));
    ASSERT_TRUE(banner->action());
    const auto before = dialogs.modalNames().size();
    banner->action()();
    EXPECT_EQ(dialogs.modalNames().size(), before + 1) << "its action explains in a window";
    europe->regionChanged(europe->map().installOptions().at(0), MapAction::None);
    settle();
    EXPECT_FALSE(model->hasErrors);
  }
  EXPECT_EQ(dialogs.modalNames().first(), QStringLiteral("ManageMapSpaceWindowController"));
}

// The bar's legend gives its figures: how much the other content, the chosen maps and the space
// left come to, next to their swatches.
TEST_F(MyMapsPageTest, TheBarsLegendGivesItsFigures) {
  env.useShippedStrings();
  open();
  load();
  page->categoryTableView()->setCurrentRow(2);
  settle();
  const QList<QLabel*>& legend = page->superBarViewController()->legendLabels();
  ASSERT_EQ(legend.size(), 3);
  const char* const keys[] = {"SuperBarOther", "SuperBarMaps", "SuperBarAvailable"};
  static const QRegularExpression figure(QStringLiteral("\\d+(\\.\\d+)? \\S+$"));
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(keys[i]);
    EXPECT_TRUE(legend.at(i)->text().startsWith(localizedString(QString::fromLatin1(keys[i]))));
    EXPECT_TRUE(figure.match(legend.at(i)->text()).hasMatch()) << legend.at(i)->text().toStdString();
  }
}

TEST_F(MyMapsPageTest, TheBarFollowsTheRowUnderThePointer) {
  open();
  load();
  page->categoryTableView()->setCurrentRow(2);
  settle();
  MultipleTypeSpaceMeter* meter = page->superBarViewController()->meter();
  const double width = meter->width();
  const double total = 8192.0 * kMB;
  ASSERT_EQ(meter->widths().size(), 4);
  const QList<float> resting = meter->widths();
  EXPECT_FLOAT_EQ(resting[2], 0.f) << "no highlight while nothing is hovered";
  {
    SCOPED_TRACE("a map to install adds its size behind the maps");
    MapItemViewController* alps = shownRow(QStringLiteral("TopoActive Alps"));
    hover(alps->primaryRow(), true);
    EXPECT_NEAR(meter->widths()[2], 900 * kMB / total * width, 0.01);
    EXPECT_FLOAT_EQ(meter->widths()[1], resting[1]);
    hover(alps->primaryRow(), false);
    EXPECT_FLOAT_EQ(meter->widths()[2], 0.f);
  }
  {
    SCOPED_TRACE("an installed map would free its part of the maps");
    MapItemViewController* pyrenees = shownRow(QStringLiteral("TopoActive Pyrenees"));
    hover(pyrenees->primaryRow(), true);
    EXPECT_NEAR(meter->widths()[2], 600 * kMB / total * width, 0.01);
    EXPECT_NEAR(meter->widths()[1], resting[1] - 600 * kMB / total * width, 0.01);
    EXPECT_FLOAT_EQ(meter->widths()[3], resting[3]) << "the space left stays";
    ostrel::uitest::saveSnapshot(page, QStringLiteral("MyMapsViewController"));
    hover(pyrenees->primaryRow(), false);
    EXPECT_FLOAT_EQ(meter->widths()[1], resting[1]);
  }
}

TEST_F(MyMapsPageTest, ARowShowsOnlyTheActionsItsMapOffers) {
  open();
  load();
  page->categoryTableView()->setCurrentRow(2);
  settle();
  MapItemViewController* alps = shownRow(QStringLiteral("TopoActive Alps"));
  ASSERT_TRUE(alps);
  EXPECT_NE(alps->changeRegionButton(), nullptr) << "two regions";
  EXPECT_FALSE(alps->viewCoverageButton()->isHidden());
  MapItemViewController* pyrenees = shownRow(QStringLiteral("TopoActive Pyrenees"));
  EXPECT_EQ(pyrenees->changeRegionButton(), nullptr) << "one region: no link";
  page->categoryTableView()->setCurrentRow(1);
  settle();
  EXPECT_TRUE(shownRow(QStringLiteral("City Navigator Coast"))->viewCoverageButton()->isHidden())
      << "no preview address: no coverage";
}

// Where a category's name starts in its row: the first column, from the left, that differs from
// the row's own background.
int textStart(const QImage& image, const QRect& row) {
  const QColor background = image.pixelColor(row.left() + 1, row.center().y());
  for (int x = row.left() + 1; x < row.right(); ++x)
    for (int y = row.top(); y <= row.bottom(); ++y) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) >
          120)
        return x - row.left();
    }
  return -1;
}

// The selected category's name starts where the others do: the list reads as one column.
TEST_F(MyMapsPageTest, TheSelectedCategoryStartsWhereTheOthersDo) {
  open();
  load();
  QListWidget* list = page->categoryTableView();
  list->setCurrentRow(2);
  settle();
  const QImage drawn = list->viewport()->grab().toImage();
  const int selected = textStart(drawn, list->visualItemRect(list->item(2)));
  for (int row : {0, 1}) {
    SCOPED_TRACE(row);
    const int plain = textStart(drawn, list->visualItemRect(list->item(row)));
    ASSERT_GT(plain, 0);
    EXPECT_LE(std::abs(plain - selected), 1) << "plain row at " << plain << " px, selected row at " << selected;
  }
}

// The lock of a map the device requires ("i", grey row) stands only on a map that is on the
// device: one that is not there looks and works like the maps beside it.
TEST_F(MyMapsPageTest, OnlyARequiredMapOnTheDeviceIsLocked) {
  open();
  QList<UniversalMap> maps = navigatorShop();
  maps << offered("Topo", "TopoActive Dolomites", {region("Dolomites", true, {file("dol.img", "Map/dol.img", kMB)})}, 0,
                  false)
       << offered("Topo", "TopoActive Jura", {region("Jura", true, {file("jura.img", "Map/jura.img", kMB)})}, 1, false);
  load(true, maps);
  page->categoryTableView()->setCurrentRow(2);
  settle();
  const auto look = [this](const char* name) {
    MapItemViewController* row = shownRow(QString::fromLatin1(name));
    EXPECT_TRUE(row) << name;
    if (!row) return std::make_tuple(QColor(), false, false);
    return std::make_tuple(row->findChild<QWidget*>(QStringLiteral("primaryRow"))->palette().color(QPalette::Window),
                           row->findChild<QWidget*>(QStringLiteral("infoButton"))->isVisible(),
                           row->findChild<QCheckBox*>(QStringLiteral("checkBox"))->isEnabled());
  };
  const auto free = look("TopoActive Alps");
  EXPECT_FALSE(std::get<1>(free));
  EXPECT_EQ(look("TopoActive Dolomites"), free) << "not on the device: nothing to keep";
  const auto kept = look("TopoActive Jura");
  EXPECT_TRUE(std::get<1>(kept));
  EXPECT_FALSE(std::get<2>(kept));
  EXPECT_NE(std::get<0>(kept), std::get<0>(free));
  ostrel::uitest::saveSnapshot(page, QStringLiteral("MyMapsViewController-required-maps"));
}

TEST_F(MyMapsPageTest, TheRegionWindowWorksOutTheActionOfTheChoice) {
  open();
  load();
  const MapRowPtr alps = model->maps().at(0), pyrenees = model->maps().at(1);
  using T = MyMapsTabType;
  struct Case {
    const char* name;
    MapRowPtr row;
    T tab;
    int region;  // index in the map's options
    MapAction action;
  } cases[] = {
      {"installed here, preferred region", pyrenees, T::internalStorage, 0, MapAction::None},
      {"not installed, preferred region", alps, T::internalStorage, 0, MapAction::InstallInternal},
      {"not installed, another region", alps, T::internalStorage, 1, MapAction::InstallInternal},
      {"installed elsewhere, card tab", pyrenees, T::removableStorage, 0, MapAction::InstallRemovable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model->tabSelected(c.tab);
    SelectRegionWindowController window(c.row, c.row->installOption.value(), model.get(), model.get(), c.tab, &loader);
    window.regionComboBox()->setCurrentIndex(c.region);
    window.regionSelectionChange();
    EXPECT_EQ(window.selectedRegion().displayName(), c.row->map().installOptions().at(c.region).displayName());
    EXPECT_EQ(window.getMapAction(), c.action);
  }
  model->tabSelected(T::internalStorage);
  SelectRegionWindowController window(alps, alps->installOption.value(), model.get(), model.get(), T::internalStorage,
                                      &loader);
  EXPECT_TRUE(window.errorStack()->isHidden()) << "900 MB fit";
  ostrel::uitest::saveSnapshot(&window, QStringLiteral("SelectRegionWindowController"));
}

TEST_F(MyMapsPageTest, TheRegionListLeavesOutNamelessRegionsAndWarnsWhenOneDoesNotFit) {
  open();
  load(true, {offered("Topo", "TopoActive Europe",
                      {region("Europe", true, {file("eu.img", "Map/eu.img", 3000 * kMB)}),
                       region("", false, {file("x.img", "", 10)}),
                       region("Benelux", false, {file("bnl.img", "Map/bnl.img", 300 * kMB)})})});
  const MapRowPtr europe = model->maps().first();
  SelectRegionWindowController window(europe, europe->installOption.value(), model.get(), model.get(),
                                      MyMapsTabType::internalStorage, &loader);
  ASSERT_EQ(window.regionComboBox()->count(), 2);
  EXPECT_EQ(window.regionComboBox()->itemText(1), QStringLiteral("Benelux"));
  EXPECT_FALSE(window.errorStack()->isHidden()) << "3 GB do not fit 2.4 GB";
  window.regionComboBox()->setCurrentIndex(1);
  window.regionSelectionChange();
  EXPECT_TRUE(window.errorStack()->isHidden());
  QSignalSpy finished(&window, &QDialog::finished);
  window.confirmButton()->click();
  ASSERT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
}

TEST_F(MyMapsPageTest, TheSmallWindowsOpenWithTheirDrawings) {
  env.useShippedStrings();
  MapCoverageWindowController coverage(QStringLiteral("https://maps.example.test/preview/alps.png"), &loader);
  EXPECT_TRUE(coverage.picture().isNull()) << "the drawing stands in";
  EXPECT_FALSE(coverage.imageView()->pixmap().isNull());
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&coverage, QStringLiteral("MapCoverageWindowController")).isEmpty());
  MapCoverageWindowController malformed(QStringLiteral("not a url at all"), &loader);
  QSignalSpy closed(&malformed, &QDialog::finished);
  malformed.findChild<QPushButton*>(QStringLiteral("closeButton"))->click();
  EXPECT_EQ(closed.size(), 1);
  ManageMapSpaceWindowController space;
  EXPECT_EQ(space.header()->text(), text("ManagingStorageSpace"));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&space, QStringLiteral("ManageMapSpaceWindowController")).isEmpty());
  open();
  load();
  page->superBarViewController()->helpButton()->click();
  EXPECT_EQ(dialogs.modalNames(), QStringList{"ManageMapSpaceWindowController"});
}

}  // namespace
