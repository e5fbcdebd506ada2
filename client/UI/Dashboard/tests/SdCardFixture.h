#pragma once
// What the tests of an updatable map SD card's pages share: the sample card, its shop's maps and
// the service's answers, and the fixture over the operation pages' with the dashboard's pages
// registered, the intro and purchase pages as stand-ins and a sign-in sheet the test answers.

#include "client/IPC/IPCClientListener.h"
#include "client/UI/Dashboard/DashboardPages.h"
#include "client/UI/Dashboard/UpdatableSdCardPurchasePodViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardQueuePodViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/tests/UpdateWizardFixture.h"
#include "client/tests/support/StoreSheetStandIn.h"
#include "client/tests/support/UiTestSupport.h"
#include "tools/devices/SampleSdCard.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <memory>

namespace sd_card_test {

using namespace wizardtest;

inline const QString kCard = sample_sdcard::kUniqueCardId;

inline DodozeUpdatableSdCard card(const QString& id = kCard, std::optional<QString> guid = std::nullopt) {
  DodozeUpdatableSdCard c(id, sample_sdcard::kDisplayName, QStringLiteral("SD"), sample_sdcard::cardBytes(),
                          QStringLiteral("/media/card"), 1);
  if (guid) c.setCustomerGuid(*guid);
  return c;
}

// A map of the card's shop: two files of the sizes given (one option each).
inline SdCardMap cardMap(const QString& name, int major, int minor, QList<qint64> sizes = {1048576, 524288},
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

inline SdCardUpdateResponse answer(const QList<SdCardMap>& maps, const QString& id = kCard) {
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
inline SdCardUpdateResponse failed() { return SdCardUpdateResponse(); }

class SdCardTest : public QueuedOperationTest {
 protected:
  void SetUp() override {
    QueuedOperationTest::SetUp();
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
    QueuedOperationTest::TearDown();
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

}  // namespace sd_card_test
