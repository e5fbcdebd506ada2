// The help the add-device flow offers when nothing is found: the family table (with the country
// rule), the help contents (picture scaling, internal links through the allow-list, the tips),
// the help page's wait for the ANT stick and its banner, the no-devices page (its ANT-stick
// banner, the two levels of families, the stick prompt, the programs that hold a device), the
// no-marine-device page, and the set-up tips (files, parameters, paging).

#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/AddDevice/Help/AddDeviceHelpItemFactory.h"
#include "client/UI/AddDevice/Help/AddDeviceHelpViewController.h"
#include "client/UI/AddDevice/NoDevicesFoundViewController.h"
#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsWindowController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/UIConstants.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

using namespace adddevicetest;

namespace {

QStringList titlesOf(const QList<AddDeviceHelpItemPtr>& items) {
  QStringList out;
  for (const auto& item : items) out << item->title();
  return out;
}

// The internal link buttons of a content, by their text.
LinkButton* linkNamed(QWidget* content, const QString& text) {
  for (LinkButton* link : content->findChildren<LinkButton*>())
    if (link->text() == text) return link;
  return nullptr;
}

class HelpTest : public Fixture {
 protected:
  ~HelpTest() override {
    platform::UserDefaults::standard().removeObjectForKey(ServerUtil::kGeolocationCountryCodeKey);
  }
  AddDeviceHelpViewController* help(HelpPagePtr content, bool ant, const QString& name = QStringLiteral("Family")) {
    auto* page = new AddDeviceHelpViewController(stack, banners, std::move(content), ant, fake, name);
    show(page);
    return page;
  }
  NoDevicesFoundViewController* noDevices(bool displayBanner) {
    auto* page = new NoDevicesFoundViewController(stack, fake, banners, displayBanner, nullptr);
    show(page);
    return page;
  }
};

// ---- The families

TEST_F(HelpTest, TheFamiliesAndTheTrunnelModelsByCountry) {
  const QList<AddDeviceHelpItemPtr> root = AddDeviceHelpItemFactory::getHelpItems();
  EXPECT_EQ(titlesOf(root),
            (QStringList{"CobrindPavlinAndAutomotive", "SpindraSeries", "KestruneQuorralAndOutdoor", "PellithSeries",
                         "InDashSystems", "BalvorScale", "MarineAndCharts", "TrunnelSeries", "OtherHelpHubItemLabel"}));
  for (const auto& item : root) {
    SCOPED_TRACE(item->title().toStdString());
    EXPECT_EQ(item->itemTitle(), localizedString(item->title()));
    EXPECT_TRUE(item->destinationViewController());
    EXPECT_FALSE(add_device_images::image(item->imageName()).isNull());
    EXPECT_EQ(item->isMarineDevice(), item->title() == QLatin1String("MarineAndCharts"));
    EXPECT_EQ(item->hasChildren(), item->title() == QLatin1String("TrunnelSeries"));
  }
  const QStringList six{"Trunnelactive", "Trunnelfit", "Trunnelmove", "TrunnelmoveHR", "Trunnelsmart", "Trunnelsport"};
  EXPECT_EQ(titlesOf(AddDeviceHelpItemFactory::getTrunnelSeriesHelpItems()), six);
  QStringList ant;
  for (const auto& item : AddDeviceHelpItemFactory::getTrunnelSeriesHelpItems())
    if (item->isAntDevice()) ant << item->title();
  EXPECT_EQ(ant, (QStringList{"Trunnelfit", "Trunnelmove"}));
  platform::UserDefaults::standard().setString(QStringLiteral("CN"), ServerUtil::kGeolocationCountryCodeKey);
  const QStringList eight = six + QStringList{"TrunnelactiveChina", "TrunnelmoveChina"};
  EXPECT_EQ(titlesOf(AddDeviceHelpItemFactory::getTrunnelSeriesHelpItems()), eight);
  platform::UserDefaults::standard().setString(QStringLiteral("DE"), ServerUtil::kGeolocationCountryCodeKey);
  EXPECT_EQ(AddDeviceHelpItemFactory::getTrunnelSeriesHelpItems().size(), 6);
  // Every call builds new contents.
  EXPECT_NE(AddDeviceHelpItemFactory::getHelpItems().first()->destinationViewController(),
            root.first()->destinationViewController());
}

// ---- The contents

TEST_F(HelpTest, TallPicturesAreShownAtMostOneHundredFiftyHigh) {
  EXPECT_EQ(AddDeviceHelpInstructionsViewController::scaledImageSize(QSize(300, 600)), QSize(75, 150));
  EXPECT_EQ(AddDeviceHelpInstructionsViewController::scaledImageSize(QSize(300, 100)), QSize(300, 100));
  EXPECT_EQ(AddDeviceHelpInstructionsViewController::scaledImageSize(QSize(150, 150)), QSize(150, 150));
  // A picture with an animation of its name plays the animation; a block without pictures shows none.
  AddDeviceHelpInstructionsViewController block(HelpInstructionsContainer(
      {HelpLine{QStringLiteral("One"), {}}},
      QStringList{"Ostrel_Add_Help_trunnelmove_Pair_OrangeCircle", "Ostrel_Add_Help_USB_Plug"}));
  const QList<AnimatedImageView*> images = block.imagesStackView()->findChildren<AnimatedImageView*>();
  ASSERT_EQ(images.size(), 2);
  EXPECT_TRUE(images.at(0)->showsAnimation());
  EXPECT_FALSE(images.at(1)->showsAnimation());
  AddDeviceHelpInstructionsViewController textOnly(HelpInstructionsContainer({HelpLine{QStringLiteral("One"), {}}}));
  EXPECT_TRUE(textOnly.imagesStackView()->isHidden());
}

TEST_F(HelpTest, TipsAndLinksLeadOutOnlyToWebPages) {
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  HelpPagePtr automotive = AddDeviceHelpItemFactory::getAutomotiveTemplate();
  ASSERT_TRUE(automotive->tips().has_value());
  EXPECT_EQ(automotive->tips()->size(), 5);
  EXPECT_FALSE(automotive->tipsStackView()->isHidden());
  LinkButton* more = linkNamed(automotive.get(), text("ViewAdditionalHelp"));
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->isExternal());
  more->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.first().scheme(), "https");
  // A content without tips shows no tips area.
  HelpPagePtr other = AddDeviceHelpItemFactory::getOtherTemplate();
  EXPECT_TRUE(other->tipsStackView()->isHidden());
  EXPECT_TRUE(other->horizontalLine()->isHidden());
  // Anything but a web page is refused by the opener.
  AddDeviceHelpInstructionsViewController::followLink(QStringLiteral("file:///etc/passwd"));
  EXPECT_EQ(opened.size(), 1);
  web_links::setOpener(previous);
}

