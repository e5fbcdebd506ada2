#pragma once
// The shop page of the active device: one tile per content category the device can take (safety
// cameras, traffic), each opening the category's purchase options page once the device is
// connected, and the products the store recommends for the device, each with a link to its
// store page. The busy indicator of the recommended list shows for at least the long minimum
// display time; a failed or empty answer leaves the list empty without a word.
//
// Addresses of the store's answer are only loaded (pictures) or opened (store pages) over https,
// or plain http to a loopback host.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/account/AccountRecords.h"
#include "core/shopservice/ShopRecords.h"

#include <QDate>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <memory>

class HoverImageView;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class ServiceClient;

inline constexpr char kShopCategoryPage[] = "ShopCategoryViewController";
// The purchase options page of one content category (doors::ContentOptionsPage).
inline constexpr char kContentOptionsPage[] = "DLCOptionsViewController";

inline constexpr int kShopCategorySafetyCameras = 1;
inline constexpr int kShopCategoryTraffic = 2;

// One category tile's model.
class ShopCategoryItem {
 public:
  ShopCategoryItem(int type, ClientDevicePtr device, ServiceClient& client, PageContext context, WlcCountry country)
      : mType(type), mDevice(std::move(device)), mClient(&client), mContext(context), mCountry(std::move(country)) {}

  int type() const { return mType; }
  const ClientDevicePtr& device() const { return mDevice; }
  ServiceClient& client() const { return *mClient; }
  const PageContext& context() const { return mContext; }
  const WlcCountry& country() const { return mCountry; }

 private:
  int mType;
  ClientDevicePtr mDevice;
  ServiceClient* mClient;
  PageContext mContext;
  WlcCountry mCountry;
};

// One category tile: its image and name; a click opens the category's options page.
class ShopCategoryView : public QFrame {
  Q_OBJECT

 public:
  explicit ShopCategoryView(ShopCategoryItem item, QWidget* parent = nullptr);

  const ShopCategoryItem& item() const { return mItem; }
  QLabel* label() const { return mLabel; }
  HoverImageView* image() const { return mImage; }
  void buttonPressed();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ShopCategoryItem mItem;
  HoverImageView* mImage = nullptr;
  QLabel* mLabel = nullptr;
};

// One row of the recommended list: picture, name, description as plain text and "Learn more".
class RecommendedProductViewController : public QWidget {
  Q_OBJECT

 public:
  // `countryCode`: the two letters of the store country the user chose for the shop; empty:
  // the desktop's.
  RecommendedProductViewController(RecommendedProduct product, QImage image, QString countryCode = {},
                                   QWidget* parent = nullptr);

  const RecommendedProduct& recommendedProduct() const { return mProduct; }
  QLabel* productName() const { return mName; }
  QLabel* productDescription() const { return mDescription; }
  QLabel* productImage() const { return mImage; }
  QPushButton* learnMoreButton() const { return mLearnMore; }
  void learnMorePressed();

  // The store page with the campaign's query items added: "utm_source=ostrel", "utm_medium=app"
  // and "utm_campaign=<yyMMdd>-<country>-pilot"; a country code that is not two letters long
  // becomes "US". Nothing for an address the program does not open.
  static std::optional<QUrl> campaignUrl(const QString& purchaseUrl, const QDate& today, const QString& countryCode);
  // The country letters of a store locale ("de-DE", "en_GB"): empty when it names none.
  static QString countryCodeOfLocale(const QString& locale);

 private:
  RecommendedProduct mProduct;
  QString mCountryCode;
  QLabel* mImage = nullptr;
  QLabel* mName = nullptr;
  QLabel* mDescription = nullptr;
  QPushButton* mLearnMore = nullptr;
};

class ShopCategoryViewController : public QWidget, public PageStackViewController, public ShowsBackButton {
  Q_OBJECT
  Q_PROPERTY(bool displaySpinner READ displaySpinner NOTIFY displaySpinnerChanged)

 public:
  ShopCategoryViewController(ClientDevicePtr device, ServiceClient& client, PageContext context, WlcCountry country,
                             QWidget* parent = nullptr);
  ~ShopCategoryViewController() override;

  bool showBackButton() const override { return true; }
  bool displaySpinner() const { return mDisplaySpinner; }
  const QList<ShopCategoryView*>& categoryViews() const { return mCategoryViews; }
  QLabel* shopCategoryHeading() const { return mShopCategoryLabel; }
  const QList<RecommendedProductViewController*>& productViewControllers() const { return mProductRows; }
  // The row, or null out of range.
  RecommendedProductViewController* productForRow(int row) const;
  int numberOfRows() const { return int(mProductRows.size()); }
  // 1 for a row out of range, else the row's fitting height (at least 1).
  int heightOfRow(int row) const;

 signals:
  void displaySpinnerChanged(bool shown);

 private:
  void configureShopCategories();
  void startRecommendedProductCheck();
  void updateTableWithRecommendedProducts(const QList<RecommendedProduct>& products, const QList<QImage>& images);
  void setDisplaySpinner(bool shown);

  ClientDevicePtr mDevice;
  ServiceClient& mClient;
  PageContext mContext;
  WlcCountry mCountry;
  QList<ShopCategoryItem> mShopCategories;
  QList<ShopCategoryView*> mCategoryViews;
  QList<RecommendedProductViewController*> mProductRows;
  bool mDisplaySpinner = false;
  double mStartTime = 0;

  QLabel* mShopCategoryLabel = nullptr;
  QLabel* mRecommendedLabel = nullptr;
  QWidget* mTiles = nullptr;
  QProgressBar* mSpinner = nullptr;
  QWidget* mRecommendedTable = nullptr;
  QVBoxLayout* mRows = nullptr;
};
