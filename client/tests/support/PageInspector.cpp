#include "client/tests/support/PageInspector.h"

#include "client/UI/Widgets/AccessibleRoles.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/Util/WidgetHelpers.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLockFile>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <functional>

namespace page_inspector {

namespace {

// The findings the program means, each with its reason: a regular expression over the program
// that draws (the test program, or dodoze-ostrel-e2e for the driven demo) and one over the
// finding's line (the widget path and what is wrong).
struct Exception {
  const char* program;
  const char* finding;
  const char* reason;
};
constexpr Exception kExceptions[] = {
    // The step indicator draws its connecting line behind its step cells, and neighbouring cells
    // share their one-pixel border.
    {".*", "StepIndicatorViewController[^ ]*/QWidget#(horizontalLine|StepCell) and QWidget#StepCell overlap",
     "the step indicator's line and cell borders overlap by design"},
    // While an update runs the navigation bar disables its home button and takes its tooltip
    // away (a button that cannot be used says nothing on hover); its accessible name stays.
    {".*", "QToolButton#homeButton: a button that shows only an icon has no tooltip;",
     "the disabled home button has no tooltip by design"},
    // The sound library's import button is the title of its dashed drop area, drawn in dark grey
    // as the page's own design gives it: the dashed frame around it is what says "click or drop".
    {".*", "ImportView[^ ]*/QPushButton#importSoundButton: the flat button ",
     "the import button is the title of the dashed drop area around it"},
    // A large item button is a tile of a grid: the whole panel is the button, and it darkens
    // while pressed.
    {".*", "LargeItemButton[^ /]*: the flat button ", "a grid tile's title is drawn on the tile that is the button"},
    // The receipt of a map whose order is still processing offers Install Later as its main
    // button beside its own Install Later button, as the checkout's receipt is laid out.
    {".*", "QPushButton#receiptPrimaryButton: 2 buttons that a screen reader reads alike, as \"Install Later\"",
     "the receipt of an order still processing offers Install Later twice by design"},
};

// The program that draws: its file name.
QString programName() { return QFileInfo(QCoreApplication::applicationFilePath()).fileName(); }

bool excepted(const QString& line) {
  const QString program = programName();
  for (const Exception& e : kExceptions)
    if (QRegularExpression(QString::fromUtf8(e.program)).match(program).hasMatch() &&
        QRegularExpression(QString::fromUtf8(e.finding)).match(line).hasMatch())
      return true;
  return false;
}

QString segment(const QWidget* widget) {
  QString s = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty() && !widget->objectName().startsWith(QLatin1String("qt_")))
    s += QLatin1Char('#') + widget->objectName();
  return s;
}

QString pathOf(const QWidget* widget, const QWidget* root) {
  QStringList parts;
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    parts.prepend(segment(w));
    if (w == root || w->isWindow()) break;
  }
  return parts.join(QLatin1Char('/'));
}

QString withoutMnemonics(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
  return text;
}

bool isRich(const QLabel* label) {
  return label->textFormat() == Qt::RichText ||
         (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
}

QString plainText(const QLabel* label) {
  if (!isRich(label)) return label->text();
  QTextDocument doc;
  doc.setHtml(label->text());
  return doc.toPlainText();
}

// Qt's own parts (a tab bar's scroll arrows, a line edit's clear button, the insides of its file
// dialog, of which the program sets only the title, folder and filters...) are Qt's to mend.
bool isQtPart(const QWidget* widget) {
  for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget()) {
    if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
    const QWidget* parent = w->parentWidget();
    if (parent &&
        (parent->inherits("QTabBar") || parent->inherits("QLineEdit") || parent->inherits("QAbstractSpinBox") ||
         parent->inherits("QComboBox") || parent->inherits("QScrollBar") || parent->inherits("QCalendarWidget") ||
         parent->inherits("QWebEngineView") || parent->inherits("QFileDialog")))
      return true;
  }
  return false;
}

