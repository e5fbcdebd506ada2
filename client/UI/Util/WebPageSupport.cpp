#include "client/UI/Util/WebPageSupport.h"

#include "client/UI/Util/TicketCapture.h"
#include "client/UI/Util/WebLinks.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPalette>
#include <QPointer>
#include <QShortcut>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <unistd.h>

bool webPagesAreDark(const QPalette& palette) {
  return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

namespace {

// The engine tells its pages the colour scheme of the desktop it starts on: a dark desktop's
// pages that follow the scheme are drawn dark. The engine reads its flags once, at its start.
void followDesktopColourScheme() {
  if (!webPagesAreDark(QGuiApplication::palette())) return;
  QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (flags.contains("--force-dark-mode")) return;
  if (!flags.isEmpty()) flags.append(' ');
  flags.append("--force-dark-mode");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

}  // namespace

void prepareWebEngineForUser() {
  followDesktopColourScheme();
  if (::geteuid() != 0 || !qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") ||
      qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS").contains(QLatin1String("--no-sandbox"))) {
    return;
  }
  DLOG_WARN(
      "The program runs as root, where the web engine cannot keep its sandbox: the sign-in, agreement and "
      "checkout pages run without it. Run the program as a normal user to keep them sandboxed.");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void escapeLeavesPage(QWebEngineView* view) {
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(escape, &QShortcut::activated, view, [view, escape] {
    QWidget* around = view->parentWidget() ? view->parentWidget() : view->window();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key sent on is offered to the shortcuts again: this one is off meanwhile.
    const QPointer<QShortcut> guard(escape);
    escape->setEnabled(false);
    QCoreApplication::sendEvent(around, &press);
    if (guard) guard->setEnabled(true);
  });
}

void nameWebView(QWebEngineView* view, const QString& name) {
  view->setAccessibleName(name);
  // The engine makes its drawing when a page is set and may make it again; each is named.
  const auto nameDrawing = [view, name] {
    if (QWidget* drawing = view->focusProxy()) drawing->setAccessibleName(name);
  };
  nameDrawing();
  QObject::connect(view, &QWebEngineView::loadStarted, view, nameDrawing);
  QObject::connect(view, &QWebEngineView::loadFinished, view, nameDrawing);
}

void useProgramFont(QWebEnginePage* page) {
  const QString family = QGuiApplication::font().family();
  QWebEngineSettings* settings = page->settings();
  settings->setFontFamily(QWebEngineSettings::StandardFont, family);
  settings->setFontFamily(QWebEngineSettings::SansSerifFont, family);
}

bool BrowserHandoffPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool) {
  if (isSecureWebAddress(url)) {
    web_links::openWebLink(url);
  } else {
    DLOG_WARN("A new window of a web page was not opened: a {} address", url.scheme());
  }
  deleteLater();
  return false;
}

QWebEngineHttpRequest dodozeWebRequest(const QUrl& url, QWebEngineHttpRequest::Method method) {
  QWebEngineHttpRequest request(url, method);
  const URLRequest common = DodozeHeaders::dodozeRequestWithURL(url);
  for (const auto& [name, value] : common.allHeaderFields()) request.setHeader(name, value);
  return request;
}

void watchWebLoad(QWebEngineView* view) {
  view->setProperty("webLoad", QStringLiteral("loading"));
  QObject::connect(view, &QWebEngineView::loadStarted, view,
                   [view] { view->setProperty("webLoad", QStringLiteral("loading")); });
  QObject::connect(view, &QWebEngineView::loadFinished, view, [view](bool ok) {
    if (!ok) {
      view->setProperty("webLoad", QStringLiteral("failed"));
      return;
    }
    QPointer<QWebEngineView> guard(view);
    view->page()->runJavaScript(
        QStringLiteral("document.body ? document.body.innerText.trim().length : 0"), QWebEngineScript::ApplicationWorld,
        [guard](const QVariant& length) {
          if (guard)
            guard->setProperty("webLoad", length.toInt() > 0 ? QStringLiteral("loaded") : QStringLiteral("empty"));
        });
  });
}
