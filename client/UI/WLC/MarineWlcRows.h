#pragma once
// The two kinds of row of the marine chart purchase page.
//
// MarineWlcChartSubscriptionViewController: one live chart subscription of the marine account:
// its name, when its charts were last downloaded to this computer (the service's download cache,
// "chartSubscriptions.plist" keyed "<customer GUID>-<subscription id>"), when it expires, a
// download button and, within 30 days of its end, a renew button.
//
// MarineWlcProductViewController: one chart with its offered update: a free update shows its
// closing date and a download button (a sign-in first when the account has been idle over an
// hour); a paid one its price and a buy button that hands the product to the web checkout, or
// asks the page for prices while it has none.

#include "core/account/Account.h"
#include "core/shopservice/StoreProduct.h"
#include "core/updates/marine/ChartRecords.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"

#include <QDateTime>
#include <QVariantMap>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class NavigationController;
class OAuthUtil;
class QLabel;
class QPushButton;

class MarineWlcChartSubscriptionViewController : public QWidget {
  Q_OBJECT

 public:
  // 30 days.
  static constexpr qint64 kNearlyExpiredSeconds = 2592000;

  MarineWlcChartSubscriptionViewController(ChartSubscription subscription, std::shared_ptr<const Account> account,
                                           NavigationController* navController, BannerBar* notificationVC,
                                           QWidget* parent = nullptr);

  const ChartSubscription& subscription() const { return mSubscription; }
  // The download cache the service writes, read anew by every row.
  static QString chartSubscriptionCachePath();
  static bool isNearlyExpired(const ChartSubscription& subscription, const QDateTime& now);
  // The last download of this customer's subscription, as a short date; none when unknown.
  std::optional<QString> getLastDownloadDate() const;

  void downloadButtonPressed();
  void renewButtonPressed();

  bool nearlyExpired() const { return mNearlyExpired; }
  QLabel* nameLabel() const { return mName; }
  QLabel* lastDownloadLabel() const { return mLastDownload; }
  QLabel* expirationLabel() const { return mExpiration; }
  QPushButton* downloadButton() const { return mDownloadButton; }
  QPushButton* renewButton() const { return mRenewButton; }

 private:
  ChartSubscription mSubscription;
  std::shared_ptr<const Account> mAccount;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationVC = nullptr;
  bool mNearlyExpired = false;

  QLabel* mName = nullptr;
  QLabel* mLastDownload = nullptr;
  QLabel* mExpiration = nullptr;
  QPushButton* mDownloadButton = nullptr;
  QPushButton* mRenewButton = nullptr;
};

class MarineWlcProductViewControllerDelegate {
 public:
  virtual ~MarineWlcProductViewControllerDelegate() = default;
  virtual void updateProductPricesWithSelectedProduct(const std::optional<StoreProduct>& product) = 0;
};

class MarineWlcProductViewController : public QWidget {
  Q_OBJECT

 public:
  MarineWlcProductViewController(Chart chart, std::optional<StoreProduct> storeProduct,
                                 std::optional<QString> discountCode, std::shared_ptr<const Account> account,
                                 NavigationController* navController, BannerBar* notificationVC, bool enableButton,
                                 bool displaySpinner, MarineWlcProductViewControllerDelegate* delegate,
                                 OAuthUtil* oauthUtil = nullptr, QWidget* parent = nullptr);

  const Chart& chart() const { return mChart; }
  const std::optional<StoreProduct>& storeProduct() const { return mStoreProduct; }
  bool isFree() const { return mChart.update() && mChart.update()->free(); }
  bool enableButton() const { return mEnableButton; }
  void setEnableButton(bool enabled);

  void buyButtonPressed();
  // The store's checkout for the chart, once the terms are accepted.
  void openCheckout();
  void downloadButtonPressed();
  void zorrunPressed();

  QLabel* nameLabel() const { return mName; }
  QLabel* expirationLabel() const { return mExpiration; }
  QLabel* yourVersionLabel() const { return mYourVersion; }
  QLabel* latestVersionLabel() const { return mLatestVersion; }
  QLabel* oldPriceLabel() const { return mOldPrice; }
  QPushButton* buyButton() const { return mBuyButton; }
  QPushButton* downloadButton() const { return mDownloadButton; }

 private:
  void startDownload();

  Chart mChart;
  std::optional<StoreProduct> mStoreProduct;
  std::optional<QString> mDiscountCode;
  std::shared_ptr<const Account> mAccount;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationVC = nullptr;
  bool mEnableButton = true;
  MarineWlcProductViewControllerDelegate* mDelegate = nullptr;
  OAuthUtil& mOAuthUtil;

  QLabel* mName = nullptr;
  QLabel* mExpiration = nullptr;
  QLabel* mYourVersion = nullptr;
  QLabel* mLatestVersion = nullptr;
  QLabel* mOldPrice = nullptr;
  QPushButton* mBuyButton = nullptr;
  QPushButton* mDownloadButton = nullptr;
  QPushButton* mZorrunButton = nullptr;
};