void labelFit(const QLabel* label, const QString& path, QStringList& out) {
  const QString text = label->text();
  if (text.trimmed().isEmpty() || !label->pixmap().isNull()) return;
  const int m = label->margin();
  const QRect box = label->contentsRect().adjusted(m, m, -m, -m);
  const QFontMetrics fm(label->font());
  if (box.height() + 1 < fm.height()) {
    out << QStringLiteral(
               "%1: its line box (%2 px) is lower than the font's line height (%3 px), the text is cut; "
               "fix: let the layout give it its size hint (no fixed or squeezed height)")
               .arg(path)
               .arg(box.height())
               .arg(fm.height());
    return;
  }
  int width = 0;
  int height = 0;
  if (isRich(label)) {
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    doc.setDocumentMargin(0);
    doc.setHtml(text);
    if (label->wordWrap()) doc.setTextWidth(box.width());
    width = label->wordWrap() ? 0 : int(std::ceil(doc.idealWidth()));
    height = int(std::ceil(doc.size().height()));
  } else if (label->wordWrap()) {
    height = fm.boundingRect(QRect(0, 0, box.width(), 1 << 20), Qt::TextWordWrap | label->alignment(), text).height();
  } else {
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
    height = int(lines.size()) * fm.lineSpacing() - fm.leading();
  }
  // A text elided by the program ends with an ellipsis; its width is the program's choice.
  const bool elided = text.trimmed().endsWith(QChar(0x2026));
  if (!elided && width > box.width() + 1)
    out << QStringLiteral(
               "%1: its text \"%2\" needs %3 px and has %4 px: it is cut, without an ellipsis; fix: give it "
               "room, let it wrap, or elide it with an ellipsis (and the whole text as its tooltip)")
               .arg(path, plainText(label).left(60))
               .arg(width)
               .arg(box.width());
  else if (height > box.height() + 2)
    out << QStringLiteral(
               "%1: its text \"%2\" needs %3 px of height and has %4 px: its last lines are cut; fix: let the "
               "layout give it its height for its width")
               .arg(path, plainText(label).left(60))
               .arg(height)
               .arg(box.height());
}

void buttonFit(const QAbstractButton* button, const QString& path, QStringList& out) {
  const QString text = withoutMnemonics(button->text());
  if (text.trimmed().isEmpty()) return;
  QStyle::SubElement element;
  if (qobject_cast<const QPushButton*>(button)) element = QStyle::SE_PushButtonContents;
  else if (qobject_cast<const QCheckBox*>(button)) element = QStyle::SE_CheckBoxContents;
  else if (qobject_cast<const QRadioButton*>(button)) element = QStyle::SE_RadioButtonContents;
  else return;
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  const QRect contents = button->style()->subElementRect(element, &option, button);
  const QFontMetrics fm(button->font());
  int need = fm.horizontalAdvance(text);
  if (!button->icon().isNull()) need += button->iconSize().width() + 4;
  if (need > contents.width() + 1)
    out << QStringLiteral(
               "%1: its text \"%2\" needs %3 px and has %4 px: it is cut; fix: let the layout give the button "
               "its size hint (no fixed width)")
               .arg(path, text.left(60))
               .arg(need)
               .arg(contents.width());
  if (contents.height() + 1 < fm.height())
    out << QStringLiteral("%1: its text box (%2 px) is lower than the font's line height (%3 px); fix: no fixed height")
               .arg(path)
               .arg(contents.height())
               .arg(fm.height());
}

void iconOnly(const QAbstractButton* button, const QString& path, QStringList& out) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2}"));
  const QString text = withoutMnemonics(button->text()).trimmed();
  if (!(text.isEmpty() || (text.size() <= 2 && !word.match(text).hasMatch()))) return;
  if (!button->toolTip().isEmpty() && !button->accessibleName().isEmpty()) return;
  out << QStringLiteral(
             "%1: a button that shows only %2 has no %3; fix: give it a tooltip and an accessible name "
             "from the strings table")
             .arg(path, text.isEmpty() ? QStringLiteral("an icon") : QStringLiteral("\"%1\"").arg(text),
                  button->toolTip().isEmpty() ? QStringLiteral("tooltip") : QStringLiteral("accessible name"));
}

