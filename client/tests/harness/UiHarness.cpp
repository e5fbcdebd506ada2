// Shows one page or window of the update wizard or of the add-device flow offscreen over the
// fake service, plays a scenario into it and saves what it then shows:
//
//   ostrel-ui-harness --page <class> [--scenario <file>] --screenshot <png> [--resources <dir>]
//                     [--device sample|full] [--tab <class>] [--scale <factor>] [--dark] [--keys] [--a11y]
//
// The run's operations are those of the scenario: each of its tokens becomes an update of its
// operation type in the request (software, required software, device map, computer map,
// universal map), and the start calls are answered with the scenario's tokens. A page is made by
// its class name with a recording wizard; windows are made directly. Waiting times run at a
// hundredth of their length. On success the program prints one JSON line: the visible page's
// class, what its picture shows amiss (texts that hardly stand out or are cut, pictures drawn for
// fewer pixels than the screen has: "look"; with --scale or --dark also every finding of the
// drawn-page inspector: "inspector"), with --keys what a user without a mouse cannot do in
// its window ("keys": controls Tab does not reach or their keys do not move, a dialog Escape does
// not close; walked after the picture), with --a11y what a screen reader reads amiss in the
// accessibility tree ("a11y": focusable objects without a name, hidden ones exposed as showing,
// more than one focused, an error mark read as a button), and what the page asked the wizard for (next steps, inserted
// pages, cancels, steps hidden) and which calls it sent to the service. The add-device flow's pages, rows and windows
// are shown for the scenario's device ("device": model, name, serial number, market segment, mount type, pairing
// status), with what the service would report for them played in.
//
// The device management page and its tabs and windows are drawn for the sample Forelan 245 or,
// with --device full, a device with every utility pod; --tab picks the page's tab. The My Maps
// pages and windows are drawn for the sample Forelan 245 and the maker's maps for it. The music
// page is drawn for the music watch and the sample library; --tab picks its side and category
// ("computer-albums", "device-songs", "computer-over-limit"). The watch-app page and its windows
// are drawn for the sample Forelan 955; --tab picks the page's category ("all", "watch-apps" ...).
// The garage page is drawn for the car navigator "Pavlin 760" and the sample catalogue; --tab
// narrows it to one kind ("voices").

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDevicePages.h"
#include "client/UI/MusicManagement/MediaOperationProgressWindowController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/OptionalMaps/OptionalMapsPages.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/UpdateStepDoors.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Update/DeviceActionRequiredWindowController.h"
#include "client/UI/Update/UpdateIntroViewController.h"
#include "client/UI/Update/UpdatePages.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/ButtonStyle.h"
#include "client/Util/UIConstants.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/harness/AddDeviceHarness.h"
#include "client/tests/harness/CheckoutHarness.h"
#include "client/tests/harness/DrawnLook.h"
#include "client/tests/harness/GarageHarness.h"
#include "client/tests/harness/ManageHarness.h"
#include "client/tests/harness/MarineHarness.h"
#include "client/tests/harness/MusicHarness.h"
#include "client/tests/harness/MyMapsHarness.h"
#include "client/tests/harness/PurchaseHarness.h"
#include "client/tests/harness/SdCardHarness.h"
#include "client/tests/harness/StoreHarness.h"
#include "client/tests/harness/WebInstallHarness.h"
#include "client/tests/harness/WesselHarness.h"
#include "client/tests/support/AccessibleTree.h"
#include "client/tests/support/DarkPalette.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/PageWaits.h"
#include "client/tests/support/ScenarioRunner.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/ShownTexts.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/OstrelConstants.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QPixmap>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kTimeScale = 0.01;
constexpr quint32 kDefaultUnit = 4242;

