#include "client/Util/WidgetHelpers.h"

#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/ShownDates.h"
#include "client/Util/Texts.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <limits>

QString localizedString(const QString& key, const QString& replaceValue) {
  return platform::Bundle::main().localizedString(key, replaceValue, QString::fromLatin1(kOstrelStringsTable));
}

QString text(const char* key) { return localizedString(QString::fromLatin1(key)); }

QString fillPlaceholders(const QString& format, const QStringList& arguments) {
  static const QRegularExpression place(QStringLiteral("%(?:@|l?d|l?u|i)"));
  QString result;
  qsizetype from = 0;
  qsizetype next = 0;
  auto it = place.globalMatch(format);
  while (it.hasNext()) {
    const auto match = it.next();
    result += format.mid(from, match.capturedStart() - from);
    if (next < arguments.size()) result += arguments.at(next);
    ++next;
    from = match.capturedEnd();
  }
  result += format.mid(from);
  return result;
}

QString fillText(const QString& key, const QStringList& arguments) {
  return fillPlaceholders(localizedString(key), arguments);
}

void safeBeginSheet(QDialog* sheet, QWidget* parent, std::function<void(QDialog*, int)> didEnd) {
  if (!sheet) return;
  DialogRunner::shared().beginSheet(sheet, parent, [sheet, didEnd = std::move(didEnd)](int code) {
    if (didEnd) didEnd(sheet, code);
  });
}

void endDialog(QWidget* dialogOrView, int code) {
  if (!dialogOrView) return;
  if (auto* dialog = qobject_cast<QDialog*>(dialogOrView)) return dialog->done(code);
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kCloseCustomModalWindow), code);
}

void setBoldFont(QWidget* widget, qreal scale) {
  if (!widget) return;
  QFont font = widget->font();
  if (scale != 1.0) font.setPointSizeF(font.pointSizeF() * scale);
  font.setBold(true);
  widget->setFont(font);
}

namespace date_utilities {

bool occurredToday(const QDateTime& date, const QDateTime& now) {
  return date.toLocalTime().date() == now.toLocalTime().date();
}

namespace {
// The time of day in the short style, to the minute: the locale's short format, its seconds left
// out (some locales' short format has them).
QString shortTime(const QDateTime& date) {
  static const QRegularExpression seconds(QStringLiteral("[:.]ss?"));
  QString format = QLocale().timeFormat(QLocale::ShortFormat);
  format.remove(seconds);
  return QLocale().toString(date.toLocalTime().time(), format);
}
}  // namespace

QString todayString(const QDateTime& date) { return fillText(QStringLiteral("TodayAt"), {shortTime(date)}); }

QString dayFormat(const QLocale& locale) {
  // The desktop's own order and words for a day, in the medium style: its long form without the
  // weekday and with the month's short name ("dddd, MMMM d, yyyy" gives "MMM d, yyyy").
  static const QRegularExpression weekday(QStringLiteral("[\\s,]*dddd[\\s,]*"));
  QString format = locale.dateFormat(QLocale::LongFormat);
  format.replace(weekday, QStringLiteral(" "));
  format.replace(QLatin1String("MMMM"), QLatin1String("MMM"));
  return format.trimmed();
}

QString dayString(const QDateTime& date) {
  const QLocale locale;
  return locale.toString(date.toLocalTime().date(), dayFormat(locale));
}

QString fullString(const QDateTime& date) {
  // Medium date style and short time style.
  return dayString(date) + QLatin1Char(' ') + shortTime(date);
}

QString formattedString(const QDateTime& date, const QDateTime& now) {
  if (now.secsTo(date) > -60) return localizedString(QStringLiteral("JustNow"));
  if (occurredToday(date, now)) return todayString(date);
  return fullString(date);
}

bool isBetweenDate(const QDateTime& date, const QDateTime& first, const QDateTime& second) {
  return date >= first && date <= second;
}

}  // namespace date_utilities

namespace {
QString fontStyle(const QFont& font) {
  return QStringLiteral("font-family:'%1'; font-size:%2pt;").arg(font.family().toHtmlEscaped()).arg(font.pointSize());
}
}  // namespace