// A flat button (a push button without its frame, a tool button that raises only under the
// pointer) whose title is drawn like the page's text: in the plain text colour or a grey, not
// underlined, with no icon beside it. Nothing shows it can be clicked, so it reads as a label.
// The program's links draw their titles themselves, in link colours.
void flatText(const QAbstractButton* button, const QString& path, QStringList& out) {
  static const QRegularExpression word(QStringLiteral("[A-Za-z]{2}"));
  if (button->inherits("LinkButton") || !button->isEnabled()) return;
  const QString text = withoutMnemonics(button->text()).trimmed();
  if (!word.match(text).hasMatch() || !button->icon().isNull() || button->font().underline()) return;
  if (const auto* push = qobject_cast<const QPushButton*>(button)) {
    if (!push->isFlat()) return;
  } else if (const auto* tool = qobject_cast<const QToolButton*>(button)) {
    if (!tool->autoRaise() || tool->arrowType() != Qt::NoArrow) return;
  } else {
    return;
  }
  const QColor ink = button->palette().color(QPalette::Active, QPalette::ButtonText);
  const QPalette plain = QApplication::palette();
  bool plainInk = ink.hsvSaturationF() < 0.2;
  for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    plainInk = plainInk || ink == plain.color(QPalette::Active, role);
  if (!plainInk) return;
  out << QStringLiteral(
             "%1: the flat button \"%2\" draws its title as plain text (%3, no frame, no underline, no icon): it "
             "reads as a label, nothing shows it can be clicked; fix: make it a LinkButton (an action within "
             "the page's text) or a framed button (a command)")
             .arg(path, text.left(40), ink.name());
}

// The labels of the window that name a control (their buddy).
QSet<const QWidget*> labelledControls(const QWidget* window) {
  QSet<const QWidget*> out;
  for (const QLabel* label : window->findChildren<const QLabel*>())
    if (label->buddy() && !label->text().trimmed().isEmpty()) out.insert(label->buddy());
  return out;
}

// A screen reader names a control by its accessible name, its own text (a button's, a check
// box's) or the label it is the buddy of; a control with none of them is read as its kind alone.
void accessibleName(const QWidget* widget, const QSet<const QWidget*>& labelled, const QString& path,
                    QStringList& out) {
  const char* kind = controlKind(widget);
  if (!kind || !widget->accessibleName().trimmed().isEmpty() || labelled.contains(widget)) return;
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    // A button that shows only an icon or a glyph is the icon-only check's.
    if (!withoutMnemonics(button->text()).trimmed().isEmpty()) return;
    if (qobject_cast<const QPushButton*>(button) || qobject_cast<const QToolButton*>(button)) return;
  }
  out << QStringLiteral(
             "%1: a %2 without an accessible name, a text or a label whose buddy it is (a screen reader "
             "reads only \"%2\"); fix: give it an accessible name from the strings table, or make its "
             "label its buddy")
             .arg(path, QLatin1String(kind));
}

QString roleName(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button: return QStringLiteral("button");
    case QAccessible::Link: return QStringLiteral("link");
    case QAccessible::ProgressBar: return QStringLiteral("progress bar");
    case QAccessible::PageTab: return QStringLiteral("page tab");
    case QAccessible::CheckBox: return QStringLiteral("check box");
    case QAccessible::RadioButton: return QStringLiteral("radio button");
    case QAccessible::StaticText: return QStringLiteral("text");
    case QAccessible::Graphic: return QStringLiteral("picture");
    case QAccessible::Client: return QStringLiteral("plain area");
    case QAccessible::Grouping: return QStringLiteral("group");
    case QAccessible::Pane: return QStringLiteral("pane");
    default: return QStringLiteral("role %1").arg(int(role));
  }
}

