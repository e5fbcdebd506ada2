// Chart cards on the device search over the fake service and a mount table of temporary
// volumes: which files of a volume are codes (".qmv" read, ".QMV", links, large files and device
// volumes not), how products become rows (chart, marine unit known or not, other segments), a
// card unmounted while its code is looked up, and what the chart row does with each
// registration answer; drawn for the reviewer.

#include "DeviceLib/Detection/Workspace.h"
#include "UtilLib/DateAdditions.h"
#include "client/UI/AddDevice/Marine/DDMarineCardViewProvider.h"
#include "client/UI/AddDevice/Marine/DDMarineChartViewController.h"
#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/AddDevice/Marine/MarineRegistration.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/UIConstants.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/NonVol.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

using namespace adddevicetest;

namespace {

const QString kGuid = QStringLiteral("C0FFEE00-0000-4000-8000-00000000C003");

class NoUdev final : public UdevSource {
 public:
  std::optional<BlockDeviceIdentity> blockDevice(quint32, quint32) override { return std::nullopt; }
  QList<UsbDeviceEntry> usbDevices() override { return {}; }
  std::unique_ptr<UsbMonitor> createUsbMonitor() override { return nullptr; }
};

QmvProduct product(quint32 unit, const char* name, const char* segment, const QString& code) {
  return QmvProduct(unit, QString::fromLatin1(name), QString(), QString::fromLatin1(segment), code);
}

QString codeOf(const QByteArray& content) { return QString::fromLatin1(content.toBase64()); }

class ChartCardTest : public Fixture, public DDViewProviderDelegate {
 protected:
  ChartCardTest() {
    previousFetcher = marine_registration::imageFetcher();
    marine_registration::imageFetcher() = [](const QUrl&, std::function<void(const QImage&)> done) { done({}); };
    writeTable({});
    workspace = std::make_shared<Workspace>(Workspace::Options{table(), std::make_shared<NoUdev>()});
  }
  ~ChartCardTest() override {
    provider.reset();
    marine_registration::imageFetcher() = previousFetcher;
    qDeleteAll(rows);
    platform::UserDefaults::standard().removeObjectForKey(chart_cards::kQmvMaxBytesKey);
  }

  void connectedDevicesChanged(DetectedItemViewController* view, std::optional<DetectedItemId> removed) override {
    if (view) rows << view;
    if (removed) removedIds << *removed;
  }

  QString table() const { return dir.filePath(QStringLiteral("mountinfo")); }
  QString volume(const QString& name) const { return dir.filePath(name); }
  void writeTable(const QStringList& volumes) {
    QFile f(table());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& name : volumes) f.write(mountTableLine(volume(name)) + '\n');
  }
  // A volume with these files below its root.
  void makeVolume(const QString& name, const QHash<QString, QByteArray>& files) {
    for (auto it = files.begin(); it != files.end(); ++it) {
      const QString path = volume(name) + QLatin1Char('/') + it.key();
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(it.value());
    }
  }
  void makeProvider() {
    provider =
        DDViewProvider::make<DDMarineCardViewProvider>(DDViewProviderContext{this, &fake, &stack, &banners}, workspace);
  }
  // The codes the provider asked the service about so far.
  QStringList askedCodes() const {
    QStringList codes;
    for (const QmvProductsRequest& r : fake.sentRecords<QmvProductsRequest>("getQmvProducts:")) {
      EXPECT_EQ(r.qmvEncodedStrings(), QStringList{r.requestIdentifier()});
      codes << r.requestIdentifier();
    }
    return codes;
  }
  bool waitForCodes(int count) {
    return QTest::qWaitFor([&] { return fake.count("getQmvProducts:") >= count; }, 5000);
  }
  void answer(const QString& code, const QList<QmvProduct>& products) {
    fire([&](IPCClientListener& l) { l.getQmvProductsComplete(QmvProductsResponse(products), code, std::nullopt); });
  }

  marine_registration::ImageFetcher previousFetcher;
  QTemporaryDir dir;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<DDMarineCardViewProvider> provider;
  QList<DetectedItemViewController*> rows;
  QList<DetectedItemId> removedIds;
};

