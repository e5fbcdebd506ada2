// The garage page over the fake service, with the simulator serving pictures and previews: the
// catalogue now or later (and only once), its failure, the check of what the device holds and
// its failure, the kinds a device takes and the filter, installing and removing items and
// bundles and the installed marks that follow (a removal names the item, the service finds its
// file), operations the service does not start, and a reconnection.

#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Store/Garage/GarageViewController.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeSoundPlayer.h"
#include "client/tests/support/GarageSamples.h"
#include "client/tests/support/OperationPageTest.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/Shared/Query/GetGarageItemsDelegate.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace garage_samples;

namespace {

class GaragePageTest : public ostrel::uitest::OperationPageTest {
 protected:
  void SetUp() override {
    OperationPageTest::SetUp();
    setDevice(std::make_shared<const ClientDevice>(garage_samples::device()));
    items = catalogue(simulator->url(QStringLiteral("/")).toString());
    ASSERT_EQ(items.size(), 6);
  }

  quint64 typeOf(const QByteArray& selector) const override {
    if (selector.startsWith("startPrepareGarage")) return kOperationTypePrepareGarage;
    if (selector.startsWith("startGarageUpdate")) return kOperationTypeGarageUpdate;
    if (selector.startsWith("startDeleteGarageItem")) return kOperationTypeFileDelete;
    return 0;
  }

  void setDevice(std::shared_ptr<const ClientDevice> d) {
    device = std::move(d);
    fake.replyOptional("getFullDevice:", std::optional(*device));
  }

  void holdCatalogue(const std::optional<GarageItem::ItemsByKey>& held) {
    Coder coder;
    coder.codeOptionalMap(held ? std::optional(GarageItem::byIdentifier(*held)) : std::nullopt);
    fake.setReply("getGarageItemsForceCheck:", coder.data());
  }

  std::unique_ptr<GarageViewController> page() {
    auto made = std::make_unique<GarageViewController>(fake, nullptr, nullptr, device);
    made->resize(760, 560);
    made->show();
    QObject::connect(made.get(), &GarageViewController::leftPage, [this] { left = true; });
    QObject::connect(made.get(), &GarageViewController::listShown, [this] { ++listsShown; });
    return made;
  }

  void report(const OperationToken& token, qint32 phase, const ProgressInfo& info = {}, quint64 barriers = 0) {
    OperationPageTest::report(token, phase, info, barriers, kUnitId);
  }

  // Shows the page with the catalogue held and answers the preparation with these installed.
  void load(GarageViewController& p, const QStringList& installed = {}) {
    holdCatalogue(items);
    p.viewWillAppear(false);
    p.viewDidAppear(false);
    ASSERT_TRUE(tokenOf("startPrepareGarage"));
    finishPreparation(installed);
    ASSERT_FALSE(p.isLoading());
  }

  void finishPreparation(const QStringList& installed, int nth = 0) {
    QList<GarageItem> found;
    for (const QString& id : installed) found << items.value(GarageUpdateKey(id));
    report(*tokenOf("startPrepareGarage", nth), kPhaseSucceeded,
           ProgressInfo{.response = PrepareGarageResponse(found)});
  }

  static QStringList names(const GarageViewController& p) {
    QStringList out;
    for (const StoreItemViewController* row : p.filteredRows()) out << row->displayName();
    return out;
  }

  static StoreItemViewController* row(const GarageViewController& p, const QString& id) {
    return p.rowForItem(GarageUpdateKey(id));
  }

  // Clicks the row's action and waits until the page has handled it: an operation asked for, or
  // the row (busy from the click on) out of its busy state again.
  void click(StoreItemViewController* r) {
    ASSERT_NE(r, nullptr);
    const auto started = [this] {
      const QList<QByteArray> all = fake.selectors();
      return std::count_if(all.cbegin(), all.cend(), [](const QByteArray& s) { return s.startsWith("start"); });
    };
    const auto before = started();
    r->actionClicked();
    ASSERT_TRUE(waitUntil([&] { return started() > before || r->actionButton()->isEnabled(); }));
  }

  // The items whose removal the page asked for; the service finds their files.
  QStringList removedItems() const {
    QStringList out;
    for (const GarageItem& item : fake.sentRecords<GarageItem>("startDeleteGarageItem:forDevice:"))
      out << item.updateKey().identifier();
    return out;
  }

