#include "client/UI/Hub/DeviceHubView.h"

#include "client/UI/Hub/DeviceHubItem.h"
#include "client/UI/Hub/DeviceHubViewController.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/Util/Colors.h"
#include "client/Util/WidgetHelpers.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

namespace {
constexpr int kTileWidth = 190;
constexpr int kTileHeight = 200;
constexpr int kPictureSize = 110;
constexpr int kRightToLeftMargin = 16;

void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  if (palette.color(QPalette::WindowText) == color) return;
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

// The tile's shaded background. Every tile of a size and look has the same one: it is drawn
// once and then copied (the shadows' translucent fills are slow to draw for each tile).
QPixmap tileBackground(const QSize& size, bool hovered, qreal pixelRatio) {
  const QString key = QStringLiteral("DeviceHubView:%1x%2:%3:%4")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(hovered ? 1 : 0)
                          .arg(pixelRatio);
  QPixmap background;
  if (QPixmapCache::find(key, &background)) return background;
  background = QPixmap(size * pixelRatio);
  background.setDevicePixelRatio(pixelRatio);
  background.fill(Qt::transparent);
  {
    QPainter painter(&background);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect tile = QRect(QPoint(0, 0), size).adjusted(1, 1, -1, -1);
    if (hovered) theme::drawThemeHoverRect(painter, tile);
    else theme::drawThemeRect(painter, tile);
  }
  QPixmapCache::insert(key, background);
  return background;
}

// The item's picture at the tile's size; scaled once for each picture.
QPixmap tilePicture(const QPixmap& picture) {
  const QString key = QStringLiteral("DeviceHubView:picture:%1").arg(picture.cacheKey());
  QPixmap scaled;
  if (QPixmapCache::find(key, &scaled)) return scaled;
  scaled = picture.scaled(kPictureSize, kPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPixmapCache::insert(key, scaled);
  return scaled;
}
}  // namespace

DeviceHubView::DeviceHubView(DeviceHubItem* item, DeviceHubViewController* hub, QWidget* parent)
    : QFrame(parent), mItem(item), mHub(hub) {
  setObjectName(QStringLiteral("DeviceHubView"));
  setFixedSize(kTileWidth, kTileHeight);
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  // Space or Return chooses the item as a click does; the menu key opens its menu.
  keyboard_tile::install(this, [this] { hubItemPressed(false); });

  auto* layout = new QVBoxLayout(this);
  // A right-to-left layout keeps the tile's content off the right edge instead.
  constexpr QMargins kTile{10, 10, 10, 10};
  if (layoutDirection() == Qt::RightToLeft) layout->setContentsMargins(0, 10, kRightToLeftMargin, 10);
  else layout->setContentsMargins(kTile);
  layout->setSpacing(4);
  auto* top = new QGridLayout;
  mImage = namedLabel(this, "imageView");
  mImage->setFixedSize(kPictureSize, kPictureSize);
  mImage->setAlignment(Qt::AlignCenter);
  mBadge = namedLabel(this, "badgeIconImage");
  mBadge->setFixedSize(28, 28);
  mBadge->setAlignment(Qt::AlignCenter);
  mCount = namedLabel(mBadge, "updatesCountTextField");
  mCount->setAlignment(Qt::AlignCenter);
  mCount->setGeometry(0, 0, 28, 28);
  setBoldFont(mCount);
  setTextColor(mCount, Qt::white);
  top->addWidget(mImage, 0, 0, Qt::AlignCenter);
  top->addWidget(mBadge, 0, 0, Qt::AlignTop | Qt::AlignRight);
  layout->addLayout(top);

  auto* nameRow = new QHBoxLayout;
  mConnection = namedLabel(this, "connectionImage");
  mConnection->setFixedSize(10, 10);
  mName = namedLabel(this, "nameField");
  mName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setBoldFont(mName);
  nameRow->addStretch(1);
  nameRow->addWidget(mConnection);
  nameRow->addWidget(mName);
  nameRow->addStretch(1);
  layout->addLayout(nameRow);
  mSubtitle = namedLabel(this, "subtitleField");
  mSubtitle->setAlignment(Qt::AlignCenter);
  layout->addWidget(mSubtitle);
  layout->addStretch(1);

  auto menuAction = [this](const char* key, void (DeviceHubViewController::*action)(DeviceHubItem*)) {
    QAction* a = mContextMenu->addAction(localizedString(QString::fromLatin1(key)));
    a->setObjectName(QString::fromLatin1(key));
    connect(a, &QAction::triggered, this, [this, action] {
      if (mHub && mItem) (mHub.data()->*action)(mItem);
    });
    return a;
  };
  switch (item->itemType()) {
    case HubItemTypeDevice:
      mContextMenu = new QMenu(this);
      // Items whose window the program is built without are not offered.
      if (doors::isAvailable<doors::EditNicknameWindow>())
        menuAction("EditNickname", &DeviceHubViewController::editNicknamePressed);
      mEjectMenuItem = menuAction("EjectDevice", &DeviceHubViewController::ejectDevicePressed);
      mContextMenu->addSeparator();
      mDeleteMenuItem = menuAction("RemoveFromOstrel", &DeviceHubViewController::deletePressed);
      break;
    case HubItemTypeAccount:
      mName->setToolTip(item->displayName());
      mSubtitle->setToolTip(item->subtitle());
      mContextMenu = new QMenu(this);
      if (doors::isAvailable<doors::StoreSignInWindow>())
        mSsoMenuItem = menuAction("SignIn", &DeviceHubViewController::showSSOSheetPressed);
      if (doors::isAvailable<doors::EditVesselNameWindow>())
        mEditVesselNameMenuItem = menuAction("EditVesselName", &DeviceHubViewController::editVesselNamePressed);
      mContextMenu->addSeparator();
      mDeleteMenuItem = menuAction("RemoveFromOstrel", &DeviceHubViewController::deletePressed);
      break;
    case HubItemTypeAdd:
      // Told apart from the items' views by name (tests and walks pick a device's view by it).
      setObjectName(QStringLiteral("AddDeviceHubView"));
      mName->setAlignment(Qt::AlignCenter);
      break;
    default: break;
  }

  for (auto signal : {&DeviceHubItem::itemBadgeIconTypeChanged, &DeviceHubItem::updatesCountChanged,
                      &DeviceHubItem::connectedChanged, &DeviceHubItem::isSignedOutChanged,
                      &DeviceHubItem::displayNameChanged, &DeviceHubItem::imageChanged, &DeviceHubItem::recordChanged})
    connect(item, signal, this, &DeviceHubView::refresh);
  // The menu follows the item while the view lives.
  if (mContextMenu) {
    connect(item, &DeviceHubItem::isSignedOutChanged, this, &DeviceHubView::refreshMenu);
    connect(item, &DeviceHubItem::connectedChanged, this, &DeviceHubView::refreshMenu);
    connect(item, &DeviceHubItem::syncInProgressChanged, this, &DeviceHubView::refreshMenu);
  }
  refresh();
  refreshMenu();
}

DeviceHubView::~DeviceHubView() = default;

QLabel* DeviceHubView::part(const char* objectName) const {
  return findChild<QLabel*>(QString::fromLatin1(objectName));
}

void DeviceHubView::refresh() {
  if (!mItem) return;
  const Colors& colors = Colors::sharedInstance();
  mImage->setPixmap(tilePicture(mItem->image()));
  const QString name = mItem->displayName();
  // A name longer than the tile ends in an ellipsis (the whole name is its tooltip), never cut
  // mid-letter.
  const QString connectionImage = mItem->connectionImageName();
  const QMargins margins = layout()->contentsMargins();
  const int room =
      kTileWidth - margins.left() - margins.right() - (connectionImage.isEmpty() ? 0 : mConnection->width() + 6);
  const QString shown = mName->fontMetrics().elidedText(name, Qt::ElideRight, room);
  mName->setMaximumWidth(room);
  mName->setText(shown);
  if (mItem->itemType() != HubItemTypeAccount) mName->setToolTip(shown == name ? QString() : name);
  // A screen reader reads the tile by the item's whole name, its picture as the item's, and the
  // connection as the tile's description.
  keyboard_tile::setName(this, name);
  mImage->setAccessibleName(name);
  setTextColor(mName, mHovered ? colors.blue : colors.almostBlack);
  mSubtitle->setText(mItem->subtitle());
  mSubtitle->setVisible(!mItem->subtitle().isEmpty());
  setTextColor(mSubtitle, mHovered ? colors.blue : colors.darkGrey);
  const QString badge = mItem->badgeIconImageName();
  mBadge->setPixmap(badge.isEmpty() ? QPixmap() : ostrel_images::image(badge, QSize(28, 28)));
  mBadge->setVisible(!badge.isEmpty());
  mBadge->setToolTip(mItem->badgeIconTooltip());
  mBadge->setAccessibleName(mItem->badgeIconTooltip());
  mCount->setText(mItem->updatesCountString());
  mCount->setVisible(!mItem->updatesCountTextFieldHidden());
  const QString connection = mItem->connectionImageName();
  mConnection->setPixmap(connection.isEmpty() ? QPixmap() : ostrel_images::image(connection));
  mConnection->setVisible(!connection.isEmpty());
  mConnection->setToolTip(connection.isEmpty() ? QString() : mItem->connectedTooltip());
  mConnection->setAccessibleName(mConnection->toolTip());
  setToolTip(mItem->itemType() == HubItemTypeDevice || mItem->itemType() == HubItemTypeSdCard
                 ? mItem->connectedTooltip()
                 : QString());
}

void DeviceHubView::refreshMenu() {
  if (!mItem || !mContextMenu) return;
  if (mItem->itemType() == HubItemTypeDevice) {
    const bool ant = mItem->isAntDevice();
    mEjectMenuItem->setEnabled(!ant && mItem->connected() && !mItem->syncInProgress());
  } else if (mItem->itemType() == HubItemTypeAccount) {
    const bool signedOut = mItem->isSignedOut();
    if (mSsoMenuItem)
      mSsoMenuItem->setText(localizedString(signedOut ? QStringLiteral("SignIn") : QStringLiteral("SignOut")));
    if (mEditVesselNameMenuItem) mEditVesselNameMenuItem->setEnabled(!signedOut);
  }
}

void DeviceHubView::hubItemPressed(bool controlHeld) {
  if (!mItem) return;
  if (controlHeld) return popUpMenu(mapToGlobal(rect().center()));
  if (mHub) mHub->selectItem(mItem, true);
}

void DeviceHubView::popUpMenu(const QPoint& globalPosition) {
  if (!mContextMenu) return;
  refreshMenu();
  mContextMenu->popup(globalPosition);
}

void DeviceHubView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    hubItemPressed(event->modifiers().testFlag(Qt::MetaModifier) || event->modifiers().testFlag(Qt::ControlModifier));
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

void DeviceHubView::contextMenuEvent(QContextMenuEvent* event) {
  popUpMenu(event->globalPos());
  event->accept();
}

void DeviceHubView::enterEvent(QEnterEvent* event) {
  setHovered(true);
  QFrame::enterEvent(event);
}

void DeviceHubView::leaveEvent(QEvent* event) {
  setHovered(false);
  QFrame::leaveEvent(event);
}

void DeviceHubView::setHovered(bool hovered) {
  if (mHovered == hovered) return;
  mHovered = hovered;
  refresh();
  update();
}

void DeviceHubView::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    painter.drawPixmap(0, 0, tileBackground(size(), mHovered, devicePixelRatioF()));
  }
  QFrame::paintEvent(event);
}
