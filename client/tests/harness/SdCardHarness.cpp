#include "client/tests/harness/SdCardHarness.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Dashboard/UpdatableSdCardMapOptionsViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardMapPurchaseViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardPurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardQueuePodViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Dashboard/Updates/UpdatableSdViewDetailsViewController.h"
#include "client/UI/Update/UpdatableSdCardMapProgressViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/WLC/WlcPages.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationTypes.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleSdCard.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace sd_card_harness {

namespace {

const QStringList kScenes{"UpdatableSdCardPodViewController",         "UpdatableSdCardQueuePodViewController",
                          "UpdatableSdCardPurchasePodViewController", "UpdatableSdViewDetailsViewController",
                          "UpdatableSdCardMapOptionsViewController",  "UpdatableSdCardMapProgressViewController",
                          "UpdatableSdCardMapPurchaseViewController"};
// The paid update the purchase page offers: a part the simulator's shop prices.
const QString kPaidPart = QStringLiteral("010-D1234-00");
QPointer<UpdatableSdCardMapPurchaseViewController> gPurchasePage;
const OperationToken kToken(QStringLiteral("sd-1"), kOperationTypeUpdatableSdCardMapUpdate);

DodozeUpdatableSdCard sampleCard() {
  DodozeUpdatableSdCard card(sample_sdcard::kUniqueCardId, sample_sdcard::kDisplayName, QStringLiteral("SD"),
                             sample_sdcard::cardBytes(), QStringLiteral("/media/FORELAN245/SD"), 1);
  card.setCustomerGuid(QString());
  return card;
}

// The card's map in a release: two image files of 1.9 GB and 650 MB.
SdCardMap cardMap(int major, int minor, const QString& paidPart = {}) {
  QJsonArray files;
  const qint64 sizes[] = {1980000000, 650000000};
  for (int i = 0; i < 2; ++i)
    files.append(QJsonObject{{"partNumber", QStringLiteral("010-S2000-1%1").arg(i + 1)},
                             {"fileName", QStringLiteral("Dodoze/gmapsup%1.img").arg(i + 1)},
                             {"dataType", "NMaps"},
                             {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1}, {"sizeInBytes", sizes[i]}}}}});
  return SdCardMap::fromJson(QJsonObject{
      {"displayName", sample_sdcard::kDisplayName},
      {"mapType", "SdCard"},
      {"release",
       QJsonObject{{"productGroupName", "City Navigator Europe"}, {"majorVersion", major}, {"minorVersion", minor}}},
      {"files", files},
      {"purchasableUpdate", QJsonObject{{"partNumber", paidPart},
                                        {"cardPartNumber", "010-S2000-00"},
                                        {"release", QJsonObject{{"majorVersion", major}, {"minorVersion", minor}}}}}});
}

QJsonObject release(const PurchasableSdCardUpdate& update) {
  return QJsonObject{{"majorVersion", qint64(update.releaseInfo().majorVersion())},
                     {"minorVersion", qint64(update.releaseInfo().minorVersion())}};
}

SdCardUpdateResponse answer(const SdCardMap& map) {
  QJsonArray files;
  for (const UpdatableSdCardFiles& f : map.files())
    files.append(QJsonObject{
        {"partNumber", f.partNumber()},
        {"fileName", f.fileName()},
        {"deliverableOptions", QJsonArray{QJsonObject{{"type", 1}, {"sizeInBytes", qint64(f.contentSize())}}}}});
  return SdCardUpdateResponse::fromJson(QJsonObject{
      {"uniqueCardId", sample_sdcard::kUniqueCardId},
      {"maps",
       QJsonArray{QJsonObject{{"displayName", map.displayName()},
                              {"release", QJsonObject{{"majorVersion", qint64(map.releaseInfo().majorVersion())},
                                                      {"minorVersion", qint64(map.releaseInfo().minorVersion())}}},
                              {"files", files},
                              {"purchasableUpdate", QJsonObject{{"partNumber", map.purchasableUpdate().partNumber()},
                                                                {"release", release(map.purchasableUpdate())}}}}}}});
}

// A dashboard-wide column holding a pod, as the dashboard shows it.
class PodFrame final : public QWidget {
 public:
  explicit PodFrame(QWidget* pod) : mPod(pod) {
    setObjectName(pod->objectName());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 30, 40, 30);
    layout->addWidget(pod);
    layout->addStretch(1);
  }

 private:
  QWidget* mPod;
};

}  // namespace