// What a screen reader reads a widget as must be what it is: a tile the user opens (one that shows
// the pointing hand, or a keyboard tile) a button with a name that Tab reaches (an error mark an
// alert), a link a link, a gauge a progress bar, and a checkable framed button (a tab, a
// disclosure) not a check box.
void accessibleRole(const QWidget* constWidget, const QString& path, QStringList& out) {
  auto* widget = const_cast<QWidget*>(constWidget);
  const auto fault = [&](const QString& is, const QString& should, const QString& fix) {
    out << QStringLiteral("%1: a screen reader reads it as a %2, it is a %3; fix: %4").arg(path, is, should, fix);
  };
  const bool pointing = widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
  const bool tile =
      keyboard_tile::isTile(widget) || (pointing && !controlKind(widget) && !qobject_cast<const QLabel*>(widget) &&
                                        !qobject_cast<const QAbstractButton*>(widget));
  if (tile) {
    // A dimmed tile opens nothing: it is out of the tab chain on purpose.
    if (keyboard_tile::isTile(widget) && !pointing) return;
    const QAccessible::Role role = accessible_roles::roleOf(widget);
    // An error mark beside a field opens its words as a tile does, and is read as an alert.
    const bool errorMark = qobject_cast<const ErrorButton*>(widget) && role == QAccessible::AlertMessage;
    if (role != QAccessible::Button && role != QAccessible::Link && !errorMark)
      fault(roleName(role), QStringLiteral("tile the user opens (a button)"),
            QStringLiteral("make it a keyboard tile (keyboard_tile::install) with its name"));
    else if (widget->accessibleName().trimmed().isEmpty())
      out << QStringLiteral(
                 "%1: a tile without an accessible name (a screen reader reads only \"button\"); fix: "
                 "keyboard_tile::setName with what it shows")
                 .arg(path);
    else if (!(widget->focusPolicy() & Qt::TabFocus))
      out << QStringLiteral("%1: a tile Tab never reaches; fix: make it a keyboard tile (keyboard_tile::install)")
                 .arg(path);
    return;
  }
  struct Expected {
    const char* className;
    QAccessible::Role role;
    const char* what;
  };
  static constexpr Expected kExpected[] = {
      {"LinkButton", QAccessible::Link, "link"},
      {"MultipleTypeSpaceMeter", QAccessible::ProgressBar, "gauge (a progress bar)"},
      {"StorageLevelGauge", QAccessible::ProgressBar, "gauge (a progress bar)"},
  };
  for (const Expected& e : kExpected)
    if (widget->inherits(e.className)) {
      const QAccessible::Role role = accessible_roles::roleOf(widget);
      if (role != e.role)
        fault(roleName(role), QLatin1String(e.what),
              QStringLiteral("give it its role (accessible_roles::setRole %1)").arg(roleName(e.role)));
      return;
    }
  // A tab is one of a row of framed buttons that stay pressed (an exclusive group, or siblings
  // of its kind); a disclosure draws an arrow. A lone toggle (a sort order) is read as one.
  const auto* button = qobject_cast<const QAbstractButton*>(widget);
  if (!button || !button->isCheckable() ||
      !(qobject_cast<const QPushButton*>(button) || qobject_cast<const QToolButton*>(button)))
    return;
  const auto* tool = qobject_cast<const QToolButton*>(button);
  int checkableSiblings = 0;
  if (const QWidget* parent = button->parentWidget())
    for (const QAbstractButton* other : parent->findChildren<const QAbstractButton*>(Qt::FindDirectChildrenOnly))
      if (other != button && other->isCheckable() && other->metaObject() == button->metaObject()) ++checkableSiblings;
  const bool tabOrDisclosure =
      button->autoExclusive() || checkableSiblings > 0 || (tool && tool->arrowType() != Qt::NoArrow);
  if (tabOrDisclosure && accessible_roles::roleOf(widget) == QAccessible::CheckBox)
    fault(QStringLiteral("check box"), QStringLiteral("button that stays pressed (a tab or a disclosure)"),
          QStringLiteral("make it a PageTabButton or a DisclosureButton (a page tab, an expander)"));
  // A lone toggle (a sort order) drawn as a button is a button that stays pressed, not a box.
  else if (accessible_roles::roleOf(widget) == QAccessible::CheckBox)
    fault(QStringLiteral("check box"), QStringLiteral("button that stays pressed (a toggle)"),
          QStringLiteral("give it the role of a button (accessible_roles::setRole button), which reads as pressed "
                         "while it is checked"));
}

// The colour the widget's text is drawn on, from the palettes: a push button with a face draws it
// on the face; any other text on the nearest widget up from it (itself included) that fills its
// background, or the window's.
QColor groundOf(const QWidget* widget) {
  if (const auto* button = qobject_cast<const QPushButton*>(widget); button && !button->isFlat())
    return button->palette().color(QPalette::Button);
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if ((w->autoFillBackground() || w->isWindow()) && w->backgroundRole() != QPalette::NoRole)
      return w->palette().color(w->backgroundRole());
  return widget->palette().color(QPalette::Window);
}

