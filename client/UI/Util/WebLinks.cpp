#include "client/UI/Util/WebLinks.h"

#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>

namespace web_links {

namespace {
Opener& opener() {
  static Opener instance;
  return instance;
}
}  // namespace

bool openWebLink(const QUrl& url) {
  const QString scheme = url.scheme();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
    DLOG_WARN("Refused to open {}: only web pages are opened", url.toString());
    return false;
  }
  if (opener()) return opener()(url);
  return QDesktopServices::openUrl(url);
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
