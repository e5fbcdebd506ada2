// The maker's sign-in service as the embedded sign-in page sees it:
//   POST|GET /sso/embed            the sign-in form (clientId "DodozeOstrelMac"; a body
//                                  "lockToEmailAddress=<address>" locks the form to that account);
//                                  with reauth=false and a signed-in session it signs in again
//                                  without a password
//   POST     /sso/embed/signin     the form's answer: a fixture account of web/sso/accounts.json
//                                  and its password sign in (a session cookie), anything else
//                                  shows the form again with an error
//   GET      /sso/embed/done       ?service=<address>: a client redirect to ?ticket=<fresh ticket>;
//                                  ?ticket=...: the signed-in page
//   POST     /sso/requestToken     a login token for a page (form "accesstoken" or
//                                  "kinexaAccessToken", and "customerGUID")
// The page's redirects carry the service address and then the ticket, each in a redirect of
// its own, as the real sign-in service does. Its terms and privacy links lead to this
// simulator's "/terms/" and "/privacy/" (the public website in the tests).

#include "JsonRoutes.h"
#include "SimulatorServer.h"
#include "SsoTickets.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QUrl>
#include <QUrlQuery>
#include <mutex>

namespace simulator {
namespace {

struct SsoState {
  std::mutex mutex;
  int counter = 0;
  QMap<QString, QString> sessions;  // session id -> e-mail address
  QMap<QString, QString> tickets;   // ticket -> e-mail address
  QMap<QString, QString> logins;    // login token -> e-mail address
};

SsoState& ssoState() {
  static SsoState s;
  return s;
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// The page around every answer: plain, readable, with the maker's colours.
std::string page(const QString& title, const QString& body, const QString& script = {}) {
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"color-scheme\" content=\"light dark\">"
             "<title>%1</title><style>"
             "body{font-family:sans-serif;background:#f2f2f2;color:#222;margin:0;padding:32px;}"
             ".card{background:#fff;max-width:360px;margin:0 auto;padding:24px 28px;border-radius:6px;"
             "box-shadow:0 1px 4px rgba(0,0,0,.2);}"
             "h1{font-size:20px;margin:0 0 16px;}label{display:block;font-size:13px;margin:12px 0 4px;}"
             "input{width:100%;box-sizing:border-box;padding:8px;font-size:14px;border:1px solid #aaa;"
             "border-radius:3px;}button{margin-top:20px;width:100%;padding:10px;font-size:15px;border:0;"
             "border-radius:3px;background:#0a5eb0;color:#fff;}.error{color:#b00020;font-size:13px;}"
             ".links{font-size:12px;margin-top:16px;text-align:center;}"
             "@media (prefers-color-scheme:dark){body{background:#1f1f1f;color:#e8e8e8;}"
             ".card{background:#2d2d2d;box-shadow:0 1px 4px rgba(0,0,0,.6);}"
             "input{background:#1f1f1f;color:#e8e8e8;border-color:#6a6a6a;}.error{color:#ff8a95;}"
             "a{color:#8ab8f0;}}</style></head><body>"
             "<div class=\"card\">%2</div>%3</body></html>")
      .arg(escaped(title), body, script.isEmpty() ? QString() : QStringLiteral("<script>%1</script>").arg(script))
      .toStdString();
}

QJsonObject accountOf(const SimulatorServer& server, const QString& email) {
  for (const QJsonValue& value : server.fixtureJson("web/sso/accounts.json").array())
    if (value.toObject().value("email").toString().compare(email, Qt::CaseInsensitive) == 0) return value.toObject();
  return {};
}

QString siteOf(const httplib::Request& req) { return "http://" + qs(req.get_header_value("Host")); }

QString sessionOf(const httplib::Request& req) {
  const QString cookies = qs(req.get_header_value("Cookie"));
  for (const QString& cookie : cookies.split(QLatin1Char(';'))) {
    const QString trimmed = cookie.trimmed();
    if (trimmed.startsWith(QLatin1String("SSOSESSION="))) return trimmed.mid(11);
  }
  return {};
}

// A new ticket for the account (the state's lock held).
QString newTicket(const QString& email) {
  const QString ticket = QStringLiteral("ST-%1-sso").arg(++ssoState().counter, 4, 10, QLatin1Char('0'));
  ssoState().tickets.insert(ticket, email);
  return ticket;
}

// The form: the e-mail field read-only when the page is locked to one account.
std::string signInForm(const QString& site, const QString& service, const QString& lockedEmail, const QString& error) {
  QString body = QStringLiteral("<h1>Sign In</h1>");
  if (!error.isEmpty()) body += QStringLiteral("<p class=\"error\" id=\"error\">%1</p>").arg(escaped(error));
  body += QStringLiteral(
              "<form id=\"login-form\" method=\"post\" action=\"/sso/embed/signin\">"
              "<input type=\"hidden\" name=\"service\" value=\"%1\">"
              "<label for=\"username\">Email</label>"
              "<input id=\"username\" name=\"username\" type=\"email\" value=\"%2\"%3>"
              "<label for=\"password\">Password</label>"
              "<input id=\"password\" name=\"password\" type=\"password\">"
              "<button id=\"login-btn-signin\" type=\"submit\">Sign In</button></form>"
              "<div class=\"links\"><a id=\"terms\" href=\"%4/terms/\">Terms of Use</a> &middot; "
              "<a id=\"privacy\" href=\"%4/privacy/\">Privacy</a> &middot; "
              "<a id=\"help\" href=\"https://support.dodoze.com/\" target=\"_blank\">Help</a></div>")
              .arg(escaped(service), escaped(lockedEmail),
                   lockedEmail.isEmpty() ? QString() : QStringLiteral(" readonly"), escaped(site));
  return page(QStringLiteral("Sign In"), body);
}

// The client redirect that hands the page its service address; the next page hands the ticket.
std::string serviceRedirect(const QString& service) {
  return page(
      QStringLiteral("Signing in"), QStringLiteral("<p>Signing in&hellip;</p>"),
      QStringLiteral("location.replace('/sso/embed/done?service=' + encodeURIComponent(%1));")
          .arg(QString::fromUtf8(QJsonDocument(QJsonArray{service}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
}

const RouteRegistration kSso([](SimulatorServer& server) {
  SimulatorServer* s = &server;
  auto embed = [s](const httplib::Request& req, httplib::Response& res) {
    if (req.get_param_value("clientId") != "DodozeOstrelMac") {
      res.status = 400;
      return;
    }
    const QString service = siteOf(req) + "/sso/embed";
    const QUrlQuery body(qs(req.body));
    const QString locked = body.queryItemValue("lockToEmailAddress", QUrl::FullyDecoded);
    if (req.get_param_value("reauth") == "false") {
      std::lock_guard lock(ssoState().mutex);
      const QString email = ssoState().sessions.value(sessionOf(req));
      if (!email.isEmpty() && (locked.isEmpty() || locked.compare(email, Qt::CaseInsensitive) == 0)) {
        res.set_content(serviceRedirect(service), "text/html; charset=utf-8");
        return;
      }
    }
    res.set_content(signInForm(siteOf(req), service, locked, {}), "text/html; charset=utf-8");
  };
  server.http().Post("/sso/embed", embed);
  server.http().Get("/sso/embed", embed);

  server.http().Post("/sso/embed/signin", [s](const httplib::Request& req, httplib::Response& res) {
    QString raw = qs(req.body);
    raw.replace(QLatin1Char('+'), QLatin1Char(' '));
    const QUrlQuery form(raw);
    const QString email = form.queryItemValue("username", QUrl::FullyDecoded);
    const QString service = form.queryItemValue("service", QUrl::FullyDecoded);
    const QJsonObject account = accountOf(*s, email);
    if (account.isEmpty() ||
        account.value("password").toString() != form.queryItemValue("password", QUrl::FullyDecoded)) {
      res.set_content(signInForm(siteOf(req), service, {}, QStringLiteral("The email or password is not right.")),
                      "text/html; charset=utf-8");
      return;
    }
    QString session;
    {
      std::lock_guard lock(ssoState().mutex);
      session = QString::fromLatin1(
          QCryptographicHash::hash((email + QString::number(++ssoState().counter)).toUtf8(), QCryptographicHash::Sha1)
              .toHex());
      ssoState().sessions.insert(session, account.value("email").toString());
    }
    res.set_header("Set-Cookie", ("SSOSESSION=" + session + "; Path=/; HttpOnly").toStdString());
    res.set_content(serviceRedirect(service), "text/html; charset=utf-8");
  });

  server.http().Get("/sso/embed/done", [](const httplib::Request& req, httplib::Response& res) {
    if (req.has_param("ticket")) {
      res.set_content(page(QStringLiteral("Signed in"), QStringLiteral("<h1>You are signed in</h1>")),
                      "text/html; charset=utf-8");
      return;
    }
    std::lock_guard lock(ssoState().mutex);
    const QString email = ssoState().sessions.value(sessionOf(req));
    if (email.isEmpty() || !req.has_param("service")) {
      res.status = 403;
      return;
    }
    const QString ticket = newTicket(email);
    res.set_content(page(QStringLiteral("Signing in"), QStringLiteral("<p>Signing in&hellip;</p>"),
                         QStringLiteral("location.replace('/sso/embed/done?ticket=%1');").arg(ticket)),
                    "text/html; charset=utf-8");
  });

  server.http().Post("/sso/requestToken", [](const httplib::Request& req, httplib::Response& res) {
    const QUrlQuery form(qs(req.body));
    const QString token = form.hasQueryItem("accesstoken")
                              ? form.queryItemValue("accesstoken", QUrl::FullyDecoded)
                              : form.queryItemValue("kinexaAccessToken", QUrl::FullyDecoded);
    const QString guid = form.queryItemValue("customerGUID", QUrl::FullyDecoded);
    if (req.get_param_value("appid") != "DodozeOstrelMac" || req.get_param_value("service").empty()) {
      res.status = 400;
      return;
    }
    if (token.isEmpty() || guid.isEmpty()) {
      res.status = 401;
      return;
    }
    const QByteArray login =
        "LT-" + QCryptographicHash::hash((token + guid).toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    {
      // The login token stands for the account of the ticket its access token was made from.
      std::lock_guard lock(ssoState().mutex);
      const qsizetype at = token.indexOf(QLatin1String("ST-"));
      const QString email = at < 0 ? QString() : ssoState().tickets.value(token.mid(at));
      if (!email.isEmpty()) ssoState().logins.insert(QString::fromLatin1(login), email);
    }
    res.set_content(QJsonDocument(QJsonObject{{"logintoken", QString::fromLatin1(login)}})
                        .toJson(QJsonDocument::Compact)
                        .toStdString(),
                    "application/json");
  });
});

}  // namespace

std::string accountOfSsoTicket(const std::string& ticket) {
  std::lock_guard lock(ssoState().mutex);
  return ssoState().tickets.value(QString::fromStdString(ticket)).toStdString();
}

std::string accountOfLoginToken(const std::string& token) {
  std::lock_guard lock(ssoState().mutex);
  return ssoState().logins.value(QString::fromStdString(token)).toStdString();
}

std::string issueSsoTicket(const std::string& email) {
  std::lock_guard lock(ssoState().mutex);
  return newTicket(QString::fromStdString(email)).toStdString();
}

}  // namespace simulator