// A text that hardly stands out from what it is drawn on: a contrast under 3 (the accessibility
// guidelines' least for large text and controls). Only the widgets Qt draws from their palette
// (labels, Qt's own buttons): a widget that paints itself keeps its colours out of the palette.
void textContrast(const QWidget* widget, const QString& path, QStringList& out) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->pixmap().isNull())
    text = plainText(label);
  else if (const auto* button = qobject_cast<const QAbstractButton*>(widget);
           button && (button->metaObject() == &QPushButton::staticMetaObject ||
                      button->metaObject() == &QToolButton::staticMetaObject ||
                      button->metaObject() == &QCheckBox::staticMetaObject ||
                      button->metaObject() == &QRadioButton::staticMetaObject))
    text = withoutMnemonics(button->text());
  if (text.trimmed().isEmpty() || !widget->isEnabled()) return;
  const QColor ink = widget->palette().color(QPalette::Active, widget->foregroundRole());
  const QColor ground = groundOf(widget);
  if (ink.alpha() == 0 || ground.alpha() == 0) return;
  if (const double ratio = contrast(ink, ground); ratio < 3.0)
    out << QStringLiteral(
               "%1: its text \"%2\" (%3 on %4) has a contrast of %5, under 3: it hardly stands out; fix: take "
               "its colours from the desktop's palette, or a colour that stands out on both light and dark ones")
               .arg(path, text.left(40), ink.name(), ground.name())
               .arg(ratio, 0, 'f', 2);
}

bool isProgramName(const QString& title) {
  return title == localizedString(QStringLiteral("DodozeOstrel")) || title == QLatin1String("DodozeOstrel");
}

// The desktop draws a window's title in its title bar, in its bold title font, beside the window's
// buttons (close; the icon and more buttons on some desktops): a title wider than what they leave
// is cut short there. (An alert is titled with its message, which its body shows whole.)
constexpr int kTitleBarButtonsWidth = 96;

void titleFits(const QWidget* window, const QString& title, QStringList& out) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
  font.setBold(true);
  const int needed = QFontMetrics(font).horizontalAdvance(title);
  const int room = window->width() - kTitleBarButtonsWidth;
  if (needed <= room) return;
  out << QStringLiteral(
             "%1: its title \"%2\" needs %3 px, and its title bar leaves it %4 of the window's %5: the desktop cuts "
             "it short; fix: a shorter title from the strings table, or a window wide enough for it")
             .arg(segment(window), title)
             .arg(needed)
             .arg(std::max(room, 0))
             .arg(window->width());
}

// A window says what it is in its title: a window titled with nothing or with the program's name
// alone says nothing of itself (the main window carries the program's name). An alert says it in
// its message, which titles it as well.
void windowTitle(const QWidget* window, QStringList& out) {
  if (!qobject_cast<const QDialog*>(window)) return;
  if (const auto* alert = qobject_cast<const QMessageBox*>(window)) {
    if (alert->text().trimmed().isEmpty())
      out << QStringLiteral("%1: an alert without a message; fix: give it its message from the strings table")
                 .arg(segment(window));
    else if (alert->windowTitle().trimmed().isEmpty() || isProgramName(alert->windowTitle().trimmed()))
      out << QStringLiteral("%1: an alert titled \"%2\", not with what it says; fix: title it with its message")
                 .arg(segment(window), alert->windowTitle());
    return;
  }
  // A plain dialog without a name is a test's or a scene's frame around a page, not a window the
  // program opens.
  if (window->metaObject() == &QDialog::staticMetaObject && window->objectName().isEmpty()) return;
  const QString title = window->windowTitle().trimmed();
  if (title.isEmpty())
    out << QStringLiteral("%1: a window without a title; fix: title it with what it is, from the strings table")
               .arg(segment(window));
  else if (isProgramName(title))
    out << QStringLiteral(
               "%1: a window titled only \"%2\", the program's name; fix: title it with what it is, from the "
               "strings table")
               .arg(segment(window), title);
  else titleFits(window, title, out);
}

void webView(const QWidget* view, const QString& path, QStringList& out) {
  const QString load = view->property("webLoad").toString();
  if (load.isEmpty())
    out << QStringLiteral(
               "%1: a web view whose load nobody watches (a failed page would stay blank); fix: watch its "
               "load, show an error and a retry when it fails")
               .arg(path);
  else if (load == QLatin1String("failed"))
    out << QStringLiteral(
               "%1: a web view whose page failed to load is shown blank; fix: show the error and a retry in "
               "its place")
               .arg(path);
  else if (load == QLatin1String("empty"))
    out << QStringLiteral("%1: a web view whose page finished empty; fix: treat an empty page as a failed load")
               .arg(path);
}

// The grid cell of the child in the layout (or a layout inside it); false when it is in none.
bool gridCell(const QLayout* layout, const QWidget* child, const QLayout** grid, int* row, int* column) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == child) {
      const auto* g = qobject_cast<const QGridLayout*>(layout);
      if (!g) return false;
      int rowSpan = 0, columnSpan = 0;
      const_cast<QGridLayout*>(g)->getItemPosition(i, row, column, &rowSpan, &columnSpan);
      *grid = layout;
      return true;
    }
    if (item->layout() && gridCell(item->layout(), child, grid, row, column)) return true;
  }
  return false;
}

