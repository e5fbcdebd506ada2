#pragma once
// Shared set-up of the program benchmarks: a private home folder, web services pointed at a
// closed loopback port (or the simulator), managed devices in the device cache, the runs of a
// benchmark's own side in a process of its own and of its peer in a shell, and the figures they
// print.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class AbstractDeviceOperation;
class QProcess;
class QTemporaryDir;
class XMLDevice;
class MountPoint;

namespace bench_support {

// Points HOME and the XDG folders into a new temporary folder (removed with the result) and
// makes Qt draw offscreen unless a platform is set.
std::unique_ptr<QTemporaryDir> usePrivateHome();
// Every base URL of the web services goes to 127.0.0.1:1, so nothing leaves the machine.
void useClosedWebServices();
// Every base URL of the web services goes to `base` (a simulator's "http://127.0.0.1:PORT").
void useWebServicesAt(const QString& base);
// `count` managed devices (copies of the sample device) from unit id `firstUnit` on.
void writeManagedDevices(int count, quint32 firstUnit);
// The service's side of a benchmark home: its defaults domain, closed web services and the
// managed devices.
void prepareServiceData(int devices, quint32 firstUnit);

// A device record of a plain device on the mount point: no data types, no update files.
std::shared_ptr<XMLDevice> plainDevice(const std::shared_ptr<MountPoint>& mountPoint, quint32 unitID,
                                       const QString& model);

// Starts `operation`, lets it at its device and runs the event loop until it has ended; the
// nanoseconds that took.
qint64 runToEnd(AbstractDeviceOperation& operation);
// What our side prints for runOurSide: "rss-growth-kib" (the peak resident size above
// `idleKiB`) and "update-ns".
void printOurFigures(qint64 idleKiB, qint64 updateNs);

// Runs `program` with `arguments` (a benchmark's own side) and adds the figures it printed:
// "update-ns N" to `seconds`, "rss-growth-kib N" to `rssMiB`; false (said) when it failed.
// `output`, when given, receives all it printed, for figures of the benchmark's own.
bool runOurSide(const QString& program, const QStringList& arguments, QList<double>* seconds, QList<double>* rssMiB,
                QByteArray* output = nullptr);
// Runs `script` with sh (a benchmark's peer); its wall-clock seconds (a failure is said, and
// `ok`, when given, tells whether the script succeeded).
double shellSeconds(const QString& script, bool* ok = nullptr);
// `rounds` rounds of one run of each side (`run(true)` ours, `run(false)` the peer's), in a new
// random order each round (the same orders from run to run); false as soon as a run fails.
bool interleave(int rounds, const std::function<bool(bool ours)>& run);
// The same with the order swapped every round (ours first, then the peer first, ...), so each
// side follows a run of either side equally often: for benchmarks whose runs leave the machine
// in a state that slows the next run (a file system still busy with what the last one wrote).
bool interleaveAlternating(int rounds, const std::function<bool(bool ours)>& run);
// Starts the web-service simulator (bin/dodoze-simulator beside bench/) on a free loopback port,
// on `fixtures` when given; its base URL ("http://127.0.0.1:PORT"), empty (said) when it did not
// start.
QString startSimulator(QProcess& simulator, const QString& fixtures = {});
// Removes the folder with what it holds and makes it again, empty.
void emptyFolder(const QString& folder);

double median(QList<double> values);
// "min / median / max" with `decimals` decimals.
QString spread(QList<double> values, int decimals = 1);
// The machine's load averages over 1, 5 and 15 minutes ("?" when they cannot be read).
QString loadAverage();
// VmRSS of a process, in MB.
double residentMB(qint64 pid);
// VmHWM (peak resident size) of this process, in KiB; -1 when it cannot be read.
qint64 peakResidentKiB();

}  // namespace bench_support
