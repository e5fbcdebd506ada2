// Every question whose answer destroys data, asked by its own page over the fake service: erasing
// the memory card for the marine software, replacing the charts on a card, erasing an updatable
// map card (both of its questions), removing an app, the music on a device, a vessel (from the hub
// and from its management page), a device (from its management page, and to link it to another
// account), and clearing a device's upload cache. For each, Cancel is the default button and both
// Return and Escape answer Cancel: the message box or window itself is shown, the keys pressed on
// it, and the answer read. Each question is drawn for the reviewer (question-*.png).

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"
#include "client/UI/Manage/Marine/MarineAccountPods.h"
#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Manage/Utilities/ClearUploadCacheViewController.h"
#include "client/UI/Manage/Utilities/DeleteDevicePodViewController.h"
#include "client/UI/MusicManagement/Library/MusicLibrarySources.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/StoreItemViewController.h"
#include "client/UI/Store/Zantrio/ManageAppsViewController.h"
#include "client/UI/Update/Marine/MarineUpdateSDSelectionViewController.h"
#include "client/UI/Update/UpdateIntroViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/tests/MarinePagesFixture.h"
#include "client/tests/WatchAppTestSupport.h"
#include "client/tests/support/OperationPageTest.h"
#include "client/tests/support/StoreAppSamples.h"
#include "client/tests/support/TestVolumes.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "platform/VastelErrors.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

using namespace marine_pages_test;

constexpr quint32 kUnit = 3000000001u;
constexpr quint64 kMB = 1024 * 1024;

// A question as its page asked it: an alert, or a window the row opens afresh for each key.
struct Asked {
  std::optional<AlertSpec> alert;
  // Opens the window again and hands it, shown, to the inspector while it is open; null when the
  // question is an alert.
  std::function<void(const std::function<void(QDialog&)>& inspect)> window;
  // The end code of the window's Cancel (a window closed by Escape ends with 0).
  int cancelCode = 0;
};

