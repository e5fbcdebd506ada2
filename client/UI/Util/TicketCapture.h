#pragma once
// What the sign-in page does with the addresses its main frame goes to: it collects the service
// tickets the sign-in service hands out in its redirects, and decides which addresses the page
// may load, which open in the user's browser and which it refuses.
//
// A redirect carries one of two keys in its query: "service" (the address the ticket is for)
// or "ticket". Only redirects of the main frame to the sign-in service's own host (https, or
// http on this computer) count; keys and values are percent-decoded; a value holding "=" is
// the text after its last "=". A ticket equal to the one collected last is a repeat.

#include <QList>
#include <QString>
#include <QUrl>

struct ServiceTicket {
  QString ticket;
  QString url;  // the service address that came with it

  bool operator==(const ServiceTicket&) const = default;
};

class TicketCapture {
 public:
  enum class Outcome {
    Ignored,       // nothing new: no query, no service address yet, no ticket, or a repeat
    NeedsAnother,  // a new ticket, but fewer than the configuration asks for
    Complete,      // as many distinct tickets as asked for: the exchange may start
  };

  explicit TicketCapture(qint64 ticketQuantity = 1) : mTicketQuantity(ticketQuantity) {}

  // A new showing of the page: no tickets collected yet (the last service address and the
  // repeat check stay, as they do across reloads).
  void reset() { mTickets.clear(); }
  // A redirect of the page's main frame.
  Outcome redirected(const QUrl& address, const QUrl& signInBase);

  const QList<ServiceTicket>& tickets() const { return mTickets; }
  const QString& serviceTicket() const { return mServiceTicket; }
  const QString& serviceUrl() const { return mServiceUrl; }
  const QString& previousServiceTicket() const { return mPreviousServiceTicket; }
  // With more than one ticket: the oldest, which the exchange does not use (it takes the ticket
  // collected last); empty otherwise.
  QString extraTicket() const;

  // Whether an address is one the sign-in service's redirects may come from.
  static bool isSignInAddress(const QUrl& address, const QUrl& signInBase);

 private:
  qint64 mTicketQuantity;
  QString mPreviousServiceTicket;
  QString mServiceTicket;
  QString mServiceUrl;
  QList<ServiceTicket> mTickets;
};

// Where a navigation of a page that shows the maker's web pages may go.
enum class WebNavigation {
  Load,           // the page loads it
  OpenInBrowser,  // the user's browser opens it; the page stays
  Refuse,         // neither (not https, and not http on this computer)
};

// A navigation of the sign-in page: the maker's terms and privacy pages (addresses holding the
// public website's address followed by "/terms" or "/privacy") open in the browser; other
// https addresses (and http ones on this computer) load.
WebNavigation signInNavigation(const QUrl& address, const QUrl& publicWebsite);
// Whether an address may be loaded into a page or handed to the browser: https with a host, or
// http on this computer.
bool isSecureWebAddress(const QUrl& address);
