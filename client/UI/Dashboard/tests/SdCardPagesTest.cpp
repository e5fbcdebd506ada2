// The pages and pods of an updatable map SD card over the recording fake service: the device
// dashboard's card pod, the card's queue pod (its checks, the card's own answers, a failed
// query, sign-in, registration, the room on the card), the card map's options and details
// pages, the licence addresses, and the wizard's SD-card progress page. Each is drawn with the
// sample card for the reviewer; and the card pod's listening on its client and the shared one.

#include "client/IPC/IPCClientListener.h"
#include "client/UI/Dashboard/DashboardPages.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardMapOptionsViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardQueuePodViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/UI/Dashboard/Updates/UpdatableSdViewDetailsViewController.h"
#include "client/UI/Update/UpdatableSdCardMapProgressViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateWizardFixture.h"
#include "client/tests/support/StoreSheetStandIn.h"
#include "client/tests/support/UiTestSupport.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleSdCard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace wizardtest;

namespace {

const QString kCard = sample_sdcard::kUniqueCardId;

DodozeUpdatableSdCard card(const QString& id = kCard, std::optional<QString> guid = std::nullopt) {
  DodozeUpdatableSdCard c(id, sample_sdcard::kDisplayName, QStringLiteral("SD"), sample_sdcard::cardBytes(),
                          QStringLiteral("/media/card"), 1);
  if (guid) c.setCustomerGuid(*guid);
  return c;
}

// A map of the card's shop: two files of the sizes given (one option each).
SdCardMap cardMap(const QString& name, int major, int minor, QList<qint64> sizes = {1048576, 524288},
                  const QString& paidPart = {}, const QStringList& eulas = {}) {
  QJsonArray files;
  int n = 0;
  for (const qint64 size : sizes)
    files.append(QJsonObject{{"partNumber", QStringLiteral("010-S2000-1%1").arg(++n)},
                             {"fileName", QStringLiteral("Dodoze/gmapsup%1.img").arg(n)},
                             {"dataType", "NMaps"},
                             {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1}, {"sizeInBytes", size}}}}});
  return SdCardMap::fromJson(QJsonObject{
      {"displayName", name},
      {"mapType", "SdCard"},
      {"release", QJsonObject{{"productGroupName", name}, {"majorVersion", major}, {"minorVersion", minor}}},
      {"files", files},
      {"purchasableUpdate", QJsonObject{{"partNumber", paidPart},
                                        {"cardPartNumber", "010-S2000-00"},
                                        {"release", QJsonObject{{"majorVersion", major}, {"minorVersion", minor}}}}},
      {"eulaUrls", QJsonArray::fromStringList(eulas)}});
}

SdCardUpdateResponse answer(const QList<SdCardMap>& maps, const QString& id = kCard) {
  QJsonArray list;
  for (const SdCardMap& m : maps) {
    QJsonArray files;
    for (const UpdatableSdCardFiles& f : m.files()) {
      QJsonArray options;
      for (const DeliverableOption& o : f.deliverableOptions())
        options.append(QJsonObject{{"type", o.type()}, {"sizeInBytes", qint64(o.sizeInBytes())}});
      files.append(QJsonObject{{"partNumber", f.partNumber()},
                               {"fileName", f.fileName()},
                               {"dataType", f.dataType()},
                               {"deliverableOptions", options}});
    }
    list.append(QJsonObject{
        {"displayName", m.displayName()},
        {"release", QJsonObject{{"majorVersion", qint64(m.releaseInfo().majorVersion())},
                                {"minorVersion", qint64(m.releaseInfo().minorVersion())}}},
        {"files", files},
        {"purchasableUpdate",
         QJsonObject{
             {"partNumber", m.purchasableUpdate().partNumber()},
             {"release", QJsonObject{{"majorVersion", qint64(m.purchasableUpdate().releaseInfo().majorVersion())},
                                     {"minorVersion", qint64(m.purchasableUpdate().releaseInfo().minorVersion())}}}}},
        {"eulaUrls", QJsonArray::fromStringList(m.eulaUrls())}});
  }
  return SdCardUpdateResponse::fromJson(QJsonObject{{"uniqueCardId", id}, {"maps", list}});
}

// What the service answers when the map web service could not be asked.
SdCardUpdateResponse failed() { return SdCardUpdateResponse(); }

