#pragma once
// The service tickets the simulated sign-in page has handed out, shared with the routes that
// exchange them: each names the fixture account that signed in for it.

#include <string>

namespace simulator {

// The e-mail address of the account a sign-in ticket was issued for; empty for a ticket the
// sign-in page never issued.
std::string accountOfSsoTicket(const std::string& ticket);

// A fresh ticket of the sign-in service for the account of that e-mail address.
std::string issueSsoTicket(const std::string& email);

}  // namespace simulator
