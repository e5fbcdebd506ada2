#pragma once
// The rule for addresses that reach the service from outside its own configuration: the map
// and content endpoints of web-install manifests, which any web page can hand in. Such an
// address is used only when it is https (plain http only to a loopback host) and its host is
// on the allow-list setting "ThirdPartyUpdateHosts" (a list of host names; by default the hosts
// of the configured base URLs of the maker's web services). Anything else is refused with a
// log line before a connection is made.
//
// The maker's own headers that identify this installation (session) go only to the hosts of
// the configured base URLs.

#include <QStringList>
#include <QUrl>

class ThirdPartyEndpoint {
 public:
  static constexpr char kAllowedHostsKey[] = "ThirdPartyUpdateHosts";

  // The hosts of the configured base URLs, lower case, without repeats.
  static QStringList baseUrlHosts();
  // The setting's hosts, or the base URL hosts when it holds none.
  static QStringList allowedHosts();
  // True when the address may be asked; logs the refusal (naming `purpose`) otherwise.
  static bool isAllowed(const QUrl& url, const char* purpose);
  // True when the address lies on a host of the configured base URLs.
  static bool isBaseUrlHost(const QUrl& url);
};