// Two widgets a grid puts into one cell are stacked on purpose (a badge over a picture).
bool sameCell(const QLayout* layout, const QWidget* a, const QWidget* b) {
  const QLayout* gridA = nullptr;
  const QLayout* gridB = nullptr;
  int rowA = -1, columnA = -1, rowB = -2, columnB = -2;
  return gridCell(layout, a, &gridA, &rowA, &columnA) && gridCell(layout, b, &gridB, &rowB, &columnB) &&
         gridA == gridB && rowA == rowB && columnA == columnB;
}

bool layoutHolds(const QLayout* layout, const QWidget* child) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == child) return true;
    if (item->layout() && layoutHolds(item->layout(), child)) return true;
  }
  return false;
}

void overlaps(const QWidget* parent, const QWidget* root, QStringList& out) {
  // A stacked layout shows one child at a time; children a laid-out parent places by hand are its
  // overlays (a badge, a spinner over its content).
  const QLayout* layout = parent->layout();
  if (qobject_cast<const QStackedLayout*>(layout)) return;
  QList<const QWidget*> placed;
  for (const QObject* o : parent->children()) {
    if (!o->isWidgetType()) continue;
    const auto* child = static_cast<const QWidget*>(o);
    // The focus ring is drawn around the control with the focus, over its neighbours' edges.
    if (child->objectName() == QLatin1String("focusRing")) continue;
    if (child->isWindow() || !child->isVisible() || child->geometry().isEmpty() || isQtPart(child)) continue;
    if (layout && !layoutHolds(layout, child)) continue;
    placed << child;
  }
  for (int i = 0; i < placed.size(); ++i)
    for (int j = i + 1; j < placed.size(); ++j) {
      const QRect both = placed[i]->geometry() & placed[j]->geometry();
      if (both.width() > 0 && both.height() > 0 && !(layout && sameCell(layout, placed[i], placed[j])))
        out << QStringLiteral(
                   "%1 and %2 overlap by %3x%4 px; fix: give their layout the room they need (or a scroll "
                   "area), never less than their minimum sizes")
                   .arg(pathOf(placed[i], root), segment(placed[j]))
                   .arg(both.width())
                   .arg(both.height());
    }
}

QStringList shownTexts(const QWidget* widget) {
  QStringList texts;
  if (const auto* label = qobject_cast<const QLabel*>(widget)) texts << plainText(label);
  else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) texts << withoutMnemonics(button->text());
  else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) texts << box->title();
  else if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
  if (widget->isWindow()) texts << widget->windowTitle();
  if (const auto* view = qobject_cast<const QAbstractItemView*>(widget); view && view->model()) {
    // The rows a user sees: the first levels, a few hundred cells at most.
    const QAbstractItemModel* model = view->model();
    int cells = 0;
    std::function<void(const QModelIndex&, int)> rows = [&](const QModelIndex& parent, int depth) {
      for (int r = 0; r < model->rowCount(parent) && cells < 400; ++r)
        for (int c = 0; c < model->columnCount(parent); ++c, ++cells) {
          const QModelIndex index = model->index(r, c, parent);
          texts << index.data(Qt::DisplayRole).toString();
          if (c == 0 && depth < 2) rows(index, depth + 1);
        }
    };
    rows({}, 0);
  }
  return texts;
}

void inspectWidget(const QWidget* widget, const QWidget* root, const QSet<const QWidget*>& labelled, QStringList& out) {
  if (!widget->isVisible()) return;
  const QString path = pathOf(widget, root);
  if (!isQtPart(widget)) {
    accessibleName(widget, labelled, path, out);
    accessibleRole(widget, path, out);
    textContrast(widget, path, out);
    if (const auto* label = qobject_cast<const QLabel*>(widget)) labelFit(label, path, out);
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
      buttonFit(button, path, out);
      // A check box or radio button without a text of its own has its label beside it.
      if (qobject_cast<const QPushButton*>(button) || qobject_cast<const QToolButton*>(button))
        iconOnly(button, path, out);
      flatText(button, path, out);
    }
    for (const QString& text : shownTexts(widget))
      for (const QString& fault : textFaults(text)) out << QStringLiteral("%1: %2").arg(path, fault);
  }
  if (widget->inherits("QWebEngineView")) {
    webView(widget, path, out);
    return;
  }
  overlaps(widget, root, out);
  for (const QObject* child : widget->children())
    if (child->isWidgetType() && !static_cast<const QWidget*>(child)->isWindow())
      inspectWidget(static_cast<const QWidget*>(child), root, labelled, out);
}