// ---- The files of a volume

TEST_F(ChartCardTest, OnlySmallRegularQmvFilesOfACardAreCodes) {
  makeVolume("CARD", {{"Dodoze/lantern.qmv", "QMVAAA"},
                      {"Dodoze/skerry.QMV", "QMVBBB"},
                      {"Dodoze/big.qmv", QByteArray(70 * 1024, 'x')},
                      {"Dodoze/notes.txt", "QMVCCC"},
                      {"elsewhere/secret", "KEEP-OUT"}});
  ASSERT_TRUE(QFile::link(volume("CARD") + "/elsewhere/secret", volume("CARD") + "/Dodoze/linked.qmv"));
  EXPECT_EQ(chart_cards::readCardCodes(volume("CARD"), chart_cards::kDefaultQmvMaxBytes),
            QStringList{codeOf("QMVAAA")});
  EXPECT_EQ(chart_cards::readCardCodes(volume("CARD"), 70 * 1024).size(), 2) << "the cap is a setting";
  // A device's volume is never a card, whatever else it holds.
  makeVolume("DEVICE", {{"Dodoze/DodozeDevice.xml", "<Device/>"}, {"Dodoze/chart.qmv", "QMVAAA"}});
  EXPECT_TRUE(chart_cards::readCardCodes(volume("DEVICE"), chart_cards::kDefaultQmvMaxBytes).isEmpty());
  // A linked folder is not read either.
  makeVolume("OTHER", {{"Stuff/chart.qmv", "QMVAAA"}});
  QDir().mkpath(volume("LINKED"));
  ASSERT_TRUE(QFile::link(volume("OTHER") + "/Stuff", volume("LINKED") + "/Dodoze"));
  EXPECT_TRUE(chart_cards::readCardCodes(volume("LINKED"), chart_cards::kDefaultQmvMaxBytes).isEmpty());
}

// ---- Products and rows

TEST_F(ChartCardTest, ProductsBecomeRowsByTheirSegment) {
  makeVolume("CARD", {{"Dodoze/a.qmv", "QMVAAA"},
                      {"Dodoze/b.qmv", "QMVBBB"},
                      {"Dodoze/c.qmv", "QMVCCC"},
                      {"Dodoze/d.qmv", "QMVDDD"},
                      {"Dodoze/e.qmv", "QMVEEE"}});
  makeVolume("WATCH", {{"Dodoze/DodozeDevice.xml", "<Device/>"}, {"Dodoze/x.qmv", "QMVXXX"}});
  writeTable({"WATCH", "CARD"});
  platform::UserDefaults::standard().setInteger(64, chart_cards::kQmvMaxBytesKey);
  makeProvider();
  provider->searchStarted();
  ASSERT_TRUE(waitForCodes(5));
  EXPECT_EQ(askedCodes(),
            (QStringList{codeOf("QMVAAA"), codeOf("QMVBBB"), codeOf("QMVCCC"), codeOf("QMVDDD"), codeOf("QMVEEE")}));
  // A chart: its row at once. The same product again: no second row.
  answer(codeOf("QMVAAA"), {product(2100000001u, "Lantern Coast Chart", "", codeOf("QMVAAA"))});
  answer(codeOf("QMVBBB"), {product(2100000001u, "Lantern Coast Chart", "", codeOf("QMVBBB"))});
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]->objectName(), "DDMarineChartViewController");
  EXPECT_EQ(rows[0]->itemId(), 2100000001u);
  // A marine unit: its device data is asked for; known, the marine device row with the card's
  // name; unknown, the invalid-chart row.
  answer(codeOf("QMVCCC"), {product(3900001, "Seabright 9200", "marine", codeOf("QMVCCC"))});
  answer(codeOf("QMVDDD"), {product(3900002, "Gannet Radar 4", "marine", codeOf("QMVDDD"))});
  EXPECT_EQ(fake.count("getDeviceInfoFromServer:"), 2);
  fire([](IPCClientListener& l) {
    l.getDeviceInfoFromServerComplete({{kDeviceInfoSerialNumber, QStringLiteral("5QM007301")}}, 3900001);
    l.getDeviceInfoFromServerComplete({}, 3900002);
    l.getDeviceInfoFromServerComplete({{kDeviceInfoSerialNumber, QStringLiteral("x")}}, 77);
  });
  ASSERT_EQ(rows.size(), 3);
  auto* marine = qobject_cast<DDMarineViewController*>(rows[1]);
  ASSERT_TRUE(marine);
  EXPECT_EQ(marine->device().model(), "Seabright 9200");
  EXPECT_EQ(rows[2]->objectName(), "DDInvalidChartViewController");
  // Another segment is kept but not shown; an empty answer shows nothing.
  answer(codeOf("QMVEEE"), {product(55, "Wheel Pilot", "automotive", codeOf("QMVEEE"))});
  answer(codeOf("QMVXXX"), {product(56, "never asked", "", codeOf("QMVXXX"))});
  EXPECT_EQ(rows.size(), 3);
  EXPECT_EQ(provider->qmvCards().size(), 4);

  // Unmounted: every row of the card goes; searched again, a blacklisted card stays hidden.
  writeTable({"WATCH"});
  provider->volumeUnmounted(volume("CARD"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return removedIds.size() == 4; }, 5000));
  EXPECT_TRUE(provider->qmvCards().isEmpty());
}

