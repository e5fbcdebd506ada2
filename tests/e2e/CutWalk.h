#pragma once
// Walks of the demo cut at a step: a walk script made of rows, each a road of the demo walked to
// the step where it writes to a device or waits on the service, cut there, and followed to its
// end. The cuts are the test's: the walk marks "do:<n>:<what>" and waits for the file
// "done-<n>" in the demo home, which the test writes once it has done what the mark says (the
// service killed, a device's volume out of the demo's mount table or back in, a device put back
// as the demo brought it, the simulator's download rate set or an answer of it held). Each row ends on the page that
// says what happened, with a way on, and the device shown as it is.

#include "tests/e2e/Demo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <chrono>
#include <map>
#include <memory>

namespace e2e::cut_walk {

// What cuts a row's road at its step.
enum class Cut {
  // The service killed (the interface starts it again).
  ServiceKilled,
  // The device pulled and plugged back in within the time its operation waits for it.
  PulledAndBack,
  // The device pulled and left out past that time (plugged back in once the row has seen the end).
  PulledPastTheLimit,
  // The road's question left open while its run ends.
  QuestionOpen,
};
QString nameOf(Cut cut);

// The steps of a walk, with the test's actions numbered in the order they are written.
class Walk {
 public:
  // The demo home's path as the walk's file steps name it.
  static QString home() { return QStringLiteral("${OSTREL_DEMO_HOME}"); }

  // The service killed as a crash ends it.
  QJsonArray kill() { return act(QStringLiteral("kill")); }
  // The volume's line out of the demo's mount table, or back in (the volume's folder stays, as
  // a pulled card leaves it for the one who looks at the mount point).
  QJsonArray detach(const QString& volume) { return act(QStringLiteral("detach:") + volume); }
  QJsonArray attach(const QString& volume) { return act(QStringLiteral("attach:") + volume); }
  // A stand-in of the test's own for the volume's device (tools/devices/device-standin, restarting
  // only when its user restarts it), and a copy of the volume as it is now, which reset() puts
  // back.
  QJsonArray standInFor(const QString& volume) { return act(QStringLiteral("standin:") + volume); }
  // Only the copy of the volume as it is now, which reset() puts back.
  QJsonArray keep(const QString& volume) { return act(QStringLiteral("keep:") + volume); }
  // The user restarts that device: it takes the software written to it and comes back with it.
  QJsonArray restart(const QString& volume) { return act(QStringLiteral("restart:") + volume); }
  // The detached volume as it was when it was kept (or its stand-in came), and nothing in the
  // service's download caches of software, maps and subscription charts: the device as the demo
  // brought it, ready for its road again.
  QJsonArray reset(const QString& volume) { return act(QStringLiteral("reset:") + volume); }
  // The simulator serves files at most this fast from the next download on (0: as fast as they go).
  QJsonArray rate(qint64 bytesPerSecond) { return act(QStringLiteral("rate:%1").arg(bytesPerSecond)); }
  // In the demo's copy of the simulator's fixtures (the simulator reads them as it answers), the
  // file's `from` replaced by `to`: a download the simulator's answers name made slow, for one.
  QJsonArray editFixture(const QString& file, const QString& from, const QString& to) {
    return act(QStringLiteral("fixture:%1|%2|%3").arg(file, from, to));
  }
  // The simulator holds its answer to the next GET of `path` until release() (at most 10 s), and
  // then answers with `body`: a download that stands while the row cuts it.
  QJsonArray hold(const QString& path, const QByteArray& body) {
    return act(QStringLiteral("hold:%1|%2").arg(path, QString::fromLatin1(body.toBase64())));
  }
  QJsonArray release() { return act(QStringLiteral("release")); }
  // Until the held request has come (the download stands now).
  QJsonArray heldCame() { return act(QStringLiteral("heldCame")); }
  // usbsim's devices out ("unplug") or back in ("plug").
  QJsonArray usb(const QString& what) { return act(QStringLiteral("usb:") + what); }

  // Steps the walk takes before the demo plugs its samples in (what their first update checks
  // are to find, such as a fixture edited), in the order they are added.
  void beforeTheDevices(const QJsonArray& steps);
  const QJsonArray& stepsBeforeTheDevices() const { return mBeforeTheDevices; }

 private:
  QJsonArray act(const QString& what);
  int mActs = 0;
  QJsonArray mBeforeTheDevices;
};

// A row of the table: its name ("<road>/<cut>") and its steps, from the hub back to the hub.
struct Row {
  QString name;
  QJsonArray steps;
};

// The whole walk: the demo's start to the hub with the walk's steps before the devices, every
// sample device the rows use plugged in, the rows, each between the marks "row:<name>" and
// "row-end:<name>", and Quit.
QJsonObject walkScript(const Walk& walk, const QList<Row>& rows);

// What the test does while the demo walks: acts on each "do:" mark as it comes. The demo home
// holds the demo's mount table, volumes, fixtures, logs and runtime folder.
class Cutter {
 public:
  explicit Cutter(QString demoHome) : mHome(std::move(demoHome)) {}
  ~Cutter();
  Cutter(const Cutter&) = delete;
  Cutter& operator=(const Cutter&) = delete;
  // Acts on the marks of the walk's log that it has not acted on yet; false with a reason when an
  // action could not be done.
  bool actOn(const QJsonObject& walk, QString& error);
  // The actions done so far, one a line, for a failure's report.
  const QStringList& done() const { return mDone; }

 private:
  bool perform(const QString& what, QString& error);
  // The stand-in's lines so far.
  QByteArray standInSaid(const QString& volume);
  QString mHome;
  // The stand-ins of the test's own, by volume name, and what each has said.
  std::map<QString, std::unique_ptr<QProcess>> mStandIns;
  std::map<QString, QByteArray> mStandInSaid;
  QSet<QString> mActed;
  QStringList mDone;
};

// Runs the walk in a demo home of its own while the cutter acts on its marks, within the limit;
// checks that the demo ended with 0 and the walk passed, naming the row it stopped in. The walk's
// pages are kept (keepWalkPictures) with the prefix, also those of a walk that failed.
void runCutWalk(const QString& demoHome, const Walk& walk, const QList<Row>& rows, std::chrono::milliseconds limit,
                const QString& picturePrefix);

}  // namespace e2e::cut_walk
