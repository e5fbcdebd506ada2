#include "client/UI/Widgets/Hover/HoverButton.h"

#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/Colors.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>

HoverButton::HoverButton(QWidget* parent) : QPushButton(parent) {
  setFlat(true);
  setAttribute(Qt::WA_Hover);
}

void HoverButton::setPointOnHover(bool point) {
  mPointOnHover = point;
  if (point) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

void HoverButton::setImageName(const QString& name) {
  mImageName = name;
  const QStringList family = ostrel_images::family(name);
  mHoverImageName = family.size() == 3 && ostrel_images::hasImage(family.at(1)) ? family.at(1) : QString();
  mDisabledImageName = family.size() == 3 && ostrel_images::hasImage(family.at(2)) ? family.at(2) : QString();
  showImage(!isEnabled() && !mDisabledImageName.isEmpty() ? mDisabledImageName : name);
}

void HoverButton::showImage(const QString& name) {
  mShownImageName = name;
  const QPixmap pixmap = ostrel_images::image(name);
  setIcon(QIcon(pixmap));
  if (!pixmap.isNull()) setIconSize(pixmap.deviceIndependentSize().toSize());
  update();
}

void HoverButton::setHovered(bool hovered) {
  if (hovered == mHovered) return;
  mHovered = hovered;
  if (!mImageName.isEmpty()) showImage(hovered && !mHoverImageName.isEmpty() ? mHoverImageName : mImageName);
  update();
  emit hoveredChanged(hovered);
}

void HoverButton::enterEvent(QEnterEvent* event) {
  if (isEnabled()) setHovered(true);
  event->accept();
}

void HoverButton::leaveEvent(QEvent* event) {
  if (isEnabled()) setHovered(false);
  event->accept();
}

void HoverButton::showEvent(QShowEvent* event) {
  QPushButton::showEvent(event);
  if (isEnabled()) setHovered(underMouse());
}

void HoverButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange && !mImageName.isEmpty()) {
    const QString shown = isEnabled() ? mImageName : mDisabledImageName;
    if (!shown.isEmpty()) showImage(shown);
  }
  QPushButton::changeEvent(event);
}

QSize HoverButton::sizeHint() const {
  const QSize base = QPushButton::sizeHint();
  if (text().isEmpty() && icon().isNull()) return QSize(-1, base.height());
  return base;
}

LinkButton::LinkButton(const QString& title, QWidget* parent) : HoverButton(parent) {
  const Colors& colors = Colors::sharedInstance();
  setText(title);
  // The program's blues, made darker on a light window and lighter on a dark one where they would
  // hardly stand out (the bright blue has a contrast of 2.3 on a light grey window).
  mTitleColor = Colors::asText(colors.buttonBlue);
  mTitleHoverColor = Colors::asText(colors.blue);
  mTitlePressedColor = colors.red;
  setPointOnHover(true);
  accessible_roles::setRole(this, QAccessible::Link);
}

LinkButton* LinkButton::linkButtonWithTitle(const QString& title, std::function<void()> block, QWidget* parent) {
  auto* button = new LinkButton(title, parent);
  button->setIsExternal(true);
  button->setActionBlock(std::move(block));
  connect(button, &QPushButton::clicked, button, &LinkButton::runBlock);
  button->resize(button->sizeHint());
  return button;
}

void LinkButton::setIsExternal(bool external) {
  mIsExternal = external;
  updateGeometry();
  update();
}

void LinkButton::runBlock() {
  if (mActionBlock) mActionBlock();
}

QColor LinkButton::currentTitleColor() const {
  QColor colour = mTitleColor.isValid() ? mTitleColor : Colors::sharedInstance().buttonBlue;
  if (isHovered() && mTitleHoverColor.isValid()) colour = mTitleHoverColor;
  if (isDown() && mTitlePressedColor.isValid()) colour = mTitlePressedColor;
  if (!isEnabled()) {
    if (mTitleDisabledColor.isValid()) colour = mTitleDisabledColor;
    else if (mIsDimming) colour = palette().color(QPalette::Disabled, QPalette::ButtonText);
    else colour = Colors::sharedInstance().almostBlack;
  }
  return colour;
}

QString LinkButton::externalIconName() const {
  if (!mIsExternal) return {};
  if (isDown()) return QStringLiteral("Ostrel_External_Link_Icon_Pressed");
  if (isHovered()) return QStringLiteral("Ostrel_External_Link_Icon_Hover");
  return QStringLiteral("Ostrel_External_Link_Icon_Normal");
}

void LinkButton::setFlushLeft(bool flush) {
  mFlushLeft = flush;
  update();
}

QRect LinkButton::titleRect() const {
  return QRect(mFlushLeft ? 0 : 2, 0, QFontMetrics(font()).horizontalAdvance(text()), height());
}

QSize LinkButton::sizeHint() const {
  const QFontMetrics metrics(font());
  if (text().isEmpty()) return QSize(-1, metrics.height() + 4);
  const int width = metrics.horizontalAdvance(text()) + 4;
  return QSize(width + (mIsExternal ? kExternalIconWidth : 0), metrics.height() + 4);
}

void LinkButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont font = this->font();
  font.setUnderline(mIsUnderLined);
  p.setFont(font);
  p.setPen(currentTitleColor());
  const QRect textRect = titleRect();
  p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text());
  const QString icon = externalIconName();
  if (!icon.isEmpty()) {
    const QPixmap pixmap = ostrel_images::image(icon, QSize(12, 12));
    p.drawPixmap(textRect.right() + 6, (height() - 12) / 2, pixmap);
  }
}
