// The maker's sign-in, consent, device-information and analytics web API endpoints,
// plus the simulator's own control endpoints for tests:
//   GET  /_sim/requests  every request received so far (method, decoded path, path as sent,
//                        query, headers, body)
//   POST /_sim/reset     forgets the received requests and the scripted answers
//   POST /_sim/script    {"method","path","status","body","bodyBase64","headers","delayMs"}:
//                        the next request with that method and path gets this answer instead
//                        (with delayMs: after that many milliseconds, at most 10 s; with
//                        "held": true, once /_sim/release or /_sim/reset came, at most 10 s;
//                        without a body the late answer is 200 "late")
//   POST /_sim/release   sends the held answers
//   GET  /_sim/held      {"held": n}: the requests that wait for their held answer now (none
//                        right after a release)
//   POST /_sim/rate      {"bytesPerSecond": n}: files are served at most that fast from now on
//                        (0: as fast as they go)
// Signed endpoints check the OAuth 1.0 signature with the consumer and token secrets of
// fixtures/web/oauth.json and answer 401 when it does not match.

#include "CustomServerError.pb.h"
#include "SimulatorServer.h"
#include "SsoTickets.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace simulator {
namespace {

struct ScriptedAnswer {
  std::string method;
  std::string path;
  int status = 200;
  int delayMs = 0;
  bool held = false;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct WebState {
  std::mutex mutex;
  QJsonArray received;
  std::deque<ScriptedAnswer> scripts;
  std::condition_variable released;
  quint64 releases = 0;  // counted up by each release (and reset)
  int holding = 0;       // requests waiting for their held answer
};

WebState& state() {
  static WebState s;
  return s;
}

// Lets every held answer go.
void releaseHeld() {
  {
    std::lock_guard lock(state().mutex);
    ++state().releases;
    state().holding = 0;
  }
  state().released.notify_all();
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

void sendJson(httplib::Response& res, const QJsonDocument& doc, int status = 200) {
  res.status = status;
  res.set_content(doc.toJson(QJsonDocument::Compact).toStdString(), "application/json");
}
void sendJson(httplib::Response& res, const QJsonObject& o, int status = 200) {
  sendJson(res, QJsonDocument(o), status);
}

// "{{simulator}}" in a fixture stands for this simulator's address as the client reached it,
// so the addresses in answers (device images) lead back here and never to the real services.
bool serveJsonFixture(const SimulatorServer& server, const httplib::Request& req, const std::string& relative,
                      httplib::Response& res) {
  const auto file = server.fixtureFile(relative);
  if (file.empty()) {
    res.status = 404;
    return false;
  }
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) {
    res.status = 404;
    return false;
  }
  QByteArray content = f.readAll();
  content.replace("{{simulator}}", "http://" + QByteArray::fromStdString(req.get_header_value("Host")));
  res.set_content(content.toStdString(), "application/json");
  return true;
}

// --- OAuth 1.0 check, written independently of the program's signer.

std::string pct(const std::string& in) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : in) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> splitPairs(const std::string& text, bool plus) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      std::string name = piece.substr(0, eq), value = eq == std::string::npos ? "" : piece.substr(eq + 1);
      if (plus) {
        std::replace(name.begin(), name.end(), '+', ' ');
        std::replace(value.begin(), value.end(), '+', ' ');
      }
      out.emplace_back(httplib::detail::decode_url(name, false), httplib::detail::decode_url(value, false));
    }
    start = end + 1;
  }
  return out;
}

