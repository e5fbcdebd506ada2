#pragma once
// Small additions every page uses: texts by key, sheets with completion callbacks, relative
// dates, links and inline images in rich text, text without markup, truncation, pinning one
// widget into another, enabling a widget tree, the theme's tile drawing, and image and window
// helpers.

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QRect>
#include <QString>
#include <QUrl>
#include <functional>

class QDialog;
class QFont;
class QLabel;
class QPainter;
class QWidget;

// The name of the program's strings table (Resources/<lang>.lproj/DodozeOstrel.strings).
inline constexpr char kOstrelStringsTable[] = "DodozeOstrel";

// The text for `key` in the user's language, else English, else `replaceValue` when not
// empty, else the key itself.
QString localizedString(const QString& key, const QString& replaceValue = {});

// ---- Sheets: a window-modal dialog over the parent's window that ends with a code.
void safeBeginSheet(QDialog* sheet, QWidget* parent, std::function<void(QDialog*, int)> didEnd);

// ---- Ending a dialog: the one way every dialog, sheet and modal window of the program ends
// with its code (the code its runner or sheet callback receives). A dialog ends itself; any other
// widget is a view shown in a ModalWindowController and ends that window by posting the
// "CloseCustomModalWindow" notification with the code, which the open modal window listens for.
// A null widget ends nothing.
void endDialog(QWidget* dialogOrView, int code);
// The notification that ends the open modal window, with the code.
inline constexpr char kCloseCustomModalWindow[] = "CloseCustomModalWindow";

// ---- Bold titles: the widget's own font made bold, its point size times `scale`.
void setBoldFont(QWidget* widget, qreal scale = 1.0);

// ---- Dates
namespace date_utilities {
// "JustNow" within the last 60 seconds (and for any future date), "TodayAt" with the time
// earlier today, else the date with the medium date and short time styles.
QString formattedString(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
bool occurredToday(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());
QString todayString(const QDateTime& date);
// The medium date style alone, in the desktop's locale ("16 Dec 2026", "Dec 16, 2026").
QString dayString(const QDateTime& date);
// The pattern of that style for a locale.
QString dayFormat(const QLocale& locale);
QString fullString(const QDateTime& date);
// Both ends count.
bool isBetweenDate(const QDateTime& date, const QDateTime& first, const QDateTime& second);
}  // namespace date_utilities

// ---- Rich text (the HTML subset of Qt's text widgets)
// `text` with a link to `link` over [from, from + length) (the whole text when length < 0).
QString hyperlinkFromString(const QString& text, const QString& link, const QFont& font, const QColor& color,
                            bool underline, int from = 0, int length = -1);
// Appends `text` as a link over its whole length, one space apart from what is there.
void appendStringWithHyperlink(QString& html, const QString& text, const QString& link, const QFont& font,
                               const QColor& color, bool underline);
// An inline image of 15 x 15 points, a little below the base line.
QString attributedStringWithImage(const QImage& image);
void appendImage(QString& html, const QImage& image);
// A step text that may hold markup, in the system font at its standard size.
QString getAttributedStepString(const QString& text);

// ---- Plain strings
// The characters of an HTML text, markup removed; empty for an empty text.
QString stringByStrippingHTML(const QString& html);
QString stringByStrippingHTMLAndWhitespace(const QString& html);
// At most `maximum` UTF-16 units; a longer text is cut, spaces and tabs at its ends removed,
// and "..." appended.
QString stringByTruncatingToLength(const QString& text, int maximum);

// ---- Images
QImage flipImage(const QImage& image);
// The file of an animated image for the current screen: "<base>@2x.gif" when the active
// window's scale is exactly 2.0, else "<base>.gif", in the program's resources.
QString scaleGifPath(const QString& baseName, double scale);
QString scaleGifPath(const QString& baseName);

// ---- Widgets and windows
// Makes `view` the first child of `container`'s layout, filling it; the previous first child
// is hidden and taken out of the layout (it stays the container's child). False, and nothing
// changed, when `view` is already the first child.
bool setAndPinSubview(QWidget* container, QWidget* view);
// Enables or disables every leaf widget below `view`; widgets with children are walked into,
// not changed themselves.
void enableSubviews(QWidget* view, bool enabled);
// Centres `window` on `other` (on the origin when there is no other window).
void centerInWindow(QWidget* window, const QWidget* other);
// Keeps `window` at least as wide as its title bar needs to show its title whole: the desktop
// draws the title in its bold title font beside the bar's buttons and cuts a longer one short.
// Call it once the title is set.
void fitWindowToTitle(QWidget* window);

// ---- Theme tiles, drawn from paint events
namespace theme {
void fillThemeRect(QPainter& painter, const QRect& rect, const QColor& color);
void drawThemeRect(QPainter& painter, const QRect& rect, const QColor& color);
void drawThemeHoverRect(QPainter& painter, const QRect& rect, const QColor& color);
void darkenInnerThemeRect(QPainter& painter, const QRect& rect);
void drawThemeRect(QPainter& painter, const QRect& rect);            // lightGrey
void drawThemeHoverRect(QPainter& painter, const QRect& rect);       // lightGrey
void fillThemeRect(QPainter& painter, const QRect& rect);            // lightGrey
void drawThemeLightRect(QPainter& painter, const QRect& rect);       // background
void drawThemeLightHoverRect(QPainter& painter, const QRect& rect);  // background
}  // namespace theme

// ---- Focus order: a part made after its neighbours (rows a pod fills in once its data came)
// would come after all of them in the order of Tab. Puts the Tab stops of `part` (in the order
// its layout shows its children, top to bottom) where `part` sits in the order: after the last
// Tab stop before it, or, with `before` given (a part that was made elsewhere and moved in),
// right before `before`.
void placePartInFocusChain(QWidget* part, QWidget* before = nullptr);

// Whether the focus of the part's window is on the part or on a widget in it (also while another
// window is in front).
bool focusIsIn(const QWidget* part);
// Gives the focus to the part's first shown, enabled control that Tab reaches; false when it has
// none.
bool focusFirstControlIn(QWidget* part);

// ---- Rows made anew (a list rebuilt from new data) take their old widgets' focus with them: the
// place of the focus of the rows' window among the rows (also while another window is in front)
// before they go, and the widget that takes it once the new rows are there.
struct FocusPlace {
  bool held = false;   // the focus was on a widget of the rows
  QString name;        // that widget's object name
  qsizetype row = -1;  // the row it was in
};
FocusPlace focusPlaceAmong(const QList<QWidget*>& rows);
// Gives the focus to the widget of the same name in the row at the same place, else to the first
// of that name, else to the first control of the rows; nothing when the focus was elsewhere.
void giveFocusBack(const FocusPlace& place, const QList<QWidget*>& rows);
