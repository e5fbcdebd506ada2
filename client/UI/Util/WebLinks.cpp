#include "client/UI/Util/WebLinks.h"

#include "client/UI/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace web_links {

namespace {
Opener& opener() {
  static Opener instance;
  return instance;
}

// No browser took the page: the user is told, with the address to open by hand.
void tellNotOpened(const QUrl& url) {
  DLOG_WARN("No browser could be opened for {}", url.toString());
  AlertSpec alert{QStringLiteral("NoBrowserTitle"), QString(), {QStringLiteral("OkButton")}};
  alert.informativeText = fillPlaceholders(text("NoBrowserBody"), {url.toString()});
  DialogRunner::shared().runAlert(alert, QApplication::activeWindow());
}

// The desktop's opener. xdg-open, where there is one, is asked itself: it ends with a failure
// when it finds no browser (a desktop's own opener that is not installed), which the desktop
// services would not report. Its browser outlives it, and this program.
bool openInDesktopBrowser(const QUrl& url) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(url);
  auto* process = new QProcess(qApp);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, [process, url](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) tellNotOpened(url);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, url](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    tellNotOpened(url);
    process->deleteLater();
  });
  process->start(xdgOpen, {url.toString(QUrl::FullyEncoded)});
  return true;
}

}  // namespace

// Only http and https pages with a host are opened.
static bool isWebPage(const QUrl& url) {
  const QString scheme = url.scheme();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool tryWebLink(const QUrl& url) {
  if (!isWebPage(url)) {
    DLOG_WARN("Refused to open {}: only web pages are opened", url.toString());
    return false;
  }
  return opener() ? opener()(url) : openInDesktopBrowser(url);
}

bool openWebLink(const QUrl& url) {
  const bool asked = tryWebLink(url);
  if (!asked && isWebPage(url)) tellNotOpened(url);
  return asked;
}

QUrl urlFromSetting(const QString& key) {
  return QUrl(platform::UserDefaults::standard().stringForKey(key), QUrl::StrictMode);
}

Opener setOpener(Opener replacement) {
  Opener previous = std::move(opener());
  opener() = std::move(replacement);
  return previous;
}

}  // namespace web_links
