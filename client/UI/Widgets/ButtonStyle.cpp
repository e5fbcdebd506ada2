#include "client/UI/Widgets/ButtonStyle.h"

#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/UI/Widgets/FocusRing.h"
#include "client/UI/Widgets/PageFocus.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <algorithm>

QSize OstrelStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                    const QWidget* widget) const {
  QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type != CT_PushButton) return out;
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  // A flat button (a link, a tile) draws no frame to keep the room from.
  if (!button || button->text.isEmpty() || (button->features & QStyleOptionButton::Flat)) return out;
  // `size` is what the button holds: its title and its icon.
  out.setWidth(std::max(out.width(), size.width() + 2 * kButtonPadding));
  return out;
}

QColor OstrelStyle::scrollBarGrooveColor(const QPalette& palette) {
  return palette.color(QPalette::Active, QPalette::Window).lighter(104);
}

QColor OstrelStyle::scrollBarHandleColor(const QPalette& palette, bool hovered, bool pressed) {
  // Mid of the palette, a step darker under the pointer and again when dragged.
  const QColor rest = palette.color(QPalette::Active, QPalette::Mid);
  return pressed ? rest.darker(130) : hovered ? rest.darker(115) : rest;
}

void OstrelStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                     const QWidget* widget) const {
  const auto* bar = control == CC_ScrollBar ? qstyleoption_cast<const QStyleOptionSlider*>(option) : nullptr;
  if (!bar) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  // The desktop style draws the arrows; the groove and the handle are drawn here.
  QStyleOptionSlider rest(*bar);
  rest.subControls &= ~(SC_ScrollBarGroove | SC_ScrollBarSlider | SC_ScrollBarAddPage | SC_ScrollBarSubPage);
  const QRect groove = subControlRect(control, bar, SC_ScrollBarGroove, widget);
  painter->save();
  painter->fillRect(groove, scrollBarGrooveColor(bar->palette));
  QProxyStyle::drawComplexControl(control, &rest, painter, widget);
  if (bar->subControls & SC_ScrollBarSlider) {
    const QRect handle = subControlRect(control, bar, SC_ScrollBarSlider, widget).adjusted(2, 2, -2, -2);
    const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_Sunken);
    const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) && (bar->state & State_MouseOver);
    const bool enabled = bar->state & State_Enabled;
    if (enabled && handle.isValid()) {
      painter->setRenderHint(QPainter::Antialiasing, true);
      painter->setPen(Qt::NoPen);
      painter->setBrush(scrollBarHandleColor(bar->palette, hovered, pressed));
      const qreal radius = std::min(handle.width(), handle.height()) / 2.0;
      painter->drawRoundedRect(QRectF(handle), radius, radius);
    }
  }
  painter->restore();
}

void OstrelStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  QProxyStyle::drawPrimitive(element, option, painter, widget);
  if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton) return;
  QColor outline = option->palette.color(QPalette::Active, QPalette::Text);
  outline.setAlphaF(0.55f);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  painter->setPen(QPen(outline, 1));
  painter->setBrush(Qt::NoBrush);
  const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
  if (element == PE_IndicatorRadioButton) painter->drawEllipse(box);
  else painter->drawRoundedRect(box, 2, 2);
  painter->restore();
}

void installOstrelStyle() {
  focus_ring::install();
  accessible_roles::install();
  button_keys::install();
  page_focus::install();
  if (dynamic_cast<OstrelStyle*>(QApplication::style())) return;
  QApplication::setStyle(new OstrelStyle);
}