TEST_F(ChartCardTest, ACardUnmountedWhileLookedUpAddsNothingUntilMountedAgain) {
  makeVolume("CARD", {{"Dodoze/a.qmv", "QMVAAA"}});
  writeTable({"CARD"});
  makeProvider();
  provider->searchStarted();
  ASSERT_TRUE(waitForCodes(1));
  provider->volumeUnmounted(volume("CARD"));
  ASSERT_TRUE(ostrel::test::waitForPoolWork());
  answer(codeOf("QMVAAA"), {product(2100000001u, "Lantern Coast Chart", "", codeOf("QMVAAA"))});
  EXPECT_TRUE(rows.isEmpty());
  // Mounted again: it counts again.
  provider->volumeMounted(volume("CARD"));
  ASSERT_TRUE(waitForCodes(2));
  answer(codeOf("QMVAAA"), {product(2100000001u, "Lantern Coast Chart", "", codeOf("QMVAAA"))});
  EXPECT_EQ(rows.size(), 1);
  // A blacklisted card is neither shown nor removed.
  provider->blacklistItemId(2100000001u);
  provider->resetUnmanagedItems();
  provider->volumeMounted(volume("CARD"));
  ASSERT_TRUE(waitForCodes(3));
  answer(codeOf("QMVAAA"), {product(2100000001u, "Lantern Coast Chart", "", codeOf("QMVAAA"))});
  EXPECT_EQ(rows.size(), 1);
  provider->volumeUnmounted(volume("CARD"));
  ASSERT_TRUE(ostrel::test::waitForPoolWork());
  EXPECT_TRUE(removedIds.isEmpty());
}

TEST_F(ChartCardTest, TheWorkspacesMountNotificationsLeadToTheCard) {
  makeProvider();
  makeVolume("CARD", {{"Dodoze/a.qmv", "QMVAAA"}});
  writeTable({"CARD"});
  ASSERT_TRUE(waitForCodes(1));
  answer(codeOf("QMVAAA"), {product(2100000001u, "Lantern Coast Chart", "", codeOf("QMVAAA"))});
  ASSERT_EQ(rows.size(), 1);
  writeTable({});
  ASSERT_TRUE(QTest::qWaitFor([&] { return removedIds.size() == 1; }, 5000));
}

