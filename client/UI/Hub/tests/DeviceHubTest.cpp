// The device hub over scripted service callbacks: the items and their order.

#include "client/UI/Hub/tests/DeviceHubFixture.h"

using namespace devicehubtest;

namespace {

// ---- Items and their order

TEST_F(DeviceHubTest, ItemsComeFromTheServiceAndTheAddItemIsAlwaysLast) {
  service.setDevices({hubtest::device({.unit = 1, .name = "beta"}), hubtest::device({.unit = 2, .name = "Alpha"}),
                      hubtest::device({.unit = 3, .name = "alpha", .connected = false})});
  service.setCards({hubtest::card("card-1", "SD Card")});
  makeHub();
  // The list: add item, devices in service order, cards; accounts come with their reply.
  EXPECT_EQ(names(hub->hubItems()), (QStringList{"AddADevice", "beta", "Alpha", "alpha", "SD Card"}));
  EXPECT_EQ(fake.count("getAllAccounts:"), 1);
  fire([](IPCClientListener& l) { l.getAllAccountsComplete(GetAllAccountsResponse{{account("g-1", "Zephyr")}}); });
  // The grid: case-sensitive by name, the add item last.
  EXPECT_EQ(names(hub->sortedItems()), (QStringList{"Alpha", "SD Card", "Zephyr", "alpha", "beta", "AddADevice"}));
  EXPECT_TRUE(item(2)->connected());
  EXPECT_FALSE(item(3)->connected());
  EXPECT_TRUE(hub->hubItemForUpdatableSdUniqueID("card-1")->connected());

  // Attached later: a known device takes its record; a new one is appended; cards come and go.
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = 3, .name = "alpha 2"})); });
  EXPECT_TRUE(item(3)->connected());
  EXPECT_EQ(item(3)->displayName(), "alpha 2");
  fire([](IPCClientListener& l) { l.deviceConnected(hubtest::device({.unit = 9, .name = "Gamma"})); });
  ASSERT_NE(item(9), nullptr);
  EXPECT_EQ(hub->sortedItems().last()->itemType(), HubItemTypeAdd);
  fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(hubtest::card("card-1", "SD Card")); });
  EXPECT_EQ(hub->hubItemForUpdatableSdUniqueID("card-1"), nullptr);
  fire([](IPCClientListener& l) { l.deviceDeleted(hubtest::device({.unit = 1})); });
  EXPECT_EQ(item(1), nullptr);
  EXPECT_EQ(hub->locateDeviceInItems(0xFFFFFFFF), -1);
  EXPECT_EQ(hub->locateModelInItems(QStringLiteral("FORELAN 245")), hub->locateDeviceInItems(2));
}

// Reports that come together take effect in the order they came: a name given right after the
// device was added is the one its item shows (and the one its dashboard opens with), and a
// device removed right after it came back is not shown again.
TEST_F(DeviceHubTest, DeviceReportsThatComeTogetherTakeEffectInTheirOrder) {
  service.setDevices({hubtest::device({.unit = kOther, .name = "Known"})});
  makeHub();
  fire([](IPCClientListener& l) {
    l.deviceConnected(hubtest::device({.unit = kUnit, .name = "Forelan 245 - 2"}));
    l.deviceUpdated(hubtest::device({.unit = kUnit, .name = "Trail Watch"}), 0);
  });
  ASSERT_NE(item(kUnit), nullptr);
  EXPECT_EQ(item(kUnit)->displayName(), "Trail Watch");
  fire([](IPCClientListener& l) {
    l.deviceConnected(hubtest::device({.unit = kOther, .name = "Known"}));
    l.deviceUpdated(hubtest::device({.unit = kOther, .name = "Renamed"}), 0);
    l.deviceConnected(hubtest::device({.unit = kUnit, .name = "Trail Watch"}));
    l.deviceDeleted(hubtest::device({.unit = kUnit}));
  });
  EXPECT_EQ(item(kOther)->displayName(), "Renamed");
  EXPECT_EQ(item(kUnit), nullptr);
  fire([](IPCClientListener& l) {
    l.deviceConnected(hubtest::device({.unit = kOther, .name = "Renamed"}));
    l.deviceDisconnected(hubtest::device({.unit = kOther, .name = "Renamed", .connected = false}));
  });
  EXPECT_FALSE(item(kOther)->connected());
}