TEST_F(HelpTest, InternalLinksOpenOnlyContentsOfTheAllowList) {
  PostedNotifications swaps(kAddDeviceHelpDynamicNotification);
  EXPECT_EQ(AddDeviceHelpItemFactory::linkablePageNames().size(), 11);
  EXPECT_TRUE(AddDeviceHelpItemFactory::pageNamed(QStringLiteral("noAntStickTemplate")));
  for (const char* name : {"getAntStickPromptTemplateForDevice", "getNoAntStickTemplateWithBackDestination",
                           "getHelpItems", "deleteLater", "../noAntStickTemplate", ""}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(AddDeviceHelpItemFactory::pageNamed(QString::fromLatin1(name)));
    AddDeviceHelpInstructionsViewController::followLink(QStringLiteral("ostrelnav://") + QString::fromLatin1(name));
  }
  EXPECT_TRUE(swaps.posted.isEmpty());
  AddDeviceHelpInstructionsViewController::followLink(QStringLiteral("ostrelnav://getOtherTemplate"));
  ASSERT_EQ(swaps.posted.size(), 1);
  EXPECT_TRUE(swaps.posted.first()
                  .userInfo.value(QString::fromLatin1(kAddDeviceHelpDynamicViewController))
                  .value<HelpPagePtr>());
}

