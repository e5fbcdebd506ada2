#include "client/UI/Shop/SelectItemViewController.h"

#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/ShopWidgets.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shop/ShopPictures.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr char kDefaultArt[] = "Ostrel_Default_Map_Art";
const QSize kThumbnailSize(120, 90);
constexpr quint64 kStoreSignInState = 4;

QPixmap defaultArt(const QSize& size) { return ostrel_images::image(QString::fromLatin1(kDefaultArt), size); }

}  // namespace

// ---- A row

SelectableItemTexts SelectableItemTexts::add(const SelectableItem& item, QWidget* parent, QBoxLayout* column,
                                             double titleScale, int descriptionStretch) {
  SelectableItemTexts texts;
  texts.title = pageLabel(item.title, parent, "itemTitle", titleScale);
  texts.format = pageLabel(item.format, parent, "itemFormat");
  texts.description = pageLabel(item.shortDescription, parent, "itemDescription", 0.0, true);
  column->addWidget(texts.title);
  column->addWidget(texts.format);
  column->addWidget(texts.description, descriptionStretch);
  return texts;
}

SelectableItemTableCellView::SelectableItemTableCellView(const SelectableItem& item, QWidget* parent)
    : QWidget(parent), mIdentifier(item.identifier) {
  setObjectName(QStringLiteral("SelectableItemCell"));
  setFixedHeight(SelectItemViewController::kItemRowHeight);
  shop_widgets::fillBackground(this, Colors::sharedInstance().background);
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(margin_set::kRow);
  mImage = new QPushButton(this);
  mImage->setObjectName(QStringLiteral("itemImage"));
  mImage->setFlat(true);
  mImage->setCursor(Qt::PointingHandCursor);
  mImage->setFixedSize(kThumbnailSize + QSize(8, 8));
  mImage->setIconSize(kThumbnailSize);
  mImage->setIcon(defaultArt(kThumbnailSize));
  auto* texts = new QVBoxLayout;
  mTexts = SelectableItemTexts::add(item, this, texts, 1.1, 1);
  // The thumbnail opens the item's details: read as that, for this row's item.
  mImage->setAccessibleName(actionOn(text("ViewDetails"), mTexts.title->text()));
  mSelect = namedButton(text("Select"), "selectButton", this);
  line->addWidget(mImage, 0, Qt::AlignTop);
  line->addLayout(texts, 1);
  line->addWidget(mSelect, 0, Qt::AlignVCenter);
}

void SelectableItemTableCellView::setSelected(bool selected) {
  mSelected = selected;
  mSelect->setText(text(selected ? "Selected" : "Select"));
  // A chosen row's button answers the Return key.
  mSelect->setShortcut(selected ? QKeySequence(Qt::Key_Return) : QKeySequence());
  mSelect->setDefault(selected);
}

