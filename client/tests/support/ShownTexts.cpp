#include "client/tests/support/ShownTexts.h"

#include "client/Util/WidgetHelpers.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QApplication>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

namespace shown_texts {

namespace {

bool shown(const QWidget* widget) { return widget->isVisible() && widget->window()->isVisible(); }

QString describe(const QWidget* widget) {
  QString name = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) name += QStringLiteral(" #") + widget->objectName();
  return name;
}

// The fault of one text, or nothing.
QString faultOf(const QString& text, Checks checks) {
  static const QRegularExpression className(QStringLiteral("\\b[A-Z][A-Za-z0-9]*(ViewController|WindowController)\\b"));
  static const QRegularExpression keyLike(QStringLiteral("^[A-Z][a-z0-9]+(?:[A-Z][a-z0-9]+){2,}$"));
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return {};
  if (className.match(trimmed).hasMatch()) return QStringLiteral("draws a class name");
  if (checks == kClassNamesOnly) return {};
  if (localizedString(trimmed) != trimmed) return QStringLiteral("shows a text key");
  if (keyLike.match(trimmed).hasMatch()) return QStringLiteral("shows what looks like a text key");
  return {};
}

void check(const QWidget* widget, bool standIns, Checks checks, QStringList& out) {
  if (!shown(widget)) return;
  if (standIns && (widget->inherits("PlaceholderPage") || widget->inherits("PlaceholderWindow") ||
                   widget->property("placeholder").toBool())) {
    out << QStringLiteral("%1 is a stand-in for %2, which the program lacks")
               .arg(describe(widget), PageStackController::pageName(widget));
  }
  QStringList texts;
  const QVariant text = widget->property("text");
  if (text.metaType().id() == QMetaType::QString) texts << text.toString();
  if (widget->isWindow()) texts << widget->windowTitle();
  // A real run shows tooltips on hover; a snapshot never draws one.
  if (standIns) texts << widget->toolTip();
  for (const QString& t : std::as_const(texts))
    if (const QString fault = faultOf(t, checks); !fault.isEmpty())
      out << QStringLiteral("%1 %2: \"%3\"").arg(describe(widget), fault, t.left(80));
  for (const QObject* child : widget->children())
    if (child->isWidgetType()) check(static_cast<const QWidget*>(child), standIns, checks, out);
}

}  // namespace

QStringList faults(const QWidget* window, bool standInsAreFaults, Checks checks) {
  QStringList out;
  if (window) {
    check(window, standInsAreFaults, checks, out);
    return out;
  }
  for (const QWidget* top : QApplication::topLevelWidgets())
    if (top->isVisible()) check(top, standInsAreFaults, checks, out);
  return out;
}

}  // namespace shown_texts