// Empty when the signature holds, else why not. With `consumerOnly` a request without a token
// is checked with the consumer secret alone.
std::string checkOAuth(const SimulatorServer& server, const httplib::Request& req, bool consumerOnly) {
  const std::string header = req.get_header_value("Authorization");
  if (header.rfind("OAuth ", 0) != 0) return "no OAuth authorization";
  std::map<std::string, std::string> protocol;
  std::string rest = header.substr(6);
  size_t pos = 0;
  while (pos < rest.size()) {
    while (pos < rest.size() && (rest[pos] == ' ' || rest[pos] == ',')) ++pos;
    const size_t eq = rest.find("=\"", pos);
    if (eq == std::string::npos) break;
    const size_t close = rest.find('"', eq + 2);
    if (close == std::string::npos) return "bad header";
    protocol[rest.substr(pos, eq - pos)] = httplib::detail::decode_url(rest.substr(eq + 2, close - eq - 2), false);
    pos = close + 1;
  }
  const QJsonObject config = server.fixtureJson("web/oauth.json").object();
  if (qs(protocol["oauth_consumer_key"]) != config.value("consumer_key").toString()) return "unknown consumer";
  const bool withToken = protocol.count("oauth_token") != 0;
  if (consumerOnly && withToken) return "a token where none belongs";
  const QJsonValue tokenSecret =
      consumerOnly ? QJsonValue(QString()) : config.value("tokens").toObject().value(qs(protocol["oauth_token"]));
  if (!tokenSecret.isString()) return "unknown token";

  std::vector<std::pair<std::string, std::string>> params;
  const size_t q = req.target.find('?');
  if (q != std::string::npos) params = splitPairs(req.target.substr(q + 1), false);
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0) {
    auto form = splitPairs(req.body, true);
    params.insert(params.end(), form.begin(), form.end());
  }
  for (const auto& [k, v] : protocol) {
    if (k != "oauth_signature" && k != "realm") params.emplace_back(k, v);
  }
  std::vector<std::pair<std::string, std::string>> encoded;
  for (const auto& [k, v] : params) encoded.emplace_back(pct(k), pct(v));
  std::sort(encoded.begin(), encoded.end());
  std::string normalized;
  for (const auto& [k, v] : encoded) normalized += (normalized.empty() ? "" : "&") + k + "=" + v;
  const std::string host = req.get_header_value("Host");
  const std::string path = q == std::string::npos ? req.target : req.target.substr(0, q);
  const std::string base = req.method + "&" + pct("http://" + host + path) + "&" + pct(normalized);
  const std::string key =
      pct(config.value("consumer_secret").toString().toStdString()) + "&" + pct(tokenSecret.toString().toStdString());
  const QByteArray expected = QMessageAuthenticationCode::hash(QByteArray::fromStdString(base),
                                                               QByteArray::fromStdString(key), QCryptographicHash::Sha1)
                                  .toBase64();
  if (expected.toStdString() != protocol["oauth_signature"]) return "signature mismatch";
  return {};
}

// The oauth_token of a request's OAuth 1.0 authorization, decoded; empty without one.
std::string oauthToken(const httplib::Request& req) {
  const std::string header = req.get_header_value("Authorization");
  const size_t start = header.find("oauth_token=\"");
  if (start == std::string::npos) return {};
  const size_t from = start + 13;
  const size_t end = header.find('"', from);
  if (end == std::string::npos) return {};
  return httplib::detail::decode_url(header.substr(from, end - from), false);
}

}  // namespace

bool requireOAuth(const SimulatorServer& server, const httplib::Request& req, httplib::Response& res,
                  bool consumerOnly) {
  const std::string why = checkOAuth(server, req, consumerOnly);
  if (why.empty()) return true;
  res.status = 401;
  res.set_content("{\"error\":\"" + why + "\"}", "application/json");
  return false;
}

QJsonObject accountOfSigningToken(const SimulatorServer& server, const httplib::Request& req) {
  const QString token = QString::fromStdString(oauthToken(req));
  const QJsonArray accounts = server.fixtureJson("web/sso/accounts.json").array();
  for (const QJsonValue& account : accounts) {
    if (account.toObject().value(QStringLiteral("fitnessToken")).toString() == token) return account.toObject();
  }
  return accounts.isEmpty() ? QJsonObject() : accounts.first().toObject();
}