  static bool busy(const StoreItemViewController* r) { return !r->actionButton()->isEnabled(); }
  // The row's last result (its status hides itself after a while).
  static QString status(const StoreItemViewController* r) { return r->statusField()->text(); }

  GarageItem::ItemsByKey items;
  int listsShown = 0;
};

// ---- Loading

TEST_F(GaragePageTest, ThePreparationChecksTheWholeCatalogueAndTheListShowsWhatTheDeviceTakes) {
  auto p = page();
  holdCatalogue(items);
  p->viewWillAppear(false);
  EXPECT_TRUE(p->isLoading());
  EXPECT_EQ(p->loadingTitle()->text(), "GarageTitle");
  EXPECT_EQ(p->loadingText()->text(), "LoadingVehiclesVoices");
  p->viewDidAppear(false);
  const QList<PrepareGarageRequest> asked = fake.sentRecords<PrepareGarageRequest>("startPrepareGarage:");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.at(0).unitID(), kUnitId);
  EXPECT_EQ(asked.at(0).garageItems().size(), 6);  // the map pack too: the service decides

  // Waiting for the device to be mounted cancels the check.
  report(*tokenOf("startPrepareGarage"), kPhasePreparing, {}, kBarrierDeviceNotMounted);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
  EXPECT_TRUE(p->isLoading());

  finishPreparation({kCamperVan});
  EXPECT_FALSE(p->isLoading());
  EXPECT_EQ(listsShown, 1);
  // By name; the map pack is of a kind the navigator does not take.
  EXPECT_EQ(names(*p),
            (QStringList{"Camper Van", "Captain Brine", "Retro Roadster", "Road Trip Pack", "Robot Navigator"}));
  EXPECT_EQ(row(*p, kMapPack), nullptr);
  const struct {
    QString id;
    const char* subtitle;
    bool installed;
    bool preview;
    bool description;
  } rows[] = {{kCamperVan, "Vehicle", true, false, true},
              {kCaptain, "Voice", false, true, true},
              {kRoadster, "Vehicle", false, false, true},
              {kRoadTrip, "Bundle", false, false, true},
              {kRobot, "Voice", false, true, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id.toStdString());
    StoreItemViewController* shown = row(*p, r.id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->subtitleField()->text(), r.subtitle);
    EXPECT_EQ(shown->isInstalled(), r.installed);
    EXPECT_EQ(shown->previewButton()->isVisibleTo(shown), r.preview);
    EXPECT_EQ(shown->infoButton()->isVisibleTo(shown), r.description);
    EXPECT_FALSE(shown->sizeField()->isVisibleTo(shown));
  }
  EXPECT_EQ(row(*p, kCaptain)->popoverField()->text(), "An old sea captain reads out every turn.");
}

// The service serves its callbacks while a call waits for its reply: the catalogue can come inside
// the question for it, and a quick check can end before its start call hands back the token.
TEST_F(GaragePageTest, AnswersThatComeInsideTheirCallsStillShowTheList) {
  for (const bool catalogueInside : {false, true}) {
    SCOPED_TRACE(catalogueInside);
    tokens.clear();
    listsShown = 0;
    const ProgressInfo done = ProgressInfo{.response = PrepareGarageResponse({items.value(GarageUpdateKey(kRobot))})};
    holdCatalogue(catalogueInside ? std::nullopt : std::optional(items));
    auto p = page();
    fake.setOnCall([&](const FakeIpcClient::Call& call) {
      if (catalogueInside && call.selector.startsWith("getGarageItemsForceCheck"))
        fake.fire([&](IPCClientListener& l) { l.garageItemsAvailable(GarageItem::byIdentifier(items), std::nullopt); });
      if (!call.selector.startsWith("startPrepareGarage")) return;
      const OperationToken token(QStringLiteral("fast%1").arg(++issued), kOperationTypePrepareGarage);
      report(token, kPhaseSucceeded, done);
      fake.replyOptional(call.selector, std::optional(token));
    });
    p->viewWillAppear(false);
    p->viewDidAppear(false);
    EXPECT_FALSE(p->isLoading());
    EXPECT_EQ(listsShown, 1);
    ASSERT_NE(row(*p, kRobot), nullptr);
    EXPECT_TRUE(row(*p, kRobot)->isInstalled());
  }
}

