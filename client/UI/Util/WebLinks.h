#pragma once
// Opening web pages in the user's browser from the help and About windows. Only http and https
// addresses are opened; anything else (file:, a program's scheme, a malformed setting) is
// refused with a log line. A page no browser takes is told to the user, with its address (never
// a secret it holds).
// Tests install their own opener to see what would open.

#include <QUrl>
#include <functional>

namespace web_links {

// Opens the page; false when the address is refused or the browser could not be asked (told).
// The address told, and logged, never holds its user name, password or a query item that looks
// like a credential.
bool openWebLink(const QUrl& url);
// The same for an address that holds a secret (a signed-in address with its login token): the
// browser gets `url`, the user and the log see only `shown` (the page's address without it).
bool openWebLink(const QUrl& url, const QUrl& shown);
// The same, but a browser that could not be asked is not told: for a caller that tries other
// pages after this one and tells the user only when the last fails.
bool tryWebLink(const QUrl& url);
// The address of a setting of the user-interface program (a text), checked by the same rule.
QUrl urlFromSetting(const QString& key);
// Replaces the opener (null: the desktop's); returns the previous one.
using Opener = std::function<bool(const QUrl&)>;
Opener setOpener(Opener opener);

}  // namespace web_links
