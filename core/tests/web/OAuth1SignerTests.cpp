// The OAuth 1.0 signer against the worked examples of RFC 5849.

#include "core/oauth/OAuth1Signer.h"

#include <gtest/gtest.h>

namespace {

TEST(OAuth1Signer, MatchesTheRfcPhotosExample) {
  oauth1::SignInput input;
  input.method = "GET";
  input.url = QUrl(QStringLiteral("http://photos.example.net/photos?file=vacation.jpg&size=original"));
  input.consumer = {QStringLiteral("dpf43f3p2l4k3l03"), QStringLiteral("kd94hf93k423kf44")};
  input.token = {QStringLiteral("nnch734d00sl2jdk"), QStringLiteral("pfkkdhi9sl3r4s00")};
  input.nonce = QStringLiteral("chapoH");
  input.timestamp = 137131202;
  input.realm = QStringLiteral("Photos");
  EXPECT_EQ(oauth1::authorizationHeader(input),
            "OAuth realm=\"Photos\", oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_nonce=\"chapoH\", "
            "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131202\", oauth_token=\"nnch734d00sl2jdk\", "
            "oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\"");
}

TEST(OAuth1Signer, BuildsTheRfcSignatureBaseString) {
  // The request of RFC 5849 section 3.4.1.1: query, form body and protocol parameters, with
  // repeated names and encoded characters.
  const QUrl url(QStringLiteral("http://example.com/request?b5=%3D%253D&a3=a&c%40=&a2=r%20b"));
  oauth1::Parameters parameters = {{QStringLiteral("b5"), QStringLiteral("=%3D")},
                                   {QStringLiteral("a3"), QStringLiteral("a")},
                                   {QStringLiteral("c@"), QString()},
                                   {QStringLiteral("a2"), QStringLiteral("r b")}};
  parameters += oauth1::decodeForm("c2&a3=2+q");
  parameters += oauth1::Parameters{{QStringLiteral("oauth_consumer_key"), QStringLiteral("9djdj82h48djs9d2")},
                                   {QStringLiteral("oauth_token"), QStringLiteral("kkk9d7dh3k39sjv7")},
                                   {QStringLiteral("oauth_signature_method"), QStringLiteral("HMAC-SHA1")},
                                   {QStringLiteral("oauth_timestamp"), QStringLiteral("137131201")},
                                   {QStringLiteral("oauth_nonce"), QStringLiteral("7d8f3e4a")}};
  EXPECT_EQ(
      oauth1::signatureBaseString("post", url, parameters),
      "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%3D%26"
      "c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%3DHMAC-SHA1%26"
      "oauth_timestamp%3D137131201%26oauth_token%3Dkkk9d7dh3k39sjv7");
}

TEST(OAuth1Signer, BaseStringUriAndEncoding) {
  EXPECT_EQ(oauth1::baseStringUri(QUrl(QStringLiteral("HTTP://EXAMPLE.COM:80/r%20v/X?id=123"))),
            "http://example.com/r%20v/X");
  EXPECT_EQ(oauth1::baseStringUri(QUrl(QStringLiteral("https://www.example.net:8080/?q=1"))),
            "https://www.example.net:8080/");
  EXPECT_EQ(oauth1::baseStringUri(QUrl(QStringLiteral("https://example.net"))), "https://example.net/");
  EXPECT_EQ(oauth1::percentEncode(QStringLiteral("a+b&c=d%e~f g\xC3\xA9")), "a%2Bb%26c%3Dd%25e~f%20g%C3%83%C2%A9");
  EXPECT_EQ(oauth1::percentEncode(QString::fromUtf8("\xC3\xA9")), "%C3%A9");
}

TEST(OAuth1Signer, FormBodiesTakePartOtherBodiesDoNot) {
  oauth1::SignInput input;
  input.method = "POST";
  input.url = QUrl(QStringLiteral("https://services.example.com/token"));
  input.consumer = {QStringLiteral("ck"), QStringLiteral("cs")};
  input.nonce = QStringLiteral("n");
  input.timestamp = 1;
  input.body = "a=1";
  input.contentType = "application/json";
  const QByteArray json = oauth1::authorizationHeader(input);
  input.body = "a=2";
  EXPECT_EQ(oauth1::authorizationHeader(input), json);  // a JSON body is not signed
  input.contentType = "application/x-www-form-urlencoded; charset=utf-8";
  const QByteArray form = oauth1::authorizationHeader(input);
  EXPECT_NE(form, json);
  EXPECT_FALSE(form.contains("oauth_token"));  // no token, no token parameter
}

}  // namespace
