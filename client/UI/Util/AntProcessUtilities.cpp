#include "client/UI/Util/AntProcessUtilities.h"

#include "client/UI/Util/ClientSettings.h"
#include "client/Util/DialogRunner.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

AntProcessUtilities::Type AntProcessUtilities::firstRunningAntApplicaton(const ProcessTable& processes) {
  auto& defaults = platform::UserDefaults::standard();
  const QString hollan = defaults.stringForKey(client_settings::kAntHollanProgramKey).toLower();
  const QString brisco = defaults.stringForKey(client_settings::kAntBriscoProgramKey).toLower();
  QStringList names;
  if (!hollan.isEmpty()) names << hollan;
  if (!brisco.isEmpty()) names << brisco;
  for (const RunningProgram& program : processes.programsNamed(names)) {
    const QString name = program.name.toLower();
    if (name == hollan) return Hollan;
    if (name == brisco) return Brisco;
  }
  return None;
}

QString AntProcessUtilities::alertBodyKey(Type type) {
  switch (type) {
    case Hollan: return QStringLiteral("AntStickInUseBodyHollan");
    case Brisco: return QStringLiteral("AntStickInUseBodyBrisco");
    default: return QStringLiteral("AntStickInUseBodyUnknownApp");
  }
}

void AntProcessUtilities::displayRunningAntApplicationAlert(const ProcessTable& processes) {
  const Type type = firstRunningAntApplicaton(processes);
  static const char* const kNames[] = {"none", "Hollan", "Brisco"};
  DLOG_INFO("AntProcessUtilities: display running ANT application alert of type: {}", kNames[type]);
  displayAlertForAntApplication(type);
}

void AntProcessUtilities::displayAlertForAntApplication(Type type) {
  const AlertSpec alert{
      QStringLiteral("SyncErrorTitle"), alertBodyKey(type), {QStringLiteral("OkButton")}, AlertStyle::Normal};
  platform::dispatchMain([alert] { DialogRunner::shared().ask(alert, nullptr); });
}