class SdCardTest : public UpdateWizardTest {
 protected:
  void SetUp() override {
    UpdateWizardTest::SetUp();
    registerDashboardPages();
    // The intro and purchase pages as stand-ins that keep what they were given.
    for (const char* name : {"UpdateIntroViewController", "UpdatableSdCardMapPurchaseViewController"})
      ostrel::uitest::standInPage(QString::fromLatin1(name),
                                  [name](const PageContext&, const QVariantMap& arguments) -> QWidget* {
                                    return PageFactory::standInPage(QString::fromLatin1(name), arguments);
                                  });
    setCapacity(0);
    Coder rate;
    rate.encodeDouble(500.0);
    fake.setReply("historicalDownloadRate", rate.data());
    root = new QWidget;
    root->setObjectName(QStringLiteral("DeviceHubViewController"));
    main.setViewControllers({root, new QWidget}, false);
    ostrel::uitest::standInWindow(QStringLiteral("ITServicesSsoWindowController"),
                                  [this](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
                                    signInArguments << arguments;
                                    auto* sheet = new StoreSheetStandIn(parent, arguments);
                                    if (!signInCustomer.isEmpty())
                                      sheet->signIn(signInCustomer, QStringLiteral("sam.rider@example.test"));
                                    return sheet;
                                  });
    dialogs.setOnSheet([this](QDialog* sheet) { sheet->done(signInCode); });
  }
  void TearDown() override {
    PageFactory::registerWindow(QStringLiteral("ITServicesSsoWindowController"), nullptr);
    main.setViewControllers({}, false);
    ActiveItem::sharedInstance().setUpdatableSdCard(nullptr);
    ActiveItem::sharedInstance().reset();
    UpdateWizardTest::TearDown();
  }
  void setCapacity(quint64 bytes) {
    Coder capacity;
    capacity.encodeUint64(bytes);
    fake.setReply("getUpdatableSdCardCapacity:", capacity.data());
  }
  UpdatableSdCardQueuePodViewController& openQueuePod(const DodozeUpdatableSdCard& c = card()) {
    pod = std::make_unique<UpdatableSdCardQueuePodViewController>(nullptr, fake, main, banners, helper, c,
                                                                  ActiveItem::sharedInstance());
    pod->resize(420, 180);
    pod->show();
    pod->viewWillAppear(false);
    return *pod;
  }
  void updates(const SdCardUpdateResponse& r) {
    fake.fire([&](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(r); });
  }
  void reinstalls(const SdCardUpdateResponse& r) {
    fake.fire([&](IPCClientListener& l) { l.dodozeSdCardReinstallAvailable(r); });
  }
  QString topName() const {
    QWidget* top = main.topViewController();
    if (auto* placeholder = qobject_cast<PlaceholderPage*>(top)) return placeholder->name();
    return top ? top->objectName() : QString();
  }
  QList<SdCardMap> introMaps() const {
    auto* placeholder = qobject_cast<PlaceholderPage*>(main.topViewController());
    QList<SdCardMap> maps;
    if (!placeholder) return maps;
    const auto request = placeholder->arguments().value(QStringLiteral("updateRequest")).value<UpdateRequest>();
    for (const QVariant& m : request.sdCardMaps()) maps << m.value<SdCardMap>();
    return maps;
  }

  QPointer<QWidget> root;
  UpdateCheckHelper helper;
  std::unique_ptr<UpdatableSdCardQueuePodViewController> pod;
  std::unique_ptr<UpdatableSdCardPurchasePodViewController> purchasePod;
  QList<QVariantMap> signInArguments;
  QString signInCustomer = QStringLiteral("GUID-SAM-RIDER");
  int signInCode = 1;
};

TEST_F(SdCardTest, TheCardPodOpensTheCardsOwnDashboard) {
  env.useShippedStrings();
  ActiveItem& active = ActiveItem::sharedInstance();
  active.setDevice(std::make_shared<const ClientDevice>(device()));
  const HubSdCard hubCard = *HubSdCard::fromRecord(card());
  UpdatableSdCardPodViewController cardPod(nullptr, fake, main, banners, hubCard, active);
  EXPECT_EQ(cardPod.podHeader()->text(), text("SdCardConnected"));
  cardPod.resize(420, 110);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&cardPod, QStringLiteral("UpdatableSdCardPodViewController")).isEmpty());

  int switches = 0;
  auto observer = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kActiveUpdatableSdCardSwitchedNotification), [&](const auto&) { ++switches; });
  for (int press = 0; press < 2; ++press) {
    SCOPED_TRACE(press);
    active.setDevice(std::make_shared<const ClientDevice>(device()));
    cardPod.checkForUpdatesButtonClick();
    EXPECT_EQ(switches, 1) << "the card already active is announced once";
    ASSERT_TRUE(active.updatableSdCard());
    EXPECT_EQ(active.updatableSdCard()->uniqueCardId(), kCard);
    EXPECT_FALSE(active.device());
    const QList<QWidget*> pages = main.viewControllers();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages.first(), root.data());
    auto* board = qobject_cast<DashboardViewController*>(pages.last());
    ASSERT_TRUE(board);
    ASSERT_TRUE(board->updatableSdCard());
    EXPECT_EQ(board->updatableSdCard()->uniqueCardId, kCard);
  }
  observer.remove();
}

