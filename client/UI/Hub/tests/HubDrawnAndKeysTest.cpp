// The device hub drawn for the reviewer (with devices, an account and an SD card, and right to
// left) and walked by keys.

#include "client/UI/Hub/tests/DeviceHubFixture.h"
#include "client/Util/WidgetHelpers.h"

using namespace devicehubtest;

namespace {

// ---- For the reviewer

TEST_F(DeviceHubTest, RightToLeftMirrorsTheGridAndItsTiles) {
  service.setDevices({hubtest::device({.unit = 1, .name = "Alpha"}), hubtest::device({.unit = 2, .name = "Bravo"})});
  service.setCards({hubtest::card("card-1", "Charlie SD")});
  env.useShippedStrings();
  hub = new DeviceHubViewController(fake, stack, banners, OAuthUtil::sharedInstance(), active, pending);
  hub->setLayoutDirection(Qt::RightToLeft);
  stack.setRootViewController(hub, false);
  settle();
  QWidget* root = stack.view();
  root->resize(1000, 640);
  root->show();
  settle();
  auto* grid = hub->findChild<QWidget*>(QStringLiteral("hubGrid"));
  ASSERT_NE(grid, nullptr);
  const QMargins margins = grid->layout()->contentsMargins();
  EXPECT_EQ(margins.left(), 0);
  EXPECT_EQ(margins.right(), 10);
  // The sorted items run from the right edge leftwards, the add item last.
  QList<int> lefts;
  for (DeviceHubItem* item : hub->sortedItems()) {
    for (DeviceHubView* view : grid->findChildren<DeviceHubView*>())
      if (view->item() == item && view->isVisibleTo(grid)) {
        lefts << view->x();
        const QMargins tile = view->layout()->contentsMargins();
        EXPECT_EQ(tile.left(), 0);
        EXPECT_EQ(tile.right(), 16);
      }
  }
  ASSERT_EQ(lefts.size(), 4);
  EXPECT_TRUE(std::is_sorted(lefts.rbegin(), lefts.rend())) << "right to left";
  EXPECT_EQ(lefts.first() + 190, grid->width() - margins.right()) << "the first item at the right edge";
  EXPECT_FALSE(saveSnapshot(root, QStringLiteral("device-hub-right-to-left")).isEmpty());
}

TEST_F(DeviceHubTest, ChoosingAnSdCardMakesItTheActiveCard) {
  service.setDevices({hubtest::device({.unit = kUnit})});
  service.setCards({hubtest::card("card-1", "Europe SD")});
  makeHub();
  hub->selectItem(hub->hubItemForUpdatableSdUniqueID("card-1"), true);
  settle();
  ASSERT_NE(active.updatableSdCard(), nullptr);
  EXPECT_EQ(active.updatableSdCard()->uniqueCardId(), "card-1");
  EXPECT_EQ(active.updatableSdCard()->displayName(), "Europe SD");
  // Back on the hub nothing is active; a device chosen next has no card.
  stack.popToRootViewControllerAnimated(false);
  settle();
  EXPECT_EQ(active.updatableSdCard(), nullptr);
  hub->selectItem(item(kUnit), false);
  settle();
  EXPECT_EQ(active.updatableSdCard(), nullptr);
  ASSERT_NE(active.device(), nullptr);
}

TEST_F(DeviceHubTest, SnapshotOfTheHub) {
  // A name longer than its tile ends in an ellipsis (the inspector fails a name cut mid-letter).
  service.setDevices(
      {hubtest::device({.unit = 1, .name = "Forelan 245"}),
       hubtest::device({.unit = 2, .name = "Trail 66 of the long way round", .segment = 5, .connected = false}),
       hubtest::device({.unit = 3, .name = "Drive 52", .segment = 2}),
       hubtest::device({.unit = 4, .name = "Vivo Fit", .segment = 8, .mountType = 3})});
  service.setCards({hubtest::card("card-1", "Europe SD")});
  service.groups.insert(1, hubtest::group(1, 3));
  signIn("g-1");
  env.useShippedStrings();
  makeHub();
  fire([](IPCClientListener& l) {
    l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Sea Breeze"), account("g-2", "Wanderer")}});
    l.syncStarted({}, 2);
    l.kinexaSyncFailedForDevice(3, Error(QString::fromLatin1(kVastelErrorDomain), kVastelTrueUpFailedError));
    l.kinexaSyncCompleteForDevice(4);
  });
  QWidget* root = stack.view();
  root->resize(1000, 640);
  EXPECT_FALSE(saveSnapshot(root, QStringLiteral("device-hub")).isEmpty());
  const QList<DeviceHubView*> tiles = root->findChildren<DeviceHubView*>();
  bool elided = false;
  for (const DeviceHubView* tile : tiles) {
    const QLabel* name = tile->part("nameField");
    if (name->toolTip() != "Trail 66 of the long way round") continue;
    elided = name->text().endsWith(QChar(0x2026));
  }
  EXPECT_TRUE(elided) << "the long name ends in an ellipsis, the whole name its tooltip";
}

// A keyboard user's hub: every tile in the tab chain in the order shown, the arrow keys between
// neighbours, a tile read as a button by its item's name, and Return or Space choosing it as a
// click does.
// A keyboard user back from the page a tile opened (Escape on the device search, Back from a
// dashboard) goes on at that tile, though the hub made its tiles anew as it came back, not at the
// first tile; by an animated return as by one at once.
TEST_F(DeviceHubTest, BackFromAPageTheFocusIsOnTheTileThatOpenedIt) {
  service.setDevices({hubtest::device({.unit = 1, .name = "Forelan 245", .segment = 4}),
                      hubtest::device({.unit = 2, .name = "Trail 66", .segment = 5})});
  makeHub();
  QWidget* window = stack.view();
  window->resize(1000, 640);
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const auto tileNamed = [&](const QString& name) -> DeviceHubView* {
    for (DeviceHubView* view : window->findChildren<DeviceHubView*>())
      if (view->isVisible() && view->item() && view->item()->displayName() == name) return view;
    return nullptr;
  };
  std::unique_ptr<DeviceHubItem> addItem(DeviceHubItem::addItem());
  const QString add = addItem->displayName();
  for (const auto& [name, animated] : {std::pair{add, true}, std::pair{QStringLiteral("Trail 66"), false},
                                       std::pair{add, false}, std::pair{QStringLiteral("Trail 66"), true}}) {
    SCOPED_TRACE((name + (animated ? QStringLiteral(", animated") : QString())).toStdString());
    DeviceHubView* tile = tileNamed(name);
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(keyboard_walk::tabTo(window, tile));
    QTest::keyClick(tile, Qt::Key_Return);
    settle();
    ASSERT_NE(stack.topViewController(), hub) << "the tile opened nothing";
    // The page that opened takes the focus, as a page does.
    if (QWidget* page = stack.topViewController(); !focusFirstControlIn(page)) page->setFocus(Qt::TabFocusReason);
    stack.popToRootViewControllerAnimated(animated);
    stack.finishAnimation();
    settle();
    DeviceHubView* again = tileNamed(name);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(window->focusWidget(), again)
        << (window->focusWidget() ? window->focusWidget()->accessibleName().toStdString() : "nothing");
  }
}

TEST_F(DeviceHubTest, EveryTileIsReachedAndChosenByKeys) {
  service.setDevices({hubtest::device({.unit = 1, .name = "Forelan 245", .segment = 4}),
                      hubtest::device({.unit = 2, .name = "Trail 66", .segment = 5}),
                      hubtest::device({.unit = 3, .name = "Drive 52", .segment = 2}),
                      hubtest::device({.unit = 4, .name = "Aero 10", .segment = 6}),
                      hubtest::device({.unit = 5, .name = "Seabright", .segment = 7})});
  service.setCards({hubtest::card("card-1", "Europe SD")});
  signIn("g-1");
  makeHub();
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Sea Breeze")}}); });
  QWidget* window = stack.view();
  window->resize(1000, 640);
  window->show();
  QApplication::setActiveWindow(window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));

