#pragma once
// Builders of the requests to the maker's web services: every request carries the client
// headers (product, version, platform), and requests to the device-registration service the
// session id of the running program.

#include "core/Shared/Query/URLRequest.h"

class DodozeHeaders {
 public:
  // Client headers: name, version, platform, application id, client id and user agent.
  static void fillDodozeHeaders(URLRequest& request);
  // The client headers, then "Dodoze-Client-SessionId" when the URL lies under
  // ServerUtil::serverURL() and the program has a session id.
  static void fillDodozeHeadersWithSessionId(URLRequest& request);

  static URLRequest dodozeRequestWithURL(const QUrl& url, URLRequest::CachePolicy cachePolicy, double timeoutInterval,
                                         bool sendSessionId);
  // Protocol cache policy, 60 seconds, with the session header.
  static URLRequest dodozeRequestWithURL(const QUrl& url);
  static URLRequest dodozeRequestWithURL(const QUrl& url, bool sendSessionId);
  static URLRequest dodozeRequestWithURL(const QUrl& url, URLRequest::CachePolicy cachePolicy, double timeoutInterval);
  // A request signed with OAuth 1.0 by the consumer and token when the caller calls prepare()
  // after setting method, headers and body; 60 seconds, with the session header.
  static URLRequest dodozeRequestWithURL(const QUrl& url, const oauth1::Consumer& consumer, const oauth1::Token& token);

  // The values of the client headers, computed once.
  static const QString& clientVersion();
  static const QString& platformVersion();
  static const QString& platformRevision();
};