// ---- The help page

TEST_F(HelpTest, AnAntFamilyWaitsForTheStickAndSwapsInItsOwnPage) {
  antStick(0);
  HelpPagePtr family = AddDeviceHelpItemFactory::getTrunnelfitTemplate();
  HelpPagePtr prompt =
      AddDeviceHelpItemFactory::getAntStickPromptTemplateForDevice(QStringLiteral("Trunnel fit"), family);
  AddDeviceHelpViewController* page = help(prompt, true);
  EXPECT_TRUE(page->hideNavBar());
  EXPECT_TRUE(page->spinnerShown());
  EXPECT_TRUE(page->bannerCheckPending());
  EXPECT_EQ(page->shownContent(), prompt);
  // "No stick?": the no-stick content takes the prompt's place, in the same page.
  LinkButton* noStick = linkNamed(prompt.get(), text("DontHaveAntStick"));
  ASSERT_NE(noStick, nullptr);
  EXPECT_FALSE(noStick->isExternal());
  noStick->click();
  ASSERT_TRUE(page->shownContent());
  EXPECT_EQ(page->shownContent()->headerText(), text("SetupOptions"));
  EXPECT_FALSE(page->shownContent()->backDestination());
  // The stick arrives: the family's page of the content first shown.
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_EQ(page->shownContent(), family);
  EXPECT_FALSE(page->spinnerShown());
}

TEST_F(HelpTest, AStickStillMissingAfterAMinuteGetsABannerThatGoesWithTheStickOrBack) {
  antStick(0);
  stack.setRootViewController(new NoDevicesFoundViewController(stack, fake, banners, false, nullptr), false);
  AddDeviceHelpViewController* page = help(AddDeviceHelpItemFactory::getTrunnelmoveTemplate(), true);
  QTRY_VERIFY_WITH_TIMEOUT(page->notification() != nullptr,
                           UIConstants::scaledMilliseconds(AddDeviceHelpViewController::kAntStickBannerDelay) * 20);
  EXPECT_EQ(page->notification()->displayText(), text("AntStickTimeoutBanner"));
  EXPECT_EQ(page->notification()->displayType(), kBannerDisplayError);
  EXPECT_EQ(banners.currentNotification(), page->notification());
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_FALSE(banners.currentNotification());
  // Stick ready from the start: no spinner, and the check finds nothing to say.
  antStick(2);
  AddDeviceHelpViewController* ready = help(AddDeviceHelpItemFactory::getTrunnelmoveTemplate(), true);
  EXPECT_FALSE(ready->spinnerShown());
  ready->displayAntStickNotConnectedBanner();
  EXPECT_FALSE(ready->notification());
  // Back from a page that posted its banner takes it away; a family without ANT waits for nothing.
  antStick(0);
  page->displayAntStickNotConnectedBanner();
  ASSERT_TRUE(banners.currentNotification());
  page->backPressed();
  stack.finishAnimation();
  EXPECT_FALSE(banners.currentNotification());
  EXPECT_EQ(topPage(), "NoDevicesFoundViewController");
  AddDeviceHelpViewController* plain = help(AddDeviceHelpItemFactory::getOtherTemplate(), false);
  EXPECT_FALSE(plain->bannerCheckPending());
  const HelpPagePtr shown = plain->shownContent();
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  EXPECT_EQ(plain->shownContent(), shown);
  // Leaving the page within the minute posts nothing.
  plain->viewWillDisappear(false);
  EXPECT_FALSE(plain->bannerCheckPending());
}