// The words a count is shown with, singular and plural.
struct Noun {
  const char* one;
  const char* many;
};
constexpr Noun kNouns[] = {
    {"song", "songs"},     {"file", "files"},         {"update", "updates"},
    {"item", "items"},     {"app", "apps"},           {"device", "devices"},
    {"map", "maps"},       {"playlist", "playlists"}, {"activity", "activities"},
    {"course", "courses"}, {"workout", "workouts"},   {"network", "networks"},
    {"chart", "charts"},   {"region", "regions"},     {"minute", "minutes"},
    {"hour", "hours"},     {"second", "seconds"},     {"day", "days"},
    {"track", "tracks"},   {"podcast", "podcasts"},   {"sound", "sounds"},
    {"tone", "tones"},     {"album", "albums"},       {"artist", "artists"},
    {"vessel", "vessels"}, {"photo", "photos"},       {"week", "weeks"},
    {"month", "months"},   {"year", "years"},         {"book", "books"},
    {"card", "cards"},     {"byte", "bytes"},
};

}  // namespace

QString widgetPath(const QWidget* widget, const QWidget* root) { return pathOf(widget, root); }

double contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

const char* controlKind(const QWidget* widget) {
  if (isQtPart(widget)) return nullptr;
  if (qobject_cast<const QCheckBox*>(widget)) return "check box";
  if (qobject_cast<const QRadioButton*>(widget)) return "radio button";
  if (qobject_cast<const QAbstractButton*>(widget)) return "button";
  if (qobject_cast<const QLineEdit*>(widget)) return "text field";
  if (qobject_cast<const QComboBox*>(widget)) return "combo box";
  if (qobject_cast<const QAbstractSpinBox*>(widget)) return "spin box";
  if (qobject_cast<const QAbstractItemView*>(widget)) return "list";
  if (qobject_cast<const QAbstractSlider*>(widget) && !qobject_cast<const QScrollBar*>(widget)) return "slider";
  return nullptr;
}

