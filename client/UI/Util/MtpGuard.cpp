#include "client/UI/Util/MtpGuard.h"

#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/UIConstants.h"
#include "core/device/ClientDevice.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

MtpGuard::MtpGuard(ServiceClient& client, ProcessTable processes, QObject* parent)
    : QObject(parent), mClient(client), mProcesses(std::move(processes)) {
  connect(&mTimer, &QTimer::timeout, this, &MtpGuard::poll);
}

QList<RunningProgram> MtpGuard::holders() const {
  const QVariant names = platform::UserDefaults::standard().objectForKey(client_settings::kMtpHolderProgramsKey);
  return mProcesses.programsNamed(names.toStringList());
}

bool MtpGuard::managesMtpDevice() {
  auto* service = mClient.service();
  return service && !service->getManagedDevicesOfMountType(kMountTypeMtp).isEmpty();
}

void MtpGuard::start() {
  mSeen.clear();
  for (const RunningProgram& program : holders()) mSeen.insert(program.pid);
  const double interval = platform::UserDefaults::standard().doubleForKey(client_settings::kMtpWatchIntervalKey);
  mTimer.start(UIConstants::scaledMilliseconds(interval > 0 ? interval : 5.0));
}

void MtpGuard::askAndEnd(const QList<RunningProgram>& running, std::function<void()> ended) {
  // One question at a time: a holder started while it is open is among those it ends.
  if (mQuestion.isOpen()) return;
  const AlertSpec alert{QStringLiteral("AndroidFileTransferMustCloseHeader"),
                        QStringLiteral("AndroidFileTransferMustCloseBody"),
                        {QStringLiteral("OK"), QStringLiteral("Cancel")},
                        AlertStyle::Normal};
  mQuestion = DialogRunner::shared().ask(alert, this, [this, running, ended = std::move(ended)](int answer) {
    if (answer != 0) return;
    for (const RunningProgram& program : running) {
      DLOG_INFO("Ending {} ({}), which holds MTP devices", program.name, program.pid);
      mTerminator(program.pid);
    }
    if (ended) ended();
  });
}

void MtpGuard::poll() {
  const QList<RunningProgram> running = holders();
  bool started = false;
  QSet<qint64> now;
  for (const RunningProgram& program : running) {
    now.insert(program.pid);
    if (!mSeen.contains(program.pid)) started = true;
  }
  mSeen = now;
  if (!started || !managesMtpDevice()) return;
  DLOG_WARN("Android File Transfer launch detected and user has MTP device added.");
  askAndEnd(running, {});
}

void MtpGuard::checkAtWindowLoad() {
  const QList<RunningProgram> running = holders();
  if (running.isEmpty() || !managesMtpDevice()) return;
  DLOG_WARN("Android File Transfer detected");
  askAndEnd(running, [this] {
    if (auto* service = mClient.service()) service->refreshManagedConnectedDevices();
  });
}
