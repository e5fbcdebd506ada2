#include "client/tests/harness/WebInstallHarness.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Update/WebInstallDestinationPages.h"
#include "client/UI/Update/WebInstallManifestAgent.h"
#include "client/UI/Update/WebInstallProgressPages.h"
#include "client/UI/Update/WebInstallWizardViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/DLC/DLCContent.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"

#include <QJsonObject>

namespace web_install_harness {

namespace {

const QStringList kScenes{"WebInstallContentSelectionWindowController",
                          "WebInstallIntroViewController",
                          "WebInstallWizardViewController",
                          "PrepareWebInstallViewController",
                          "InstallingWebContentViewController",
                          "WebInstallInterrogatorViewController",
                          "WebInstallSDDetectedViewController"};
const OperationToken kInstall(QStringLiteral("alpine-install"), kOperationTypeInstallDlc);
const QString kContent = QStringLiteral("Alpine Trail Pack");

WebInstallManifestDetails manifest() {
  return WebInstallManifestDetails(QJsonObject{{"updateName", kContent},
                                               {"sourceName", "Trailhead Maps"},
                                               {"sourceUrl", "https://trailhead.example.test/"},
                                               {"supportUrl", "https://trailhead.example.test/help"},
                                               {"dlcEndpoint", "https://trailhead.example.test/dlc"},
                                               {"contentSource", 1}});
}

// The pack: two map files of 180 MB and 64 MB.
UpdateRequest request() {
  QList<DLCContent> items;
  for (const quint64 size : {quint64(180000000), quint64(64000000)})
    items << DLCContent(QUrl(QStringLiteral("https://trailhead.example.test/alpine.img")), QStringLiteral("alpine"),
                        size, {QStringLiteral("CustomMaps")}, QString());
  const QVariant pack =
      QVariant::fromValue(GeneralDLCUpdate(GenericUpdateKey(QStringLiteral("alpine"), kUpdateTypeDLC), items, {}));
  return UpdateRequest::thirdPartyUpdateRequestWithUpdates({pack}, manifest(), false);
}

// The device with a microSD slot taking cards from 4 GB to 32 GB.
ClientDevicePtr withCard(const ClientDevice& device) {
  ClientDevice::Fields f = device.fields();
  f.externalMediaType = 3;
  f.sdCardInfo = ExternalStorageLocation(QStringLiteral("Card"), QStringLiteral("ms"), QStringLiteral("mtp"),
                                         QStringLiteral("FAT32"), 4000000000, 32000000000);
  return std::make_shared<const ClientDevice>(f);
}

std::shared_ptr<OperationQueueProxy> queueFor(FakeIpcClient& fake, const ClientDevice& device) {
  fake.setOnCall([&fake](const FakeIpcClient::Call& call) {
    if (call.selector == "startInstallDLCUpdate:")
      fake.replyOptional(call.selector, std::optional<OperationToken>(kInstall));
  });
  auto queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), device.unitID());
  queue->startUpdates(request());
  return queue;
}

Prerequisite prerequisite(qint32 type, quint64 freeSpace = 0) {
  return Prerequisite(type, 0, 0, freeSpace, std::nullopt, std::nullopt);
}

}  // namespace

bool isWebInstallScene(const QString& pageClass) { return kScenes.contains(pageClass); }

std::unique_ptr<QDialog> makeScene(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake,
                                   NavigationController& navigation, BannerBar& banners, WizardDelegate& wizard) {
  ServiceClient::setShared(&fake);
  Coder rate;
  rate.encodeDouble(1800.0);
  fake.setReply("historicalDownloadRate", rate.data());
  const ClientDevicePtr card = withCard(device);
  ActiveItem::sharedInstance().setDevice(card);
  if (pageClass == QLatin1String("WebInstallContentSelectionWindowController"))
    return std::make_unique<WebInstallContentSelectionWindowController>(QList<ClientDevice>{*card}, *card, manifest(),
                                                                        fake, QImage());
  QWidget* page = nullptr;
  auto* wizardObject = dynamic_cast<QObject*>(&wizard);
  if (pageClass == QLatin1String("WebInstallIntroViewController")) {
    page = new WebInstallIntroViewController(request(), kContent, navigation, banners, fake, card);
  } else if (pageClass == QLatin1String("WebInstallWizardViewController")) {
    page =
        new WebInstallWizardViewController(request(), kContent, navigation, banners, queueFor(fake, *card), fake, card);
  } else if (pageClass == QLatin1String("PrepareWebInstallViewController")) {
    page = new PrepareWebInstallViewController(fake, queueFor(fake, *card), &wizard, banners, navigation, request(),
                                               kContent, card);
  } else if (pageClass == QLatin1String("InstallingWebContentViewController")) {
    page = new InstallingWebContentViewController(&wizard, queueFor(fake, *card), fake, banners, request(), kContent,
                                                  card);
  } else {
    const QList<Prerequisite> prerequisites{prerequisite(Prerequisite::ConfirmSd, 244000000),
                                            prerequisite(Prerequisite::ConfirmInternal, 244000000)};
    MutableDeviceOpProgress waiting(kInstall);
    waiting.setPhase(kPhasePreparing);
    waiting.setBarriers(kBarrierInstallOptionsRequested);
    const web_install::DestinationInputs inputs{prerequisites, waiting,      queueFor(fake, *card), request(),
                                                kContent,      wizardObject, &navigation,           &banners};
    if (pageClass == QLatin1String("WebInstallInterrogatorViewController"))
      page = new WebInstallInterrogatorViewController(inputs, fake, card);
    else page = new WebInstallSDDetectedViewController(inputs, fake, kInstall, card);
  }
  navigation.setViewControllers({page}, false);
  return nullptr;
}

void afterShown(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake) {
  if (pageClass != QLatin1String("InstallingWebContentViewController")) return;
  MutableDeviceOpProgress progress(kInstall);
  progress.setPhase(kPhaseDownloading);
  progress.setPercentComplete(0.37);
  progress.setCurrentTransferRate(2.5 * 1024 * 1024);
  progress.setTimeRemaining(420);
  fake.fire([&](IPCClientListener& l) { l.updateProgress(progress, device.unitID()); });
}

}  // namespace web_install_harness
