#include "client/UI/Shared/DashboardLinks.h"

#include "client/UI/Shared/PageNotification.h"
#include "platform/UserDefaults.h"

#include <QHash>

namespace dashboard_links {

QString address(const QString& key) {
  static const QHash<QString, QString> defaults = {
      {kAviationDatabaseKey, QStringLiteral("https://fly.dodoze.com/fly-dodoze/database/")},
      {kFlyDodozeKey, QStringLiteral("https://fly.dodoze.com/")},
      {kGaldorEditKey, QStringLiteral("https://www.dodoze.com/galdor-edit/")},
      {kWebOrderStatementKey, QStringLiteral("https://static.dodoze.com/pdfs/legal/Web_order_statement.pdf")},
  };
  const QString value = platform::UserDefaults::standard().stringForKey(key);
  return value.isEmpty() ? defaults.value(key) : value;
}

bool open(const QString& key) { return openWebAddress(address(key)); }

}  // namespace dashboard_links
