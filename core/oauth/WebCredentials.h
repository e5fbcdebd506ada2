#pragma once
// The credentials the maker's web services issue to this program: the OAuth 1.0 consumer, the
// OAuth 2 client id and the application id of the client headers. Each is a setting of the
// running program's user defaults whose default is the built-in value, so an installation can
// be given other credentials without a new build. None of them is ever written to a log.

#include <QString>

class WebCredentials {
 public:
  // User-defaults keys.
  static const QString kConsumerKeyKey;     // "OAuthConsumerKey"
  static const QString kConsumerSecretKey;  // "OAuthConsumerSecret"
  static const QString kClientIdKey;        // "ServicesOAuthClientId"
  static const QString kAppIdKey;           // "ServicesAppId"

  static QString consumerKey();
  static QString consumerSecret();
  // The OAuth 2 client id sent in token requests ("WBVZGA_HBHOOP" built in).
  static QString clientId();
  // The value of the "appId" client header ("Wbvzga_Hbhoop" built in).
  static QString appId();

  // A non-empty text stored under the user-defaults key, else the built-in value.
  static QString setting(const QString& key, const QString& builtIn);
};