void SelectableItemTableCellView::setThumbnail(const QImage& image) {
  mImage->setIcon(
      image.isNull() ? defaultArt(kThumbnailSize)
                     : QPixmap::fromImage(image).scaled(kThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// ---- The page

SelectItemViewController::SelectItemViewController(QList<SelectableItem> selectables,
                                                   NavigationController* navController, bool requiresITLogin,
                                                   unsigned numberToChoose, CompletionBlock completionBlock,
                                                   quint32 unitId, QWidget* parent)
    : QWidget(parent),
      mItems(std::move(selectables)),
      mNavController(navController),
      mRequiresITLogin(requiresITLogin),
      mNumberToChoose(numberToChoose),
      mCompletionBlock(std::move(completionBlock)),
      mUnitId(unitId) {
  setObjectName(QString::fromLatin1(kSelectItemPage));
  shop_pictures::registerShopImages();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  mPageTitle = pageLabel(QString(), this, "pageTitle", title_level::kPage);
  layout->addWidget(mPageTitle);
  auto* contentView = new QWidget(this);
  contentView->setObjectName(QStringLiteral("contentView"));
  mContent = new QStackedLayout(contentView);
  mLoadingView = new QWidget(contentView);
  mLoadingView->setObjectName(QStringLiteral("loadingView"));
  auto* loading = new QVBoxLayout(mLoadingView);
  mLoadingSpinner = shop_widgets::busyIndicator(mLoadingView, "loadingSpinner");
  loading->addStretch(1);
  loading->addWidget(mLoadingSpinner, 0, Qt::AlignHCenter);
  loading->addStretch(1);
  auto* scroll = plainScrollArea(contentView, "productsNoScrollView");
  scrollsItsControls(scroll);
  mItemsContainerView = scroll;
  auto* table = new QWidget(scroll);
  table->setObjectName(QStringLiteral("productsTableView"));
  auto* column = new QVBoxLayout(table);
  column->setContentsMargins(0, 0, 0, 0);
  // The grey lines between the rows only: below the last row the page shows.
  auto* rows = new QWidget(table);
  rows->setObjectName(QStringLiteral("productRows"));
  shop_widgets::fillBackground(rows, Colors::sharedInstance().controlBackground);
  mRows = new QVBoxLayout(rows);
  mRows->setContentsMargins(0, 0, 0, 0);
  mRows->setSpacing(1);
  column->addWidget(rows);
  column->addStretch(1);
  scroll->setWidget(table);
  mContent->addWidget(mLoadingView);
  mContent->addWidget(mItemsContainerView);
  layout->addWidget(contentView, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  mConfirmButton = namedButton(text("Confirm"), "confirmButton", this);
  buttons->addWidget(mConfirmButton);
  layout->addLayout(buttons);
  connect(mConfirmButton, &QPushButton::clicked, this, &SelectItemViewController::confirmButtonPressed);
}

SelectItemViewController::~SelectItemViewController() = default;

bool SelectItemViewController::showsLoadingView() const { return mContent->currentWidget() == mLoadingView; }

void SelectItemViewController::showLoadingView() {
  mLoadingSpinner->show();
  mContent->setCurrentWidget(mLoadingView);
}

void SelectItemViewController::viewWillAppear(bool) {
  mPageTitle->setText(fillText(QStringLiteral("ChooseQuantity"), {QString::number(mNumberToChoose)}));
  mConfirmButton->setText(text("Confirm"));
  // Confirm waits for the next Select click, also with the choices kept from before.
  mConfirmButton->setEnabled(false);
  mAppearedAt = UIConstants::now();
  const int appearance = ++mAppearance;
  showLoadingView();
  if (!mRowsBuilt) buildRows();
  QPointer<SelectItemViewController> self(this);
  auto switchWhenReady = [self, appearance] {
    if (!self || self->mAppearance != appearance) return;
    QTimer::singleShot(UIConstants::dispatchDelayShort(self->mAppearedAt), self, [self, appearance] {
      if (self && self->mAppearance == appearance) self->showList();
    });
  };
  if (mThumbnailsLoaded) return switchWhenReady();
  QStringList addresses;
  for (const SelectableItem& item : mItems) addresses << item.thumbnailUrl;
  shop_pictures::fetch(addresses, this, [self, switchWhenReady](QList<QImage> images) {
    for (int i = 0; i < self->mItemViews.size() && i < images.size(); ++i)
      self->mItemViews.at(i)->setThumbnail(images.at(i));
    self->mThumbnailsLoaded = true;
    switchWhenReady();
  });
}

void SelectItemViewController::buildRows() {
  mRowsBuilt = true;
  for (const SelectableItem& item : mItems) {
    auto* row = new SelectableItemTableCellView(item, mItemsContainerView);
    connect(row->selectButton(), &QPushButton::clicked, this, [this, row] { itemSelected(row); });
    connect(row->itemImage(), &QPushButton::clicked, this, [this, row] { imagePressed(row); });
    mRows->insertWidget(int(mItemViews.size()), row);
    mItemViews << row;
  }
}

void SelectItemViewController::showList() {
  mContent->setCurrentWidget(mItemsContainerView);
  mLoadingSpinner->hide();
}

void SelectItemViewController::itemSelected(SelectableItemTableCellView* row) {
  if (!row) return;
  row->setSelected(!row->isSelected());
  updateEnabledStates();
}

void SelectItemViewController::updateEnabledStates() {
  qsizetype chosen = 0;
  for (const SelectableItemTableCellView* row : mItemViews) chosen += row->isSelected() ? 1 : 0;
  const bool complete = chosen == qsizetype(mNumberToChoose);
  mConfirmButton->setEnabled(complete);
  for (SelectableItemTableCellView* row : mItemViews) row->selectButton()->setEnabled(!complete || row->isSelected());
}

void SelectItemViewController::imagePressed(SelectableItemTableCellView* row) {
  if (!row || !mNavController) return;
  for (const SelectableItem& item : mItems) {
    if (item.identifier != row->itemIdentifier()) continue;
    mNavController->pushViewController(new SelectableItemDetailsViewController(item), true);
    return;
  }
}

void SelectItemViewController::confirmButtonPressed() {
  if (!mRequiresITLogin) return confirm();
  ClientDevicePtr device = ActiveItem::sharedInstance().device();
  if (mUnitId != 0 && (!device || device->unitID() != mUnitId)) device.reset();
  const quint32 unit = mUnitId != 0 ? mUnitId : (device ? device->unitID() : 0);
  const QString key = unit != 0 ? QString::number(unit) : QString();
  OAuthUtil& oauth = OAuthUtil::sharedInstance();
  const std::optional<ITServicesData> stored = key.isEmpty() ? std::nullopt : oauth.retrieveItInfoForKey(key, nullptr);
  if (stored && !stored->oauthInfo().accountIdleTimeExpired()) return confirm();
  auto config = std::make_shared<SSOConfig>(kStoreSignInState);
  const std::optional<Capabilities>& caps = device ? device->capabilities() : std::nullopt;
  config->setOptInChecked(!(caps && caps->supportsAutoOemUpdates()));
  QDialog* sheet = doors::open<doors::StoreSignInWindow>(window(), {.config = SignInConfigArgument{config}});
  if (!sheet) return;
  QPointer<SelectItemViewController> self(this);
  safeBeginSheet(sheet, this, [self, key](QDialog* ended, int code) {
    const std::optional<ITServicesData> result = storeSignInOf(ended);
    ended->deleteLater();
    if (!self || code != 1 || !result) return;
    Error error;
    if (!key.isEmpty() && !OAuthUtil::sharedInstance().storeItInfo(*result, key, &error))
      DLOG_WARN("SelectItemViewController - the new store sign-in is not kept: {}", error.localizedDescription());
    self->confirm();
  });
}

void SelectItemViewController::confirm() {
  showLoadingView();
  QStringList identifiers;
  for (const SelectableItemTableCellView* row : mItemViews)
    if (row->isSelected()) identifiers << row->itemIdentifier();
  if (mCompletionBlock) mCompletionBlock(identifiers);
}

// ---- The details page

SelectableItemDetailsViewController::SelectableItemDetailsViewController(SelectableItem item, QWidget* parent)
    : QWidget(parent), mItem(std::move(item)) {
  setObjectName(QStringLiteral("SelectableItemDetailsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  mTexts = SelectableItemTexts::add(mItem, this, layout, 1.4, 0);
  mImage = new QLabel(this);
  mImage->setObjectName(QStringLiteral("itemImage"));
  mImage->setAlignment(Qt::AlignCenter);
  mImage->setMinimumHeight(200);
  layout->addWidget(mImage, 1);
  if (!shop_pictures::isAcceptableAddress(mItem.detailsImageUrl)) {
    delete mImage;
    mImage = nullptr;
    layout->addStretch(1);
    return;
  }
  QPointer<SelectableItemDetailsViewController> self(this);
  shop_pictures::fetch({mItem.detailsImageUrl}, this, [self](QList<QImage> images) {
    if (!self->mImage) return;
    if (images.value(0).isNull()) {
      delete self->mImage;
      self->mImage = nullptr;
      return;
    }
    self->mImage->setPixmap(QPixmap::fromImage(images.value(0)));
  });
}
