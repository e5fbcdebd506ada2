#include "client/tests/support/DarkPalette.h"

#include <QColor>

QPalette darkPalette() {
  QPalette palette(QColor(53, 53, 53), QColor(42, 42, 42));
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(role, QColor(232, 232, 232));
  palette.setColor(QPalette::Base, QColor(30, 30, 30));
  palette.setColor(QPalette::AlternateBase, QColor(50, 50, 50));
  palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
  palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
  palette.setColor(QPalette::HighlightedText, QColor(20, 20, 20));
  palette.setColor(QPalette::Link, QColor(120, 180, 255));
  palette.setColor(QPalette::ToolTipBase, QColor(30, 30, 30));
  palette.setColor(QPalette::ToolTipText, QColor(232, 232, 232));
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    palette.setColor(QPalette::Disabled, role, QColor(130, 130, 130));
  return palette;
}
