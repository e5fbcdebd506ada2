#pragma once
// The web addresses the hub and the dashboard open in the default browser. Each is a setting of
// the program's own defaults domain with a default of its own; only http and https addresses are
// ever opened (openWebAddress).

#include <QString>

namespace dashboard_links {

inline const QString kAviationDatabaseKey = QStringLiteral("AviationDatabaseURL");
inline const QString kFlyDodozeKey = QStringLiteral("FlyDodozeURL");
inline const QString kGaldorEditKey = QStringLiteral("GaldorEditURL");
// The maker's statement on web orders, a PDF on its static-content host.
inline const QString kWebOrderStatementKey = QStringLiteral("WebOrderStatementURL");
inline const QString kHoundlinkPage = QStringLiteral("prod556023.html");

// The setting's address, or its default when the setting is unset or empty.
QString address(const QString& key);
// Opens the setting's address; false when it is not an http(s) address.
bool open(const QString& key);

}  // namespace dashboard_links