namespace {

// The customer every token stands for is the account that signed in for the ticket the token
// was made from ("access-for-ST-0001-sso", "renewed-refresh-for-ST-...", "it-access-for-..."):
// the first account of web/sso/accounts.json is the first customer (its id ends in 0001), every
// other account a customer of its own. A token of no ticket stands for the first customer, whose
// address, until that account signs in, is the one the customer services have always answered.
constexpr char kFirstAccount[] = "runner@example.com";
constexpr char kFirstCustomerId[] = "C0FFEE00-1234-4321-8888-000000000001";
constexpr char kUnknownCustomerEmail[] = "rider@example.com";

std::mutex& customersMutex() {
  static std::mutex m;
  return m;
}
QHash<QString, QString>& customerEmails() {
  static QHash<QString, QString> emails;
  return emails;
}

// The customer of an account (empty: the first customer, no account known).
QString customerIdOf(const QString& email) {
  if (email.isEmpty()) return QString::fromLatin1(kFirstCustomerId);
  const QString id = email == QLatin1String(kFirstAccount)
                         ? QString::fromLatin1(kFirstCustomerId)
                         : QStringLiteral("C0FFEE00-1234-4321-8888-") +
                               QString::fromLatin1(
                                   QCryptographicHash::hash(email.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
  std::lock_guard lock(customersMutex());
  customerEmails().insert(id, email);
  return id;
}

QString emailOfCustomer(const QString& id) {
  std::lock_guard lock(customersMutex());
  return customerEmails().value(id, QString::fromLatin1(kUnknownCustomerEmail));
}

// The account of the ticket a token was made from; empty for a token of no issued ticket.
QString emailOfToken(const std::string& token) {
  const size_t ticket = token.find("ST-");
  return ticket == std::string::npos ? QString() : qs(accountOfSsoTicket(token.substr(ticket)));
}

QJsonObject tokenReply(const std::string& access, const std::string& refresh) {
  QJsonObject o{{"access_token", qs(access)},
                {"token_type", "Bearer"},
                {"scope", "CONNECT_READ"},
                {"customerId", customerIdOf(emailOfToken(access))},
                {"expires_in", 3600}};
  if (!refresh.empty()) o.insert("refresh_token", qs(refresh));
  return o;
}

const RouteRegistration kWeb([](SimulatorServer& server) {
  auto& http = server.http();
  SimulatorServer* s = &server;

  // Control endpoints.
  http.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/_sim/", 0) == 0) return httplib::Server::HandlerResponse::Unhandled;
    std::unique_lock lock(state().mutex);
    auto& scripts = state().scripts;
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (it->path != req.path || (!it->method.empty() && it->method != req.method)) continue;
      const ScriptedAnswer answer = std::move(*it);
      scripts.erase(it);
      if (answer.held) {
        const quint64 before = state().releases;
        ++state().holding;
        // A release counts its requests out at once (a request held after it waits for the next).
        if (!state().released.wait_for(lock, std::chrono::seconds(10), [&] { return state().releases != before; }))
          --state().holding;
      } else if (answer.delayMs > 0) {
        // Answered late, without holding the lock meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(answer.delayMs, 10000)));
        lock.lock();
      }
      if (answer.held || answer.delayMs > 0) {
        if (answer.body.empty()) {
          res.status = 200;
          res.set_content("late", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      res.status = answer.status;
      for (const auto& [k, v] : answer.headers) res.set_header(k.c_str(), v);
      res.set_content(answer.body, "application/octet-stream");
      if (answer.body.empty()) res.body.clear();
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Recorded before the answer is sent (a logger runs after it): a client that has its answer
  // finds its request in the list.
  http.set_post_routing_handler([](const httplib::Request& req, httplib::Response&) {
    if (req.path.rfind("/_sim/", 0) == 0) return;
    QJsonObject headers;
    for (const auto& [k, v] : req.headers) headers.insert(qs(k).toLower(), qs(v));
    const size_t q = req.target.find('?');
    const QJsonObject entry{{"method", qs(req.method)},
                            {"path", qs(req.path)},
                            {"target", qs(q == std::string::npos ? req.target : req.target.substr(0, q))},
                            {"query", q == std::string::npos ? QString() : qs(req.target.substr(q + 1))},
                            {"headers", headers},
                            {"remotePort", req.remote_port},
                            {"bodyBase64", QString::fromLatin1(QByteArray::fromStdString(req.body).toBase64())}};
    std::lock_guard lock(state().mutex);
    state().received.append(entry);
  });
  http.Get("/_sim/requests", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    sendJson(res, QJsonDocument(state().received));
  });
  http.Post("/_sim/reset", [](const httplib::Request&, httplib::Response& res) {
    {
      std::lock_guard lock(state().mutex);
      state().received = QJsonArray();
      state().scripts.clear();
    }
    releaseHeld();
    res.status = 204;
  });
  http.Post("/_sim/release", [](const httplib::Request&, httplib::Response& res) {
    releaseHeld();
    res.status = 204;
  });
  http.Get("/_sim/held", [](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(state().mutex);
    sendJson(res, QJsonObject{{"held", state().holding}});
  });
  http.Post("/_sim/rate", [s](const httplib::Request& req, httplib::Response& res) {
    const QJsonValue rate =
        QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object().value("bytesPerSecond");
    if (!rate.isDouble() || rate.toDouble() < 0) {
      res.status = 400;
      return;
    }
    s->setRate(std::int64_t(rate.toDouble()));
    res.status = 204;
  });
  http.Post("/_sim/script", [](const httplib::Request& req, httplib::Response& res) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    ScriptedAnswer answer;
    answer.method = o.value("method").toString().toStdString();
    answer.path = o.value("path").toString().toStdString();
    answer.status = o.value("status").toInt(200);
    answer.delayMs = o.value("delayMs").toInt(0);
    answer.held = o.value("held").toBool(false);
    answer.body = o.contains("bodyBase64")
                      ? QByteArray::fromBase64(o.value("bodyBase64").toString().toLatin1()).toStdString()
                      : o.value("body").toString().toStdString();
    const QJsonObject headers = o.value("headers").toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
      answer.headers.emplace_back(it.key().toStdString(), it.value().toString().toStdString());
    std::lock_guard lock(state().mutex);
    state().scripts.push_back(std::move(answer));
    res.status = 204;
  });

  // Geolocation.
  http.Get("/geolocation/whereami/akamai", [](const httplib::Request&, httplib::Response& res) {
    sendJson(res, QJsonObject{{"country", "DE"}});
  });

  // Sign-in service and token exchanges.
  http.Post("/api/oauth/token", [s](const httplib::Request& req, httplib::Response& res) {
    std::map<std::string, std::string> form;
    for (auto& [k, v] : splitPairs(req.body, true)) form[k] = v;
    const QJsonObject config = s->fixtureJson("web/oauth.json").object();
    if (qs(form["client_id"]) != config.value("client_id").toString()) {
      sendJson(res, QJsonObject{{"error", "invalid_client"}}, 400);
      return;
    }
    if (form["grant_type"] == "service_ticket" && !form["service_ticket"].empty() && !form["service_url"].empty()) {
      sendJson(res, tokenReply("access-for-" + form["service_ticket"], "refresh-for-" + form["service_ticket"]));
    } else if (form["grant_type"] == "refresh_token" && !form["refresh_token"].empty()) {
      sendJson(res, tokenReply("renewed-" + form["refresh_token"], ""));
    } else {
      sendJson(res, QJsonObject{{"error", "invalid_grant"}}, 400);
    }
  });
  http.Get("/sso/login", [](const httplib::Request& req, httplib::Response& res) {
    const std::string token = req.get_param_value("logintoken");
    if (token.empty()) {
      res.status = 400;
      return;
    }
    // The ticket goes back in the query of the page the sign-on service redirects to: the
    // checkout page of this simulator when that is the service asked for (the checkout window's
    // signed-in address), else the sign-on service's own end page.
    const QUrl service(QString::fromStdString(req.get_param_value("service")));
    if (service.scheme() == QLatin1String("http") && service.path() == QLatin1String("/shared/us/wlc-client.html") &&
        service.authority().toStdString() == req.get_header_value("Host")) {
      QUrlQuery query(service);
      query.addQueryItem(QStringLiteral("ticket"), QString::fromStdString("ST-" + token));
      QUrl target(service);
      target.setQuery(query);
      res.set_redirect(target.toString(QUrl::FullyEncoded).toStdString(), 302);
      return;
    }
    // Asked for an extra ticket of the embedded sign-in page: the signed-in page carries one, in
    // its script, for the customer every login token stands for here (web/sso/accounts.json).
    if (req.get_param_value("generateExtraServiceTicket") == "true" && service.path() == QLatin1String("/sso/embed")) {
      const std::string signedIn = accountOfLoginToken(token);
      const std::string ticket = issueSsoTicket(signedIn.empty() ? kUnknownCustomerEmail : signedIn);
      res.set_content(
          "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Signed in</title>"
          "<script>var sso = {\n  serviceTicket: '" +
              ticket + "',\n  service: 'embed'\n};</script></head><body>Signed in</body></html>",
          "text/html; charset=utf-8");
      return;
    }
    res.set_redirect("/sso/done?service=x%3Dy&ticket=" + pct("ST-" + token), 302);
  });
  http.Get("/sso/done",
           [](const httplib::Request&, httplib::Response& res) { res.set_content("signed in", "text/plain"); });
  http.Post("/oauthTokenExchangeService/kinexaToIT", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    const QString kinexa = body.value("kinexaAccessToken").toString();
    sendJson(res, QJsonObject{{"accessToken", "it-" + kinexa},
                              {"tokenType", "Bearer"},
                              {"refreshToken", "it-refresh"},
                              {"scope", "IT"},
                              {"customerId", customerIdOf(emailOfToken(kinexa.toStdString()))},
                              {"expiresIn", 7200}});
  });
  http.Post(R"(/api/auth/tokens/([^/]+))", [](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Authorization").rfind("Bearer ", 0) != 0) {
      res.status = 401;
      return;
    }
    sendJson(res, QJsonObject{{"token", "jwt-for-" + qs(req.matches[1].str())}});
  });
  http.Get(R"(/customerBusinessServices/rest/DodozeCustomer/customers/([^/]+)/)", [](const httplib::Request& req,
                                                                                     httplib::Response& res) {
    const QString id = qs(req.matches[1].str());
    sendJson(res, QJsonObject{{"id", id}, {"primaryEmailAddress", QJsonObject{{"emailAddress", emailOfCustomer(id)}}}});
  });
  http.Get(R"(/customerBusinessServices/rest/DodozeCustomer/customers/([^/]+)/foreignSystemIdentifiers)",
           [](const httplib::Request& req, httplib::Response& res) {
             if (req.get_param_value("systemName") != "MY_DODOZE") {
               sendJson(res, QJsonDocument(QJsonArray()));
               return;
             }
             sendJson(res, QJsonDocument(
                               QJsonArray{QJsonObject{{"foreignSystemName", "MY_DODOZE"}, {"identifier", "md-42"}}}));
           });
  http.Post(R"(/accountProcessServices/customerAccounts/([^/]+)/checkPasswordForToken)",
            [](const httplib::Request& req, httplib::Response& res) {
              if (req.body != "correct horse") {
                res.status = 401;
                return;
              }
              res.set_content("pct-7f3a", "text/plain");
            });
  http.Post("/oauth-service/oauth/webToken", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    sendJson(res, QJsonObject{{"webToken", "wt-1"},
                              {"consumerId", 12},
                              {"userProfileId", 5550123},
                              {"createDate", "2026-01-01"},
                              {"expireDate", "2026-01-02"},
                              {"lastUsedDate", "2026-01-01"},
                              {"usageCount", 3}});
  });

  // Consents.
  http.Get("/consentTextServices/consentText", [s](const httplib::Request& req, httplib::Response& res) {
    const std::string type = req.get_param_value("consentTypeId");
    if (type.empty() || type.find('/') != std::string::npos || req.get_param_value("locale").empty()) {
      res.status = 400;
      return;
    }
    serveJsonFixture(*s, req, "web/consent/" + type + ".json", res);
  });
  // An account of its own (web/consent/accounts/<OAuth token>.json) is answered from it; any other
  // from the common web/consent/account-consent.json.
  http.Get(R"(/gdprconsent-service/feature/consent/([^/]+))", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    const std::string token = oauthToken(req);
    const std::string own = "web/consent/accounts/" + token + ".json";
    if (!token.empty() && token.find('/') == std::string::npos && !s->fixtureFile(own).empty()) {
      serveJsonFixture(*s, req, own, res);
      return;
    }
    serveJsonFixture(*s, req, "web/consent/account-consent.json", res);
  });
  http.Get(R"(/api/upload-consent/units/(\d+)/consents)", [s](const httplib::Request& req, httplib::Response& res) {
    if (req.get_header_value("Dodoze-Client-Guid").empty()) {
      res.status = 400;
      return;
    }
    serveJsonFixture(*s, req, "web/consent/device-consents.json", res);
  });
  http.Get("/userpreference-service/account.deviceSync", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    sendJson(res, QJsonObject{{"key", "account.deviceSync"}, {"value", "FALSE"}});
  });
  http.Post(R"(/gdprconsent-service/consent/revoke/([^/]+)/(true|false))",
            [s](const httplib::Request& req, httplib::Response& res) {
              if (!requireOAuth(*s, req, res)) return;
              if (req.get_header_value("passwordChallengeToken").empty()) {
                res.status = 403;
                return;
              }
              sendJson(res, QJsonObject{{"consentState", "REVOKED NOT DELETED"}, {"userProfilePk", 5550123}});
            });
  http.Post(R"(/gdprconsent-service/consent/(grant|revoke))", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    sendJson(res, QJsonObject{{"consentState", req.matches[1].str() == "grant" ? "GRANTED" : "REVOKED"},
                              {"userProfilePk", 5550123}});
  });
  http.Put(R"(/api/upload-consent/units/(\d+)/consents/([^/]+)/versions/([^/]+)/state)",
           [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
  http.Post("/userpreference-service/", [s](const httplib::Request& req, httplib::Response& res) {
    if (!requireOAuth(*s, req, res)) return;
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    sendJson(res, QJsonObject{{"key", body.value("key")}, {"value", body.value("value")}});
  });
  http.Post(R"(/gdprconsent-service/consent/([^/]+)/confirmDelete)",
            [s](const httplib::Request& req, httplib::Response& res) {
              if (!requireOAuth(*s, req, res)) return;
              res.status = 204;
            });

  // Device information and registration.
  // A unit of its own fixture (web/device-info/<unit id>.json) is answered from it; any other
  // from the common web/device-info.json. A unit's fixture that holds only a
  // "CustomServerErrorMessage" is refused with the service's own error (555) and that message.
  http.Post("/Lorvan/ProtobufApi/UnitService/GetUnitDisplayInfo",
            [s](const httplib::Request& req, httplib::Response& res) {
              const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
              const qint64 unit = body.value("BasicUnitInfo").toObject().value("UnitId").toInteger(-1);
              const std::string own = "web/device-info/" + std::to_string(unit) + ".json";
              if (unit >= 0 && !s->fixtureFile(own).empty()) {
                const QJsonObject record = s->fixtureJson(own).object();
                if (record.contains(QStringLiteral("CustomServerErrorMessage"))) {
                  Dodoze::Cartography::Services::Interface::Proto::Application::CustomServerError error;
                  error.set_exceptiontype("UnitNotAddableException");
                  error.set_customservererrormessage(
                      record.value(QStringLiteral("CustomServerErrorMessage")).toString().toStdString());
                  res.status = 555;
                  res.set_content(error.SerializeAsString(), "application/octet-stream");
                  return;
                }
                serveJsonFixture(*s, req, own, res);
                return;
              }
              serveJsonFixture(*s, req, "web/device-info.json", res);
            });
  http.Post("/Lorvan/ProtobufApi/UnitService/RegisterContactForUnit",
            [](const httplib::Request& req, httplib::Response& res) {
              const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
              // The consent given with the registration comes as a pair of texts, or not at all.
              const QJsonValue consentType = body.value("ConsentTypeId");
              const QJsonValue consentVersion = body.value("ConsentTypeVersion");
              const bool consent = consentType.isUndefined() && consentVersion.isUndefined()
                                       ? true
                                       : consentType.isString() && !consentType.toString().isEmpty() &&
                                             consentVersion.isString() && !consentVersion.toString().isEmpty();
              res.status = body.value("EmailAddress").toString().contains('@') && consent ? 204 : 400;
            });
  http.Post("/Devices/Quellin/RepairDeviceXml", [](const httplib::Request& req, httplib::Response& res) {
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
    QString content = body.value("Content").toString();
    if (!content.endsWith("</Device>")) content += "</Device>";
    sendJson(res, QJsonObject{{"$id", "1"}, {"Content", content}});
  });
  http.Post("/Lorvan/ProtobufApi/Analytics/ReportGenericAnalyticEvents",
            [](const httplib::Request& req, httplib::Response& res) {
              const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
              if (!body.value("genericAnalyticEvents").isArray()) {
                res.status = 400;
                return;
              }
              res.set_content("accepted", "text/plain");
            });
});

}  // namespace
}  // namespace simulator
