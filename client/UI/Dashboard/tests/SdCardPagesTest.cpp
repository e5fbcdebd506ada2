// The pages and pods of an updatable map SD card over the recording fake service: the device
// dashboard's card pod, the card's queue pod (its checks, the card's own answers, a failed
// query, sign-in, registration, the room on the card), the card map's options and details
// pages and the licence addresses. Each is drawn with the sample card for the reviewer; and the
// card pod's listening on its client and the shared one. (The wizard's SD-card progress page,
// which ends on the card's dashboard: the shell's SdCardProgressTest.cpp.)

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
#include "client/UI/Dashboard/tests/SdCardFixture.h"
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

using namespace sd_card_test;

namespace {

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

}  // namespace
