#pragma once
// The demo as scripts/run.sh starts it (--demo --walk), headless, in a demo home of its own and
// walked by a script: its programs, its sample devices and the simulator, all real. A test starts
// it, may act on the demo home while the walk runs (its mount table, its service), and reads what
// the run said and its walk's log.

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <chrono>
#include <memory>

namespace e2e {

struct DemoOptions {
  // Where the demo keeps everything (OSTREL_DEMO_HOME); made by the demo.
  QString home;
  // The walk (OSTREL_DEMO_WALK_SCRIPT); empty: the demo's own (tools/demo/walk.json).
  QString script;
  // The walk on the dark desktop palette.
  bool dark = false;
};

class Demo {
 public:
  explicit Demo(DemoOptions options);
  // Ends a demo still running (asked to end, killed when it has not within 15 s).
  ~Demo();
  Demo(const Demo&) = delete;
  Demo& operator=(const Demo&) = delete;

  bool start();
  bool running() const;
  // Runs the event loop until the demo has ended or the limit has passed; whether it ended.
  bool waitForEnd(std::chrono::milliseconds limit);

  QProcess::ExitStatus exitStatus() const { return mProcess.exitStatus(); }
  int exitCode() const { return mProcess.exitCode(); }
  // What the script said on its output so far.
  QString said();
  // The walk's driver log as it stands.
  QJsonObject walk() const;
  const QString& home() const { return mOptions.home; }

 private:
  DemoOptions mOptions;
  QProcess mProcess;
  QByteArray mSaid;
};

// A whole run of the demo, started and waited for (at most 12 minutes).
struct DemoRun {
  QProcess::ExitStatus status = QProcess::CrashExit;
  int code = -1;
  QString said;
  QJsonObject walk;
};
DemoRun runDemo(const DemoOptions& options);

// The walk's pages, for a reviewer, beside the other snapshots (build/ui-snapshots/PREFIX*.png),
// with the accessibility trees it read (PREFIX*.a11y.txt); a check of the running test that each
// is copied.
void keepWalkPictures(const QString& demoHome, const QString& prefix);

}  // namespace e2e
