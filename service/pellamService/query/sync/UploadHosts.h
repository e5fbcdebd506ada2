#pragma once
// Where activity files may go. The upload locations come from a server answer (or the
// overrides property list) and the status URLs from the answers to uploads, so each is checked
// before anything is sent or signed for it: https on a host of the setting "KinexaUploadHosts"
// (a list of host names in the service's user defaults; by default the hosts of the configured
// fitness-service base URLs), or plain http on such a host that is a loopback address.

#include <QStringList>
#include <QUrl>

namespace upload_hosts {

inline const QString kKinexaUploadHostsKey = QStringLiteral("KinexaUploadHosts");

// The allowed host names, in lower case.
QStringList allowedHosts();
bool isAllowed(const QUrl& url);
// "The upload address <scheme>://<host> is not one of the fitness service's addresses." for the
// error of a refused address (no path or query, which may carry tokens).
QString refusalMessage(const QUrl& url);

}  // namespace upload_hosts
