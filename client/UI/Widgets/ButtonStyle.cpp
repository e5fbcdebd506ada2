#include "client/UI/Widgets/ButtonStyle.h"

#include <QApplication>
#include <QStyleOptionButton>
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

void installOstrelStyle() {
  if (dynamic_cast<OstrelStyle*>(QApplication::style())) return;
  QApplication::setStyle(new OstrelStyle);
}