TEST_F(SdCardTest, TheQueuePodChecksUntilBothOfItsCardsAnswersCame) {
  const SdCardMap installed = cardMap(QStringLiteral("City Navigator Europe SD"), 2026, 10);
  const SdCardMap free = cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10);
  const SdCardMap paid = cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 20, {1000}, "010-S3000-00");
  struct Case {
    const char* name;
    std::optional<SdCardMap> update;
    const char* view;
    QString version;
  } cases[] = {
      {"a free update", free, "freeUpdateAvailableView", "2027.10"},
      {"a paid update is the purchase pod's", paid, "noUpdateAvailableView", "2027.20"},
      {"no update", std::nullopt, "noUpdateAvailableView", "2026.10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    auto& p = openQueuePod();
    EXPECT_EQ(fake.count("checkReinstallForDodozeSdCard:"), 1);
    EXPECT_EQ(fake.count("checkUpdatesForDodozeSdCard:customerGuid:"), 1);
    reinstalls(answer({installed}));
    EXPECT_TRUE(p.isStillChecking()) << "one answer of two";
    EXPECT_EQ(p.shownView()->objectName(), QStringLiteral("checkingForUpdatesView"));
    updates(answer({free}, QStringLiteral("SIMCARD-OTHER-0002")));
    EXPECT_TRUE(p.isStillChecking()) << "another card's answer";
    updates(c.update ? answer({*c.update}) : answer({}));
    EXPECT_FALSE(p.isStillChecking());
    EXPECT_EQ(p.shownView()->objectName(), QString::fromLatin1(c.view));
    QLabel* version = p.shownView() == nullptr                                   ? nullptr
                      : QString::fromLatin1(c.view) == "freeUpdateAvailableView" ? p.freeVersionValue()
                                                                                 : p.versionValue();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->text(), c.version);
    EXPECT_TRUE(p.enableMapDetails());
  }
  // 1.5 MiB at 500 KB/s and 2000 KB/s to the card, and the build.
  EXPECT_EQ(pod->estimatedInstallTime(), QString());
  openQueuePod();
  reinstalls(answer({installed}));
  updates(answer({free}));
  EXPECT_EQ(pod->estimatedInstallTime(),
            fillText(QStringLiteral("EstimatedInstallTime"),
                     {UpdateUtilities::stringForTimeInterval(1536 / 2000.0 + 1536 / 500.0 + 300, false)}));
  // Checked again: an empty answer keeps the update on offer.
  fake.clearCalls();
  pod->checkForUpdatesButtonClick();
  pod->checkForUpdatesButtonClick();
  EXPECT_EQ(fake.count("checkUpdatesForDodozeSdCard:customerGuid:"), 1) << "the second press came while checking";
  reinstalls(answer({}));
  updates(answer({}));
  EXPECT_EQ(pod->shownView()->objectName(), QStringLiteral("freeUpdateAvailableView"));
  env.useShippedStrings();
  openQueuePod();
  reinstalls(answer({installed}));
  updates(answer({free}));
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(pod.get(), QStringLiteral("UpdatableSdCardQueuePodViewController")).isEmpty());
  // "Version:" and the version read as one text, one space apart.
  const QLabel* label = pod->shownView()->findChild<QLabel*>(QStringLiteral("versionLabel"));
  const QLabel* value = pod->freeVersionValue();
  ASSERT_TRUE(label && label->isVisible() && value->isVisible());
  EXPECT_EQ(label->text() + QLatin1Char(' ') + value->text(), QStringLiteral("Version: 2027.10"));
  EXPECT_NEAR(ostrel::uitest::gapAfterText(label, value), label->fontMetrics().horizontalAdvance(QLatin1Char(' ')), 1);
}

// The IPC client serves callbacks while a synchronous call waits for its reply: when the service
// answers the reinstall query before it has taken the update query, the reinstall answer reaches
// the pod in the middle of its own check. The pod keeps it and ends the check at the update answer.
TEST_F(SdCardTest, TheQueuePodKeepsAnAnswerThatComesWhileItsSecondQueryWaits) {
  const SdCardMap installed = cardMap(QStringLiteral("City Navigator Europe SD"), 2026, 10);
  const SdCardMap free = cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10);
  struct Case {
    const char* name;
    bool checkAgain;
  } cases[] = {
      {"the check as the pod appears", false},
      {"the check again", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.checkAgain) {
      openQueuePod();
      reinstalls(answer({}));
      updates(answer({}));
      ASSERT_FALSE(pod->isStillChecking());
    }
    int early = 0;
    fake.setOnCall([&](const FakeIpcClient::Call& call) {
      if (call.selector != "checkUpdatesForDodozeSdCard:customerGuid:") return;
      ++early;
      reinstalls(answer({installed}));
    });
    if (c.checkAgain) {
      pod->checkForUpdatesButtonClick();
    } else {
      openQueuePod();
    }
    fake.setOnCall({});
    ASSERT_EQ(early, 1);
    EXPECT_TRUE(pod->isStillChecking()) << "one answer of two";
    EXPECT_FALSE(pod->isCheckingForReinstalls()) << "the reinstall answer was taken";
    updates(answer({free}));
    EXPECT_FALSE(pod->isStillChecking());
    EXPECT_EQ(pod->shownView()->objectName(), QStringLiteral("freeUpdateAvailableView"));
    EXPECT_EQ(pod->freeVersionValue()->text(), QStringLiteral("2027.10"));
    EXPECT_TRUE(pod->enableMapDetails()) << "the card's map came with the early answer";
  }
}

