// The marine pages over the fake service offscreen: the charts page and its rows (the vessel
// account page: the device management's tests; the marine update's pages: the update's tests).

#include "client/UI/Marine/ChartSubscriptionsItemViewController.h"
#include "client/UI/Marine/ChartsItemViewController.h"
#include "client/UI/Marine/ChartsViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/Colors.h"
#include "client/Util/ShownDates.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/MarinePagesFixture.h"
#include "client/tests/support/PageInspector.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/operation/OperationTypes.h"
#include "platform/Error.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace marine_pages_test;

// ---- Charts page

TEST_F(MarinePagesTest, TheChartsQueryUsesTheCacheOnlyWithoutNewPartNumbers) {
  const struct {
    QSet<QString> newParts;
    bool cache;
  } cases[] = {{{}, true}, {{QStringLiteral("010-B")}, false}};
  for (const auto& c : cases) {
    fake.clearCalls();
    ChartsViewController page(nav, &banners, fake, active, {c.newParts, std::nullopt, QString()});
    page.viewWillAppear(false);
    const auto sent = fake.sentRecords<ChartsForCustomerRequest>("getCharts:");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent.at(0).cache(), c.cache);
    EXPECT_EQ(sent.at(0).customerGuid(), kGuid);
    EXPECT_EQ(fake.count("getChartSubscriptions:account:"), 1);
    answerCharts(chartsAnswer({chart("Baltic Sea", "010-A"), chart("Atlantic Coast", "010-B")}));
    answerSubscriptions({});
    settle();
    ASSERT_EQ(page.rowViewControllers().size(), 2);
    // Sorted by name; only the bought part number is new.
    EXPECT_EQ(page.rowViewControllers().at(0)->chart()->productName(), "Atlantic Coast");
    EXPECT_EQ(page.rowViewControllers().at(0)->displayNewTag(), !c.newParts.isEmpty());
    EXPECT_FALSE(page.rowViewControllers().at(1)->displayNewTag());
    EXPECT_FALSE(page.isUpdatingData());
    page.viewWillDisappear(false);
  }
}

