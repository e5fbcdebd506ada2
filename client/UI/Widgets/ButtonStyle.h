#pragma once
// The program's style over the desktop's: a framed push button keeps room on both sides of its
// title. The desktop style's own margin left a few pixels, so long titles ("Check for Updates",
// "Edit Nickname") hugged their frames. A scroll bar draws its handle darker than its groove, so
// the part that moves reads as the thing to drag (the desktop style drew it lighter).

#include <QProxyStyle>

class OstrelStyle : public QProxyStyle {
 public:
  // The least room between a framed button's title (with its icon) and its frame, each side.
  static constexpr int kButtonPadding = 12;

  using QProxyStyle::QProxyStyle;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override;
  // A check box's and a radio button's box keep an outline in the palette's text colour: the
  // desktop style's outline, a shade of the window colour, all but vanished on a dark palette.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;

  // The colours of a scroll bar drawn with `palette`: its groove, and its handle at rest, under
  // the pointer or pressed.
  static QColor scrollBarGrooveColor(const QPalette& palette);
  static QColor scrollBarHandleColor(const QPalette& palette, bool hovered, bool pressed);
};

// Sets the program's style on the application, over the desktop's, its focus ring and its rules
// for keys and for the focus of pages (once: a second call keeps them).
void installOstrelStyle();