QStringList textFaults(const QString& text) {
  QStringList out;
  if (text.trimmed().isEmpty()) return out;
  static const QString month = QStringLiteral(
      "(?:January|February|March|April|May|June|July|August|September|October|November|December|"
      "Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sept|Sep|Oct|Nov|Dec)\\.?");
  static const QRegularExpression named(QStringLiteral("\\b%1\\s+(?:\\d{1,2},?\\s+)?(\\d{4})\\b").arg(month));
  static const QRegularExpression slashed(QStringLiteral("\\b\\d{1,2}/\\d{1,2}/(\\d{4}|\\d{2})\\b"));
  static const QRegularExpression dotted(QStringLiteral("\\b\\d{1,2}\\.\\d{1,2}\\.(\\d{4})\\b"));
  static const QRegularExpression iso(QStringLiteral("\\b(\\d{4})-\\d{2}-\\d{2}\\b"));
  for (const QRegularExpression* date : {&named, &slashed, &dotted, &iso}) {
    for (auto it = date->globalMatch(text); it.hasNext();) {
      const auto match = it.next();
      int year = match.captured(1).toInt();
      if (match.captured(1).size() == 2) year += year >= 69 ? 1900 : 2000;
      if (year < 1990) {
        out << QStringLiteral(
                   "shows the date \"%1\", before 1990 (an unset time or the epoch); fix: show no date, or "
                   "that it is not known, when the time is not set")
                   .arg(match.captured(0));
      }
    }
  }
  // A number of a billion or more, as a version, a size or a count.
  static const QRegularExpression big(QStringLiteral("(\\d{10,}|\\d{1,3}(?:,\\d{3}){3,})(\\.\\d+)*"));
  static const QRegularExpression before(QStringLiteral("(?:version|v)\\s*:?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression after(
      QStringLiteral("^\\s*(?:B|KB|MB|GB|TB|bytes?|kB|songs?|files?|items?|apps?|maps?|updates?)\\b"));
  for (auto it = big.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    const bool version = !match.captured(2).isEmpty() || before.match(text.left(match.capturedStart())).hasMatch();
    if (version || after.match(text.mid(match.capturedEnd())).hasMatch())
      out << QStringLiteral(
                 "shows \"%1\" as a %2: a number of a billion or more is an unset or garbled value; fix: "
                 "show the value as the service gives it, or nothing when it is not known")
                 .arg(match.captured(0), version ? QStringLiteral("version") : QStringLiteral("size or count"));
  }
  static const QRegularExpression count(QStringLiteral("(?<![\\d.,:/])\\b(\\d+)\\s+([A-Za-z]+)\\b"));
  for (auto it = count.globalMatch(text); it.hasNext();) {
    const auto match = it.next();
    const bool one = match.captured(1) == QLatin1String("1");
    const QString word = match.captured(2).toLower();
    for (const Noun& noun : kNouns) {
      if ((one && word == QLatin1String(noun.many)) || (!one && word == QLatin1String(noun.one))) {
        out << QStringLiteral(
                   "shows \"%1\": the word does not agree with the count; fix: use the singular text for "
                   "one and the plural text otherwise")
                   .arg(match.captured(0));
      }
    }
  }
  return out;
}

namespace {

// Buttons of one window that a screen reader reads by one name: a row's "Settings" or "Delete"
// repeated down a list, read alike, say nothing of which row each acts on. Only the push and tool
// buttons Tab reaches, shown and enabled, count (a disabled one is not offered).
void repeatedNames(const QWidget* window, QStringList& out) {
  QMap<QString, QList<const QWidget*>> byName;
  for (const QWidget* widget : window->findChildren<const QWidget*>()) {
    if (!widget->isVisible() || !widget->isEnabled() || widget->window() != window || isQtPart(widget)) continue;
    if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const bool pressed =
        (button && (qobject_cast<const QPushButton*>(button) || qobject_cast<const QToolButton*>(button)));
    // Tiles are named by what they open (a device's name, which two devices may share).
    if (!pressed || keyboard_tile::isTile(widget)) continue;
    // The name a screen reader reads: the accessible name, else the reading's (a title, or a
    // title with the heading beside it), else the title.
    QString name = widget->accessibleName().trimmed();
    if (name.isEmpty())
      if (QAccessibleInterface* reading = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(widget)))
        name = reading->text(QAccessible::Name).trimmed();
    if (name.isEmpty() && button) name = withoutMnemonics(button->text()).trimmed();
    if (name.isEmpty()) continue;
    byName[name] << widget;
  }
  for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
    if (it.value().size() < 2) continue;
    out << QStringLiteral(
               "%1: %2 buttons that a screen reader reads alike, as \"%3\", do not say what each acts on; fix: give "
               "each an accessible name with the thing it acts on (actionOn(title, name))")
               .arg(pathOf(it.value().first(), window))
               .arg(it.value().size())
               .arg(it.key().left(60));
  }
}

}  // namespace

QStringList inspect(const QWidget* window, shown_texts::Checks checks, QStringList* exceptedFindings) {
  QStringList found;
  if (!window) return found;
  for (const QString& fault : shown_texts::faults(window, false, checks)) found << fault;
  windowTitle(window, found);
  inspectWidget(window, window, labelledControls(window), found);
  repeatedNames(window, found);
  QStringList out;
  for (const QString& line : std::as_const(found)) {
    if (!excepted(line)) out << line;
    else if (exceptedFindings) *exceptedFindings << line;
  }
  return out;
}

void record(const QString& file, const QString& program, const QString& where, const QStringList& findings) {
  static QSet<QString> cleaned;
  QDir().mkpath(QFileInfo(file).path());
  QLockFile lock(file + QStringLiteral(".lock"));
  lock.lock();
  const QString prefix = program + QLatin1Char(' ');
  if (!cleaned.contains(file)) {
    cleaned.insert(file);
    QFile f(file);
    QByteArray kept;
    if (f.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : f.readAll().split('\n'))
        if (!line.isEmpty() && !line.startsWith(prefix.toUtf8())) kept += line + '\n';
      f.close();
    }
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(kept);
  }
  QFile f(file);
  if (!f.open(QIODevice::Append)) return;
  for (const QString& finding : findings) f.write((prefix + where + QStringLiteral(": ") + finding + u'\n').toUtf8());
}

}  // namespace page_inspector
