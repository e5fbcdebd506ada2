#include "client/UI/Util/WebLinks.h"

#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrlQuery>
#include <algorithm>

namespace web_links {

namespace {
Opener& opener() {
  static Opener instance;
  return instance;
}

// The address as the user and the log may see it: never its user name and password, nor a query
// item that looks like a credential (a login token, a ticket, a session, a signature).
QUrl withoutSecrets(QUrl url) {
  url.setUserInfo(QString());
  QUrlQuery query(url);
  static const QStringList kSecretParts{QStringLiteral("token"),  QStringLiteral("ticket"),   QStringLiteral("session"),
                                        QStringLiteral("auth"),   QStringLiteral("secret"),   QStringLiteral("passw"),
                                        QStringLiteral("apikey"), QStringLiteral("signature")};
  static const QStringList kSecretNames{QStringLiteral("code"), QStringLiteral("key"), QStringLiteral("sig"),
                                        QStringLiteral("nonce")};
  for (const QPair<QString, QString>& item : query.queryItems(QUrl::FullyDecoded)) {
    const QString& name = item.first;
    const QString lower = name.toLower();
    if (kSecretNames.contains(lower) || std::any_of(kSecretParts.cbegin(), kSecretParts.cend(),
                                                    [&](const QString& part) { return lower.contains(part); }))
      query.removeAllQueryItems(name);
  }
  url.setQuery(query);
  url.setFragment(QString());
  return url;
}

// No browser took the page: the user is told, with the address to open by hand (`shown`: an
// address that holds a secret is never shown or logged, the caller names what may be).
void tellNotOpened(const QUrl& shown) {
  const QUrl safe = withoutSecrets(shown);
  DLOG_WARN("No browser could be opened for {}", safe.toString());
  AlertSpec alert{QStringLiteral("NoBrowserTitle"), QString(), {QStringLiteral("OkButton")}};
  alert.informativeText = fillPlaceholders(text("NoBrowserBody"), {safe.toString()});
  DialogRunner::shared().ask(alert, QApplication::activeWindow());
}

// The desktop's opener. xdg-open, where there is one, is asked itself: it ends with a failure
// when it finds no browser (a desktop's own opener that is not installed), which the desktop
// services would not report. Its browser outlives it, and this program.
bool openInDesktopBrowser(const QUrl& url, const QUrl& shown) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) return QDesktopServices::openUrl(url);
  auto* process = new QProcess(qApp);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, [process, shown](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) tellNotOpened(shown);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, shown](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    tellNotOpened(shown);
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

static bool tryWebLinkShown(const QUrl& url, const QUrl& shown) {
  if (!isWebPage(url)) {
    DLOG_WARN("Refused to open {}: only web pages are opened", withoutSecrets(shown).toString());
    return false;
  }
  return opener() ? opener()(url) : openInDesktopBrowser(url, shown);
}

bool tryWebLink(const QUrl& url) { return tryWebLinkShown(url, url); }

bool openWebLink(const QUrl& url) { return openWebLink(url, url); }

bool openWebLink(const QUrl& url, const QUrl& shown) {
  const bool asked = tryWebLinkShown(url, shown);
  if (!asked && isWebPage(url)) tellNotOpened(shown);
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
