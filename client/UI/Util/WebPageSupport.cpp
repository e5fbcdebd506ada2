#include "client/UI/Util/WebPageSupport.h"

#include "client/UI/SSO/TicketCapture.h"
#include "client/UI/Util/WebLinks.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "platform/Log.h"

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