TEST_F(SdCardTest, BothQueriesFailingShowOneAlertAndGoBackOnce) {
  auto& p = openQueuePod();
  const int pages = main.viewControllers().size();
  reinstalls(failed());
  updates(failed());
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"ServerErrorTitle"});
  EXPECT_EQ(main.viewControllers().size(), pages - 1);
  EXPECT_FALSE(p.isStillChecking());
  EXPECT_EQ(p.shownView()->objectName(), QStringLiteral("noUpdateAvailableView"));
  EXPECT_FALSE(p.enableMapDetails());
}

TEST_F(SdCardTest, InstallingRegistersTheCardChecksItsRoomAndOpensTheIntroPage) {
  const SdCardMap free = cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10);
  const quint64 size = 1048576 + 524288;
  enum Sign { NoSignIn, SignedIn, SignInCancelled };
  struct Case {
    const char* name;
    std::optional<QString> guid;
    Sign sign;
    bool registered;
    quint64 capacity;
    bool intro;
    const char* alert;
  } cases[] = {
      {"an empty account needs no sign-in", QString(""), NoSignIn, true, size, true, nullptr},
      {"one byte too little room", QString(""), NoSignIn, true, size - 1, false, nullptr},
      {"signed in and registered", std::nullopt, SignedIn, true, size, true, nullptr},
      {"the registration failed", std::nullopt, SignedIn, false, size, false, "SdCardRegistrationFailed"},
      {"the sign-in was cancelled", std::nullopt, SignInCancelled, true, size, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.setViewControllers({root, new QWidget}, false);
    fake.clearCalls();
    signInArguments.clear();
    dialogs.answerModals({});
    setCapacity(c.capacity);
    signInCode = c.sign == SignInCancelled ? 0 : 1;
    auto& p = openQueuePod(card(kCard, c.guid));
    reinstalls(answer({}));
    updates(answer({free}));
    const int alerts = dialogs.alerts().size();
    const int modals = dialogs.modalNames().size();
    p.installButtonClick();
    QCoreApplication::processEvents();
    EXPECT_EQ(signInArguments.size(), c.sign == NoSignIn ? 0 : 1);
    if (c.sign == SignedIn) {
      EXPECT_EQ(fake.count("setUpdatableSdCardCustomer:guid:email:"), 1);
      ASSERT_EQ(fake.count("registerUpdatableSdCard:customerGuid:"), 1);
      EXPECT_EQ(p.sdCard().customerGuid(), signInCustomer);
      fake.fire([&](IPCClientListener& l) { l.updatableSdCardRegistered(c.registered); });
    }
    EXPECT_EQ(topName() == QStringLiteral("UpdateIntroViewController"), c.intro);
    if (c.intro) {
      ASSERT_EQ(introMaps().size(), 1);
      EXPECT_EQ(introMaps().first().displayVersion(), QStringLiteral("2027.10"));
    }
    const bool roomMessage = c.capacity < size;
    EXPECT_EQ(dialogs.modalNames().size() - modals, roomMessage ? 1 : 0);
    EXPECT_EQ(dialogs.alerts().size() - alerts, c.alert ? 1 : 0);
    if (c.alert) {
      EXPECT_EQ(dialogs.alerts().last().messageKey, QString::fromLatin1(c.alert));
    }
    EXPECT_EQ(p.registeredFromThisView(), c.intro || roomMessage);
  }
}

TEST_F(SdCardTest, TheDetailsLinksOpenTheUpdateAndTheCardMapPages) {
  const SdCardMap installed = cardMap(QStringLiteral("City Navigator Europe SD"), 2026, 10);
  const SdCardMap free = cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10);
  auto& p = openQueuePod(card(kCard, QString("")));
  reinstalls(answer({installed}));
  updates(answer({free}));
  // The pod's links look clickable: drawn as links, not as plain text beside the Install button.
  for (const char* name : {"refreshButton", "viewDetailsButton", "mapDetailsButton"})
    EXPECT_NE(qobject_cast<LinkButton*>(p.findChild<QPushButton*>(QLatin1String(name))), nullptr)
        << name << " draws its title as plain text";
  p.viewDetailsButtonClick();
  auto* details = qobject_cast<UpdatableSdViewDetailsViewController*>(main.topViewController());
  ASSERT_TRUE(details);
  EXPECT_EQ(details->totalContentSize(), 1572864u);
  EXPECT_EQ(details->mapFileSize()->text(), UpdateUtilities::getFriendlyUpdateSize(1572864));
  EXPECT_EQ(details->mapVersion()->text(), QStringLiteral("2027.10"));
  EXPECT_EQ(details->mapInstallTime()->text(),
            UpdateUtilities::stringForTimeInterval(1536 / 2000.0 + 1536 / 500.0 + 300, false));
  details->installButtonClick();
  EXPECT_EQ(topName(), QStringLiteral("UpdateIntroViewController"));
  p.mapDetailsButtonClick();
  auto* options = qobject_cast<UpdatableSdCardMapOptionsViewController*>(main.topViewController());
  ASSERT_TRUE(options);
  EXPECT_EQ(options->mapTitle()->text(), text("MapLabel") + QStringLiteral(" City Navigator Europe SD"));
  options->reinstallButtonClick();
  ASSERT_EQ(introMaps().size(), 1);
  EXPECT_EQ(introMaps().first().displayVersion(), QStringLiteral("2026.10"));

  env.useShippedStrings();
  UpdatableSdViewDetailsViewController shownDetails(free, fake, main, banners);
  shownDetails.resize(800, 600);
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(&shownDetails, QStringLiteral("UpdatableSdViewDetailsViewController")).isEmpty());
  UpdatableSdCardMapOptionsViewController shownOptions(installed, main, banners, fake);
  shownOptions.resize(800, 600);
  // The map goes onto the memory card: no text of the card's page speaks of "your device".
  for (const QLabel* label : shownOptions.findChildren<QLabel*>())
    EXPECT_FALSE(label->text().contains(QLatin1String("device"), Qt::CaseInsensitive))
        << label->objectName().toStdString() << ": " << label->text().toStdString();
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(&shownOptions, QStringLiteral("UpdatableSdCardMapOptionsViewController")).isEmpty());
}