// A card on a temporary volume shows its row; with a fresh sign-in of the marine account, Add
// registers the card at the simulator, the service's marine cache is cleared and the account's
// page opens.
TEST_F(ChartCardTest, ACardFoundOnAVolumeIsRegisteredAtTheSimulator) {
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  ActiveItem::sharedInstance().setAccount(
      std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.com")));
  ServicesOAuthInfo tokens;
  tokens.setLastLoginTime(timeIntervalSinceReferenceDate() - 60);
  ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(tokens, kGuid, nullptr));
  PostedNotifications toAccount{kNavigateToAccountNotification};

  makeVolume("CHARTCARD", {{"Dodoze/lantern.qmv", "QMVAAA"}});
  writeTable({"CHARTCARD"});
  makeProvider();
  provider->searchStarted();
  ASSERT_TRUE(waitForCodes(1));
  EXPECT_EQ(askedCodes(), QStringList{"UU1WQUFB"});
  answer("UU1WQUFB", {product(2100000001u, "Lantern Coast Chart", "", "UU1WQUFB")});
  ASSERT_EQ(rows.size(), 1);
  auto* row = qobject_cast<DDMarineChartViewController*>(rows[0]);
  ASSERT_TRUE(row);
  row->addButton()->click();
  // The banner is read as the move to the account's page is seen: at the program's own pace, so
  // that it does not go by itself before.
  UIConstants::setTimeScale(1.0);
  QString banner;
  ASSERT_TRUE(ostrel::test::waitUntil([&] {
    banner = bannerText();
    return !toAccount.posted.isEmpty();
  }));
  UIConstants::setTimeScale(kTimeScale);
  EXPECT_EQ(banner, "Lantern Coast Chart is now registered.");
  EXPECT_EQ(fake.count("clearCache:"), 1);

  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(simulator.url(QStringLiteral("/_sim/requests"))));
  ostrel::test::waitUntil([reply] { return reply->isFinished(); });
  QList<QJsonObject> registrations;
  for (const QJsonValue& request : QJsonDocument::fromJson(reply->readAll()).array())
    if (request[QStringLiteral("path")] == QStringLiteral("/MapUpdateService/Marine/RegisterCardToCustomer"))
      registrations << QJsonDocument::fromJson(
                           QByteArray::fromBase64(request[QStringLiteral("bodyBase64")].toString().toLatin1()))
                           .object();
  delete reply;
  ASSERT_EQ(registrations.size(), 1);
  EXPECT_EQ(registrations[0].value("CustomerGuid").toString(), kGuid);
  EXPECT_EQ(registrations[0].value("Qmvs").toArray(), QJsonArray{"UU1WQUFB"});
  QFile::remove(NonVol::overridesPath());
  ServerUtil::resetOverrides();
}

// ---- The chart row

class ChartRowTest : public Fixture {
 protected:
  ChartRowTest() {
    previousFetcher = marine_registration::imageFetcher();
    marine_registration::imageFetcher() = [](const QUrl&, std::function<void(const QImage&)> done) { done({}); };
    dialogs.setOnModal([this](QDialog& dialog) {
      if (auto* list = qobject_cast<MarineDeviceListWindowController*>(&dialog))
        shown << std::pair{list->body(), list->displayContactUsButton()};
    });
  }
  ~ChartRowTest() override { marine_registration::imageFetcher() = previousFetcher; }

  CardInfo card() const {
    return CardInfo{QStringLiteral("/media/CARD"),
                    QVariant(qulonglong(2100000001u)),
                    codeOf("QMVAAA"),
                    2100000001u,
                    QStringLiteral("Lantern Coast Chart"),
                    QString(),
                    QString()};
  }
  void signIn(double age) {
    ActiveItem::sharedInstance().setAccount(
        std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.com")));
    ServicesOAuthInfo tokens;
    tokens.setLastLoginTime(timeIntervalSinceReferenceDate() - age);
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(tokens, kGuid, nullptr));
  }
  std::unique_ptr<DDMarineChartViewController> row() {
    auto r = std::make_unique<DDMarineChartViewController>(
        card(), MarineRowContext{&stack, &banners, nullptr, &fake},
        [this](const QString& guid, const QStringList& codes,
               AddVesselWizardViewController::CardRegistrationsDone done) {
          requests << std::pair{guid, codes};
          pending = std::move(done);
        });
    r->resize(800, 90);
    r->show();
    return r;
  }

  marine_registration::ImageFetcher previousFetcher;
  QList<std::pair<QString, QStringList>> requests;
  AddVesselWizardViewController::CardRegistrationsDone pending;
  QList<std::pair<QString, bool>> shown;
  PostedNotifications toAccount{kNavigateToAccountNotification};
};

