#pragma once
// Pieces every page of the program that shows the maker's web pages in the web engine uses
// (client_web only: this header brings in the web engine's).

#include <QWebEngineHttpRequest>
#include <QWebEnginePage>

// A window a page asks for: its first address opens in the user's browser (https, or http on
// this computer; anything else is refused), and the window never shows.
class BrowserHandoffPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};

class QWebEngineView;

// Marks the view with the state of its page's loads, for whoever draws it (the drawn-page
// inspector among them): its property "webLoad" is "loading", "failed", "empty" (the load ended
// with no text in the page) or "loaded".
void watchWebLoad(QWebEngineView* view);

// Escape in the view's page goes on to what is around the view, as from any other control: a
// dialog's Cancel, the Cancel of the main window's page. The page takes every key it is given, so
// Escape never reached them while the focus was in the page.
void escapeLeavesPage(QWebEngineView* view);

// Names the view for the screen reader, and the engine's drawing inside it that takes the
// focus: a page without a title of its own is not an unnamed stop.
void nameWebView(QWebEngineView* view, const QString& name);

// Gives a page's text the program's own font wherever the page names no family of its own or
// only the generic one, sans-serif: the engine's defaults are a serif face.
void useProgramFont(QWebEnginePage* page);

// Readies the web engine for the user the program runs as; called before its first page. Run as
// root, where the engine's sandbox refuses to start (and the program would end with it), the
// pages run without the sandbox, with a warning in the log. On a dark desktop the pages are told
// the dark colour scheme, and those that have dark colours use them.
void prepareWebEngineForUser();

class QPalette;

// Whether a palette is a dark one: its window is darker than the window's text.
bool webPagesAreDark(const QPalette& palette);

// A request for the web engine with the program's common client headers.
QWebEngineHttpRequest dodozeWebRequest(const QUrl& url,
                                       QWebEngineHttpRequest::Method method = QWebEngineHttpRequest::Get);
