#include "client/UI/Util/ScreenHelper.h"

#include <QGuiApplication>
#include <QScreen>

bool ScreenHelper::retinaDisplay() {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->devicePixelRatio() >= 2.0) return true;
  return false;
}
