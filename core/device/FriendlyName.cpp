#include "core/device/FriendlyName.h"

#include <QRegularExpression>
#include <algorithm>

QString friendly_name::withoutNumber(const QString& name) {
  static const QRegularExpression kNumbered(QStringLiteral(" - \\d+$"));
  return QString(name).remove(kNumbered);
}

QString friendly_name::unused(const QString& proposed, const QStringList& others) {
  const QString base = withoutNumber(proposed);
  const QRegularExpression pattern(QStringLiteral("^") + QRegularExpression::escape(base) +
                                   QStringLiteral(" - (\\d+)$"));
  QList<qint64> used{1};
  bool conflict = false;
  for (const QString& name : others) {
    if (name == proposed) conflict = true;
    const auto match = pattern.match(name);
    if (match.hasMatch()) used.append(qint64(match.captured(1).toInt()) + 1);
  }
  if (!conflict) return proposed;
  std::sort(used.begin(), used.end());
  used.erase(std::unique(used.begin(), used.end()), used.end());
  qint64 k = used.first();
  for (qsizetype i = 1; i < used.size() && used[i] == k + 1; ++i) k = used[i];
  return QStringLiteral("%1 - %2").arg(base).arg(k);
}