TEST_F(HelpTest, SearchAgainFromTheOutdoorFamilyLooksForASatelliteCommunicator) {
  auto search = new DeviceDetectionViewController(stack, banners, fake, DeviceDetectionViewController::general(false));
  stack.setRootViewController(search, false);
  stack.pushViewController(new NoDevicesFoundViewController(stack, fake, banners, false, nullptr), false);
  const QString outdoor = text("KestruneQuorralAndOutdoor");
  fake.replyList("getAttachedUnsupportedDevices", QList<UnsupportedDevice>{UnsupportedDevice(5, 1)});
  help(AddDeviceHelpItemFactory::getOtherTemplate(), false, outdoor)->tryAgainPressed();
  stack.finishAnimation();
  settle();
  auto* drovas = qobject_cast<AddDeviceHelpViewController*>(stack.topViewController());
  ASSERT_NE(drovas, nullptr);
  EXPECT_EQ(drovas->shownContent()->headerText(), fillPlaceholders(text("AntStickPromptTitle"), {text("Drovas")}));
  EXPECT_EQ(stack.viewControllers().size(), 3) << "in place of the outdoor page";
  // Without one, or from another family: back to the search.
  fake.replyList("getAttachedUnsupportedDevices", QList<UnsupportedDevice>{UnsupportedDevice(5, 0)});
  help(AddDeviceHelpItemFactory::getOtherTemplate(), false, outdoor)->tryAgainPressed();
  stack.finishAnimation();
  settle();
  EXPECT_EQ(topPage(), "DeviceDetectionViewController");
}

// ---- The no-devices page

TEST_F(HelpTest, TheNoDevicesBannerFollowsTheStick) {
  antStick(0);
  noDevices(false);
  EXPECT_FALSE(banners.currentNotification()) << "opened from the search's help link";
  NoDevicesFoundViewController* page = noDevices(true);
  ASSERT_TRUE(banners.currentNotification());
  EXPECT_EQ(banners.currentNotification()->displayText(), text("AntStickNotFoundBanner"));
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayError);
  antStick(2);
  fire([](IPCClientListener& l) { l.antStickConnectionChanged(true); });
  settle();
  EXPECT_EQ(banners.currentNotification()->displayText(), text("AntStickFoundDeviceNotFoundBanner"));
  EXPECT_EQ(banners.currentNotification()->displayType(), kBannerDisplayWarning);
  stack.popViewControllerAnimated(false);
  settle();
  EXPECT_FALSE(banners.currentNotification()) << "the page took its banner away";
  (void)page;
}

TEST_F(HelpTest, FamiliesOpenTheirModelsTheirHelpOrTheStickPromptFirst) {
  antStick(0);
  NoDevicesFoundViewController* page = noDevices(false);
  EXPECT_EQ(page->itemViews().size(), 9);
  EXPECT_TRUE(page->backButton()->isHidden());
  const AddDeviceHelpItemPtr trunnel = page->rootItems().at(7);
  page->helpItemPressed(trunnel);
  EXPECT_EQ(page->helpItems().size(), 6);
  EXPECT_TRUE(page->cancelButton()->isHidden());
  EXPECT_FALSE(page->backButton()->isHidden());
  // An ANT model without a stick: the prompt first, going on to the model's page.
  const AddDeviceHelpItemPtr fit = page->helpItems().at(1);
  page->helpItemPressed(fit);
  stack.finishAnimation();
  auto* help = qobject_cast<AddDeviceHelpViewController*>(stack.topViewController());
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shownContent()->backDestination(), fit->destinationViewController());
  stack.popToViewController(page, false);
  settle();
  antStick(2);
  page->helpItemPressed(fit);
  stack.finishAnimation();
  help = qobject_cast<AddDeviceHelpViewController*>(stack.topViewController());
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(help->shownContent(), fit->destinationViewController());
  stack.popToViewController(page, false);
  settle();
  page->backClicked();
  EXPECT_EQ(page->helpItems().size(), 9);
  EXPECT_FALSE(page->cancelButton()->isHidden());
  // The marine family opens the add-vessel wizard.
  page->helpItemPressed(page->rootItems().at(6));
  stack.finishAnimation();
  EXPECT_EQ(topPage(), "AddVesselWizardViewController");
}