TEST_F(SdCardTest, ThePurchasePodOffersOnlyAPaidUpdateOfItsCard) {
  const SdCardMap paid = cardMap(QStringLiteral("City Navigator Europe SD"), 12, 5, {1000}, "010-S3000-00");
  const SdCardMap free = cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10);
  auto openPod = [this] {
    purchasePod = std::make_unique<UpdatableSdCardPurchasePodViewController>(
        nullptr, fake, main, banners, helper, card(kCard, QString("")), ActiveItem::sharedInstance());
    purchasePod->resize(420, 120);
    purchasePod->viewWillAppear(false);
    return purchasePod.get();
  };
  auto* p = openPod();
  EXPECT_TRUE(p->isCheckingForUpdates());
  updates(answer({paid}, QStringLiteral("SIMCARD-OTHER-0002")));
  EXPECT_TRUE(p->isCheckingForUpdates()) << "another card's answer";
  updates(answer({paid}));
  EXPECT_FALSE(p->isStillChecking());
  ASSERT_TRUE(p->shownView());
  EXPECT_EQ(p->shownView()->objectName(), QStringLiteral("paidUpdateAvailableView"));
  EXPECT_EQ(p->versionValue()->text(), QStringLiteral("12.5"));
  // Shown again: an empty answer keeps the map on offer.
  p->viewWillAppear(false);
  updates(answer({}));
  EXPECT_EQ(p->shownView()->objectName(), QStringLiteral("paidUpdateAvailableView"));

  p = openPod();
  updates(answer({free}));
  ASSERT_TRUE(p->shownView());
  EXPECT_EQ(p->shownView()->objectName(), QStringLiteral("checkingForUpdatesView")) << "nothing to buy";
  p = openPod();
  updates(answer({}));
  EXPECT_EQ(p->shownView(), nullptr) << "never a map on offer";

  const int pages = main.viewControllers().size();
  p = openPod();
  updates(failed());
  EXPECT_EQ(dialogs.alertMessages().count(QStringLiteral("ServerErrorTitle")), 1);
  EXPECT_EQ(main.viewControllers().size(), pages - 1);

  env.useShippedStrings();
  p = openPod();
  updates(answer({cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 20, {1000}, "010-S3000-00")}));
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(p, QStringLiteral("UpdatableSdCardPurchasePodViewController")).isEmpty());
}

TEST_F(SdCardTest, SeeDetailsOpensThePurchasePageWhenTheCardHasRoom) {
  const SdCardMap paid = cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 20, {4000, 96}, "010-S3000-00");
  struct Case {
    const char* name;
    std::optional<QString> guid;
    bool registered;
    quint64 capacity;
    bool page;
  } cases[] = {
      {"room for it exactly", QString(""), true, 4096, true},
      {"one byte too little", QString(""), true, 4095, false},
      {"signed in, registration failed", std::nullopt, false, 4096, false},
      {"signed in and registered", std::nullopt, true, 4096, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main.setViewControllers({root, new QWidget}, false);
    setCapacity(c.capacity);
    fake.clearCalls();
    purchasePod = std::make_unique<UpdatableSdCardPurchasePodViewController>(
        nullptr, fake, main, banners, helper, card(kCard, c.guid), ActiveItem::sharedInstance());
    purchasePod->viewWillAppear(false);
    updates(answer({paid}));
    const int modals = dialogs.modalNames().size();
    purchasePod->seeDetailsButtonClick();
    QCoreApplication::processEvents();
    if (!c.guid) {
      ASSERT_EQ(fake.count("registerUpdatableSdCard:customerGuid:"), 1);
      fake.fire([&](IPCClientListener& l) { l.updatableSdCardRegistered(c.registered); });
    }
    EXPECT_EQ(topName() == QStringLiteral("UpdatableSdCardMapPurchaseViewController"), c.page);
    if (c.page) {
      const auto* placeholder = qobject_cast<PlaceholderPage*>(main.topViewController());
      ASSERT_TRUE(placeholder);
      EXPECT_EQ(placeholder->arguments().value(QStringLiteral("sdCard")).value<DodozeUpdatableSdCard>().uniqueCardId(),
                kCard);
      EXPECT_EQ(placeholder->arguments().value(QStringLiteral("sdCardMap")).value<SdCardMap>().displayVersion(),
                QStringLiteral("2027.20"));
    }
    EXPECT_EQ(dialogs.modalNames().size() - modals, c.capacity < 4096 ? 1 : 0);
    EXPECT_EQ(purchasePod->registeredFromThisView(), c.registered);
  }
}

