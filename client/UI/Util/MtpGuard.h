#pragma once
// The guard against programs that open MTP devices themselves and so keep them from the
// service: on Linux the desktop's MTP file-system daemon (its executable names are a setting).
// While the program runs, a light look at the process table every few seconds notices such a
// program starting; when the service manages an MTP device the user is asked, and "OK" ends
// those programs by process id.

#include "client/Util/DialogRunner.h"
#include "client/Util/ProcessTable.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>

class ServiceClient;
class QWidget;

inline constexpr qint32 kMountTypeMtp = 4;

class MtpGuard : public QObject {
  Q_OBJECT

 public:
  MtpGuard(ServiceClient& client, ProcessTable processes, QObject* parent = nullptr);

  // Starts the watch; the programs running now count as seen.
  void start();
  // One look: a holder that was not running at the last look, while the service manages an
  // MTP device, brings up the alert.
  void poll();
  // At the main window's load: any holder running while an MTP device is managed brings up the
  // alert; on "OK" the service is asked to refresh its connected devices.
  void checkAtWindowLoad();

  // How a holder is ended (tests record instead).
  void setTerminator(std::function<bool(qint64)> terminator) { mTerminator = std::move(terminator); }

 private:
  QList<RunningProgram> holders() const;
  bool managesMtpDevice();
  // The alert, over the program's window; when the user chooses to end the holders they are
  // ended, then `ended` runs.
  void askAndEnd(const QList<RunningProgram>& running, std::function<void()> ended);

  ServiceClient& mClient;
  ProcessTable mProcesses;
  QTimer mTimer;
  QSet<qint64> mSeen;
  Question mQuestion;
  std::function<bool(qint64)> mTerminator = &ProcessTable::terminate;
};
