// The updater program: replaces the installed program folder with a signed update image and
// restarts the user-interface program or the service.

#include "service/Upmender/UpmenderApp.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  upmender::UpmenderApp updater(app.arguments().mid(1));
  QTimer::singleShot(0, &updater, [&updater] { updater.start(); });
  return QCoreApplication::exec();
}
