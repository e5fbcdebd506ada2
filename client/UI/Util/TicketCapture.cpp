#include "client/UI/Util/TicketCapture.h"

#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/WebOrigin.h"
#include "platform/Log.h"

namespace {

// The first "service" or "ticket" part of a query, decoded.
struct QueryPart {
  enum class Key { None, Service, Ticket } key = Key::None;
  QString value;
};

QueryPart firstServiceOrTicket(const QString& query) {
  for (const QString& part : query.split(QLatin1Char('&'))) {
    const QStringList pieces = part.split(QLatin1Char('='));
    if (pieces.size() < 2) continue;
    const QString key = QUrl::fromPercentEncoding(pieces.first().toUtf8());
    const QString value = QUrl::fromPercentEncoding(pieces.last().toUtf8());
    if (key == QLatin1String("service")) return {QueryPart::Key::Service, value};
    if (key == QLatin1String("ticket")) return {QueryPart::Key::Ticket, value};
  }
  return {};
}

}  // namespace

bool isSecureWebAddress(const QUrl& address) {
  return address.isValid() && !address.host().isEmpty() && ServerUtil::isHttpsOrLoopback(address);
}

bool TicketCapture::isSignInAddress(const QUrl& address, const QUrl& signInBase) {
  return isSecureWebAddress(address) && isSameOrigin(address, signInBase);
}

TicketCapture::Outcome TicketCapture::redirected(const QUrl& address, const QUrl& signInBase) {
  if (!isSignInAddress(address, signInBase)) return Outcome::Ignored;
  // The query as it was sent, escapes kept, so that an escaped "&" or "=" stays inside its value.
  const QString query = address.query(QUrl::FullyEncoded);
  if (query.isEmpty()) {
    DLOG_INFO("SSO - No query string found.");
    return Outcome::Ignored;
  }
  const QueryPart part = firstServiceOrTicket(query);
  if (part.key == QueryPart::Key::Service) mServiceUrl = part.value;
  if (part.key == QueryPart::Key::Ticket) mServiceTicket = part.value;
  if (mServiceUrl.isEmpty()) {
    DLOG_INFO("SSO - No service URL found.");
    return Outcome::Ignored;
  }
  if (mServiceTicket.isEmpty()) {
    DLOG_INFO("SSO - No service ticket found.");
    return Outcome::Ignored;
  }
  if (mServiceTicket == mPreviousServiceTicket) {
    DLOG_INFO("SSO - Ticket matches previous ticket.");
    return Outcome::Ignored;
  }
  mPreviousServiceTicket = mServiceTicket;
  mTickets.append(ServiceTicket{mServiceTicket, mServiceUrl});
  if (mTickets.size() >= mTicketQuantity) return Outcome::Complete;
  DLOG_INFO("SSO - Another ticket needed, reloading.");
  return Outcome::NeedsAnother;
}

QString TicketCapture::extraTicket() const { return mTickets.size() > 1 ? mTickets.first().ticket : QString(); }

WebNavigation signInNavigation(const QUrl& address, const QUrl& publicWebsite) {
  if (!isSecureWebAddress(address)) return WebNavigation::Refuse;
  QString site = publicWebsite.toString();
  while (site.endsWith(QLatin1Char('/'))) site.chop(1);
  const QString text = address.toString();
  for (const char* path : {"/terms", "/privacy"})
    if (text.contains(site + QLatin1String(path))) return WebNavigation::OpenInBrowser;
  return WebNavigation::Load;
}
