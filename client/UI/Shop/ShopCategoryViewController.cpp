#include "client/UI/Shop/ShopCategoryViewController.h"

#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Shared/ShopWidgets.h"
#include "client/UI/Shop/ShopPictures.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverViews.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

using shop_widgets::fillBackground;

namespace {

constexpr char kDefaultCountryCode[] = "US";
constexpr int kTileSize = 150;
constexpr int kProductImageSize = 72;

}  // namespace

// ---- A category tile

ShopCategoryView::ShopCategoryView(ShopCategoryItem item, QWidget* parent) : QFrame(parent), mItem(std::move(item)) {
  setObjectName(QStringLiteral("ShopCategoryView"));
  shop_pictures::registerShopImages();
  fillBackground(this, Colors::sharedInstance().background);
  setFrameShape(QFrame::StyledPanel);
  setFixedSize(kTileSize, kTileSize);
  setCursor(Qt::PointingHandCursor);
  keyboard_tile::install(this, [this] { buttonPressed(); });
  auto* layout = new QVBoxLayout(this);
  mImage = new HoverImageView(this);
  mImage->setObjectName(QStringLiteral("shopCategoryImage"));
  mImage->setAlignment(Qt::AlignCenter);
  mLabel = pageLabel(QString(), this, "shopCategoryLabel");
  mLabel->setAlignment(Qt::AlignCenter);
  layout->addWidget(mImage, 1);
  layout->addWidget(mLabel);
  const char* key = nullptr;
  switch (mItem.type()) {
    case kShopCategorySafetyCameras:
      mImage->setImageName(QStringLiteral("Ostrel_Product_Page_Icon_Safety_Camera_Normal"));
      key = "SafetyCameras";
      break;
    case kShopCategoryTraffic:
      mImage->setImageName(QStringLiteral("Ostrel_Product_Page_Icon_Traffic_Normal"));
      key = "TrafficTitle";
      break;
    default: break;
  }
  if (key) {
    mLabel->setText(text(key));
    setToolTip(text(key));
    keyboard_tile::setName(this, text(key));
  }
}

void ShopCategoryView::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) buttonPressed();
}

void ShopCategoryView::buttonPressed() {
  const int type = mItem.type();
  if (type != kShopCategorySafetyCameras && type != kShopCategoryTraffic) return;
  if (!mItem.device() || !mItem.context().navigationController) return;
  const quint32 unit = mItem.device()->unitID();
  DLOG_INFO("ShopCategoryView - category {} chosen for {}", type, unit);
  ConnectDeviceWindowController::showModalForDevice(unit, mItem.client(), this, [this, unit, type](int answer) {
    if (answer != ConnectDeviceWindowController::kConnected || !mItem.context().navigationController) return;
    QWidget* page = doors::open<doors::ContentOptionsPage>(
        mItem.context(), {.unitId = unit, .country = mItem.country(), .productType = type});
    if (page) mItem.context().navigationController->pushViewController(page, true);
  });
}

// ---- A recommended product