TEST_F(GaragePageTest, ACatalogueThatComesLaterStartsTheCheckOnceAndASecondOneIsIgnored) {
  auto p = page();
  holdCatalogue(std::nullopt);
  p->viewWillAppear(false);
  p->viewDidAppear(false);
  EXPECT_EQ(fake.count("getGarageItemsForceCheck:"), 1);
  EXPECT_EQ(fake.count("startPrepareGarage:"), 0);
  EXPECT_FALSE(p->hasCatalogue());
  fake.fire([&](IPCClientListener& l) { l.garageItemsAvailable(GarageItem::byIdentifier(items), std::nullopt); });
  EXPECT_EQ(fake.count("startPrepareGarage:"), 1);
  GarageItem::ItemsByKey fewer = items;
  fewer.remove(GarageUpdateKey(kRobot));
  fake.fire([&](IPCClientListener& l) { l.garageItemsAvailable(GarageItem::byIdentifier(fewer), std::nullopt); });
  EXPECT_EQ(fake.count("startPrepareGarage:"), 1);
  finishPreparation({});
  EXPECT_NE(row(*p, kRobot), nullptr);
}

TEST_F(GaragePageTest, ACatalogueErrorShowsTheServerAlertAndGoesBack) {
  auto p = page();
  holdCatalogue(std::nullopt);
  p->viewWillAppear(false);
  p->viewDidAppear(false);
  fake.fire([&](IPCClientListener& l) {
    l.garageItemsAvailable({}, vastelError(kVastelFeatureNotAvailableError, QStringLiteral("no garage")));
  });
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ServerError");
  EXPECT_TRUE(left);
  EXPECT_EQ(fake.count("startPrepareGarage:"), 0);
  // A catalogue after that starts nothing.
  fake.fire([&](IPCClientListener& l) { l.garageItemsAvailable(GarageItem::byIdentifier(items), std::nullopt); });
  EXPECT_EQ(fake.count("startPrepareGarage:"), 0);
}

TEST_F(GaragePageTest, AFailedOrCancelledCheckShowsTheGenericAlertAndGoesBack) {
  for (const qint32 phase : {kPhaseFailed, kPhaseCanceled}) {
    SCOPED_TRACE(phase);
    left = false;
    tokens.clear();
    const int alertsBefore = int(dialogs.alerts().size());
    auto p = page();
    holdCatalogue(items);
    p->viewWillAppear(false);
    p->viewDidAppear(false);
    report(*tokenOf("startPrepareGarage"), phase);
    ASSERT_EQ(dialogs.alerts().size(), alertsBefore + 1);
    EXPECT_EQ(dialogs.alerts().last().messageKey, "GenericErrorTitle");
    EXPECT_EQ(dialogs.alerts().last().informativeKey, "GenericErrorMessage");
    EXPECT_TRUE(left);
    EXPECT_TRUE(p->loadingCanceled());
    // A later result builds no list.
    finishPreparation({});
    EXPECT_TRUE(p->isLoading());
    EXPECT_TRUE(p->filteredRows().isEmpty());
  }
}

TEST_F(GaragePageTest, AServiceThatStartsNoCheckIsAFailureAtOnce) {
  noTokens = true;
  auto p = page();
  holdCatalogue(items);
  p->viewWillAppear(false);
  p->viewDidAppear(false);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "GenericErrorTitle");
  EXPECT_TRUE(left);
}

// ---- Kinds and the filter