TEST_F(MarinePagesTest, AccountProblemsPostABannerAndDisableDownloads) {
  const struct {
    const char* status;
    const char* banner;
    int displayType;
  } cases[] = {{"OVER_REGISTRATION_LIMIT", "MarineAccountAccessLimited", kBannerDisplayWarning},
               {"OVER_REGISTRATION_HISTORY_LIMIT", "MarineAccountAccessLimited", kBannerDisplayWarning},
               {"NO_REGISTERED_DEVICES", "MarineNoDevicesRegisteredInAccount", kBannerDisplayInformation},
               {"SOMETHING_ELSE", nullptr, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    banners.posted.clear();
    ChartsViewController page(nav, &banners, fake, active);
    page.viewWillAppear(false);
    answerCharts(chartsAnswer({chart("Baltic Sea", "010-A")}, QString::fromLatin1(c.status)));
    answerSubscriptions({});
    settle();
    ASSERT_EQ(page.rowViewControllers().size(), 1);
    EXPECT_EQ(page.rowViewControllers().at(0)->downloadEnabled(), c.banner == nullptr);
    // A disabled Download says why.
    EXPECT_EQ(page.rowViewControllers().at(0)->downloadToolTip(), QString::fromLatin1(c.banner ? c.banner : ""));
    // ...and in sight, not only in a tooltip.
    const auto* note = page.findChild<QWidget*>(QStringLiteral("downloadsUnavailable"));
    EXPECT_EQ(note && note->isVisibleTo(&page) && !note->property("text").toString().isEmpty(), c.banner != nullptr);
    if (!c.banner) {
      EXPECT_TRUE(banners.posted.isEmpty());
      continue;
    }
    ASSERT_EQ(banners.posted.size(), 1);
    EXPECT_EQ(banners.posted.at(0)->displayText(), QString::fromLatin1(c.banner));
    EXPECT_EQ(banners.posted.at(0)->displayType(), c.displayType);
    EXPECT_FALSE(banners.posted.at(0)->dismissible());
  }
}

TEST_F(MarinePagesTest, AnotherCustomersChartsAndAFailedQuery) {
  ChartsViewController page(nav, &banners, fake, active);
  page.viewWillAppear(false);
  answerCharts(chartsAnswer({chart("Baltic Sea", "010-A")}), QStringLiteral("someone-else"));
  answerSubscriptions({});
  settle();
  EXPECT_TRUE(page.rowViewControllers().isEmpty());
  EXPECT_TRUE(page.isUpdatingData());
  // A query without response has arrived too: the page stops waiting, with the error banner.
  answerCharts(std::nullopt);
  settle();
  EXPECT_FALSE(page.isUpdatingData());
  EXPECT_EQ(banners.texts(), QStringList{"ServerError"});
  EXPECT_FALSE(page.isCheckingForUpdates());
}

TEST_F(MarinePagesTest, TheLastCheckedLabelFollowsTheAnswersTime) {
  env.useStrings({{"LastChecked", "Checked %@"}, {"JustNow", "now"}});
  // A fresh answer keeps "now" (its refresh is a minute away); a five-minute-old one shows its
  // date at once.
  ChartsViewController page(nav, &banners, fake, active);
  page.viewWillAppear(false);
  EXPECT_EQ(page.lastCheckText(), "Checked now");
  answerCharts(chartsAnswer({chart("Baltic Sea", "010-A")}));
  settle();
  EXPECT_EQ(page.lastCheckText(), "Checked now");
  page.viewWillDisappear(false);

  ChartsViewController old(nav, &banners, fake, active);
  old.viewWillAppear(false);
  const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(-300);
  answerCharts(chartsAnswer({}, std::nullopt, stamp));
  ASSERT_TRUE(waitUntil([&] { return old.lastCheckText() != "Checked now"; }, std::chrono::milliseconds(2000)));
  EXPECT_EQ(old.lastCheckText(), "Checked " + date_utilities::formattedString(
                                                  stamp.toLocalTime().addMSecs(-stamp.toLocalTime().time().msec())));
}

TEST_F(MarinePagesTest, SubscriptionRowsOrderAndTheirButtons) {
  ChartsViewController page(nav, &banners, fake, active);
  page.viewWillAppear(false);
  answerCharts(chartsAnswer({}));
  answerSubscriptions({subscriptionJson("Soon", 10 * 86400), subscriptionJson("Ended", -30 * 86400),
                       subscriptionJson("Year", 365 * 86400), subscriptionJson("Hour", 3600)});
  settle();
  QStringList order;
  for (auto* row : page.subscriptions()) order << row->nameText();
  EXPECT_EQ(order, (QStringList{"Year", "Ended", "Hour", "Soon"}));
  const struct {
    const char* name;
    bool download;
    bool renew;
    bool expired;
  } looks[] = {{"Year", true, false, false}, {"Ended", false, true, true}, {"Hour", true, true, false}};
  for (const auto& l : looks) {
    SCOPED_TRACE(l.name);
    const auto* row = *std::find_if(page.subscriptions().begin(), page.subscriptions().end(),
                                    [&](auto* r) { return r->nameText() == QString::fromLatin1(l.name); });
    EXPECT_EQ(row->offersDownload(), l.download);
    EXPECT_EQ(row->offersRenew(), l.renew);
    EXPECT_EQ(row->expired(), l.expired);
    EXPECT_TRUE(row->dateText().startsWith(l.expired ? "ExpiredLabel" : "Expiration"));
    // As on the chart purchase page: Renew before Download (Download keeps the right-hand
    // column), and an end that is near in amber, red only once it has come.
    const auto* renew = row->findChild<QPushButton*>(QStringLiteral("renewButton"));
    const auto* download = row->findChild<QPushButton*>(QStringLiteral("downloadButton"));
    if (renew && download) {
      EXPECT_LT(renew->parentWidget()->layout()->indexOf(renew), download->parentWidget()->layout()->indexOf(download));
    }
    if (l.renew) {
      EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("expirationDate"))->palette().color(QPalette::WindowText),
                Colors::expiryColor(l.expired));
    }
  }
  // Only subscriptions: their section takes the room, without titles.
  EXPECT_FALSE(page.chartSectionShown());
  EXPECT_EQ(page.subscriptionContainerHeight(), int(4 * 60.0 + 8));
}

TEST_F(MarinePagesTest, ExactlyFifteenDaysLeftIsNearlyExpired) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  ChartSubscriptionsItemViewController row(subscription("Edge", 0), nav, &banners, active, false, true);
  const ChartSubscription edge = ChartSubscription::fromJson(
      QJsonObject{{"name", "Edge"},
                  {"subscriptionExpirationDate", QJsonObject{{"seconds", double(now.toSecsSinceEpoch() + 1296000)}}}});
  EXPECT_TRUE(row.isNearlyExpired(edge, QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), QTimeZone::utc())));
  EXPECT_FALSE(row.expired());
}

