// The Purchased tab of the device management page against the web-service simulator, for the
// sample navigator: the purchased list (sorting, tags, failures, installs through the service),
// voucher redemption and the satellite-imagery window. Drawn for the reviewer.

#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCItemViewController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Manage/tests/PurchasedTabFixture.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace purchased_tab_test;

namespace {

// ---- the Purchased tab

TEST_F(PurchasedContentTest, TheTabListsWhatWasBoughtSortedWithWhatEachAllows) {
  auto* t = openTab();
  EXPECT_EQ(t->currentView(), t->loadingView());
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  ASSERT_EQ(t->currentView(), t->subscriptionsView());
  EXPECT_EQ(names(*t), (QStringList{"Live Traffic", "Safety Cameras Australia Trial", "Safety Cameras Europe",
                                    "Safety Cameras North America", "Topo Pack Alps"}));
  const struct {
    const char* name;
    bool install, renew;
    const char* expiry;  // empty: hidden
  } rows[] = {
      // Nothing to install, renew or date: what the store says the subscription is.
      {"Live Traffic", false, false, "Traffic for a month."},
      {"Safety Cameras Australia Trial", false, false, "Expired"},
      {"Safety Cameras Europe", true, false, "Expires 30 Jun 2047"},
      {"Safety Cameras North America", false, true, "Expired"},
      {"Topo Pack Alps", true, false, ""},
  };
  for (const auto& c : rows) {
    SCOPED_TRACE(c.name);
    const PurchasedDLCItemViewController* r = row(*t, QString::fromLatin1(c.name));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(!r->installButton()->isHidden(), c.install);
    EXPECT_EQ(!r->renewButton()->isHidden(), c.renew);
    EXPECT_EQ(r->expirationDetailsLabel()->isHidden() ? QString() : r->expirationDetailsLabel()->text(),
              QString::fromLatin1(c.expiry));
    EXPECT_TRUE(r->productNewHidden()) << "the first load tags nothing";
  }
  ASSERT_TRUE(row(*t, QStringLiteral("Safety Cameras Europe"))->safetyCamUpdate());
  EXPECT_EQ(t->lastCheckedLabel()->text(), text("LastChecked").replace("%@", text("JustNow")));
  // Its minute's tick writes the dashboard's form of the date: still "Just now" within the minute.
  for (QTimer* timer : t->findChildren<QTimer*>())
    if (timer->interval() == 60000) QMetaObject::invokeMethod(timer, "timeout");
  EXPECT_EQ(t->lastCheckedLabel()->text(), text("LastChecked").replace("%@", text("JustNow")));
  EXPECT_EQ(t->signInButton()->toolTip(), text("SignInToSeePurchases"));
  EXPECT_NE(qobject_cast<LinkButton*>(t->refreshButton()), nullptr) << "Refresh draws its title as plain text";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(t, QStringLiteral("PurchasedDLCViewController")).isEmpty());

  // A later load tags what is new since the one before, for a moment.
  PurchasedDLCItemViewController::setNewTagMilliseconds(200);
  script(QStringLiteral("GET"),
         QStringLiteral("/lorvan/protobufapi/units/%1/products/associated/%2/")
             .arg(kUnit, ServerUtil::composeLocaleForServer()),
         200,
         R"({"TrafficSubscriptions": [{"Name": "Live Traffic", "PartNumber": "010-TR001-00", "ProductType": 11},
             {"Name": "Live Traffic Plus", "PartNumber": "010-TR002-00", "ProductType": 11}]})");
  t->refreshPressed();
  ASSERT_TRUE(tabLoaded());
  ASSERT_EQ(names(*t), (QStringList{"Live Traffic", "Live Traffic Plus"}));
  EXPECT_TRUE(row(*t, "Live Traffic")->productNewHidden());
  EXPECT_FALSE(row(*t, "Live Traffic Plus")->productNewHidden());
  EXPECT_TRUE(QTest::qWaitFor([&] { return row(*t, "Live Traffic Plus")->productNewHidden(); }, 5000));
  PurchasedDLCItemViewController::setNewTagMilliseconds(5000);
}

TEST_F(PurchasedContentTest, OnlyTheSecondFailureBringsTheBanner) {
  auto* t = openTab();
  const QString path = QStringLiteral("/lorvan/protobufapi/units/%1/products/associated/%2/")
                           .arg(kUnit, ServerUtil::composeLocaleForServer());
  script(QStringLiteral("GET"), path, 500);
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(t->currentView(), t->refreshView());
  EXPECT_TRUE(bannerText().isEmpty());
  script(QStringLiteral("GET"), path, 500);
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(bannerText(), text("ServerError"));
  script(QStringLiteral("GET"), path, 200, "{}");
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(t->currentView(), t->noContentView());
}