TEST_F(GaragePageTest, TheFilterKeepsOneKind) {
  auto p = page();
  load(*p);
  QComboBox* popup = p->popUpButton();
  ASSERT_FALSE(popup->isHidden());
  ASSERT_EQ(popup->count(), 4);
  EXPECT_EQ(popup->itemText(0), "All");
  EXPECT_EQ(popup->itemText(1), "Bundles");
  EXPECT_EQ(popup->itemText(2), "Vehicles");
  EXPECT_EQ(popup->itemText(3), "Voices");
  const struct {
    int index;
    QStringList names;
  } cases[] = {
      {GarageViewController::kFilterBundles, {"Road Trip Pack"}},
      {GarageViewController::kFilterVehicles, {"Camper Van", "Retro Roadster"}},
      {GarageViewController::kFilterVoices, {"Captain Brine", "Robot Navigator"}},
      {GarageViewController::kFilterAll,
       {"Camper Van", "Captain Brine", "Retro Roadster", "Road Trip Pack", "Robot Navigator"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    popup->setCurrentIndex(c.index);
    p->popUpButtonSelectionDidChange();
    EXPECT_EQ(names(*p), c.names);
    for (StoreItemViewController* shown : p->filteredRows()) EXPECT_TRUE(shown->isVisibleTo(p.get()));
    EXPECT_FALSE(row(*p, kMapPack));
  }
}

TEST_F(GaragePageTest, ADeviceWithoutVoicesHasNoFilterAndNoBundles) {
  setDevice(std::make_shared<const ClientDevice>(garage_samples::device(false)));
  auto p = page();
  load(*p);
  EXPECT_TRUE(p->popUpButton()->isHidden());
  EXPECT_EQ(names(*p), (QStringList{"Camper Van", "Retro Roadster"}));
}

// ---- Installing and removing

TEST_F(GaragePageTest, InstallingSendsTheItemAndRemovingDeletesTheFileItsAddressNames) {
  auto p = page();
  load(*p);
  StoreItemViewController* roadster = row(*p, kRoadster);
  click(roadster);
  ASSERT_EQ(fake.count("startGarageUpdate:forDevice:"), 1);
  const QList<GarageItem> sent = fake.sentRecords<GarageItem>("startGarageUpdate:forDevice:");
  EXPECT_EQ(sent.at(0).updateKey().identifier(), kRoadster);
  EXPECT_EQ(p->operationRows().value(*tokenOf("startGarageUpdate")), roadster);
  fake.fire([&](IPCClientListener& l) {
    l.updateProgress(ostrel::uitest::operationProgress(*tokenOf("startGarageUpdate"), kPhaseDownloading, 0.4), kUnitId);
  });
  EXPECT_EQ(roadster->progressIndicator()->value(), 40);
  report(*tokenOf("startGarageUpdate"), kPhaseSucceeded);
  EXPECT_TRUE(roadster->isInstalled());
  EXPECT_EQ(status(roadster), "Installed");
  EXPECT_TRUE(p->operationRows().isEmpty());

  click(roadster);
  EXPECT_EQ(removedItems(), QStringList{kRoadster});
  report(*tokenOf("startDeleteGarageItem"), kPhaseSucceeded);
  EXPECT_FALSE(roadster->isInstalled());
  EXPECT_EQ(status(roadster), "Removed");
}

// The page does not judge an item's file name: the service finds the file (or refuses, as here
// for a name of "..": no token) and the row fails at once.
TEST_F(GaragePageTest, AnInstalledItemWithADotDotNameGoesToTheServiceAndItsRefusalFailsTheRowAtOnce) {
  const QString xml = QStringLiteral("<GarageContent>") +
                      itemXml(QStringLiteral("veh-odd"), QStringLiteral("Odd Van"), QStringLiteral("Vehicle"),
                              QStringLiteral("https://static.example.com/garage/..")) +
                      QStringLiteral("</GarageContent>");
  items = *GetGarageItemsDelegate::itemsFromDocument(xml.toUtf8(), nullptr);
  auto p = page();
  load(*p, {QStringLiteral("veh-odd")});
  StoreItemViewController* odd = row(*p, QStringLiteral("veh-odd"));
  ASSERT_TRUE(odd->isInstalled());
  noTokens = true;
  click(odd);
  EXPECT_EQ(removedItems(), QStringList{QStringLiteral("veh-odd")});
  EXPECT_EQ(status(odd), "Failed");
  EXPECT_FALSE(busy(odd));
  EXPECT_TRUE(odd->isInstalled());
  EXPECT_EQ(odd->actionImageName(), "Ostrel_Icon_Remove_Normal");
}

TEST_F(GaragePageTest, AnOperationTheServiceDoesNotStartFailsTheRowAtOnce) {
  auto p = page();
  load(*p, {kCamperVan});
  noTokens = true;
  for (const QString& id : {kRobot, kCamperVan, kRoadTrip}) {
    SCOPED_TRACE(id.toStdString());
    StoreItemViewController* r = row(*p, id);
    const bool wasInstalled = r->isInstalled();
    click(r);
    EXPECT_EQ(status(r), "Failed");
    EXPECT_FALSE(busy(r));
    EXPECT_EQ(r->isInstalled(), wasInstalled);
  }
  EXPECT_TRUE(p->operationRows().isEmpty());
}

TEST_F(GaragePageTest, ABundleAndItsMembersKeepTheirInstalledMarksInStep) {
  auto p = page();
  load(*p);
  StoreItemViewController* bundle = row(*p, kRoadTrip);
  StoreItemViewController* van = row(*p, kCamperVan);
  StoreItemViewController* captain = row(*p, kCaptain);

  // Installing the bundle marks its members.
  click(bundle);
  ASSERT_EQ(fake.sentRecords<GarageItem>("startGarageUpdate:forDevice:").at(0).updateKey().identifier(), kRoadTrip);
  report(*tokenOf("startGarageUpdate"), kPhaseSucceeded);
  EXPECT_TRUE(bundle->isInstalled());
  EXPECT_TRUE(van->isInstalled());
  EXPECT_TRUE(captain->isInstalled());
  EXPECT_FALSE(row(*p, kRoadster)->isInstalled());

  // Removing it deletes each member's file; the row shows its result once both are done.
  click(bundle);
  QStringList removed = removedItems();
  removed.sort();
  EXPECT_EQ(removed, (QStringList{kCamperVan, kCaptain}));
  ASSERT_TRUE(tokenOf("startDeleteGarageItem", 1));
  EXPECT_EQ(p->operationRows().value(*tokenOf("startDeleteGarageItem", 1)), bundle);
  report(*tokenOf("startDeleteGarageItem", 0), kPhaseSucceeded);
  EXPECT_TRUE(busy(bundle));
  EXPECT_TRUE(bundle->isInstalled());
  EXPECT_TRUE(van->isInstalled());
  report(*tokenOf("startDeleteGarageItem", 1), kPhaseSucceeded);
  EXPECT_FALSE(busy(bundle));
  EXPECT_EQ(status(bundle), "Removed");
  EXPECT_FALSE(bundle->isInstalled());
  EXPECT_FALSE(van->isInstalled());
  EXPECT_FALSE(captain->isInstalled());
}

TEST_F(GaragePageTest, RemovingOneMemberUnmarksTheBundleAndInstallingTheLastMissingOneMarksIt) {
  auto p = page();
  load(*p, {kRoadTrip, kCamperVan, kCaptain});
  StoreItemViewController* bundle = row(*p, kRoadTrip);
  ASSERT_TRUE(bundle->isInstalled());
  click(row(*p, kCaptain));
  report(*tokenOf("startDeleteGarageItem"), kPhaseSucceeded);
  EXPECT_FALSE(bundle->isInstalled());
  EXPECT_TRUE(row(*p, kCamperVan)->isInstalled());

  click(row(*p, kCaptain));
  report(*tokenOf("startGarageUpdate"), kPhaseSucceeded);
  EXPECT_TRUE(bundle->isInstalled());
}

TEST_F(GaragePageTest, AFailedRemovalOfABundleChangesNoMarks) {
  auto p = page();
  load(*p, {kRoadTrip, kCamperVan, kCaptain});
  StoreItemViewController* bundle = row(*p, kRoadTrip);
  click(bundle);
  report(*tokenOf("startDeleteGarageItem", 0), kPhaseSucceeded);
  report(*tokenOf("startDeleteGarageItem", 1), kPhaseFailed);
  EXPECT_EQ(status(bundle), "Failed");
  EXPECT_TRUE(bundle->isInstalled());
  EXPECT_TRUE(row(*p, kCamperVan)->isInstalled());
  EXPECT_TRUE(row(*p, kCaptain)->isInstalled());
}

TEST_F(GaragePageTest, AnOperationWaitingForTheMountIsCancelled) {
  auto p = page();
  load(*p);
  click(row(*p, kRobot));
  report(*tokenOf("startGarageUpdate"), kPhasePreparing, {}, kBarrierDeviceNotMounted);
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
  // Reports of other devices and of tokens the page does not keep change nothing.
  fake.fire([&](IPCClientListener& l) {
    l.updateStateChanged(ostrel::uitest::operationProgress(*tokenOf("startGarageUpdate"), kPhaseSucceeded, 1.0),
                         kUnitId + 1);
    l.updateStateChanged(ostrel::uitest::operationProgress(OperationToken(QStringLiteral("other"), 4), kPhasePreparing,
                                                           0, {}, kBarrierDeviceNotMounted),
                         kUnitId);
  });
  EXPECT_EQ(fake.count("cancelOperation:forDevice:"), 1);
  EXPECT_TRUE(busy(row(*p, kRobot)));
}

// ---- Reconnection, pictures and previews

TEST_F(GaragePageTest, AReconnectedDeviceIsCheckedAgainAndEveryRowIsListed) {
  auto p = page();
  load(*p, {kCamperVan});
  p->popUpButton()->setCurrentIndex(GarageViewController::kFilterVoices);
  p->popUpButtonSelectionDidChange();
  ASSERT_EQ(p->filteredRows().size(), 2);
  ClientDevice::Fields other;
  other.unitID = kUnitId + 1;
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(other)); });
  EXPECT_EQ(fake.count("startPrepareGarage:"), 1);
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(*device); });
  EXPECT_TRUE(p->isLoading());
  ASSERT_EQ(fake.count("startPrepareGarage:"), 2);
  EXPECT_EQ(fake.count("getGarageItemsForceCheck:"), 1);  // the catalogue held serves
  finishPreparation({kRoadster}, 1);
  EXPECT_FALSE(p->isLoading());
  EXPECT_EQ(listsShown, 2);
  EXPECT_EQ(p->filteredRows().size(), 5);
  EXPECT_EQ(p->popUpButton()->currentIndex(), GarageViewController::kFilterAll);
  EXPECT_TRUE(row(*p, kRoadster)->isInstalled());
  EXPECT_FALSE(row(*p, kCamperVan)->isInstalled());
}