TEST_F(ChartRowTest, WithoutAnAccountAddOpensTheWizardWithTheCard) {
  auto r = row();
  EXPECT_EQ(r->addButton()->text(), text("AddChart"));
  r->addButton()->click();
  settle();
  EXPECT_EQ(topPage(), "AddVesselWizardViewController");
  EXPECT_TRUE(requests.isEmpty());
}

TEST_F(ChartRowTest, AStaleSignInIsRenewedBeforeTheCardIsRegistered) {
  signIn(3601);
  dialogs.setOnSheet([](QDialog* sheet) { QTimer::singleShot(0, sheet, [sheet] { sheet->done(0); }); });
  auto r = row();
  r->addButton()->click();
  settle();
  EXPECT_TRUE(requests.isEmpty()) << "an abandoned sign-in sends nothing";
  EXPECT_FALSE(r->waitingOnServer());
  EXPECT_TRUE(r->addButton()->isEnabled());
}

TEST_F(ChartRowTest, EachRegistrationAnswerEndsOnTheAccountPage) {
  struct Case {
    const char* what;
    std::optional<QList<CardRegistration>> answer;
    QString banner;
    int clears;
    QString windowBody;  // empty: no window
  } cases[] = {
      {"success",
       QList<CardRegistration>{{CardRegistrationStatusSuccess, 1, codeOf("QMVAAA")}},
       "Lantern Coast Chart is now registered.",
       1,
       {}},
      {"no content added",
       QList<CardRegistration>{{CardRegistrationStatusSuccessNoContentAdded, 1, codeOf("QMVAAA")}},
       "Lantern Coast Chart is now registered.",
       1,
       {}},
      {"already registered",
       QList<CardRegistration>{{CardRegistrationStatusAlreadyRegistered, 1, codeOf("QMVAAA")}},
       {},
       0,
       text("MarineCardRegistrationFailedAlreadyRegistered")},
      {"no predecessor",
       QList<CardRegistration>{{CardRegistration::parseStatus("RMU_NO_PREDECESSOR"), 1, codeOf("QMVAAA")}},
       {},
       0,
       text("MarineCardRegistrationFailed")},
      {"only another card's entry",
       QList<CardRegistration>{{CardRegistrationStatusSuccess, 1, "OTHER"}},
       text("RegisterChartError"),
       0,
       {}},
      {"no answer", std::nullopt, text("RegisterChartError"), 0, {}},
  };
  signIn(60);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    banners.dismissAllGlobalNotifications();
    toAccount.posted.clear();
    shown.clear();
    fake.clearCalls();
    auto r = row();
    r->addButton()->click();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].first, kGuid);
    EXPECT_EQ(requests[0].second, QStringList{codeOf("QMVAAA")});
    requests.clear();
    pending(c.answer);
    EXPECT_EQ(bannerText(), c.banner);
    EXPECT_EQ(fake.count("clearCache:"), c.clears);
    ASSERT_EQ(toAccount.posted.size(), 1);
    if (c.windowBody.isEmpty()) {
      settle();  // an answer without a window starts no timer
      EXPECT_TRUE(shown.isEmpty());
    } else {
      // the window follows the move to the account's page on a timer of its own
      ASSERT_TRUE(ostrel::test::waitUntil([&] { return !shown.isEmpty(); }));
      settle();
      ASSERT_EQ(shown.size(), 1);
      EXPECT_EQ(shown[0].first, c.windowBody);
      EXPECT_FALSE(shown[0].second);
    }
    EXPECT_TRUE(r->waitingOnServer()) << "every answer ends on the account's page";
  }
}

TEST_F(ChartRowTest, DrawsTheChartAndInvalidChartRows) {
  auto r = row();
  ostrel::uitest::saveSnapshot(r.get(), QStringLiteral("marine-chart-row-lantern"));
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  DDInvalidChartViewController invalid(3900002);
  invalid.resize(800, 90);
  invalid.show();
  EXPECT_EQ(invalid.headerTitle()->text(), text("InvalidChart"));
  ostrel::uitest::saveSnapshot(&invalid, QStringLiteral("marine-invalid-chart-row"));
  invalid.contactCustomerCareButton()->click();
  web_links::setOpener(previous);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0], web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
}

}  // namespace
