#pragma once
// Shared set-up of the program benchmarks: a private home folder, web services pointed at a
// closed loopback port, managed devices in the device cache, and the figures they print.

#include <QList>
#include <QString>
#include <memory>

class QTemporaryDir;
class XMLDevice;
class MountPoint;

namespace bench_support {

// Points HOME and the XDG folders into a new temporary folder (removed with the result) and
// makes Qt draw offscreen unless a platform is set.
std::unique_ptr<QTemporaryDir> usePrivateHome();
// Every base URL of the web services goes to 127.0.0.1:1, so nothing leaves the machine.
void useClosedWebServices();
// `count` managed devices (copies of the sample device) from unit id `firstUnit` on.
void writeManagedDevices(int count, quint32 firstUnit);
// The service's side of a benchmark home: its defaults domain, closed web services and the
// managed devices.
void prepareServiceData(int devices, quint32 firstUnit);

// A device record of a plain device on the mount point: no data types, no update files.
std::shared_ptr<XMLDevice> plainDevice(const std::shared_ptr<MountPoint>& mountPoint, quint32 unitID,
                                       const QString& model);

double median(QList<double> values);
// "min / median / max" with one decimal.
QString spread(QList<double> values);
// VmRSS of a process, in MB.
double residentMB(qint64 pid);
// VmHWM (peak resident size) of this process, in KiB; -1 when it cannot be read.
qint64 peakResidentKiB();

}  // namespace bench_support
