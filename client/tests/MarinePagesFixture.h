#pragma once
// The marine pages' test fixture: a fake service with a signed-in skipper, a scripted dialog
// runner, recorded banners and opened links, folder cards with fixed sizes and a stand-in udev,
// and the charts, subscriptions, chart images and software answers the tests feed.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/ShownDates.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/operation/OperationTypes.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace marine_pages_test {

inline const QString kGuid = QStringLiteral("8a2f0c6e-0b1d-4e57-9d51-5b2d0c7a1f33");

class RecordingBanners final : public BannerBar {
 public:
  QWidget* view() override { return nullptr; }
  void postNotification(PageNotificationPtr banner) override { posted << banner; }
  void dismissNotification(PageNotificationPtr banner) override { dismissed << banner; }
  void dismissGlobalNotificationOfType(int) override {}
  void dismissAllGlobalNotifications() override { ++allDismissed; }
  void dismissNotificationOfType(int, quint32) override {}
  bool hasNotificationOfType(int, quint32) const override { return false; }
  void dismissAllNotificationsForDevice(quint32) override {}
  void dismissNotificationOfTypeForUpdatableSdCard(int, const QString&) override {}
  bool hasNotificationOfTypeForUpdatableSdCard(int, const QString&) const override { return false; }
  void dismissAllNotificationsForUpdatableSdCardID(const QString&) override {}
  void setFilterUnitID(quint32) override {}
  void clearFilterUnitID() override {}
  void setFilterUpdatableSdCardID(const QString&) override {}
  void clearFilterUpdatableSdCardID() override {}
  void suspendGlobalNotifications() override {}
  void awakenSuspendedGlobalNotifications() override {}
  void collapse() override {}
  PageNotificationPtr currentNotification() const override { return posted.isEmpty() ? nullptr : posted.last(); }
  void followCurrentNotification(QObject*, std::function<void()>) override {}

  QStringList texts() const {
    QStringList out;
    for (const auto& b : posted) out << b->displayText();
    return out;
  }
  QList<PageNotificationPtr> posted;
  QList<PageNotificationPtr> dismissed;
  int allDismissed = 0;
};

// Folder cards with the sizes a test gives them.
class FixedSpace final : public marine_pages::VolumeSpace {
 public:
  std::optional<Figures> figures(const QString& path) const override {
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it)
      if (path == it.key() || path.startsWith(it.key() + QLatin1Char('/'))) return it.value();
    return computer;
  }
  QHash<QString, Figures> sizes;
  std::optional<Figures> computer = Figures{1ull << 40, 1ull << 39};
};

inline Chart chart(const char* name, const char* part, const char* region = "", quint64 major = 2027, quint64 minor = 1,
                   std::optional<ChartUpdate> update = std::nullopt) {
  return Chart(QString::fromLatin1(part), QString::fromLatin1(region), major, minor, std::move(update),
               QString::fromLatin1(name), QString(), std::nullopt, std::nullopt, 0, QString());
}

inline QJsonObject subscriptionJson(const char* name, qint64 endsInSeconds) {
  const qint64 end = QDateTime::currentSecsSinceEpoch() + endsInSeconds;
  return QJsonObject{{"name", QString::fromLatin1(name)},
                     {"scrId", QStringLiteral("scr-") + QString::fromLatin1(name)},
                     {"downloadPartNumber", QStringLiteral("010-") + QString::fromLatin1(name)},
                     {"subscriptionExpirationDate", QJsonObject{{"seconds", double(end)}}}};
}

inline ChartSubscription subscription(const char* name, qint64 endsInSeconds) {
  return ChartSubscription::fromJson(subscriptionJson(name, endsInSeconds));
}

inline ChartImage image(quint64 size, bool supportsNMaps = true) {
  return ChartImage(QStringLiteral("010-C1234-00"), std::nullopt,
                    ContentDeliverable::fromStrings(QString(), QStringLiteral("https://cdn.example/c.img"),
                                                    QStringLiteral("0123456789abcdef0123456789abcdef"), size),
                    {}, {}, supportsNMaps, nullptr);
}

inline DeviceSoftwareUpdateResponse software(quint64 size) {
  return DeviceSoftwareUpdateResponse::fromJson(
      QJsonDocument::fromJson(QStringLiteral(R"({"updates":[{"partNumber":"006-B3000-00","productName":"Echomap 94sv",
                            "deliverable":{"downloadUrl":"https://cdn.example/sw.zip","sizeInBytes":%1}}]})")
                                  .arg(size)
                                  .toUtf8())
          .object());
}

class MarinePagesTest : public ::testing::Test {
 protected:
  MarinePagesTest() : env(0.01), nav(QRect(0, 0, 800, 560)) {
    hubtest::sharedItemsClient();
    registerHubImages();
    client_settings::registerDefaultSettings();
    env.useStrings({});
    fake.setListening(true);
    fake.setupConnection();
    active.setAccount(std::make_shared<const Account>(kGuid, QStringLiteral("skipper@example.com"),
                                                      QStringLiteral("Sea Breeze"),
                                                      WlcCountry{QStringLiteral("Germany"), QStringLiteral("de-DE")}));
    DialogRunner::setShared(&dialogs);
    previousOpener = web_links::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
    saved = PageFactory::makers();
  }
  ~MarinePagesTest() override {
    web_links::setOpener(previousOpener);
    DialogRunner::setShared(nullptr);
    nav.setViewControllers({}, false);
    PageFactory::setMakers(saved);
    active.reset();
  }

  // Runs queued work, and the work it queues in turn (a queued call that queues the next, as the
  // name entry's save does).
  void settle() { ostrel::test::runQueuedWork(); }
  static ChartsForCustomerResponse chartsAnswer(QList<Chart> charts, std::optional<QString> status = std::nullopt,
                                                std::optional<QDateTime> stamp = QDateTime::currentDateTimeUtc()) {
    return ChartsForCustomerResponse(std::move(charts), CustomerAccountStatus(!status, status), kGuid, QString(),
                                     stamp);
  }
  void answerCharts(const std::optional<ChartsForCustomerResponse>& response, const QString& guid = kGuid) {
    fake.fire([&](IPCClientListener& l) { l.getChartsComplete(response, guid, std::nullopt); });
  }
  void answerSubscriptions(const QList<QJsonObject>& list) {
    QJsonArray charts;
    for (const QJsonObject& o : list) charts.append(o);
    const auto response = GetChartSubscriptionsResponse::fromJson(QJsonObject{{"charts", charts}});
    fake.fire([&](IPCClientListener& l) {
      l.getChartSubscriptionsComplete(std::optional<GetChartSubscriptionsResponse>(response), kGuid, std::nullopt);
    });
  }

  ostrel::uitest::UiTestEnvironment env;
  FakeIpcClient fake;
  ActiveItem& active = ActiveItem::sharedInstance();
  ScriptedDialogRunner dialogs;
  RecordingBanners banners;
  NavigationController nav;
  QList<QUrl> opened;
  web_links::Opener previousOpener;
  PageFactory::Makers saved;
};

}  // namespace marine_pages_test