QString hyperlinkFromString(const QString& text, const QString& link, const QFont& font, const QColor& color,
                            bool underline, int from, int length) {
  const int start = std::clamp(from, 0, int(text.size()));
  const int count = length < 0 ? int(text.size()) - start : std::min(length, int(text.size()) - start);
  const QString before = text.left(start).toHtmlEscaped();
  const QString inside = text.mid(start, count).toHtmlEscaped();
  const QString after = text.mid(start + count).toHtmlEscaped();
  const QString anchor = QStringLiteral("<a href=\"%1\" style=\"color:%2; text-decoration:%3;\">%4</a>")
                             .arg(link.toHtmlEscaped(), color.name(),
                                  underline ? QStringLiteral("underline") : QStringLiteral("none"), inside);
  return QStringLiteral("<span style=\"%1\">%2%3%4</span>").arg(fontStyle(font), before, anchor, after);
}

void appendStringWithHyperlink(QString& html, const QString& text, const QString& link, const QFont& font,
                               const QColor& color, bool underline) {
  if (!html.isEmpty()) html += QLatin1Char(' ');
  html += hyperlinkFromString(text, link, font, color, underline);
}

QString attributedStringWithImage(const QImage& image) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return QStringLiteral(
             "<img src=\"data:image/png;base64,%1\" width=\"15\" height=\"15\" style=\"vertical-align:-2px;\">")
      .arg(QString::fromLatin1(png.toBase64()));
}

void appendImage(QString& html, const QImage& image) {
  html += QLatin1Char(' ') + attributedStringWithImage(image) + QLatin1Char(' ');
}

QString getAttributedStepString(const QString& text) {
  const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // The size in the font's own unit: points read as pixels would set the text smaller.
  const QString size = font.pointSizeF() > 0 ? QString::number(font.pointSizeF()) + QStringLiteral("pt")
                                             : QString::number(font.pixelSize()) + QStringLiteral("px");
  return QStringLiteral("<span style=\"font-family:'%1'; font-size:%2;\">%3</span>")
      .arg(font.family().toHtmlEscaped(), size, text);
}

QString stringByStrippingHTML(const QString& html) { return QTextDocumentFragment::fromHtml(html).toPlainText(); }

QString stringByStrippingHTMLAndWhitespace(const QString& html) { return stringByStrippingHTML(html).trimmed(); }

QString stringByTruncatingToLength(const QString& text, int maximum) {
  if (text.size() <= maximum) return text;
  QString cut = text.left(std::max(0, maximum));
  const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
  while (!cut.isEmpty() && blank(cut.front())) cut.remove(0, 1);
  while (!cut.isEmpty() && blank(cut.back())) cut.chop(1);
  return cut + QStringLiteral("...");
}

QImage flipImage(const QImage& image) {
  QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter painter(&out);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.translate(image.width(), 0);
  painter.scale(-1, 1);
  painter.drawImage(0, 0, image);
  return out;
}

QString scaleGifPath(const QString& baseName, double scale) {
  const QString file =
      scale == 2.0 ? QStringLiteral("%1@2x.gif").arg(baseName) : QStringLiteral("%1.gif").arg(baseName);
  return QDir(platform::Bundle::main().resourcePath()).filePath(file);
}

QString scaleGifPath(const QString& baseName) {
  const QWidget* active = QApplication::activeWindow();
  return scaleGifPath(baseName, active ? active->devicePixelRatioF() : 0.0);
}

bool setAndPinSubview(QWidget* container, QWidget* view) {
  if (!container || !view) return false;
  QLayout* layout = container->layout();
  if (!layout) {
    layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
  }
  QLayoutItem* first = layout->count() > 0 ? layout->itemAt(0) : nullptr;
  if (first && first->widget() == view) return false;
  if (first && first->widget()) {
    QWidget* old = first->widget();
    delete layout->replaceWidget(old, view);
    old->hide();
  } else {
    layout->addWidget(view);
  }
  view->show();
  return true;
}

