#pragma once
// Small views of the shop's pages: the busy indicator and a view filled with one colour.

#include <QColor>
#include <QPalette>
#include <QProgressBar>
#include <QWidget>

namespace shop_widgets {

// An indicator that runs without an end, as wide as a spinner row.
inline QProgressBar* busyIndicator(QWidget* parent, const char* name) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setMaximumWidth(200);
  return bar;
}

inline void fillBackground(QWidget* view, const QColor& colour) {
  view->setAutoFillBackground(true);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Window, colour);
  view->setPalette(palette);
}

}  // namespace shop_widgets