QString option(const QStringList& arguments, const QString& name) {
  const qsizetype at = arguments.indexOf(name);
  return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

int usage(const QString& why) {
  std::fprintf(
      stderr,
      "%s\nusage: ostrel-ui-harness --page <class> [--scenario <file>] --screenshot <png> [--resources <dir>]\n",
      qPrintable(why));
  return 2;
}

ClientDevice scenarioDevice(const QJsonObject& description, quint32 unitID, const QString& resources) {
  ClientDevice::Fields f;
  f.unitID = unitID;
  f.model = description.value(QStringLiteral("model")).toString(QStringLiteral("Forelan 245"));
  f.name = description.value(QStringLiteral("name")).toString(f.model);
  f.serialNumber = description.value(QStringLiteral("serialNumber")).toString(QStringLiteral("5QA004711"));
  f.mountType = description.value(QStringLiteral("mountType")).toInt();
  f.pairingStatus = description.value(QStringLiteral("pairingStatus")).toInt(1);
  f.isSupportedByKinexa = description.value(QStringLiteral("kinexa")).toBool();
  f.capabilities = Capabilities(description.value(QStringLiteral("marketSegment")).toInt(1), false, f.mountType);
  f.imagePath = resources + QStringLiteral("/DeviceImages/DefaultGraphics_Fitness.png");
  f.connected = true;
  return ClientDevice(f);
}

// One update of the kind each scenario token stands for.
UpdateRequest requestFor(const QList<OperationToken>& tokens) {
  using namespace update_fixtures;
  UpdateRequest request;
  QList<FirmwareUpdate> important, other;
  QVariantList maps, computer;
  QList<UniversalMap> universal;
  for (const auto& token : tokens) {
    const QString name = token.identifier();
    switch (token.operationType()) {
      case kOperationTypeSoftwareUpdate: other << firmware(name); break;
      case kOperationTypeRequiredSoftwareUpdate: important << firmware(name, 1, true); break;
      case kOperationTypeDeviceMapUpdate: maps << mapUpdate(name); break;
      case kOperationTypeComputerMapUpdate: computer << computerMap(name); break;
      case kOperationTypeUniversalMapUpdate: universal << universalMap(name); break;
      default: break;
    }
  }
  request.setImportantSoftware(important);
  request.setOtherSoftware(other);
  request.setMaps(maps);
  request.setComputerUpdates(computer);
  request.setUniversalMaps(universal);
  return request;
}

const QHash<QByteArray, quint64> kStartCalls{
    {"startImportantSoftwareUpdates:", kOperationTypeRequiredSoftwareUpdate},
    {"startSoftwareUpdate:", kOperationTypeSoftwareUpdate},
    {"startMapUpdate:", kOperationTypeDeviceMapUpdate},
    {"startComputerMapUpdate:", kOperationTypeComputerMapUpdate},
    {"startUniversalMapUpdate:", kOperationTypeUniversalMapUpdate},
};

QString pageName(const QWidget* page) {
  if (auto* placeholder = qobject_cast<const PlaceholderPage*>(page)) return placeholder->name();
  return page ? page->objectName() : QString();
}

// The arguments of any update step page by its name: every value a step of a run reads, under
// the names the steps' doors give them (each door takes the ones it reads).
QVariantMap anyStepArguments(WizardDelegate* wizard, const std::shared_ptr<OperationQueueProxy>& queue,
                             const UpdateRequest& request) {
  QVariantMap map = page_factory_detail::toMap(doors::PrepareStepArgs{.wizardDelegate = wizard,
                                                                      .queueProxy = queue,
                                                                      .updateRequest = request,
                                                                      .tokens = queue->allTokens(),
                                                                      .title = QStringLiteral("WizardPreparing")});
  map.insert(QStringLiteral("token"), QVariant::fromValue(queue->allTokens().value(0)));
  map.insert(QStringLiteral("type"), QVariant::fromValue(0));
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // --scale N: the screen's scale, as the desktop sets it (before the application reads it).
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--scale") == 0) qputenv("QT_SCALE_FACTOR", argv[i + 1]);
#ifdef OSTREL_HAS_WEB
  // The web-form settings window draws on the web engine.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
  QApplication app(argc, argv);
  installOstrelStyle();
  const QStringList arguments = QApplication::arguments();
  // --dark: the desktop's palette is a dark one (before any page takes its colours).
  if (arguments.contains(QStringLiteral("--dark"))) QApplication::setPalette(darkPalette());
  const QString pageClass = option(arguments, QStringLiteral("--page"));
  const QString screenshot = option(arguments, QStringLiteral("--screenshot"));
  const QString scenarioPath = option(arguments, QStringLiteral("--scenario"));
  QString resources = option(arguments, QStringLiteral("--resources"));
  if (pageClass.isEmpty() || screenshot.isEmpty()) return usage(QStringLiteral("--page and --screenshot are needed"));
  if (resources.isEmpty()) resources = QStringLiteral(OSTREL_HARNESS_RESOURCES);

  platform::Bundle::setMain(kVastelApplicationClientBundleId, kOstrelShortVersion, kOstrelShortVersion);
  platform::Bundle::main().setResourcePath(resources);
  platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.ostrel.ui-harness"));
  UIConstants::setTimeScale(kTimeScale);

  ScenarioRunner runner = *ScenarioRunner::fromJson("{}");
  QJsonObject deviceDescription;
  if (!scenarioPath.isEmpty()) {
    QString error;
    auto loaded = ScenarioRunner::fromFile(scenarioPath, &error);
    if (!loaded) return usage(QStringLiteral("bad scenario: ") + error);
    runner = std::move(*loaded);
    QFile file(scenarioPath);
    if (file.open(QIODevice::ReadOnly))
      deviceDescription = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("device")).toObject();
  }
  const quint32 unitID = runner.unitID() ? runner.unitID() : kDefaultUnit;
  const bool manageScene = manage_harness::isManageScene(pageClass);
  const bool myMapsScene = my_maps_harness::isMyMapsScene(pageClass);
  const bool marineScene = marine_harness::isMarineScene(pageClass);
  const bool sdCardScene = sd_card_harness::isSdCardScene(pageClass);
  const bool webInstallScene = web_install_harness::isWebInstallScene(pageClass);
  const bool musicScene = music_harness::isMusicScene(pageClass);
  const bool wesselScene = wessel_harness::isWesselScene(pageClass);
  const bool storeScene = store_harness::isStoreScene(pageClass);
  const bool garageScene = garage_harness::isGarageScene(pageClass);
  const bool purchaseScene = purchase_harness::isPurchaseScene(pageClass);
  const bool checkoutScene = checkout_harness::isCheckoutScene(pageClass);
  const QString deviceKind = option(arguments, QStringLiteral("--device"));
  const ClientDevice device =
      manageScene     ? manage_harness::device(deviceKind.isEmpty() ? QStringLiteral("sample") : deviceKind, unitID)
      : storeScene    ? store_harness::device(unitID)
      : purchaseScene ? purchase_harness::device()
                      : scenarioDevice(deviceDescription, unitID, resources);

  update_fixtures::registerTestClasses();
  // Each feature's pages are registered once, by its own registration; a scene adds the features
  // only it shows.
  registerFloorPages();
  registerUpdateFeaturePages();
  registerAddDevicePages();
  registerOptionalMapsPages();
  ScriptedDialogRunner dialogs;
  DialogRunner::setShared(&dialogs);
  ConnectDeviceWindowController::setModalOverride(
      [](quint32, ServiceClient&) { return ConnectDeviceWindowController::kConnected; });
  OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>());

  FakeIpcClient fake;
  fake.setListening(true);
  fake.setupConnection();
  fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(device));
  fake.replyOptional("getFullDevice:", std::optional<ClientDevice>(device));
  if (manageScene) manage_harness::answerFor(fake, device);
  if (storeScene) store_harness::answerFor(fake);
  QList<OperationToken> unanswered = runner.tokens();
  runner.feedOnContinue(fake, [&](const FakeIpcClient::Call& call) {
    if (!kStartCalls.contains(call.selector)) return;
    for (qsizetype i = 0; i < unanswered.size(); ++i) {
      if (unanswered.at(i).operationType() != kStartCalls.value(call.selector)) continue;
      fake.replyOptional(call.selector, std::optional<OperationToken>(unanswered.takeAt(i)));
      return;
    }
    fake.replyOptional(call.selector, std::optional<OperationToken>());
  });

  if (myMapsScene) my_maps_harness::answerFor(fake);
  if (marineScene) marine_harness::prepare(fake);

  const UpdateRequest request = requestFor(runner.tokens());
  auto queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), unitID);
  queue->startUpdates(request);

  QWidget window;
  window.resize(800, 600);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* banners = new NotificationViewController(&window);
  NavigationController navigation(QRect(0, 0, 800, 560));
  layout->addWidget(banners);
  layout->addWidget(navigation.view(), 1);
  FakeWizardDelegate wizard;
  wizard.total = 3;

  QWidget* shown = &window;
  std::unique_ptr<QDialog> dialog;
  const auto devicePtr = std::make_shared<const ClientDevice>(device);
  AddDeviceData addDeviceData;
  add_device_harness::Shown addDevice =
      add_device_harness::make(pageClass, device, fake, navigation, *banners, wizard, addDeviceData);
  QSize windowSize = window.size();
  if (garageScene) {
    garage_harness::makeScene(fake, navigation, banners);
  } else if (wesselScene) {
    dialog = wessel_harness::makeScene(pageClass, fake, navigation, banners, &windowSize);
    window.resize(windowSize);
  } else if (checkoutScene) {
    dialog =
        checkout_harness::makeScene(pageClass, option(arguments, QStringLiteral("--tab")), fake, navigation, banners);
  } else if (purchaseScene) {
    dialog = purchase_harness::makeScene(pageClass, option(arguments, QStringLiteral("--tab")), device, fake,
                                         navigation, banners, &windowSize);
    if (windowSize.isValid()) window.resize(windowSize);
  } else if (storeScene) {
    dialog = store_harness::makeScene(pageClass, device, fake, navigation, banners, &windowSize);
    window.resize(windowSize);
  } else if (musicScene) {
    dialog = music_harness::makeScene(pageClass, option(arguments, QStringLiteral("--tab")), fake, navigation, banners,
                                      &windowSize);
    window.resize(windowSize);
  } else if (marineScene) {
    dialog = marine_harness::makeScene(pageClass, option(arguments, QStringLiteral("--tab")), fake, navigation, banners,
                                       &windowSize);
    window.resize(windowSize);
  } else if (manageScene) {
    dialog = manage_harness::makeScene(pageClass, option(arguments, QStringLiteral("--tab")), device, fake, navigation,
                                       banners, &windowSize);
    window.resize(windowSize);
  } else if (myMapsScene) {
    dialog = my_maps_harness::makeScene(pageClass, fake, navigation, *banners);
  } else if (sdCardScene) {
    sd_card_harness::makeScene(pageClass, fake, navigation, *banners, wizard);
  } else if (webInstallScene) {
    dialog = web_install_harness::makeScene(pageClass, device, fake, navigation, *banners, wizard);
  } else if (addDevice.known) {
    if (addDevice.dialog) dialog = std::move(addDevice.dialog);
    else navigation.setViewControllers({addDevice.page}, false);
    if (!addDevice.page && !dialog) return usage(QStringLiteral("the page cannot be made: ") + pageClass);
  } else if (pageClass == QLatin1String("MediaOperationProgressWindowController")) {
    // A send of three files, the scenario's first token.
    dialog = std::make_unique<MediaOperationProgressWindowController>(fake, unitID, runner.tokens().value(0), 3);
  } else if (pageClass == QLatin1String("ConnectDeviceWindowController")) {
    dialog = std::make_unique<ConnectDeviceWindowController>(device, fake);
  } else if (pageClass == QLatin1String("DeviceActionRequiredWindowController")) {
    dialog = std::make_unique<DeviceActionRequiredWindowController>(unitID, fake);
  } else if (pageClass == QLatin1String("DeviceXMLExpiredViewController")) {
    dialog = std::make_unique<DeviceXMLExpiredViewController>();
  } else {
    QWidget* page = nullptr;
    if (pageClass == QLatin1String("UpdateWizardViewController")) {
      page = new UpdateWizardViewController(navigation, queue, fake, *banners, request, devicePtr);
    } else if (pageClass == QLatin1String("UpdateIntroViewController")) {
      page = new UpdateIntroViewController(navigation, fake, request, *banners, OAuthUtil::sharedInstance(), false,
                                           devicePtr);
    } else {
      // Any update page by its name, with the step arguments of a run.
      // The wizard runs for the device whose dashboard is open, the active item, as in the
      // program: the pages that take their device from it name the scenario's device, and the
      // bar shows that device's banners, as the navigation bar has it do.
      ActiveItem::sharedInstance().setDevice(devicePtr);
      banners->setFilterUnitID(devicePtr->unitID());
      page = PageFactory::createPage(pageClass, PageContext{&navigation, banners},
                                     anyStepArguments(&wizard, queue, request));
    }
    navigation.setViewControllers({page}, false);
  }
  if (dialog) shown = dialog.get();
  shown->show();
  // The page's own timers of its first five seconds (of the program's time) have run.
  ostrel::uitest::timersDueWithin(5.0);
  if (manageScene) manage_harness::afterShown(fake, device, pageClass);
  if (myMapsScene) my_maps_harness::afterShown(fake);
  if (marineScene) marine_harness::afterShown(pageClass, fake);
  if (sdCardScene) sd_card_harness::afterShown(pageClass, fake);
  if (webInstallScene) web_install_harness::afterShown(pageClass, device, fake);
  if (storeScene)
    store_harness::afterShown(pageClass, option(arguments, QStringLiteral("--tab")), device, fake, navigation,
                              dialog.get());
  if (musicScene) music_harness::afterShown(pageClass, option(arguments, QStringLiteral("--tab")), fake, navigation);
  if (addDevice.known) add_device_harness::play(pageClass, device, fake);
  if (purchaseScene) purchase_harness::afterShown(pageClass, navigation);
  if (checkoutScene) checkout_harness::afterShown(pageClass, option(arguments, QStringLiteral("--tab")), dialog.get());
  if (garageScene) garage_harness::afterShown(option(arguments, QStringLiteral("--tab")), fake, navigation);
  if (wesselScene) wessel_harness::afterShown(pageClass, fake, navigation, dialog.get());
  runner.runAll(fake, [] { ostrel::uitest::timersDueWithin(3.0); });
  ostrel::uitest::timersDueWithin(10.0);

  const QPixmap picture = shown->grab();
  if (!picture.save(screenshot, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(screenshot));
    return 1;
  }
  QJsonArray inserted, calls;
  for (const auto& page : wizard.inserted) inserted.append(pageName(page));
  for (const auto& call : fake.calls()) calls.append(QString::fromLatin1(call.selector));
  QJsonObject record{{QStringLiteral("page"), dialog ? pageClass : pageName(navigation.visibleViewController())},
                     {QStringLiteral("navigations"), wizard.navigations},
                     {QStringLiteral("inserted"), inserted},
                     {QStringLiteral("cancels"), wizard.cancels},
                     {QStringLiteral("stepsHidden"), wizard.hidden},
                     {QStringLiteral("calls"), calls},
                     {QStringLiteral("faults"), QJsonArray::fromStringList(shown_texts::faults(shown, false))}};
  record.insert(QStringLiteral("look"), QJsonArray::fromStringList(drawn_look::faults(shown, picture.toImage())));
  // Drawn at another scale or with a dark palette: the drawn-page inspector's every finding, those
  // it lets through elsewhere too.
  if (arguments.contains(QStringLiteral("--scale")) || arguments.contains(QStringLiteral("--dark"))) {
    QStringList excepted;
    QStringList found = page_inspector::inspect(shown->window(), shown_texts::kKeys, &excepted);
    found << excepted;
    record.insert(QStringLiteral("inspector"), QJsonArray::fromStringList(found));
  }
  // A window of the program's own (not a plain one a scene shows a part in): its title.
  if (dialog && dialog->metaObject() != &QDialog::staticMetaObject)
    record.insert(QStringLiteral("window"), dialog->windowTitle());
  // What a screen reader reads amiss in the program's windows, before the keys walk moves anything.
  if (arguments.contains(QStringLiteral("--a11y")))
    record.insert(QStringLiteral("a11y"), QJsonArray::fromStringList(accessible_tree::faults()));
  if (arguments.contains(QStringLiteral("--keys")))
    record.insert(QStringLiteral("keys"), QJsonArray::fromStringList(keyboard_walk::faults(shown->window())));
  std::printf("%s\n", QJsonDocument(record).toJson(QJsonDocument::Compact).constData());
  DialogRunner::setShared(nullptr);
  return 0;
}