TEST_F(PurchasedContentTest, InstallRunsTheServicesContentInstallAndSaysHowItWent) {
  const OperationToken token(QStringLiteral("dlc-1"), kOperationTypeInstallDlc);
  fake.replyOptional("startInstallDLCUpdate:", std::optional(token));
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  // The service reports the end once the progress window shows.
  whenProgressShows(*t, [&](OperationProgressWindowController&) {
    MutableDeviceOpProgress done(token);
    done.setPhase(kPhaseSucceeded);
    done.setPercentComplete(1.0);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(done, sample_navigator::kUnitId); });
  });
  row(*t, "Safety Cameras Europe")->installClicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bannerText().isEmpty(); }, 15000));
  const QList<InstallDLCRequest> sent = fake.sentRecords<InstallDLCRequest>("startInstallDLCUpdate:");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent.first().unitID(), sample_navigator::kUnitId);
  ASSERT_TRUE(sent.first().safetyCamUpdate());
  EXPECT_EQ(sent.first().safetyCamUpdate()->partNumber(), QStringLiteral("010-SC001-00"));
  EXPECT_TRUE(sent.first().allowInternalInstall());
  EXPECT_EQ(bannerText(), text("InstallationComplete"));
}

// A bought map's row says what the device holds, as the device's update check tells: Install
// while the check offers the map as an update, Reinstall once the map is on the device. The check
// that follows an install (the update wizard's) turns the row while the tab is open, as a fresh
// load of the tab then shows it; a check of another device changes nothing.
TEST_F(PurchasedContentTest, ABoughtMapsRowFollowsWhatTheDeviceHolds) {
  const QString part = QStringLiteral("010-MP001-00");
  const QString locale = ServerUtil::composeLocaleForServer();
  const auto answerWithTheMap = [&] {
    script(
        QStringLiteral("GET"),
        QStringLiteral("/lorvan/protobufapi/units/%1/products/associated/%2/").arg(kUnit, locale), 200,
        QStringLiteral(R"({"DownloadableContents": [{"Name": "Topo Germany", "PartNumber": "%1", "ProductType": 2}]})")
            .arg(part)
            .toUtf8());
    script(QStringLiteral("GET"),
           QStringLiteral("/lorvan/protobufApi/units/%1/products/%2/download/%3/").arg(kUnit, part, locale), 200,
           QStringLiteral(R"({"DownloadableContents": [{"PartNumber": "%1", "EulaUrls": [], "DlcDownloads": []}]})")
               .arg(part)
               .toUtf8());
  };
  const auto checked = [&](bool onTheDevice, quint32 unit = sample_navigator::kUnitId) {
    MapUpdate map = update_fixtures::mapUpdate(QStringLiteral("DE")).value<MapUpdate>();
    map.setPartNumber(part);
    MutableUpdateGroup group;
    group.setDeviceId(unit);
    const auto maps = update_fixtures::byKey({QVariant::fromValue(map)});
    if (onTheDevice) group.setMapReinstalls(maps);
    else group.setMapUpdates(maps);
    return group.copy();
  };
  const auto action = [&] {
    const PurchasedDLCItemViewController* map = row(*tab, QStringLiteral("Topo Germany"));
    return map && !map->installButton()->isHidden() ? map->installButton()->text() : QString();
  };

  answerWithTheMap();
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(checked(false)));
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  ASSERT_EQ(names(*t), QStringList{QStringLiteral("Topo Germany")});
  EXPECT_EQ(action(), text("Install"));

  // The map installed through the update wizard: the check after the run finds it on the device.
  fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(checked(true)));
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(checked(false, sample_navigator::kUnitId + 1)); });
  EXPECT_EQ(action(), text("Install"));
  fake.fire([&](IPCClientListener& l) { l.updatesAvailable(checked(true)); });
  EXPECT_EQ(action(), text("Reinstall"));
  const PurchasedDLCItemViewController* map = row(*t, QStringLiteral("Topo Germany"));
  EXPECT_EQ(map->installButton()->accessibleName(), actionOn(text("Reinstall"), QStringLiteral("Topo Germany")));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(t, QStringLiteral("PurchasedDLCViewController-map-on-device")).isEmpty());

  // A fresh load of the tab says the same.
  answerWithTheMap();
  t->refreshPressed();
  ASSERT_TRUE(tabLoaded());
  EXPECT_EQ(action(), text("Reinstall"));
}

