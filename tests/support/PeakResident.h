#pragma once
// The peak resident size of this process over a stretch of a test: the kernel's high-water mark
// is reset when the stretch begins (/proc/self/clear_refs) and read against the size then.

#include <QByteArray>
#include <QFile>
#include <QtGlobal>

namespace ostrel::test {

class PeakResident {
 public:
  PeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    mStart = figureKiB("VmRSS:");
  }
  // How far the peak rose above the size at the start, in KiB (-1 when it cannot be read).
  qint64 growthKiB() const {
    const qint64 peak = figureKiB("VmHWM:");
    return peak < 0 || mStart < 0 ? -1 : std::max<qint64>(0, peak - mStart);
  }

 private:
  static qint64 figureKiB(const char* name) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith(name)) return line.mid(qsizetype(qstrlen(name))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
  }
  qint64 mStart = -1;
};

}  // namespace ostrel::test