void enableSubviews(QWidget* view, bool enabled) {
  if (!view) return;
  for (QObject* child : view->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow()) continue;
    const bool hasChildWidgets = !widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
    if (hasChildWidgets) {
      enableSubviews(widget, enabled);
    } else {
      widget->setEnabled(enabled);
    }
  }
}

void centerInWindow(QWidget* window, const QWidget* other) {
  if (!window) return;
  const QRect frame = other ? other->frameGeometry() : QRect();
  const QSize own = window->frameGeometry().size();
  window->move(int(frame.x() + frame.width() * 0.5 - own.width() * 0.5),
               int(frame.y() + frame.height() * 0.5 - own.height() * 0.5));
}

void fitWindowToTitle(QWidget* window) {
  if (!window) return;
  // The title bar's close button and icon, with their margins, on the common desktops.
  constexpr int kTitleBarButtonsWidth = 96;
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const int needed = QFontMetrics(font).horizontalAdvance(window->windowTitle()) + kTitleBarButtonsWidth;
  if (window->minimumWidth() < needed) window->setMinimumWidth(needed);
}

namespace theme {

namespace {
// A soft shadow under the tile: the tile's colour darkened, offset right and down.
void shadowedTile(QPainter& painter, const QRect& rect, const QColor& color, QPoint offset, int blur, double level) {
  painter.save();
  QColor shadow = Qt::black;
  shadow.setAlphaF(level);
  painter.setPen(Qt::NoPen);
  for (int i = blur; i >= 1; --i) {
    QColor layer = shadow;
    layer.setAlphaF(level / (i + 1));
    painter.fillRect(rect.translated(offset).adjusted(-i + 1, -i + 1, i - 1, i - 1), layer);
  }
  painter.fillRect(rect.translated(offset), shadow);
  painter.fillRect(rect, color);
  painter.restore();
}
}  // namespace

void fillThemeRect(QPainter& painter, const QRect& rect, const QColor& color) { painter.fillRect(rect, color); }
void drawThemeRect(QPainter& painter, const QRect& rect, const QColor& color) {
  shadowedTile(painter, rect, color, {1, 1}, 1, 0.15);
}
void drawThemeHoverRect(QPainter& painter, const QRect& rect, const QColor& color) {
  shadowedTile(painter, rect, color, {1, 2}, 2, 0.4);
}
void darkenInnerThemeRect(QPainter& painter, const QRect& rect) {
  QColor dark = Qt::black;
  dark.setAlphaF(0.35);
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.fillRect(rect.adjusted(1, 1, -1, -1).translated(-2, 2), dark);
  painter.restore();
}
void drawThemeRect(QPainter& painter, const QRect& rect) {
  drawThemeRect(painter, rect, Colors::sharedInstance().lightGrey);
}
void drawThemeHoverRect(QPainter& painter, const QRect& rect) {
  drawThemeHoverRect(painter, rect, Colors::sharedInstance().lightGrey);
}
void fillThemeRect(QPainter& painter, const QRect& rect) {
  fillThemeRect(painter, rect, Colors::sharedInstance().lightGrey);
}
void drawThemeLightRect(QPainter& painter, const QRect& rect) {
  drawThemeRect(painter, rect, Colors::sharedInstance().background);
}
void drawThemeLightHoverRect(QPainter& painter, const QRect& rect) {
  drawThemeHoverRect(painter, rect, Colors::sharedInstance().background);
}

}  // namespace theme

QString withoutMnemonics(QString title) {
  title.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  title.remove(QLatin1Char('&'));
  title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return title;
}

QString actionOn(const QString& title, const QString& thing) {
  QString plain = withoutMnemonics(title);
  // A title's ellipsis (a window follows) is no word to read.
  if (plain.endsWith(QChar(0x2026))) plain.chop(1);
  if (thing.trimmed().isEmpty()) return plain;
  if (plain.trimmed().isEmpty()) return thing;
  return fillText(QStringLiteral("ActionOnItem"), {plain, thing});
}

