#pragma once
// One row of the charts page's subscription table. It decides once, when its views are built,
// which of three looks it has: running (download), nearly expired, within 15 days of its end
// (download and renew), or expired (renew only). Download opens the marine update intro page for
// the subscription; renew opens the account's subscription page on the maker's website signed
// in, or the plain page when signing in fails.

#include "client/UI/Util/ActiveItem.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"

#include <QDateTime>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class BannerBar;
class NavigationController;
class QPushButton;

class ChartSubscriptionsItemViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr double kRowHeight = 60.0;
  static constexpr qint64 kNearlyExpiredSeconds = 1296000;  // 15 days
  enum class Look { Running, NearlyExpired, Expired };

  // Turns the subscription page into its signed-in address (access token and customer GUID);
  // `done` gets the address, or nothing and the error's code. The default asks the sign-in
  // service in the background.
  using SignedInLink = std::function<void(const QUrl& page, const QString& accessToken, const QString& customerGuid,
                                          std::function<void(std::optional<QUrl>, qint64 errorCode)> done)>;
  static void setSignedInLink(SignedInLink link);

  ChartSubscriptionsItemViewController(ChartSubscription subscription, NavigationController& navigation,
                                       BannerBar* banners, ActiveItem& activeItem, bool displayNewTag,
                                       bool downloadEnabled, QWidget* parent = nullptr);

  const ChartSubscription& subscription() const { return mSubscription; }
  bool downloadEnabled() const { return mDownloadEnabled; }
  bool expired() const { return mExpired; }
  Look look() const { return mLook; }
  QString nameText() const;
  QString dateText() const;
  bool offersDownload() const;
  bool offersRenew() const;

  // Whether the subscription ends within 15 days or has ended (the latter also sets expired).
  bool isNearlyExpired(const ChartSubscription& subscription, const QDateTime& now = QDateTime::currentDateTimeUtc());
  // The end date as a short localized date.
  static QString getExpirationDate(const ChartSubscription& subscription);

  void setDownloadEnabled(bool enabled);
  void downloadButtonClicked();
  void renewButtonClicked();
  void loadView(const QDateTime& now = QDateTime::currentDateTimeUtc());

 private:
  ChartSubscription mSubscription;
  NavigationController& mNavigation;
  BannerBar* mBanners;
  AccountPtr mAccount;
  bool mDisplayNewTag = false;
  bool mDownloadEnabled = false;
  bool mExpired = false;
  bool mLoaded = false;
  Look mLook = Look::Running;
  QWidget* mShown = nullptr;
  QPushButton* mDownloadButton = nullptr;
  QPushButton* mRenewButton = nullptr;
  QString mName;
  QString mDate;
};
