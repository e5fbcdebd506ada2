#include "client/tests/harness/GarageHarness.h"

#include "client/UI/Store/Garage/GarageViewController.h"
#include "client/tests/support/GarageSamples.h"
#include "core/operation/OperationTypes.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QComboBox>

namespace garage_harness {

namespace {

// The catalogue's addresses: nothing is fetched from them, the pictures are handed to the rows.
const QString kBase = QStringLiteral("https://static.dodoze.example/");

const OperationToken kPrepare(QStringLiteral("PrepareGarage-3923456789"), kOperationTypePrepareGarage);
const OperationToken kInstall(QStringLiteral("Garage-voice-robot-navigator-3923456789"), kOperationTypeGarageUpdate);

GarageViewController* garagePage(NavigationController& navigation) {
  return qobject_cast<GarageViewController*>(navigation.visibleViewController());
}

void settleUntil(const std::function<bool()>& done) { ostrel::test::waitUntil(done); }

DeviceOpProgress progress(const OperationToken& token, qint32 phase, double percent, const ProgressInfo& info = {}) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  p.setInfo(info);
  return p;
}

}  // namespace

bool isGarageScene(const QString& pageClass) { return pageClass == QLatin1String(GarageViewController::kName); }

void makeScene(FakeIpcClient& fake, NavigationController& navigation, BannerBar* banners) {
  const ClientDevice device = garage_samples::device();
  fake.replyOptional("getFullDevice:", std::optional(device));
  fake.replyOptional("getManagedDeviceWithID:", std::optional(device));
  Coder coder;
  coder.codeOptionalMap(std::optional(GarageItem::byIdentifier(garage_samples::catalogue(kBase))));
  fake.setReply("getGarageItemsForceCheck:", coder.data());
  fake.setOnCall([&fake](const FakeIpcClient::Call& call) {
    if (call.selector == "startPrepareGarage:") fake.replyOptional(call.selector, std::optional(kPrepare));
    if (call.selector == "startGarageUpdate:forDevice:") fake.replyOptional(call.selector, std::optional(kInstall));
  });
  auto* page = new GarageViewController(fake, &navigation, banners, std::make_shared<const ClientDevice>(device));
  navigation.setViewControllers({page}, false);
}

void afterShown(const QString& tab, FakeIpcClient& fake, NavigationController& navigation) {
  GarageViewController* page = garagePage(navigation);
  if (!page) return;
  const GarageItem::ItemsByKey items = garage_samples::catalogue(kBase);
  const QList<GarageItem> installed{items.value(GarageUpdateKey(garage_samples::kCamperVan))};
  fake.fire([&](IPCClientListener& l) {
    l.updateStateChanged(
        progress(kPrepare, kPhaseSucceeded, 1.0, ProgressInfo{.response = PrepareGarageResponse(installed)}),
        garage_samples::kUnitId);
  });
  for (auto it = items.cbegin(); it != items.cend(); ++it) {
    if (StoreItemViewController* row = page->rowForItem(it.key()))
      row->setImage(QPixmap::fromImage(garage_samples::picture(it.key().identifier())));
  }
  // The robot voice on its way to the device.
  if (StoreItemViewController* robot = page->rowForItem(GarageUpdateKey(garage_samples::kRobot))) {
    robot->actionClicked();
    settleUntil([&] { return page->operationRows().contains(kInstall); });
    fake.fire([&](IPCClientListener& l) {
      l.updateProgress(progress(kInstall, kPhaseDownloading, 0.6), garage_samples::kUnitId);
    });
  }
  const QStringList tabs{QString(), QStringLiteral("bundles"), QStringLiteral("vehicles"), QStringLiteral("voices")};
  const int filter = int(tabs.indexOf(tab));
  if (filter > 0) {
    page->popUpButton()->setCurrentIndex(filter);
    page->popUpButtonSelectionDidChange();
  }
}

}  // namespace garage_harness
