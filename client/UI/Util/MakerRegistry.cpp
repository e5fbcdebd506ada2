#include "client/UI/Util/MakerRegistry.h"

#include "platform/Log.h"

#include <QMutex>
#include <QtGlobal>

namespace maker_registry {
namespace {

QMutex& mutex() {
  static QMutex m;
  return m;
}

RefusalHandler& handler() {
  static RefusalHandler h;
  return h;
}

}  // namespace

RefusalHandler setRefusalHandler(RefusalHandler replacement) {
  QMutexLocker lock(&mutex());
  RefusalHandler before = std::move(handler());
  handler() = std::move(replacement);
  return before;
}

void logRefusals() {
  setRefusalHandler([](const char* registry, const QString& name) {
    DLOG_ERROR("A second {} maker for \"{}\" was refused: the first one registered stays", registry, name);
  });
}

void refuse(const char* registry, const QString& name) {
  RefusalHandler current;
  {
    QMutexLocker lock(&mutex());
    current = handler();
  }
  if (current) {
    current(registry, name);
    return;
  }
  qFatal("A second %s maker for \"%s\" was registered: each name has one maker", registry, qPrintable(name));
}

}  // namespace maker_registry