namespace {

// Where the widget stands in the layout, items of inner layouts counted in their turn: -1 when it
// is in none of them.
int layoutPlace(const QLayout* layout, const QWidget* widget, int& counted) {
  for (int i = 0; layout && i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == widget) return counted;
    ++counted;
    if (item->layout()) {
      const int inner = layoutPlace(item->layout(), widget, counted);
      if (inner >= 0) return inner;
    }
  }
  return -1;
}

}  // namespace

void placePartInFocusChain(QWidget* part, QWidget* before) {
  if (!part) return;
  const auto stop = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy(); };
  QList<QWidget*> stops;
  for (QWidget* w = part->nextInFocusChain(); w && w != part; w = w->nextInFocusChain())
    if (part->isAncestorOf(w) && stop(w)) stops << w;
  // In the order the part shows them, top to bottom: widgets moved into it later stand in the
  // focus chain where Qt put them as they came (the newest first), not where they are drawn.
  // Stops of one child of the part keep their own order.
  const auto place = [part](const QWidget* w) {
    while (w && w->parentWidget() != part) w = w->parentWidget();
    int counted = 0;
    const int at = layoutPlace(part->layout(), w, counted);
    return at < 0 ? std::numeric_limits<int>::max() : at;
  };
  std::stable_sort(stops.begin(), stops.end(),
                   [&place](const QWidget* a, const QWidget* b) { return place(a) < place(b); });
  QWidget* anchor = nullptr;
  if (before) {
    // Right before `before`: after whatever comes before it that is not of the part (a stop of a
    // page hidden elsewhere in the window would take the part away from where it is drawn).
    for (QWidget* w = before->previousInFocusChain(); w && w != before; w = w->previousInFocusChain())
      if (w != part && !part->isAncestorOf(w)) {
        anchor = w;
        break;
      }
  } else {
    for (QWidget* w = part->previousInFocusChain(); w && w != part; w = w->previousInFocusChain())
      if (!part->isAncestorOf(w) && stop(w) && w->window() == part->window()) {
        anchor = w;
        break;
      }
  }
  if (!anchor) return;
  for (QWidget* w : std::as_const(stops)) {
    QWidget::setTabOrder(anchor, w);
    anchor = w;
  }
}

bool focusIsIn(const QWidget* part) {
  if (!part) return false;
  const QWidget* focus = part->window()->focusWidget();
  return focus && (focus == part || part->isAncestorOf(focus));
}

bool focusFirstControlIn(QWidget* part) {
  if (!part || !part->isVisible()) return false;
  for (QWidget* w = part->nextInFocusChain(); w && w != part; w = w->nextInFocusChain()) {
    if (!part->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isVisible() || !w->isEnabled() ||
        w->focusProxy())
      continue;
    w->setFocus(Qt::TabFocusReason);
    return true;
  }
  return false;
}

FocusPlace focusPlaceAmong(const QList<QWidget*>& rows) {
  FocusPlace place;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    QWidget* row = rows.at(i);
    QWidget* focus = row ? row->window()->focusWidget() : nullptr;
    if (!focus || (focus != row && !row->isAncestorOf(focus))) continue;
    place.held = true;
    place.name = focus->objectName();
    place.row = i;
    break;
  }
  return place;
}

void giveFocusBack(const FocusPlace& place, const QList<QWidget*>& rows) {
  if (!place.held) return;
  const auto takes = [](const QWidget* w) { return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled(); };
  const auto named = [&](QWidget* row) -> QWidget* {
    if (!row) return nullptr;
    if (row->objectName() == place.name && takes(row)) return row;
    for (QWidget* w : row->findChildren<QWidget*>(place.name))
      if (takes(w)) return w;
    return nullptr;
  };
  QWidget* target = place.row >= 0 && place.row < rows.size() ? named(rows.at(place.row)) : nullptr;
  for (qsizetype i = 0; !target && i < rows.size(); ++i) target = named(rows.at(i));
  for (qsizetype i = 0; !target && i < rows.size(); ++i) {
    if (!rows.at(i)) continue;
    for (QWidget* w : rows.at(i)->findChildren<QWidget*>())
      if (takes(w)) {
        target = w;
        break;
      }
  }
  if (target) target->setFocus(Qt::OtherFocusReason);
}
