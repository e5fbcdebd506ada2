#pragma once
// Shared pieces of the networking tests: waiting for promises, the simulator's call log, a
// settable clock and generated content.

#include "DodozeNetworking/DodozeNetworking.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QByteArray>
#include <QTimeZone>
#include <atomic>

namespace nettest {

using namespace dodozenetworking;

// Runs the event loop until the promise is settled (false when it stays pending).
bool settle(const Promise<QByteArray>& promise, int seconds = 20);

// The number of calls the simulator has seen for /networking/<rest>.
int callCount(const ostrel::test::Simulator& simulator, const QString& rest);

// The bytes the simulator's /networking/bytes/<size>/ route serves.
QByteArray generatedBytes(qint64 size);

// The cache's clock for one test: starts at a fixed moment and moves only when told.
class TestClock {
 public:
  TestClock();
  ~TestClock();
  QDateTime start() const { return QDateTime::fromMSecsSinceEpoch(kStart, Qt::UTC); }
  void set(const QDateTime& moment) { mMs = moment.toMSecsSinceEpoch(); }

 private:
  static constexpr qint64 kStart = 1'800'000'000'000;
  std::atomic<qint64> mMs{kStart};
};

// The case of a rejection (or -1 when the promise did not reject with one).
int caseOf(const Promise<QByteArray>& promise);
// The code of what a rejection carries (or -1).
qint64 carriedCode(const Promise<QByteArray>& promise);

}  // namespace nettest