class DestructiveQuestions : public ostrel::uitest::OperationPageTest, protected ostrel::uitest::TestVolumes {
 protected:
  DestructiveQuestions() : nav(QRect(0, 0, 800, 560)) {}
  void SetUp() override {
    OperationPageTest::SetUp();
    env.useShippedStrings();
    hubtest::sharedItemsClient();
    registerHubImages();
    active.setAccount(std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.com"),
                                                      QStringLiteral("Sea Breeze"),
                                                      WlcCountry{QStringLiteral("Germany"), QStringLiteral("de-DE")}));
    ConnectDeviceWindowController::setModalOverride(
        [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
    makeFolders({"disk", "CARD"});
    writeTable({line("disk", 8, 1), line("CARD", 8, 17)});
    workspace = makeWorkspace();
    Workspace::setShared(workspace);
    space->sizes.insert(path("CARD"), {8ull << 30, 6ull << 30});
    Coder blank;
    blank.encodeBool(true);
    fake.setReply("isBlankCardForMarineSoftware:", blank.data());
  }
  void TearDown() override {
    Workspace::setShared(nullptr);
    ConnectDeviceWindowController::setModalOverride({});
    ActiveItem::sharedInstance().setUpdatableSdCard(nullptr);
    active.reset();
    OperationPageTest::TearDown();
  }
  quint64 typeOf(const QByteArray& selector) const override { return ostrel::uitest::watchAppOperationType(selector); }

  // The alert the page asked, the last since the row began; none when it asked none.
  Asked lastAlert() {
    Asked asked;
    if (dialogs.alerts().size() > alertsBefore) asked.alert = dialogs.alerts().last();
    return asked;
  }
  // Once the page asked an alert since the row began.
  bool alertAsked() {
    return ostrel::test::waitUntil([&] { return dialogs.alerts().size() > alertsBefore; }, std::chrono::seconds(10));
  }
  static int indexOf(const MarineUpdateSDSelectionViewController& page, const QString& volume) {
    for (int i = 0; i < page.availableVolumes().size(); ++i)
      if (page.availableVolumes().at(i).volume() == volume) return i;
    return -1;
  }
  DeviceTabParts parts(const std::shared_ptr<const ClientDevice>& shown) {
    return {shown, fake, OAuthUtil::sharedInstance(), &nav, &banners};
  }
  static std::shared_ptr<const ClientDevice> watch() {
    ClientDevice::Fields f;
    f.unitID = kUnit;
    f.model = QStringLiteral("Forelan 955");
    f.name = QStringLiteral("Forelan 955");
    f.connected = true;
    f.maxInstallApps = 16;
    f.appsDiskSpace = 100 * kMB;
    f.capabilities = Capabilities();
    const DataTypeContainer settings = watch_app_test::settingsLocation();
    f.nameToDataTypes = {{settings.name(), settings}};
    f.nameToDataTypes.insert(QStringLiteral("ZantrioWatchApps"), DataTypeContainer{QStringLiteral("ZantrioWatchApps")});
    return std::make_shared<const ClientDevice>(f);
  }

  // The updatable map card's install that does not fit: the page asks twice before it erases the
  // card; the question `which` (0 or 1), the first one agreed to on the way to the second.
  Asked eraseUpdatableCard(int which) {
    Asked asked;
    asked.cancelCode = MultiOptionMessageViewController::kPrimaryCode;
    asked.window = [this, which](const std::function<void(QDialog&)>& inspect) {
      const DodozeUpdatableSdCard card(QStringLiteral("card-1"), QStringLiteral("Card"), {}, {},
                                       QStringLiteral("/media/card"), 0);
      ActiveItem::sharedInstance().setUpdatableSdCard(std::make_shared<const DodozeUpdatableSdCard>(card));
      Coder exists, size, free;
      exists.encodeBool(false);
      size.encodeInt64(0);
      free.encodeUint64(100);
      fake.setReply("fileExists:OnUpdatableSdCard:", exists.data());
      fake.setReply("fileSizeOfFile:OnUpdatableSdCard:", size.data());
      fake.setReply("getUpdatableSdCardFreeSpace:", free.data());
      QJsonObject map{{QStringLiteral("files"),
                       QJsonArray{QJsonObject{{QStringLiteral("fileName"), QStringLiteral("map.img")},
                                              {QStringLiteral("deliverableOptions"),
                                               QJsonArray{QJsonObject{{QStringLiteral("type"), 1},
                                                                      {QStringLiteral("sizeInBytes"), 9000}}}}}}}};
      UpdateRequest request;
      request.setSdCardMaps({QVariant::fromValue(SdCardMap::fromJson(map))});
      ClientDevice::Fields fields;
      fields.unitID = kUnit;
      fields.model = QStringLiteral("Pavlin 760");
      auto* page = new UpdateIntroViewController(nav, fake, request, banners, OAuthUtil::sharedInstance(), false,
                                                 std::make_shared<const ClientDevice>(fields));
      nav.setViewControllers({new QWidget, page}, false);
      int opened = 0;
      dialogs.setOnModal([&](QDialog& window) {
        if (opened++ != which) return;
        window.show();
        inspect(window);
      });
      // The first question is agreed to (the erase is its second answer), the second declined.
      dialogs.answerModals({MultiOptionMessageViewController::kSecondaryCode});
      page->continueRun();
      dialogs.setOnModal({});
      EXPECT_GT(opened, which);
      nav.setViewControllers({}, false);
    };
    return asked;
  }

  // The watch's apps page with the app "Trail Timer" on it, and that app's row (null when the page
  // did not show it).
  std::pair<std::unique_ptr<ManageAppsViewController>, StoreItemViewController*> appsPage() {
    signInDevice(kUnit);
    device = watch();
    fake.replyOptional("getFullDevice:", std::optional(*device));
    script("GET", QStringLiteral("/ostrel/appstore/rest/apps/downloads"), 200,
           QJsonDocument(QJsonArray{store_samples::storeApp(QStringLiteral("A1"), QStringLiteral("Trail Timer"),
                                                            "application", 3 * kMB)})
               .toJson(QJsonDocument::Compact));
    auto page = std::make_unique<ManageAppsViewController>(fake, nullptr, nullptr, device);
    page->resize(820, 640);
    page->show();
    page->viewWillAppear(false);
    const auto read = lastTokenOf("startReadAppSettings");
    EXPECT_TRUE(read);
    if (!read) return {std::move(page), nullptr};
    report(*read, kPhaseSucceeded,
           ProgressInfo{.response = ReadAppSettingsResponse(
                            {StoreApp("A1", "Trail Timer", kZantrioAppTypeApplication, "TRAIL.PRG", 7, 3 * kMB, false)},
                            {}, {"A1"}, 100 * kMB, true)},
           0, kUnit);
    EXPECT_TRUE(ostrel::test::waitUntil([&] { return !page->isLoading(); }));
    StoreItemViewController* trail = nullptr;
    for (const ClientAppModelPtr& model : page->models())
      if (model->appId() == QLatin1String("A1")) trail = model->viewController();
    EXPECT_NE(trail, nullptr);
    return {std::move(page), trail};
  }

  qsizetype alertsBefore = 0;
  NavigationController nav;
  RecordingBanners banners;
  ActiveItem& active = ActiveItem::sharedInstance();
  FakeWizardDelegate wizard;
  std::shared_ptr<Workspace> workspace;
  std::shared_ptr<FixedSpace> space = std::make_shared<FixedSpace>();
};

struct Row {
  const char* name;
  // The key of the question's title, as the page asks it.
  const char* title;
  std::function<Asked()> ask;
};

// The text of a button of the program's strings.
QString shown(const char* key) { return localizedString(QString::fromLatin1(key)); }

}  // namespace