TEST_F(HelpTest, ProgramsThatHoldTheMakersDeviceOpenAreEndedOnlyAfterOk) {
  QTemporaryDir root;
  const QString sys = root.filePath(QStringLiteral("sys"));
  const QString proc = root.filePath(QStringLiteral("proc"));
  const QString dev = root.filePath(QStringLiteral("dev"));
  auto usb = [&](const char* entry, const char* vendor, int bus, int device) {
    const QString base = sys + QStringLiteral("/bus/usb/devices/") + QString::fromLatin1(entry);
    ostrel::test::writeFile(base + QStringLiteral("/idVendor"), QByteArray(vendor) + "\n");
    ostrel::test::writeFile(base + QStringLiteral("/busnum"), QByteArray::number(bus) + "\n");
    ostrel::test::writeFile(base + QStringLiteral("/devnum"), QByteArray::number(device) + "\n");
  };
  usb("1-2", "2ad4", 1, 7);  // the maker's device
  usb("1-3", "0fcf", 1, 9);  // an ANT stick
  auto process = [&](qint64 pid, const char* name, const QString& holds) {
    const QString base = proc + QLatin1Char('/') + QString::number(pid);
    ostrel::test::writeFile(base + QStringLiteral("/comm"), QByteArray(name) + "\n");
    QDir().mkpath(base + QStringLiteral("/fd"));
    if (!holds.isEmpty()) QFile::link(holds, base + QStringLiteral("/fd/5"));
  };
  const QString node = dev + QStringLiteral("/bus/usb/001/007");
  process(4100, "android-file-transfer", node);
  process(4200, "editor", dev + QStringLiteral("/bus/usb/001/009"));
  process(4300, "shell", QString());
  DeviceNodeHolders holders(sys, ProcessTable(proc), dev);
  EXPECT_EQ(holders.deviceNodes(0x2AD4), QStringList{node});
  ASSERT_EQ(holders.holders(0x2AD4), (QList<RunningProgram>{{4100, QStringLiteral("android-file-transfer")}}));

  QList<qint64> ended;
  holders.setTerminator([&](qint64 pid) {
    ended << pid;
    return true;
  });
  NoDevicesFoundViewController* page = noDevices(false);
  page->setDeviceNodeHolders(holders);
  dialogs.answerAlerts({1});  // Cancel
  page->helpItemPressed(page->rootItems().first());
  stack.finishAnimation();
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"DeviceHeldByProgramHeader"});
  EXPECT_TRUE(ended.isEmpty());
  EXPECT_EQ(topPage(), "AddDeviceHelpViewController") << "the help opens in every case";
  stack.popToViewController(page, false);
  settle();
  dialogs.answerAlerts({0});  // OK
  page->helpItemPressed(page->rootItems().first());
  EXPECT_EQ(ended, QList<qint64>{4100});
  // Any other family asks nothing.
  stack.popToViewController(page, false);
  settle();
  page->helpItemPressed(page->rootItems().at(1));
  EXPECT_EQ(dialogs.alerts().size(), 2);
}

// ---- Set-up tips

SetupInstructionsHelper helper(const QString& key = QStringLiteral("trunnelfit4")) {
  return SetupInstructionsHelper(key, QStringLiteral("Trunnel Fit 4"), QStringLiteral("ana@example.com"));
}

