#include "core/util/AppIcons.h"

#include "core/util/OstrelConstants.h"

namespace AppIcons {

QIcon builtInApplicationIcon() {
  QIcon builtIn;
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    builtIn.addFile(QStringLiteral(":/app-icons/%1-%2.png").arg(kApplicationId).arg(size), QSize(size, size));
  return builtIn;
}

QIcon applicationIcon() { return QIcon::fromTheme(kApplicationId, builtInApplicationIcon()); }

QIcon symbolicIcon(const QIcon& fallback) {
  return QIcon::fromTheme(kApplicationId + QStringLiteral("-symbolic"), fallback);
}

}  // namespace AppIcons