bool isSdCardScene(const QString& pageClass) { return kScenes.contains(pageClass); }

void makeScene(const QString& pageClass, FakeIpcClient& fake, NavigationController& navigation, BannerBar& banners,
               WizardDelegate& wizard) {
  ServiceClient::setShared(&fake);
  Coder rate;
  rate.encodeDouble(1800.0);
  fake.setReply("historicalDownloadRate", rate.data());
  ActiveItem& active = ActiveItem::sharedInstance();
  active.setUpdatableSdCard(std::make_shared<const DodozeUpdatableSdCard>(sampleCard()));
  QWidget* page = nullptr;
  if (pageClass == QLatin1String("UpdatableSdCardPodViewController")) {
    page = new PodFrame(new UpdatableSdCardPodViewController(nullptr, fake, navigation, banners,
                                                             *HubSdCard::fromRecord(sampleCard()), active));
  } else if (pageClass == QLatin1String("UpdatableSdCardQueuePodViewController")) {
    static UpdateCheckHelper helper;
    helper.reset();
    auto* pod =
        new UpdatableSdCardQueuePodViewController(nullptr, fake, navigation, banners, helper, sampleCard(), active);
    pod->viewWillAppear(false);
    page = new PodFrame(pod);
  } else if (pageClass == QLatin1String("UpdatableSdCardPurchasePodViewController")) {
    static UpdateCheckHelper helper;
    auto* pod =
        new UpdatableSdCardPurchasePodViewController(nullptr, fake, navigation, banners, helper, sampleCard(), active);
    pod->viewWillAppear(false);
    page = new PodFrame(pod);
  } else if (pageClass == QLatin1String("UpdatableSdViewDetailsViewController")) {
    page = new UpdatableSdViewDetailsViewController(cardMap(2027, 10), fake, navigation, banners);
  } else if (pageClass == QLatin1String("UpdatableSdCardMapOptionsViewController")) {
    page = new UpdatableSdCardMapOptionsViewController(cardMap(2026, 20), navigation, banners, fake);
  } else if (pageClass == QLatin1String("UpdatableSdCardMapPurchaseViewController")) {
    // The checkout's pages (the floor registers its discount-code field); the card of a
    // signed-in account, whose map the page asks the service for.
    registerWlcPages();
    DodozeUpdatableSdCard card = sampleCard();
    card.setCustomerGuid(QStringLiteral("GUID-SAM-RIDER"));
    card.setCustomerEmail(QStringLiteral("sam.rider@example.test"));
    gPurchasePage =
        new UpdatableSdCardMapPurchaseViewController(card, cardMap(2027, 20, kPaidPart), banners, navigation, fake);
    page = gPurchasePage;
  } else {
    auto queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), 0, sample_sdcard::kUniqueCardId);
    page = new UpdatableSdCardMapProgressViewController(&wizard, queue, {kToken}, fake, banners, navigation);
  }
  navigation.setViewControllers({page}, false);
}

void afterShown(const QString& pageClass, FakeIpcClient& fake) {
  if (pageClass == QLatin1String("UpdatableSdCardQueuePodViewController")) {
    fake.fire([](IPCClientListener& l) { l.dodozeSdCardReinstallAvailable(answer(cardMap(2026, 20))); });
    fake.fire([](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer(cardMap(2027, 10))); });
  }
  if (pageClass == QLatin1String("UpdatableSdCardPurchasePodViewController"))
    fake.fire([](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer(cardMap(2027, 20, "010-S3000-00"))); });
  if (pageClass == QLatin1String("UpdatableSdCardMapPurchaseViewController")) {
    fake.fire([](IPCClientListener& l) { l.dodozeSdCardUpdatesAvailable(answer(cardMap(2027, 20, kPaidPart))); });
    // The shop's price, or its failure, comes in a moment.
    ostrel::test::waitUntil([] { return !gPurchasePage || gPurchasePage->installButton()->isEnabled(); });
  }
  if (pageClass == QLatin1String("UpdatableSdCardMapProgressViewController")) {
    MutableDeviceOpProgress progress(kToken);
    progress.setPhase(kPhaseDownloading);
    progress.setPercentComplete(0.42);
    progress.setCurrentTransferRate(3.5 * 1024 * 1024);
    progress.setTimeRemaining(540);
    fake.fire([&](IPCClientListener& l) { l.updateProgress(progress, sample_sdcard::kUniqueCardId); });
  }
}

}  // namespace sd_card_harness