  const QList<DeviceHubItem*> items = hub->sortedItems();
  ASSERT_EQ(items.size(), 8) << "five devices, the card, the account and the add item";
  QList<DeviceHubView*> tiles;
  for (DeviceHubItem* i : items) {
    for (DeviceHubView* view : window->findChildren<DeviceHubView*>())
      if (view->item() == i) tiles << view;
  }
  ASSERT_EQ(tiles.size(), items.size());
  // Tab reaches the tiles, in the order shown, and never the scroll area around them.
  QList<QWidget*> order = keyboard_walk::tabOrder(window);
  QList<QWidget*> reachedTiles;
  for (QWidget* w : order) {
    EXPECT_NE(w->objectName(), "hubScrollArea");
    if (auto* tile = qobject_cast<DeviceHubView*>(w)) reachedTiles << tile;
  }
  EXPECT_EQ(reachedTiles, QList<QWidget*>(tiles.cbegin(), tiles.cend()));
  for (DeviceHubView* tile : tiles) {
    EXPECT_EQ(accessible_roles::roleOf(tile), QAccessible::Button);
    EXPECT_EQ(tile->accessibleName(), tile->item()->displayName());
    EXPECT_EQ(tile->part("imageView")->accessibleName(), tile->item()->displayName());
  }
  // The arrow keys: right to the next tile of the row, left back, down to the tile below.
  ASSERT_TRUE(keyboard_walk::tabTo(window, tiles[0]));
  QTest::keyClick(tiles[0], Qt::Key_Right);
  EXPECT_EQ(window->focusWidget(), tiles[1]);
  EXPECT_NE(focus_ring::shownRing(), nullptr) << "the focus ring follows the keys";
  QTest::keyClick(tiles[1], Qt::Key_Left);
  EXPECT_EQ(window->focusWidget(), tiles[0]);
  QTest::keyClick(tiles[0], Qt::Key_Down);
  QWidget* below = window->focusWidget();
  EXPECT_NE(below, tiles[0]);
  EXPECT_GT(below->y(), tiles[0]->y());
  EXPECT_EQ(below->x(), tiles[0]->x());

  // Each tile opens by a key: devices, the card and the account their dashboards, the add item
  // the device search.
  // The hub makes its tiles anew each time it shows: each is found again by its item's name.
  QStringList shown;
  for (DeviceHubItem* i : items) shown << i->displayName();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    SCOPED_TRACE(shown[i].toStdString());
    stack.popToRootViewControllerAnimated(false);
    settle();
    fire(
        [](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Sea Breeze")}}); });
    DeviceHubView* tile = nullptr;
    for (DeviceHubView* view : window->findChildren<DeviceHubView*>())
      if (view->isVisible() && view->item() && view->item()->displayName() == shown[i]) tile = view;
    ASSERT_NE(tile, nullptr);
    ASSERT_TRUE(keyboard_walk::tabTo(window, tile));
    QTest::keyClick(tile, i % 2 ? Qt::Key_Space : Qt::Key_Return);
    settle();
    EXPECT_EQ(topPage(),
              tile->item()->itemType() == HubItemTypeAdd ? "DeviceDetectionViewController" : "DashboardViewController");
    if (tile->item()->itemType() == HubItemTypeDevice) {
      ASSERT_TRUE(active.device());
      EXPECT_EQ(active.device()->unitID(), tile->item()->device()->unitID());
    }
  }
  stack.popToRootViewControllerAnimated(false);
  settle();
}

}  // namespace