// An install that fails at once reports its end while the start call still waits for its token:
// the progress window ends all the same and the failure is said.
TEST_F(PurchasedContentTest, AnInstallThatFailsAtOnceStillEndsItsProgressWindow) {
  const OperationToken token(QStringLiteral("dlc-2"), kOperationTypeInstallDlc);
  fake.replyOptional("startInstallDLCUpdate:", std::optional(token));
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector != "startInstallDLCUpdate:") return;
    MutableDeviceOpProgress failed(token);
    failed.setPhase(kPhaseFailed);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(failed, sample_navigator::kUnitId); });
  });
  auto* t = openTab();
  t->loadSubscriptions();
  ASSERT_TRUE(tabLoaded());
  // A window that never ends would hold the test: it is closed when it has not ended by itself
  // within the waiting limit, and the test fails.
  bool stuck = false;
  whenProgressShows(*t, [&](OperationProgressWindowController& progress) {
    closeWhenStuck(*t, &progress, QDeadlineTimer(std::chrono::seconds(10)), stuck);
  });
  row(*t, "Safety Cameras Europe")->installClicked();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !bannerText().isEmpty() || stuck; }, 15000));
  EXPECT_FALSE(stuck);
  EXPECT_EQ(bannerText(), text("InstallFailedContent"));
}

TEST_F(PurchasedContentTest, VoucherCodesReachTheStoreOnlyInTheirOwnAlphabet) {
  const struct {
    const char* typed;
    std::optional<QString> sent;
  } cases[] = {{"  VOUCHER-T3\n", QStringLiteral("VOUCHER-T3")},
               {"ab12-CD", QStringLiteral("ab12-CD")},
               {"V/../1", std::nullopt},
               {"V 1", std::nullopt},
               {"", std::nullopt},
               {"C0DE?x=1", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(PurchasedDLCViewController::sanitizedVoucherCode(QString::fromLatin1(c.typed)), c.sent);
  }
  auto* t = openTab();
  std::optional<bool> ok;
  t->codeAdded(QStringLiteral("V/../1"), [&](bool success, unsigned) { ok = success; });
  EXPECT_EQ(ok, std::optional(false));
  t->codeAdded(QStringLiteral("VOUCHER-USED"), [&](bool success, unsigned) { ok = success; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !received().isEmpty() && ok.has_value(); }, 15000));
  ostrel::test::runQueuedWork();
  EXPECT_EQ(ok, std::optional(false)) << "a redeemed voucher is refused";
  for (const auto& r : received()) EXPECT_FALSE(r.path.contains(QLatin1String(".."))) << r.path.toStdString();
}

TEST_F(PurchasedContentTest, AVoucherIsRedeemedToTheChosenProductForTheTabsDevice) {
  PurchasedDLCViewController::setRedeemMinimumMilliseconds(600);
  signIn();
  const struct {
    const char* code;
    const char* chosen;
    const char* outcome;  // "olvane", "reload", "dashboard", "failed"
  } cases[] = {
      {"VOUCHER-T5", "010-OL001-00", "olvane"},
      {"VOUCHER-T3", "010-DL002-00", "reload"},
      {"VOUCHER-T1", "010-D1235-00", "dashboard"},
      {"VOUCHER-T4", "010-DL010-00", "failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    nav.setViewControllers({dashboard}, false);
    auto* t = openTab();
    std::optional<bool> ok;
    t->codeAdded(QString::fromLatin1(c.code), [&](bool success, unsigned kind) {
      ok = success;
      EXPECT_EQ(kind, unsigned(kDiscountCodeKindVoucher));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 15000));
    ASSERT_TRUE(*ok);
    auto* choice = qobject_cast<PlaceholderPage*>(nav.topViewController());
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->name(), QStringLiteral("SelectItemViewController"));
    EXPECT_EQ(choice->arguments().value("numberToChoose").toInt(), 1);
    EXPECT_TRUE(choice->arguments().value("requiresITLogin").toBool());
    const QList<SelectableItem> items = doors::argumentsOf<doors::SelectItemPage>(choice->arguments()).selectables;
    ASSERT_FALSE(items.isEmpty());
    QStringList identifiers;
    for (const SelectableItem& item : items) identifiers << item.identifier;
    EXPECT_TRUE(identifiers.contains(QString::fromLatin1(c.chosen)));
    const QString redeemPath = QStringLiteral("/api/vouchers/%1/unit/%2/product/%3/customer/C0FFEE00-1234")
                                   .arg(QString::fromLatin1(c.code), kUnit, QString::fromLatin1(c.chosen));
    if (QLatin1String(c.outcome) == QLatin1String("failed")) script(QStringLiteral("POST"), redeemPath, 500);
    QElapsedTimer clock;
    clock.start();
    QMetaObject::invokeMethod(t, "itemsChosen", Q_ARG(QStringList, QStringList{QString::fromLatin1(c.chosen)}));
    const QString outcome = QString::fromLatin1(c.outcome);
    // A map update goes back to the dashboard page, which this stack has not got: the update
    // check shows the outcome.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return outcome == "dashboard" ? fake.count("checkUpdatesForDevice:") == 1 : nav.topViewController() != choice;
        },
        15000));
    EXPECT_GE(clock.elapsed(), 550) << "the outcome waits its minimum";
    EXPECT_EQ(receivedAt(redeemPath).size(), 1);
    if (outcome == "olvane") {
      EXPECT_TRUE(dialogs.modalNames().contains("OlvaneRedeemedWindowController"));
    } else if (outcome == "reload") {
      EXPECT_TRUE(QTest::qWaitFor([&] { return !t->isRefreshing(); }, 15000));
      // The redeemed pack is among what the navigator holds now.
      EXPECT_NE(row(*t, QStringLiteral("Topo Pack Pyrenees")), nullptr) << names(*t).join(", ").toStdString();
    } else if (outcome == "dashboard") {
      EXPECT_EQ(fake.count("checkUpdatesForDevice:"), 1);
    } else {
      EXPECT_EQ(bannerText(), text("FailedToRedeem"));
    }
    if (outcome != "dashboard") {
      EXPECT_EQ(nav.topViewController(), dashboard) << "the choice page is gone";
    }
    delete t;
  }
}

