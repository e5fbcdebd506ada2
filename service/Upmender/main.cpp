// The updater program: replaces the installed program folder with a signed update image and
// restarts the user-interface program or the service.

#include "core/util/OstrelConstants.h"
#include "platform/CommandLine.h"
#include "service/Upmender/UpmenderApp.h"

#include <QCoreApplication>
#include <QTimer>

int main(int argc, char** argv) {
  platform::CommandLine commandLine(
      kUpdaterProgramName, kOstrelShortVersion,
      QStringLiteral("The updater of Dodoze Ostrel: the service starts it with a downloaded update. It waits until "
                     "neither program runs, installs the update and restarts the program it was told to."),
      platform::CommandLine::Style::SingleDashWords);
  commandLine.addOption(
      {QStringLiteral("update"), QStringLiteral("The signed update image."), QStringLiteral("IMAGE")});
  commandLine.addOption(
      {QStringLiteral("current"), QStringLiteral("The installed program folder."), QStringLiteral("FOLDER")});
  commandLine.addOption({QStringLiteral("restart"), QStringLiteral("The program to start afterwards."),
                         QStringLiteral("client|service")});
  if (const auto exitCode = commandLine.parse(argc, argv)) return *exitCode;

  QCoreApplication app(argc, argv);
  upmender::UpmenderApp updater(app.arguments().mid(1));
  QTimer::singleShot(0, &updater, [&updater] { updater.start(); });
  return QCoreApplication::exec();
}