TEST_F(HelpTest, TheApplicationKeyChoosesTheTips) {
  struct Case {
    const char* key;
    SetupInstructionsHelper::KinexaDeviceType type;
    bool window;
  } cases[] = {
      {"trunnelfit", SetupInstructionsHelper::kTrunnelfit, false},
      {"trunnelmove", SetupInstructionsHelper::kTrunnelmove, false},
      {"trunnelsmart3", SetupInstructionsHelper::kTrunnelsmart3, true},
      {"trunnelsport", SetupInstructionsHelper::kTrunnelsport, true},
      {"trunnelactive3", SetupInstructionsHelper::kTrunnelactive3, true},
      {"trunnelmoveHR", SetupInstructionsHelper::kTrunnelmoveHR, true},
      {"trunnelfit4", SetupInstructionsHelper::kTrunnelfit4, true},
      {"Trunnelfit4", SetupInstructionsHelper::kUnknown, false},
      {"", SetupInstructionsHelper::kUnknown, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const SetupInstructionsHelper h = helper(QString::fromLatin1(c.key));
    EXPECT_EQ(h.kinexaDeviceType(), c.type);
    EXPECT_EQ(h.getSetupInstructionsFromDeviceType() != nullptr, c.window);
  }
  EXPECT_FALSE(helper().getSetupInstructions(QStringLiteral("noSuchTips")));
}

TEST_F(HelpTest, TipTextsTakeTheModelAndTheEmail) {
  env.useStrings({{"Two", "%@ then %@"}, {"One", "only %@"}, {"Plain", "plain"}});
  const SetupInstructionsHelper h = helper();
  EXPECT_EQ(h.getStringWithParameters(QStringLiteral("Two"), {1, 0}), "ana@example.com then Trunnel Fit 4");
  EXPECT_EQ(h.getStringWithParameters(QStringLiteral("Two"), {0, 5, 1}), QString()) << "three or more: no text";
  EXPECT_EQ(h.getStringWithParameters(QStringLiteral("One"), {0}), "only Trunnel Fit 4");
  EXPECT_EQ(h.getStringWithParameters(QStringLiteral("Plain"), {}), "plain");
  Error error;
  EXPECT_FALSE(h.parseSetupTipsFromJson(QJsonObject{{"Body", "Plain"}}, &error));
  EXPECT_TRUE(error.is(QString::fromLatin1(kVastelErrorDomain), kVastelInvalidJSONResponseError));
  EXPECT_EQ(error.localizedDescription(), "Missing Header JSON");
  EXPECT_FALSE(h.parseSetupTipsFromJson(QJsonObject{{"Header", "Plain"}, {"Body", QJsonValue::Null}}, &error));
  EXPECT_EQ(error.localizedDescription(), "Missing Body JSON");
  const auto tip = h.parseSetupTipsFromJson(
      QJsonObject{{"Header", "One"}, {"HeaderParameters", QJsonArray{1}}, {"Body", "Plain"}, {"ImageUrl", 7}}, &error);
  ASSERT_TRUE(tip);
  EXPECT_EQ(tip->headerText(), "only ana@example.com");
  EXPECT_FALSE(tip->imageSource()) << "an image given as no string counts as absent";
  env.useShippedStrings();
}

TEST_F(HelpTest, TheTipsWindowPagesToGotItAndCloses) {
  const SetupInstructionsHelper h = helper();
  auto tips = [&](int count) {
    QJsonArray list;
    for (int i = 0; i < count; ++i)
      list << QJsonObject{
          {"Header", "SetupTipWearHeader"}, {"Body", "SetupTipWearBody"}, {"ImageUrl", "Ostrel_Setup_Tip_Wear.gif"}};
    const QJsonObject top{
        {"Title", QJsonObject{{"Header", "SetupTipsCompleteHeader"},
                              {"Body", "SetupTipsCompleteBody"},
                              {"Descriptions", QJsonArray{QJsonObject{{"Header", "SetupTipsAppHeader"},
                                                                      {"Body", "SetupTipsAppBody"}}}}}},
        {"Tips", list}};
    return std::make_unique<SetupInstructionsWindowController>(*h.setupTipsFromJson(QJsonDocument(top).toJson()));
  };
  auto none = tips(0);
  EXPECT_EQ(none->totalTips(), 1);
  EXPECT_TRUE(none->nextButton()->isHidden());
  EXPECT_EQ(none->setupCompleteView()->findChild<QLabel*>("setupCompleteFirstSubContentHeaderText")->text(),
            none->setupCompleteView()->findChild<QLabel*>("setupCompleteSecondSubContentHeaderText")->text())
      << "one description fills both places";
  int code = -1;
  QObject::connect(none.get(), &QDialog::finished, [&](int result) { code = result; });
  none->closeButton()->click();
  EXPECT_EQ(code, QDialog::Rejected);

  auto two = tips(2);
  EXPECT_FALSE(two->nextButton()->isHidden());
  two->nextButton()->click();
  EXPECT_EQ(two->shownScreen(), two->tipVcs().at(0));
  EXPECT_EQ(two->nextButton()->text(), text("Next"));
  EXPECT_FALSE(two->closeButton()->isHidden());
  two->nextButton()->click();
  EXPECT_EQ(two->shownScreen(), two->tipVcs().at(1));
  EXPECT_EQ(two->nextButton()->text(), text("GotIt"));
  EXPECT_TRUE(two->closeButton()->isHidden());
  code = -1;
  QObject::connect(two.get(), &QDialog::finished, [&](int result) { code = result; });
  two->nextButton()->click();
  EXPECT_EQ(code, QDialog::Accepted);
  EXPECT_TRUE(two->tipVcs().at(0)->tipImageView()->showsAnimation());

  auto one = tips(1);
  one->nextButton()->click();
  EXPECT_EQ(one->nextButton()->text(), text("GotIt"));
  EXPECT_TRUE(one->closeButton()->isHidden());
  // A still picture by name.
  SetupTipViewController still(QStringLiteral("Header"), std::nullopt, QStringLiteral("Ostrel_Setup_Tip_Sync"),
                               QStringLiteral("Body"));
  EXPECT_FALSE(still.tipImageView()->showsAnimation());
  EXPECT_FALSE(still.tipImageView()->pixmap().isNull());
}

TEST_F(HelpTest, TheShippedTipsFilesRead) {
  for (const char* key : {"trunnelsmart3", "trunnelsport", "trunnelactive3", "trunnelmoveHR", "trunnelfit4"}) {
    SCOPED_TRACE(key);
    auto window = helper(QString::fromLatin1(key)).getSetupInstructionsFromDeviceType();
    ASSERT_TRUE(window);
    EXPECT_GE(window->totalTips(), 3);
    EXPECT_EQ(window->setupTips().first().headerText(),
              fillPlaceholders(text("SetupTipsCompleteHeader"), {"Trunnel Fit 4"}));
    EXPECT_EQ(window->setupTips().first().bodyText(),
              fillPlaceholders(text("SetupTipsCompleteBody"), {"Trunnel Fit 4", "ana@example.com"}));
  }
}

// ---- For the reviewer

TEST_F(HelpTest, Snapshots) {
  window()->show();
  antStick(0);
  NoDevicesFoundViewController* page = noDevices(true);
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-no-devices")).isEmpty());
  page->helpItemPressed(page->rootItems().at(7));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-no-devices-trunnel")).isEmpty());
  page->helpItemPressed(page->helpItems().at(2));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-help-stick-prompt")).isEmpty());
  auto* help = qobject_cast<AddDeviceHelpViewController*>(stack.topViewController());
  ASSERT_NE(help, nullptr);
  linkNamed(help->shownContent().get(), text("DontHaveAntStick"))->click();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-help-no-stick")).isEmpty());
  help->displayContent(AddDeviceHelpItemFactory::getAutomotiveTemplate());
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-help-automotive")).isEmpty());
  help->displayContent(AddDeviceHelpItemFactory::getBalvorScaleTemplate());
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-help-scale")).isEmpty());
  show(new NoMarineDeviceFoundViewController(stack, banners));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-no-marine-device")).isEmpty());
  auto tips = helper().getSetupInstructionsFromDeviceType();
  ASSERT_TRUE(tips);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(tips.get(), QStringLiteral("add-device-setup-tips-first")).isEmpty());
  tips->onNextClicked();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(tips.get(), QStringLiteral("add-device-setup-tips-wear")).isEmpty());
}

}  // namespace