// A failed sign-in sends the choice page back to its list, where the choice can be confirmed again.
TEST_F(PurchasedContentTest, WithoutASignInTheRedemptionAsksForOneFirst) {
  PurchasedDLCViewController::setRedeemMinimumMilliseconds(0);
  QPointer<ChoicePageStandIn> choice;
  ostrel::uitest::standInPage(QString::fromLatin1(doors::SelectItemPage::kName),
                              [&choice](const PageContext&, const QVariantMap&) -> QWidget* {
                                choice = new ChoicePageStandIn;
                                return choice;
                              });
  auto* t = openTab();
  std::optional<bool> ok;
  t->codeAdded(QStringLiteral("VOUCHER-T3"), [&](bool success, unsigned) { ok = success; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return ok.has_value(); }, 15000));
  ASSERT_TRUE(choice);
  t->itemsChosen({QStringLiteral("010-DL001-00")});
  ASSERT_TRUE(sheet);
  sheet->done(0);
  ostrel::test::runQueuedWork();
  EXPECT_EQ(nav.topViewController(), choice.data()) << "the choice page stays";
  EXPECT_EQ(choice->returns, 1) << "back on its list";
  t->itemsChosen({QStringLiteral("010-DL001-00")});
  ASSERT_TRUE(sheet);
  sheet->mResult = session();
  sheet->done(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return nav.topViewController() == dashboard; }, 15000));
  EXPECT_EQ(
      receivedAt(
          QStringLiteral("/api/vouchers/VOUCHER-T3/unit/%1/product/010-DL001-00/customer/C0FFEE00-1234").arg(kUnit))
          .size(),
      1);
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveItInfoForKey(kUnit, nullptr)) << "the sign-in is kept for the device";
}

// ---- the satellite-imagery window

TEST_F(PurchasedContentTest, TheImageryWindowStartsQuarrowOrOpensItsDownloadPage) {
  QTemporaryDir home;
  const QByteArray oldData = qgetenv("XDG_DATA_HOME");
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
  const QString log = home.filePath("gio.log");
  QDir().mkpath(home.filePath("bin"));
  ostrel::test::writeFile(home.filePath("bin/gio"),
                          QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1'\n").arg(log).toUtf8());
  QFile::setPermissions(home.filePath("bin/gio"), QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
  qputenv("PATH", home.filePath("bin").toUtf8() + ":" + oldPath);
  {
    OlvaneRedeemedWindowController window;
    EXPECT_EQ(window.openQuarrowButton()->text(), text("InstallQuarrow"));
    EXPECT_FALSE(window.okButton()->isEnabled());
    window.resize(460, 200);
    EXPECT_FALSE(ostrel::uitest::saveSnapshot(&window, QStringLiteral("OlvaneRedeemedWindowController")).isEmpty());
    window.openQuarrowClicked();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().path().endsWith(QLatin1String("/shop/downloads/quarrow")));
    EXPECT_TRUE(window.okButton()->isEnabled());
  }
  QDir().mkpath(home.filePath("data/applications"));
  const QString desktop = home.filePath("data/applications/com.dodoze.Quarrow.desktop");
  ostrel::test::writeFile(desktop, "[Desktop Entry]\nType=Application\nName=Quarrow\nExec=true\n");
  {
    OlvaneRedeemedWindowController window;
    EXPECT_EQ(window.openQuarrowButton()->text(), text("LaunchQuarrow"));
    window.openQuarrowClicked();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(log); }, 5000));
    QFile recorded(log);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(recorded.readAll().trimmed(), ("launch " + desktop).toUtf8());
    EXPECT_EQ(opened.size(), 1) << "no download page";
  }
  qputenv("PATH", oldPath);
  if (oldData.isEmpty()) qunsetenv("XDG_DATA_HOME");
  else qputenv("XDG_DATA_HOME", oldData);
}

}  // namespace