// A card pod hears its own client and, when the shared client is another one, that one too (the
// sign-in sheet's answers come there); once only when they are the same; each show to each hide.
TEST(SdCardPodListening, ListensOnItsClientAndOnTheSharedOneFromShowToHide) {
  for (const bool sharedIsOwn : {false, true}) {
    SCOPED_TRACE(sharedIsOwn ? "the shared client is the pod's" : "another shared client");
    FakeIpcClient own;
    FakeIpcClient other;
    FakeIpcClient& shared = sharedIsOwn ? own : other;
    ServiceClient::setShared(&shared);
    auto listener = std::make_shared<IPCClientListener>();
    {
      sd_card_maps::CardPodListening listening(own, listener);
      EXPECT_EQ(own.listenerCount() + other.listenerCount(), 0) << "nothing before the show";
      listening.start();
      listening.start();
      EXPECT_EQ(own.listenerCount(), 1);
      EXPECT_EQ(other.listenerCount(), sharedIsOwn ? 0 : 1);
      listening.stop();
      EXPECT_EQ(own.listenerCount() + other.listenerCount(), 0) << "the hide ends both";
      listening.start();
      EXPECT_EQ(shared.listenerCount(), 1);
    }
    EXPECT_EQ(own.listenerCount() + other.listenerCount(), 0) << "the pod's end ends both";
    ServiceClient::setShared(nullptr);
  }
}