// The service sends a subscription without an end date as null: it has ended as far as the page
// can tell, but the row shows no day for it (the epoch is no date a user bought) and draws the
// day of a dated one in the one date style of the pages.
TEST_F(MarinePagesTest, AnUndatedSubscriptionShowsNoEpochDay) {
  env.useShippedStrings();
  const ChartSubscription undated = ChartSubscription::fromJson(
      QJsonObject{{"name", "Lakes"}, {"scrId", "SCR-2"}, {"subscriptionExpirationDate", QJsonValue(QJsonValue::Null)}});
  ChartSubscriptionsItemViewController row(undated, nav, &banners, active, false, true);
  row.loadView();
  EXPECT_TRUE(row.expired());
  EXPECT_EQ(row.dateText(), localizedString(QStringLiteral("Expired")));
  EXPECT_TRUE(page_inspector::textFaults(row.dateText()).isEmpty()) << row.dateText().toStdString();

  ChartSubscriptionsItemViewController dated(subscription("Year", 365 * 86400), nav, &banners, active, false, true);
  dated.loadView();
  EXPECT_EQ(dated.dateText(),
            fillText(QStringLiteral("Expiration"),
                     {date_utilities::dayString(QDateTime::currentDateTimeUtc().addSecs(365 * 86400))}));
}

TEST_F(MarinePagesTest, RenewOpensTheSubscriptionPageSignedInOrPlain) {
  const auto forget = qScopeGuard([] { ChartSubscriptionsItemViewController::setSignedInLink(nullptr); });
  for (bool signIn : {true, false}) {
    opened.clear();
    QString askedFor;
    ChartSubscriptionsItemViewController::setSignedInLink([&](const QUrl& page, const QString&, const QString& guid,
                                                              std::function<void(std::optional<QUrl>, qint64)> done) {
      askedFor = page.toString() + QLatin1Char('|') + guid;
      if (signIn) done(QUrl(QStringLiteral("https://sso.example/sso/login?logintoken=secret")), 0);
      else done(std::nullopt, 401);
    });
    ChartSubscriptionsItemViewController row(subscription("Nordic", 3600), nav, &banners, active, false, true);
    row.loadView();
    row.renewButtonClicked();
    settle();
    EXPECT_TRUE(askedFor.endsWith(QStringLiteral("account/subscriptions|") + kGuid)) << askedFor.toStdString();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).path().endsWith("sso/login"), signIn) << opened.at(0).toString().toStdString();
  }
}

TEST_F(MarinePagesTest, AReadyChartBannerAndAProcessingRow) {
  ChartsViewController page(nav, &banners, fake, active,
                            {{}, QStringLiteral("Nordic Charts"), QStringLiteral("REGION-9")});
  page.viewWillAppear(false);
  // The bought region is not listed yet, but is the update of a listed chart.
  answerCharts(chartsAnswer(
      {chart("Baltic Sea", "010-A", "REGION-1", 2026, 1,
             ChartUpdate(QStringLiteral("010-N"), QStringLiteral("REGION-9"), 2027, 2, false, std::nullopt))}));
  answerSubscriptions({});
  settle();
  ASSERT_EQ(page.rowViewControllers().size(), 2);
  EXPECT_TRUE(page.rowViewControllers().at(1)->markAsProcessing());
  EXPECT_EQ(page.rowViewControllers().at(1)->productText(), "Nordic Charts");
  EXPECT_TRUE(banners.posted.isEmpty());
  // Listed now: the ready banner, and it opens the intro page for that chart.
  page.refreshButtonPressed();
  answerCharts(chartsAnswer({chart("Nordic Charts", "010-N", "REGION-9")}));
  answerSubscriptions({});
  settle();
  ASSERT_EQ(banners.posted.size(), 1);
  EXPECT_EQ(banners.posted.at(0)->displayType(), kBannerDisplaySuccess);
  banners.posted.at(0)->action()();
  auto* intro = qobject_cast<PlaceholderPage*>(nav.visibleViewController());
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->name(), "MarineUpdateIntroViewController");
  EXPECT_EQ(intro->arguments().value("chart").value<Chart>().sellableChartRegionId(), "REGION-9");
}