// The device's connection reported while its first check runs (the service saw it attach as the
// page opened): the running check serves, and no second one is asked for (the service refuses a
// second of the same token, which the page took for a failure).
TEST_F(GaragePageTest, AConnectionReportedDuringTheCheckAsksForNoSecondOne) {
  auto p = page();
  holdCatalogue(items);
  p->viewWillAppear(false);
  p->viewDidAppear(false);
  ASSERT_EQ(fake.count("startPrepareGarage:"), 1);
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(*device); });
  EXPECT_EQ(fake.count("startPrepareGarage:"), 1);
  EXPECT_FALSE(p->loadingCanceled());
  finishPreparation({kCamperVan});
  EXPECT_FALSE(p->isLoading());
  EXPECT_FALSE(left);
  EXPECT_TRUE(row(*p, kCamperVan)->isInstalled());
  // Once it has ended, a reconnection checks again.
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(*device); });
  EXPECT_EQ(fake.count("startPrepareGarage:"), 2);
}

TEST_F(GaragePageTest, PicturesArriveAndAVoicePreviewPlaysThroughThePlayer) {
  FakeSoundPlayer player;
  const QByteArray tone = toneWav(440);
  script("GET", "/garage/previews/captain-brine.wav", 200, tone);
  script("GET", "/garage/images/camper-van.png", 200, png(picture(kCamperVan)));
  auto p = page();
  load(*p);
  ASSERT_TRUE(waitUntil([&] { return !row(*p, kCamperVan)->image().isNull(); }));
  row(*p, kCaptain)->previewButton()->click();
  ASSERT_TRUE(waitUntil([&] { return !player.played().isEmpty(); }));
  ASSERT_EQ(player.played().size(), 1);
  QFile played(player.played().at(0));
  ASSERT_TRUE(played.open(QIODevice::ReadOnly));
  EXPECT_EQ(played.readAll(), tone);  // the first of the item's previews
  EXPECT_FALSE(player.played().at(0).contains("captain"));
}

TEST_F(GaragePageTest, LeavingStopsListening) {
  auto p = page();
  load(*p);
  p->viewWillDisappear(false);
  click(row(*p, kRobot));
  report(*tokenOf("startGarageUpdate"), kPhaseSucceeded);
  EXPECT_FALSE(row(*p, kRobot)->isInstalled());  // no longer listening
}

}  // namespace