TEST(SdCardLicences, AddressesThatAreURLsStayAndOthersAreEscaped) {
  struct Case {
    const char* text;
    const char* url;  // null: left out
  } cases[] = {
      {"https://maps.example.test/eula/cneu.html", "https://maps.example.test/eula/cneu.html"},
      {"https://maps.example.test/eula/city navigator.html", "https://maps.example.test/eula/city%20navigator.html"},
      {"https://maps.example.test/eula/100%.html", "https://maps.example.test/eula/100%25.html"},
      {"https://maps.example.test/eula/already%20escaped.html",
       "https://maps.example.test/eula/already%20escaped.html"},
      {"https://maps.example.test/eula?id=7&lang=en", "https://maps.example.test/eula?id=7&lang=en"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QVariantList urls = sd_card_maps::licenceUrls({QString::fromUtf8(c.text)});
    if (!c.url) {
      EXPECT_TRUE(urls.isEmpty());
      continue;
    }
    ASSERT_EQ(urls.size(), 1);
    EXPECT_EQ(urls.first().toUrl().toString(QUrl::FullyEncoded), QString::fromLatin1(c.url));
  }
}

class SdCardProgressTest : public SdCardTest {
 protected:
  void SetUp() override {
    SdCardTest::SetUp();
    ActiveItem::sharedInstance().setUpdatableSdCard(std::make_shared<const DodozeUpdatableSdCard>(card()));
    delegate.step = 1;
    delegate.total = 3;
  }
  UpdatableSdCardMapProgressViewController* page(QList<OperationToken> tokens,
                                                 std::shared_ptr<OperationQueueProxy> queue = nullptr) {
    if (!queue) queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
    this->queue = queue;
    board = new DashboardViewController(fake, main, banners, nullptr, ActiveItem::sharedInstance(), 0,
                                        HubSdCard::fromRecord(card()));
    auto* p = new UpdatableSdCardMapProgressViewController(&delegate, queue, std::move(tokens), fake, banners, main,
                                                           std::nullopt, &env.telemetry());
    main.setViewControllers({root, board, p}, false);
    return p;
  }
  void feed(const DeviceOpProgress& p, const QString& id = kCard) {
    fake.fire([&](IPCClientListener& l) { l.updateProgress(p, id); });
    QCoreApplication::processEvents();
  }
  QString cardBanner() {
    banners.setFilterUpdatableSdCardID(kCard);
    return banners.currentNotification() ? banners.currentNotification()->displayText() : QString();
  }
  static DeviceOpProgress at(const OperationToken& token, qint32 phase, double fraction, double rate = 0,
                             double left = 0) {
    MutableDeviceOpProgress p(token);
    p.setPhase(phase);
    p.setPercentComplete(fraction);
    p.setCurrentTransferRate(rate);
    p.setTimeRemaining(left);
    return p;
  }

  FakeWizardDelegate delegate;
  std::shared_ptr<OperationQueueProxy> queue;
  QPointer<QWidget> board;
  const OperationToken first{QStringLiteral("sd1"), kOperationTypeUpdatableSdCardMapUpdate};
  const OperationToken second{QStringLiteral("sd2"), kOperationTypeUpdatableSdCardMapUpdate};
};

TEST_F(SdCardProgressTest, ThePageShowsTheCardsProgressAndEndsInTheBannerOnceAllSucceeded) {
  auto* p = page({first, second});
  EXPECT_EQ(p->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"), {"2", "3", text("DownloadingMaps")}));
  struct Case {
    const char* name;
    double fraction, rate, left, shown, kilobytes;
    bool timeShown;
    QString time;  // shown
  } cases[] = {
      {"half way", 0.5, 2048.0, 120.0, 50.0, 2.0, true,
       fillText(QStringLiteral("TimeRemaining"), {UpdateUtilities::stringForTimeInterval(120, false)})},
      {"exactly a kilobyte a second", 0.6, 1024.0, 0.0, 60.0, 1.0, false, {}},
      {"below a kilobyte a second", 0.7, 512.0, -3.0, 70.0, 0.5, false, {}},
      // Seconds left are less than a minute, not "About 1 minute".
      {"a fraction above 1 is shown as it comes", 1.2, 0.0, 5.0, 120.0, 0.0, true, text("LessThanAMinuteLeft")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed(at(second, kPhaseDownloading, c.fraction, c.rate, c.left));
    EXPECT_NEAR(p->currentProgress(), c.shown, 1e-9);
    EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(c.shown));
    EXPECT_EQ(p->rateField()->text(), UpdateUtilities::getFriendlyTransferRate(c.kilobytes));
    EXPECT_EQ(!p->timeField()->isHidden(), c.timeShown);
    if (c.timeShown) {
      EXPECT_EQ(p->timeField()->text(), c.time);
    }
    if (c.time == text("LessThanAMinuteLeft")) {
      p->resize(700, 400);
      ostrel::uitest::saveSnapshot(p, QStringLiteral("UpdatableSdCardMapProgressViewController-seconds-left"));
    }
  }
  feed(at(first, kPhaseDownloading, 0.1), QStringLiteral("SIMCARD-OTHER-0002"));
  EXPECT_NEAR(p->currentProgress(), 120.0, 1e-9) << "another card's progress";
  feed(at(first, kPhaseSucceeded, 1.0));
  EXPECT_FALSE(p->isPageComplete()) << "the second operation is still running";
  EXPECT_EQ(cardBanner(), QString());
  feed(at(second, kPhaseSucceeded, 1.0));
  EXPECT_TRUE(p->isPageComplete());
  EXPECT_EQ(cardBanner(), text("UpdatesComplete"));
  EXPECT_EQ(main.topViewController(), board.data()) << "back on the card's dashboard";
  EXPECT_EQ(delegate.navigations + delegate.cancels, 0);
}

// The wizard makes its pages before it has counted its steps: the title counts them once shown.
TEST_F(SdCardProgressTest, TheTitleCountsTheWizardsStepsOnceThePageShows) {
  delegate.total = 0;
  queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
  auto* p = new UpdatableSdCardMapProgressViewController(&delegate, queue, {first}, fake, banners, main, std::nullopt,
                                                         &env.telemetry());
  delegate.total = 3;
  main.setViewControllers({root, p}, false);
  EXPECT_EQ(p->titleField()->text(), fillText(QStringLiteral("StepTitleFormat"), {"2", "3", text("DownloadingMaps")}));
}

TEST_F(SdCardProgressTest, AnUpdateDoneBeforeThePageShowedHandsOverAfterTheMinimumDisplay) {
  UpdateRequest request = UpdateRequest::sdCardMapInstallRequest(
      QVariant::fromValue(cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10)));
  auto q = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
  fake.replyOptional("startUpdatableSdCardMapUpdate:", std::optional<OperationToken>(first));
  q->startUpdates(request);
  ASSERT_EQ(q->sdCardMapTokens(), QList<OperationToken>{first});
  q->saveProgress(at(first, kPhaseSucceeded, 1.0));
  {
    SCOPED_TRACE("shown long enough");
    delegate.reset();
    page({first}, q);
    EXPECT_EQ(delegate.navigations, 0) << "not before the minimum display";
    EXPECT_TRUE(QTest::qWaitFor([&] { return delegate.navigations > 0; }, 2000));
    EXPECT_EQ(cardBanner(), QString()) << "the wizard goes on; the page posts no banner";
  }
  {
    SCOPED_TRACE("left before its minimum display");
    delegate.reset();
    auto* p = page({first}, q);
    p->viewWillDisappear(false);
    ASSERT_TRUE(ostrel::uitest::timersDueWithin(UIConstants::kMinimumDisplayLong));
    EXPECT_EQ(delegate.navigations, 0) << "the waiting hand-over went with the page";
  }
  {
    SCOPED_TRACE("failed before the page showed");
    q->saveProgress(at(first, kPhaseFailed, 0.3));
    delegate.reset();
    page({first}, q);
    EXPECT_EQ(delegate.cancels, 1);
    EXPECT_EQ(cardBanner(), text("InstallFailed"));
  }
}

// What the queue saw before the page came up shows at once, in the figures every copying page
// shows: an update done reads 100 % on a full bar for its last moments on screen, one under
// way its percentage, rate and time left; never an empty bar.
TEST_F(SdCardProgressTest, WhatTheQueueSawBeforeThePageShowsAtOnce) {
  const struct {
    const char* name;
    qint32 phase;
    double fraction, rate, left, percent;
    bool rateShown, timeShown;
  } cases[] = {{"done", kPhaseSucceeded, 1.0, 0.0, 0.0, 100.0, false, false},
               {"under way", kPhaseDownloading, 0.4, 4096.0, 90.0, 40.0, true, true},
               {"not yet moving", kPhaseDownloading, 0.0, 0.0, 0.0, 0.0, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
    fake.replyOptional("startUpdatableSdCardMapUpdate:", std::optional<OperationToken>(first));
    q->startUpdates(UpdateRequest::sdCardMapInstallRequest(
        QVariant::fromValue(cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10))));
    q->saveProgress(at(first, c.phase, c.fraction, c.rate, c.left));
    delegate.reset();
    auto* p = page({first}, q);
    EXPECT_FALSE(p->percentField()->isHidden());
    EXPECT_EQ(p->percentField()->text(), UpdateUtilities::getFriendlyPercentComplete(c.percent));
    EXPECT_EQ(p->progressBar()->value(), int(c.percent * 10));
    EXPECT_EQ(!p->rateField()->isHidden(), c.rateShown);
    EXPECT_EQ(!p->timeField()->isHidden(), c.timeShown);
    if (c.rateShown) {
      EXPECT_EQ(p->rateField()->text(), UpdateUtilities::getFriendlyTransferRate(c.rate / 1024.0));
    }
    if (c.rateShown) {
      p->resize(700, 400);
      ostrel::uitest::saveSnapshot(p, QStringLiteral("UpdatableSdCardMapProgressViewController-shown-under-way"));
    }
    p->viewWillDisappear(false);
  }
}

// The card removed after the service had told how its update ended: that result stands as it
// came. A success says so on the hub (the card is gone), a failure is the failure, and neither
// says that the card was removed during the update.
TEST_F(SdCardProgressTest, ACardRemovedAfterItsUpdateEndedKeepsTheResult) {
  const struct {
    const char* name;
    qint32 phase;
    bool seenByThePage;  // the page showed when the result came, else it came before
    QString banner;
  } cases[] = {
      {"a success before the page's hand-over", kPhaseSucceeded, false, text("UpdatesComplete")},
      {"a failure", kPhaseFailed, true, text("InstallFailed")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto q = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, kCard);
    fake.replyOptional("startUpdatableSdCardMapUpdate:", std::optional<OperationToken>(first));
    q->startUpdates(UpdateRequest::sdCardMapInstallRequest(
        QVariant::fromValue(cardMap(QStringLiteral("City Navigator Europe SD"), 2027, 10))));
    if (!c.seenByThePage) q->saveProgress(at(first, c.phase, 1.0));
    delegate.reset();
    banners.dismissAllGlobalNotifications();
    int modals = 0;
    dialogs.setOnModal([&](QDialog&) { ++modals; });
    page({first}, q);
    if (c.seenByThePage) {
      fake.fire([&](IPCClientListener& l) { l.updateStateChanged(at(first, c.phase, 1.0), kCard); });
      QCoreApplication::processEvents();
    }
    fake.fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(card()); });
    QCoreApplication::processEvents();
    EXPECT_EQ(modals, 0) << "the card-removed message for an update that had ended";
    EXPECT_EQ(cardBanner(), c.banner);
    dialogs.setOnModal(nullptr);
  }
}

TEST_F(SdCardProgressTest, RemovingTheCardCancelsTheWizardAndGoesBackToTheHub) {
  page({first});
  QStringList shown;
  dialogs.setOnModal([&](QDialog&) { shown << QStringLiteral("%1 cancels").arg(delegate.cancels); });
  fake.fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(card(QStringLiteral("SIMCARD-OTHER-0002"))); });
  EXPECT_EQ(delegate.cancels, 0) << "another card";
  fake.fire([](IPCClientListener& l) { l.updatableSdCardDisconnected(card()); });
  EXPECT_EQ(shown, QStringList{"1 cancels"}) << "the wizard is cancelled before the message";
  EXPECT_EQ(main.viewControllers(), QList<QWidget*>{root.data()});
  dialogs.setOnModal(nullptr);

  env.useShippedStrings();
  auto* drawn = page({first});
  feed(at(first, kPhaseDownloading, 0.42, 3.5 * 1024 * 1024, 420));
  drawn->resize(800, 600);
  EXPECT_FALSE(
      ostrel::uitest::saveSnapshot(drawn, QStringLiteral("UpdatableSdCardMapProgressViewController")).isEmpty());
}

}  // namespace
