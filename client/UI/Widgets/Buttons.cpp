#include "client/UI/Widgets/Buttons.h"

#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <cmath>

QHBoxLayout* addButtonRow(QBoxLayout* column, std::initializer_list<QWidget*> leading,
                          std::initializer_list<QWidget*> trailing) {
  auto* row = new QHBoxLayout;
  for (QWidget* widget : leading) row->addWidget(widget);
  row->addStretch(1);
  for (QWidget* widget : trailing) row->addWidget(widget);
  column->addLayout(row);
  return row;
}

CancelSaveButtons addCancelSaveButtons(QWidget* parent, QHBoxLayout* row) {
  auto* cancel = new QPushButton(text("Cancel"), parent);
  auto* save = new QPushButton(text("Save"), parent);
  save->setDefault(true);
  row->addWidget(cancel);
  row->addWidget(save);
  return {cancel, save};
}

CancelSaveButtons addCancelSaveRow(QWidget* parent, QBoxLayout* column) {
  return addCancelSaveButtons(parent, addButtonRow(column, {}, {}));
}

namespace {
QColor shadedWithBlack(const QColor& colour, double level) {
  return QColor::fromRgbF(colour.redF() * (1 - level), colour.greenF() * (1 - level), colour.blueF() * (1 - level),
                          colour.alphaF());
}
}  // namespace

PrimaryButton::PrimaryButton(const QString& title, QWidget* parent)
    : PrimaryButton(title, Colors::sharedInstance().buttonBlue, Colors::sharedInstance().buttonBlueHover, parent) {}

PrimaryButton::PrimaryButton(const QString& title, QColor base, QColor hover, QWidget* parent)
    : QPushButton(title, parent), mBase(base), mHover(hover) {
  setObjectName(QStringLiteral("PrimaryButton"));
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(30);
}

QColor PrimaryButton::fillColor() const {
  if (!mHovered) return mBase;
  return isDown() ? shadedWithBlack(mBase, 0.1) : mHover;
}

void PrimaryButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3.0, 3.0);
  p.fillPath(path, isEnabled() ? fillColor() : Colors::sharedInstance().mediumGrey);
  if (mHovered && isDown()) {
    p.save();
    p.setClipPath(path);
    p.setPen(QPen(shadedWithBlack(mBase, 0.7), 2.0));
    p.drawPath(path);
    p.restore();
  }
  p.setPen(Qt::white);
  p.drawText(rect(), Qt::AlignCenter, text());
}

void PrimaryButton::enterEvent(QEnterEvent* event) {
  mHovered = true;
  update();
  QPushButton::enterEvent(event);
}

void PrimaryButton::leaveEvent(QEvent* event) {
  mHovered = false;
  update();
  QPushButton::leaveEvent(event);
}

void PrimaryButton::showEvent(QShowEvent* event) {
  mHovered = underMouse();
  QPushButton::showEvent(event);
}

PrimaryWarningButton::PrimaryWarningButton(const QString& title, QWidget* parent)
    : PrimaryButton(title, Colors::sharedInstance().buttonRed, Colors::sharedInstance().buttonRedHover, parent) {
  setObjectName(QStringLiteral("PrimaryWarningButton"));
}

void MinWidthButton::setMinimumWidthPoints(std::optional<double> width) {
  mMinimum.store(width.value_or(-1.0));
  updateGeometry();
}

std::optional<double> MinWidthButton::minimumWidthPoints() const {
  const double value = mMinimum.load();
  return value < 0 ? std::nullopt : std::optional<double>(value);
}

QSize MinWidthButton::sizeHint() const {
  const QSize base = QPushButton::sizeHint();
  const double minimum = minimumWidthPoints().value_or(kDefaultMinimumWidth);
  return QSize(std::max(base.width(), int(std::ceil(minimum))), base.height());
}

LargeItemButton::LargeItemButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {
  setFlat(true);
  setCheckable(false);
}

QSize LargeItemButton::sizeHint() const {
  const QSize base = QPushButton::sizeHint();
  return text().isEmpty() ? QSize(-1, base.height()) : base;
}

void LargeItemButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  if (isDown()) theme::darkenInnerThemeRect(painter, rect());
  QStyleOptionButton option;
  initStyleOption(&option);
  painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

void LargeItemButton::hideEvent(QHideEvent* event) {
  setDown(false);
  QPushButton::hideEvent(event);
}

void LargeItemButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ParentChange) setDown(false);
  QPushButton::changeEvent(event);
}

void PopUpButtonWithPlaceholder::setPlaceholderKey(const QString& key) { setPlaceholderText(localizedString(key)); }

ToggleTextField::ToggleTextField(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setFocusPolicy(Qt::NoFocus);
}

void ToggleTextField::mousePressEvent(QMouseEvent* event) {
  emit toggleTextField(this);
  event->accept();
}

void ReportFocusTextField::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  if (mFocusDelegate) mFocusDelegate->gotFocus(this);
}

void ReportFocusTextField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  if (mFocusDelegate) mFocusDelegate->lostFocus(this);
}

PageTabButton::PageTabButton(QWidget* parent) : QToolButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  accessible_roles::setRole(this, QAccessible::PageTab);
}

DisclosureButton::DisclosureButton(QWidget* parent) : QToolButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  accessible_roles::setRole(this, QAccessible::Button, true);
}