TEST_F(DeviceHubTest, AntDevicesFollowTheAntStick) {
  service.setDevices({hubtest::device({.unit = kUnit, .name = "Band", .mountType = 3}),
                      hubtest::device({.unit = kOther, .name = "Watch"})});
  const auto antHost = [this](qint32 status) {
    Coder coder;
    coder.encodeInt(status);
    fake.setReply("antHostStatus", coder.data());
  };
  antHost(0);
  makeHub();
  EXPECT_FALSE(item(kUnit)->connected()) << "an ANT device counts as connected only with the stick ready";
  EXPECT_TRUE(item(kOther)->connected());
  antHost(2);
  hub->loadHubItems();
  EXPECT_TRUE(item(kUnit)->connected());
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(false); });
  EXPECT_FALSE(item(kUnit)->connected());
  EXPECT_TRUE(item(kOther)->connected()) << "USB devices are not touched";
}

TEST_F(DeviceHubTest, ItemViewsFollowTheirItems) {
  struct Case {
    const char* name;
    qint32 segment, badge;
    qint64 count;
    QString image;
    bool countShown;
  };
  const std::vector<Case> cases = {
      {"updates without a count show nothing", 4, HubBadgeIconTypeUpdatesAvailable, 0, {}, false},
      {"updates with a count", 4, HubBadgeIconTypeUpdatesAvailable, 3, "Ostrel_Hub_Icon_Number", true},
      {"a scale shows no update count", 17, HubBadgeIconTypeUpdatesAvailable, 3, {}, false},
      {"a scale shows sync badges", 17, HubBadgeIconTypeSyncComplete, 0, "Ostrel_Hub_Icon_Check", false},
      // A finished sync or install of a device with updates still pending never shows the check,
      // which reads as "up to date": the pending updates show.
      {"synced, with pending updates", 4, HubBadgeIconTypeSyncComplete, 2, "Ostrel_Hub_Icon_Number", true},
      {"installed, with pending updates", 4, HubBadgeIconTypeInstallationComplete, 1, "Ostrel_Hub_Icon_Number", true},
      {"synced, nothing pending", 4, HubBadgeIconTypeSyncComplete, 0, "Ostrel_Hub_Icon_Check", false},
      {"syncing", 4, HubBadgeIconTypeSyncing, 0, "Ostrel_Hub_Icon_Refresh.gif", false},
      {"partial failure", 4, HubBadgeIconTypeSyncPartialFailure, 0, "Ostrel_Hub_Icon_Warning", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeviceHubItem item(hubtest::devicePtr({.unit = kUnit, .segment = c.segment}));
    DeviceHubView view(&item, nullptr);
    int imageChanges = 0;
    QObject::connect(&item, &DeviceHubItem::badgeIconImageChanged, [&] { ++imageChanges; });
    item.setItemBadgeIconType(c.badge);
    item.setUpdatesCount(c.count);
    EXPECT_GT(imageChanges, 0) << "a derived value announces its change";
    EXPECT_EQ(item.badgeIconImageName(), c.image);
    EXPECT_EQ(!item.updatesCountTextFieldHidden(), c.countShown);
    EXPECT_EQ(view.part("updatesCountTextField")->isVisibleTo(&view), c.countShown);
    EXPECT_EQ(view.part("badgeIconImage")->isVisibleTo(&view), !c.image.isEmpty());
    if (c.countShown) {
      EXPECT_EQ(view.part("updatesCountTextField")->text(), QString::number(c.count));
    }
  }
  DeviceHubItem ant(hubtest::devicePtr({.unit = kUnit, .mountType = 3}));
  ant.setConnected(true);
  EXPECT_EQ(ant.connectedTooltip(), "AntStickConnected");
  EXPECT_EQ(ant.connectionImageName(), "Ostrel_Connected_Green_Circle");
}

TEST_F(DeviceHubTest, ADevicesPictureFileIsShownAgainWhenItChanges) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("device.png"));
  const QDateTime earlier = QDateTime::currentDateTime().addSecs(-60);
  auto write = [&](const QColor& color, const QDateTime& modified) {
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(color);
    ASSERT_TRUE(picture.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
  };
  ClientDevice::Fields fields = hubtest::device({.unit = kUnit}).fields();
  fields.imagePath = path;
  DeviceHubItem item(std::make_shared<const ClientDevice>(fields));
  const auto shownColor = [](const DeviceHubView& view) {
    const QImage shown = view.part("imageView")->pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };

  write(Qt::red, earlier);
  DeviceHubView view(&item, nullptr);
  EXPECT_EQ(shownColor(view), QColor(Qt::red));
  DeviceHubItem sameModel(std::make_shared<const ClientDevice>(fields));
  EXPECT_EQ(shownColor(DeviceHubView(&sameModel, nullptr)), QColor(Qt::red));

  write(Qt::blue, earlier.addSecs(30));
  view.refresh();
  EXPECT_EQ(shownColor(view), QColor(Qt::blue)) << "a changed file is read again";
  EXPECT_EQ(item.image().toImage().pixelColor(5, 5), QColor(Qt::blue));
}

}  // namespace