TEST_F(DestructiveQuestions, CancelIsTheDefaultAndTheAnswerOfReturnAndEscape) {
  const QList<Row> rows = {
      {"EraseTheMemoryCard", "ReformatTitle",
       [this] {
         MarineUpdateSDSelectionViewController page(software(1000), &wizard, nav, &banners, fake, active, workspace,
                                                    space);
         page.show();
         dialogs.answerAlerts({1});
         page.driveSelected(indexOf(page, path("CARD")));
         page.continuePressed();
         return lastAlert();
       }},
      {"ReplaceTheChartsOnTheCard", "MarineReplaceSupMapTitle",
       [this] {
         MarineUpdateSDSelectionViewController page(chart("Baltic Sea", "010-A"), {image(100)}, &wizard, nav, &banners,
                                                    fake, active, workspace, space);
         page.show();
         page.driveSelected(indexOf(page, path("CARD")));
         page.continuePressed();
         const auto token = lastTokenOf("startMarineInstall");
         EXPECT_TRUE(token);
         if (!token) return Asked{};
         dialogs.answerAlerts({1});
         fake.fire([&](IPCClientListener& l) {
           l.installChartsComplete(*token, std::nullopt, kGuid,
                                   Error(QString::fromLatin1(kVastelErrorDomain), kVastelChartSupplementaryMapError));
         });
         EXPECT_TRUE(alertAsked());
         return lastAlert();
       }},
      {"RemoveTheVessel", "DeleteHeader",
       [this] {
         DeleteAccountPodViewController pod(&banners, nav, fake, active);
         dialogs.answerAlerts({1});
         pod.removeButtonPressed();
         return lastAlert();
       }},
      {"RemoveTheVesselFromTheHub", "RemoveFromOstrel",
       [this] {
         NavigationController stack(QRect(0, 0, 1000, 640));
         auto* hub = new DeviceHubViewController(fake, stack, banners, OAuthUtil::sharedInstance(), active,
                                                 PendingItem::sharedInstance());
         stack.setRootViewController(hub, false);
         hubtest::settle();
         hubtest::fire(fake, [](IPCClientListener& l) {
           l.getAllAccountsComplete(GetAllAccountsResponse{{Account(
               QStringLiteral("g-1"), QStringLiteral("skipper@example.com"), QStringLiteral("Zephyr"), std::nullopt)}});
         });
         DeviceHubItem* vessel = nullptr;
         for (DeviceHubItem* item : hub->sortedItems())
           if (item->itemType() == HubItemTypeAccount) vessel = item;
         EXPECT_NE(vessel, nullptr);
         dialogs.answerAlerts({1});
         if (vessel) hub->deletePressed(vessel);
         const Asked asked = lastAlert();
         stack.setViewControllers({});
         return asked;
       }},
      {"RemoveTheDevice", "RemoveFromOstrel",
       [this] {
         auto window = std::make_shared<QWidget>();
         auto* pod = new DeleteDevicePodViewController(parts(watch()), window.get());
         Asked asked;
         asked.window = [this, pod, window](const std::function<void(QDialog&)>& inspect) {
           pod->deletePressed();
           QDialog* sheet = dialogs.openSheet();
           EXPECT_NE(sheet, nullptr) << "no sheet";
           if (!sheet) return;
           sheet->show();
           inspect(*sheet);
           if (dialogs.openSheet() == sheet) sheet->done(0);
         };
         return asked;
       }},
      {"RemoveTheDeviceToLinkAnotherAccount", "RemoveFromOstrel",
       [this] {
         GeneralInfoViewController tab(parts(watch()));
         dialogs.answerAlerts({1});
         tab.changeAccountPressed();
         return lastAlert();
       }},
      {"ClearTheUploadCache", "ClearCacheTitle",
       [this] {
         ClearUploadCacheViewController pod(parts(watch()));
         dialogs.answerAlerts({1});
         pod.clearPressed();
         return lastAlert();
       }},
      {"RemoveTheMusic", "RemoveMusicFromDeviceTitle",
       [this] {
         MusicManagementViewController page(watch(), fake, OAuthUtil::sharedInstance(), nullptr, &banners,
                                            std::make_shared<FolderMusicLibrarySource>(QStringList()));
         page.deviceMediaTableClicked();
         dialogs.answerAlerts({0});
         page.deviceInteractionButtonClicked();
         return lastAlert();
       }},
      {"RemoveTheApp", "RemoveAppTitle",
       [this] {
         const auto [page, trail] = appsPage();
         dialogs.answerAlerts({1});
         if (trail) trail->actionClicked();
         EXPECT_TRUE(alertAsked());
         return lastAlert();
       }},
      {"RestoreTheBackup", "RestoreFromBackup",
       [this] {
         // The restore replaces the device's files with the backup's.
         Asked asked;
         asked.window = [this](const std::function<void(QDialog&)>& inspect) {
           const ImmutableBackup backup(QDateTime::fromString(QStringLiteral("2026-12-18T09:30:00"), Qt::ISODate),
                                        QStringLiteral("/backups/2026-12-18"),
                                        {QStringLiteral("Dodoze/Settings/Settings.fit")});
           RestoreBackupWindowController window(watch(), fake, &banners, {BackupModel(backup)});
           window.show();
           inspect(window);
         };
         return asked;
       }},
      {"EraseTheUpdatableMapCard", "NotEnoughFreeSpace", [this] { return eraseUpdatableCard(0); }},
      {"EraseTheUpdatableMapCardForSure", "AreYouSure", [this] { return eraseUpdatableCard(1); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dialogs.answerAlerts({});
    alertsBefore = dialogs.alerts().size();
    const Asked asked = row.ask();
    ASSERT_TRUE(asked.alert || asked.window) << "the page asked nothing";
    if (asked.alert) {
      EXPECT_EQ(asked.alert->messageKey, QString::fromLatin1(row.title));
      EXPECT_TRUE(asked.alert->destroysData);
      for (const auto& [key, name] : {std::pair{Qt::Key_Return, "Return"}, std::pair{Qt::Key_Escape, "Escape"}}) {
        const AlertBox box = QtDialogRunner::alertBox(*asked.alert, nullptr);
        box.box->show();
        ASSERT_NE(box.box->defaultButton(), nullptr);
        EXPECT_EQ(box.box->defaultButton()->text(), shown("Cancel")) << "the default button";
        if (key == Qt::Key_Return)
          ostrel::uitest::saveSnapshot(box.box.get(), QStringLiteral("question-%1").arg(QLatin1String(row.name)));
        QTest::keyClick(box.box.get(), key);
        ASSERT_NE(box.box->clickedButton(), nullptr) << name << " answers nothing";
        EXPECT_EQ(box.box->clickedButton()->text(), shown("Cancel")) << name << " answers";
      }
      continue;
    }
    ASSERT_TRUE(asked.window) << "the page asked nothing";
    for (const auto& [key, name] : {std::pair{Qt::Key_Return, "Return"}, std::pair{Qt::Key_Escape, "Escape"}}) {
      bool inspected = false;
      asked.window([&, key = key, name = name](QDialog& window) {
        inspected = true;
        QPushButton* byDefault = nullptr;
        for (QPushButton* button : window.findChildren<QPushButton*>())
          if (button->isDefault()) byDefault = button;
        ASSERT_NE(byDefault, nullptr) << "no default button";
        EXPECT_EQ(byDefault->text(), shown("Cancel")) << "the default button";
        if (key == Qt::Key_Return)
          ostrel::uitest::saveSnapshot(&window, QStringLiteral("question-%1").arg(QLatin1String(row.name)));
        window.setResult(-1);
        QTest::keyClick(&window, key);
        EXPECT_EQ(window.result(), asked.cancelCode) << name << " answers";
      });
      EXPECT_TRUE(inspected) << "the page asked nothing";
    }
  }
}

// A removal question never outlives its subject: held open while the device leaves, it closes
// unanswered and nothing is removed; held open while its page goes, it closes with the page. The
// connect window the page opens as the device leaves stands alone, and its Cancel leaves a page
// that lives.
TEST_F(DestructiveQuestions, QuestionOutlivesNoPage) {
  struct Row {
    const char* name;
    const char* title;
    // Makes the page and asks; the page, or null when it could not ask.
    std::function<std::unique_ptr<QWidget>()> ask;
  };
  const Row rows[] = {
      {"RemoveTheMusic", "RemoveMusicFromDeviceTitle",
       [this]() -> std::unique_ptr<QWidget> {
         auto page = std::make_unique<MusicManagementViewController>(
             watch(), fake, OAuthUtil::sharedInstance(), nullptr, &banners,
             std::make_shared<FolderMusicLibrarySource>(QStringList()));
         page->deviceMediaTableClicked();
         page->deviceInteractionButtonClicked();
         return page;
       }},
      {"RemoveTheApp", "RemoveAppTitle",
       [this]() -> std::unique_ptr<QWidget> {
         auto [page, trail] = appsPage();
         if (!trail) return nullptr;
         trail->actionClicked();
         return std::move(page);
       }},
  };
  for (const Row& row : rows) {
    for (const bool pageGoes : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (pageGoes ? ", the page goes" : ", the device leaves"));
      dialogs.holdQuestions();
      const int unanswered = dialogs.closedUnanswered();
      std::unique_ptr<QWidget> page = row.ask();
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(ostrel::test::waitUntil([&] { return !dialogs.openAlertMessages().isEmpty(); }));
      ASSERT_EQ(dialogs.openAlertMessages(), QStringList{QString::fromLatin1(row.title)});
      fake.clearCalls();
      if (pageGoes) page.reset();
      else fake.fire([](IPCClientListener& l) { l.deviceDisconnected(*watch()); });
      EXPECT_TRUE(dialogs.openAlertMessages().isEmpty()) << "the question outlived its subject";
      EXPECT_EQ(dialogs.closedUnanswered(), unanswered + 1);
      EXPECT_FALSE(dialogs.answerOpen(0)) << "a question is left to answer";
      for (const FakeIpcClient::Call& call : fake.calls())
        for (const char* removes : {"emove", "elete", "ninstall", "WriteAppSettings"})
          EXPECT_FALSE(call.selector.contains(removes)) << call.selector.toStdString() << ": removed without an answer";
      dialogs.holdQuestions(false);
      page.reset();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
}
