#pragma once
// The service tickets the simulated sign-in page has handed out, shared with the routes that
// exchange them: each names the fixture account that signed in for it.

#include <string>

namespace simulator {

// The e-mail address of the account a sign-in ticket was issued for; empty for a ticket the
// sign-in page never issued.
std::string accountOfSsoTicket(const std::string& ticket);

// The e-mail address of the account a login token (of /sso/requestToken) stands for; empty when
// its access token came from no ticket.
std::string accountOfLoginToken(const std::string& token);

// A fresh ticket of the sign-in service for the account of that e-mail address.
std::string issueSsoTicket(const std::string& email);

}  // namespace simulator