RecommendedProductViewController::RecommendedProductViewController(RecommendedProduct product, QImage image,
                                                                   QString countryCode, QWidget* parent)
    : QWidget(parent), mProduct(std::move(product)), mCountryCode(std::move(countryCode)) {
  setObjectName(QStringLiteral("RecommendedProductViewController"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kRow);
  mImage = new QLabel(this);
  mImage->setObjectName(QStringLiteral("productImage"));
  mImage->setFixedSize(kProductImageSize, kProductImageSize);
  mImage->setAlignment(Qt::AlignCenter);
  if (!image.isNull())
    mImage->setPixmap(QPixmap::fromImage(image).scaled(mImage->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  auto* texts = new QVBoxLayout;
  mName = pageLabel(mProduct.name().toString(), this, "productName", title_level::kSubsection);
  mDescription = pageLabel(stringByStrippingHTMLAndWhitespace(mProduct.productDescription().toString()), this,
                           "productDescription", 0.0, true);
  texts->addWidget(mName);
  texts->addWidget(mDescription);
  texts->addStretch(1);
  mLearnMore = namedButton(text("LearnMore"), "learnMoreButton", this);
  connect(mLearnMore, &QPushButton::clicked, this, &RecommendedProductViewController::learnMorePressed);
  layout->addWidget(mImage, 0, Qt::AlignTop);
  layout->addLayout(texts, 1);
  layout->addWidget(mLearnMore, 0, Qt::AlignVCenter);
}

std::optional<QUrl> RecommendedProductViewController::campaignUrl(const QString& purchaseUrl, const QDate& today,
                                                                  const QString& countryCode) {
  if (!shop_pictures::isAcceptableAddress(purchaseUrl)) return std::nullopt;
  QString country = countryCode;
  if (country.size() != 2) {
    DLOG_INFO("RecommendedProductViewController: unknown country code [{}], using default", countryCode);
    country = QString::fromLatin1(kDefaultCountryCode);
  }
  QUrl url(purchaseUrl, QUrl::StrictMode);
  QUrlQuery query(url);
  query.addQueryItem(QStringLiteral("utm_source"), QStringLiteral("ostrel"));
  query.addQueryItem(QStringLiteral("utm_medium"), QStringLiteral("app"));
  query.addQueryItem(QStringLiteral("utm_campaign"),
                     QStringLiteral("%1-%2-pilot").arg(today.toString(QStringLiteral("yyMMdd")), country));
  url.setQuery(query);
  return url;
}

QString RecommendedProductViewController::countryCodeOfLocale(const QString& locale) {
  const qsizetype split = locale.lastIndexOf(QRegularExpression(QStringLiteral("[-_]")));
  const QString code = split < 0 ? QString() : locale.mid(split + 1).toUpper();
  return code.size() == 2 && code.front().isLetter() && code.back().isLetter() ? code : QString();
}

void RecommendedProductViewController::learnMorePressed() {
  DLOG_INFO("RecommendedProductViewController: learn more pressed");
  // The store page of the country the user shops in; the desktop's only when none was chosen.
  const QString country =
      mCountryCode.isEmpty() ? QLocale::territoryToCode(QLocale::system().territory()) : mCountryCode;
  const auto url = campaignUrl(mProduct.purchaseUrl().toString(), QDate::currentDate(), country);
  if (!url) {
    DLOG_WARN("RecommendedProductViewController: the store page is not an address the program opens");
    return;
  }
  web_links::openWebLink(*url);
}

// ---- The page

ShopCategoryViewController::ShopCategoryViewController(ClientDevicePtr device, ServiceClient& client,
                                                       PageContext context, WlcCountry country, QWidget* parent)
    : QWidget(parent), mDevice(std::move(device)), mClient(client), mContext(context), mCountry(std::move(country)) {
  setObjectName(QString::fromLatin1(kShopCategoryPage));
  shop_pictures::registerShopImages();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = plainScrollArea(this, "contentContainer");
  scrollsItsControls(scroll);
  auto* content = new QWidget(scroll);
  content->setObjectName(QStringLiteral("pageContent"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(margin_set::kPage);
  mShopCategoryLabel = pageLabel(text("ShopByCategory"), content, "shopCategoryLabel", title_level::kSection);
  layout->addWidget(mShopCategoryLabel);
  mTiles = new QWidget(content);
  mTiles->setObjectName(QStringLiteral("shopCategories"));
  auto* tiles = new QHBoxLayout(mTiles);
  constexpr QMargins kTilesBand{0, 8, 0, 16};
  tiles->setContentsMargins(kTilesBand);
  tiles->setSpacing(16);
  layout->addWidget(mTiles);
  mRecommendedLabel = pageLabel(text("Recommended"), content, "recommendedLabel", title_level::kSection);
  layout->addWidget(mRecommendedLabel);
  mSpinner = shop_widgets::busyIndicator(content, "spinner");
  layout->addWidget(mSpinner, 0, Qt::AlignHCenter);
  mRecommendedTable = new QWidget(content);
  mRecommendedTable->setObjectName(QStringLiteral("recommendedProductsTableView"));
  fillBackground(mRecommendedTable, Colors::sharedInstance().controlBackground);
  mRows = new QVBoxLayout(mRecommendedTable);
  mRows->setContentsMargins(0, 0, 0, 0);
  mRows->setSpacing(1);
  layout->addWidget(mRecommendedTable);
  layout->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll);

  configureShopCategories();
  for (const ShopCategoryItem& item : mShopCategories) {
    auto* tile = new ShopCategoryView(item, mTiles);
    mCategoryViews << tile;
    tiles->addWidget(tile);
  }
  tiles->addStretch(1);
  // A device with no category to shop has no heading for them either.
  mShopCategoryLabel->setVisible(!mShopCategories.isEmpty());
  mTiles->setVisible(!mShopCategories.isEmpty());
  mRecommendedTable->hide();
  setDisplaySpinner(true);
  mStartTime = UIConstants::now();
  startRecommendedProductCheck();
}

ShopCategoryViewController::~ShopCategoryViewController() = default;

void ShopCategoryViewController::configureShopCategories() {
  mShopCategories.clear();
  if (!mDevice) return;
  if (mDevice->supportedDLCCategories() & ClientDevice::kDLCSafetyCameras)
    mShopCategories << ShopCategoryItem(kShopCategorySafetyCameras, mDevice, mClient, mContext, mCountry);
  if (mDevice->supportsTraffic())
    mShopCategories << ShopCategoryItem(kShopCategoryTraffic, mDevice, mClient, mContext, mCountry);
}

void ShopCategoryViewController::setDisplaySpinner(bool shown) {
  if (mDisplaySpinner == shown && mSpinner->isVisible() == shown) return;
  mDisplaySpinner = shown;
  mSpinner->setVisible(shown);
  emit displaySpinnerChanged(shown);
}

void ShopCategoryViewController::startRecommendedProductCheck() {
  const quint32 unit = mDevice ? mDevice->unitID() : 0;
  const QString locale = LocaleHelper::underScored(mCountry.locale).value_or(QString());
  QPointer<ShopCategoryViewController> self(this);
  performTypedRequest(std::make_shared<GetRecommendedProductsDelegate>(unit, locale),
                      [self](const std::optional<QList<RecommendedProduct>>& products, const std::optional<Error>&) {
                        if (!self) return;
                        if (!products || products->isEmpty()) {
                          QTimer::singleShot(UIConstants::dispatchDelayLong(self->mStartTime), self,
                                             [self] { self->setDisplaySpinner(false); });
                          return;
                        }
                        QStringList addresses;
                        for (const RecommendedProduct& product : *products) addresses << product.imageUrl().toString();
                        shop_pictures::fetch(addresses, self, [self, products = *products](QList<QImage> images) {
                          QTimer::singleShot(UIConstants::dispatchDelayLong(self->mStartTime), self,
                                             [self, products, images] {
                                               self->updateTableWithRecommendedProducts(products, images);
                                               self->setDisplaySpinner(false);
                                             });
                        });
                      });
}

void ShopCategoryViewController::updateTableWithRecommendedProducts(const QList<RecommendedProduct>& products,
                                                                    const QList<QImage>& images) {
  purchase_page::discardRows(mProductRows);
  mProductRows.clear();
  for (int i = 0; i < products.size(); ++i) {
    auto* row = new RecommendedProductViewController(
        products.at(i), images.value(i), RecommendedProductViewController::countryCodeOfLocale(mCountry.locale),
        mRecommendedTable);
    fillBackground(row, Colors::sharedInstance().background);
    mProductRows << row;
    mRows->addWidget(row);
  }
  mRecommendedTable->setVisible(!mProductRows.isEmpty());
  updateGeometry();
}

RecommendedProductViewController* ShopCategoryViewController::productForRow(int row) const {
  return row >= 0 && row < mProductRows.size() ? mProductRows.at(row) : nullptr;
}

int ShopCategoryViewController::heightOfRow(int row) const {
  RecommendedProductViewController* product = productForRow(row);
  if (!product) return 1;
  const int height = product->sizeHint().height();
  return height > 0 ? height : 1;
}
