#include "platform/EntryNames.h"

namespace platform {

std::optional<QStringList> normalisedComponents(const QStringList& components) {
  QStringList kept;
  for (const QString& part : components) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (kept.isEmpty()) return std::nullopt;
      kept.removeLast();
      continue;
    }
    kept.append(part);
  }
  return kept;
}

bool isSafeEntryName(const QString& name) {
  if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return false;
  const QStringList parts = name.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (part == QLatin1String("..")) return false;
  const auto kept = normalisedComponents(parts);
  return kept && !kept->isEmpty();
}

}  // namespace platform
