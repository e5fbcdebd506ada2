#pragma once
// The sign-in address of one of the maker's web pages that needs the user signed in (web
// checkout, partner membership, watch-app store, chart renewal, web order): the sign-in service
// is asked for a login token for the page, and the result is the "sso/login" address that signs
// the user in and forwards to the page. Sent through ServerRequest like every web query; the
// result is a QUrl.
//
// The access token and the customer GUID travel form-encoded in the body; neither they nor the
// login token of the reply reach the log.

#include "core/Shared/Query/ServerRequest.h"

#include <QString>
#include <QUrl>

class GetAuthenticatedSSOURLDelegate : public TypedServerRequestDelegate<QUrl> {
 public:
  // With the store account's access token: "accesstoken" and "customerGUID".
  GetAuthenticatedSSOURLDelegate(const QString& url, QString oAuthToken, QString customerGuid);
  // With the key of the device's fitness-service token: "kinexaAccessToken" and "customerGUID".
  static std::shared_ptr<GetAuthenticatedSSOURLDelegate> withKinexaOAuth(QString kinexaTokenKey, const QString& url,
                                                                         QString customerGuid);

  // The target page, its percent escapes decoded.
  const QString& url() const { return mUrl; }
  const QString& oAuthToken() const { return mOAuthToken; }
  const QString& customerGuid() const { return mCustomerGuid; }
  // The body's name for the token: "accesstoken" or "kinexaAccessToken".
  const QString& tokenField() const { return mTokenField; }

  // POST "sso/requestToken?version=4&appid=..&service=<the page, encoded>" on the sign-in service.
  std::optional<URLRequest> createRequest(Error* error) override;
  // The sign-in address; none with the error set for a reply that does not parse or carries no
  // "logintoken" text.
  std::optional<QUrl> translateBody(const QByteArray& data, Error* error) override;

  // Every character that is not an RFC 3986 unreserved one, percent-encoded (UTF-8): the
  // reserved ones ("!*'();:@&=+$,/?#[]"), "%", '"' and the space included.
  static QString urlEncode(const QString& text);

 private:
  GetAuthenticatedSSOURLDelegate(QString tokenField, const QString& url, QString token, QString customerGuid);

  QString mTokenField;
  QString mUrl;
  QString mOAuthToken;
  QString mCustomerGuid;
};
