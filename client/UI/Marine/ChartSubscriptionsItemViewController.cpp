#include "client/UI/Marine/ChartSubscriptionsItemViewController.h"

#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/Colors.h"
#include "client/Util/ShownDates.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

ChartSubscriptionsItemViewController::SignedInLink& signedInLink() {
  static ChartSubscriptionsItemViewController::SignedInLink link;
  return link;
}

void askSignInService(const QUrl& page, const QString& accessToken, const QString& customerGuid,
                      std::function<void(std::optional<QUrl>, qint64)> done) {
  performTypedRequest(
      std::make_shared<GetAuthenticatedSSOURLDelegate>(page.toString(), accessToken, customerGuid),
      [done = std::move(done)](const std::optional<QUrl>& url, const std::optional<Error>& error) {
        done(url, error ? error->code() : 0);
      },
      true);
}

}  // namespace

void ChartSubscriptionsItemViewController::setSignedInLink(SignedInLink link) { signedInLink() = std::move(link); }

ChartSubscriptionsItemViewController::ChartSubscriptionsItemViewController(ChartSubscription subscription,
                                                                           NavigationController& navigation,
                                                                           BannerBar* banners, ActiveItem& activeItem,
                                                                           bool displayNewTag, bool downloadEnabled,
                                                                           QWidget* parent)
    : QWidget(parent),
      mSubscription(std::move(subscription)),
      mNavigation(navigation),
      mBanners(banners),
      mAccount(activeItem.account()),
      mDisplayNewTag(displayNewTag),
      mDownloadEnabled(downloadEnabled) {
  setObjectName(QStringLiteral("ChartSubscriptionsItemViewController"));
}

bool ChartSubscriptionsItemViewController::isNearlyExpired(const ChartSubscription& subscription,
                                                           const QDateTime& now) {
  const QDateTime end = subscription.subscriptionExpirationDate().date();
  const bool inWindow = date_utilities::isBetweenDate(now, end.addSecs(-kNearlyExpiredSeconds), end);
  if (!inWindow && end.addSecs(-kNearlyExpiredSeconds) <= now) {
    mExpired = true;
    return true;
  }
  return inWindow;
}

QString ChartSubscriptionsItemViewController::getExpirationDate(const ChartSubscription& subscription) {
  // The service sends no date (null) for a subscription without one: it reads as the epoch and
  // counts as ended, but it has no day to show.
  if (subscription.subscriptionExpirationDate().seconds() == 0) return {};
  return date_utilities::dayString(subscription.subscriptionExpirationDate().date());
}

void ChartSubscriptionsItemViewController::loadView(const QDateTime& now) {
  if (mLoaded) return;
  mLoaded = true;
  setFixedHeight(int(kRowHeight));
  const bool nearly = isNearlyExpired(mSubscription, now);
  mLook = mExpired ? Look::Expired : nearly ? Look::NearlyExpired : Look::Running;
  mName = mSubscription.name();
  const QString end = getExpirationDate(mSubscription);
  mDate = end.isEmpty() ? localizedString(QStringLiteral("Expired"))
                        : fillText(mExpired ? QStringLiteral("ExpiredLabel") : QStringLiteral("Expiration"), {end});

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  mShown = new QWidget(this);
  mShown->setObjectName(mExpired ? QStringLiteral("expiredView")
                        : nearly ? QStringLiteral("nearlyExpiredView")
                                 : QStringLiteral("nonExpiredView"));
  if (mExpired) {
    mShown->setAutoFillBackground(true);
    QPalette palette = mShown->palette();
    palette.setColor(QPalette::Window, Colors::sharedInstance().controlBackground);
    mShown->setPalette(palette);
  }
  outer->addWidget(mShown);
  auto* row = new QHBoxLayout(mShown);
  row->setContentsMargins(margin_set::kThinRow);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* name = new QLabel(mName, mShown);
  name->setObjectName(QStringLiteral("subscriptionName"));
  name->setTextFormat(Qt::PlainText);
  setBoldFont(name);
  auto* date = new QLabel(mDate, mShown);
  date->setObjectName(QStringLiteral("expirationDate"));
  date->setTextFormat(Qt::PlainText);
  if (nearly) {
    QPalette palette = date->palette();
    palette.setColor(QPalette::WindowText, Colors::expiryColor(mExpired));
    date->setPalette(palette);
  }
  texts->addWidget(name);
  texts->addWidget(date);
  row->addLayout(texts, 1);
  // Renew before Download, as on the chart purchase page: Download keeps the right-hand column
  // of the chart rows below.
  if (nearly) {
    mRenewButton = new QPushButton(localizedString(QStringLiteral("Renew")), mShown);
    mRenewButton->setObjectName(QStringLiteral("renewButton"));
    mRenewButton->setAccessibleName(actionOn(mRenewButton->text(), mName));
    connect(mRenewButton, &QPushButton::clicked, this, &ChartSubscriptionsItemViewController::renewButtonClicked);
    row->addWidget(mRenewButton);
  }
  if (!mExpired) {
    mDownloadButton = new QPushButton(localizedString(QStringLiteral("Download")), mShown);
    mDownloadButton->setObjectName(QStringLiteral("downloadButton"));
    // Every subscription's row has them: a screen reader reads which subscription each acts on.
    mDownloadButton->setAccessibleName(actionOn(mDownloadButton->text(), mName));
    connect(mDownloadButton, &QPushButton::clicked, this, &ChartSubscriptionsItemViewController::downloadButtonClicked);
    row->addWidget(mDownloadButton);
  }
  setDownloadEnabled(mDownloadEnabled);
}

QString ChartSubscriptionsItemViewController::nameText() const { return mName; }
QString ChartSubscriptionsItemViewController::dateText() const { return mDate; }
bool ChartSubscriptionsItemViewController::offersDownload() const { return mDownloadButton != nullptr; }
bool ChartSubscriptionsItemViewController::offersRenew() const { return mRenewButton != nullptr; }

void ChartSubscriptionsItemViewController::setDownloadEnabled(bool enabled) {
  mDownloadEnabled = enabled;
  if (mDownloadButton) mDownloadButton->setEnabled(enabled);
}

void ChartSubscriptionsItemViewController::downloadButtonClicked() {
  if (!mDownloadEnabled || mExpired) return;
  mNavigation.pushViewController(
      doors::open<doors::MarineUpdateIntroPage>(PageContext{&mNavigation, mBanners}, {.subscription = mSubscription}),
      true);
}

void ChartSubscriptionsItemViewController::renewButtonClicked() {
  const QUrl page = ServerUtil::dodozeBaseUrl().resolved(QUrl(QStringLiteral("account/subscriptions")));
  const QString guid = mAccount ? mAccount->customerGuid() : QString();
  Error error;
  const std::optional<OAuthInfo> token = OAuthUtil::sharedInstance().retrieveInfoForKey(guid, &error);
  const QString accessToken = token && token->authKey() ? *token->authKey() : QString();
  QPointer<ChartSubscriptionsItemViewController> self(this);
  auto done = [page](std::optional<QUrl> signedIn, qint64 code) {
    // The signed-in address carries a login token: it is opened, never logged.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [page, signedIn, code] {
          if (signedIn && signedIn->isValid()) {
            web_links::openWebLink(*signedIn);
            return;
          }
          DLOG_WARN("GetAuthenticatedSSOURLDelegate Failed (Code: {})", code);
          web_links::openWebLink(page);
        },
        Qt::QueuedConnection);
  };
  if (signedInLink()) signedInLink()(page, accessToken, guid, std::move(done));
  else askSignInService(page, accessToken, guid, std::move(done));
}
